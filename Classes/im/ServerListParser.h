// The texts the distributor hands out: its tagged-text reply (service-line
// numbers, server entries, the configuration entry) and the per-account IM
// server list in XML, plus the address scrambling both use.
#pragma once

#include "Classes/common/ServerInfo.h"

#include <memory>
#include <string>
#include <vector>

namespace murrex::im {

struct DistributorEntry {
    std::string type; // the attribute text after "type=": "\"ISSUE\"", "\"VOIP\"", "\"config\""
    std::string ip;
    std::string port;
    std::string url;  // ISSUE: "&amp;" already turned into "&"
    std::string body; // the whole entry, for the configuration tags
};

struct DistributorReply {
    std::vector<std::string> showNumbers;
    std::vector<DistributorEntry> servers;
    bool isList { false }; // holds "</voip>" after its first character
};

DistributorReply parseDistributorReply(const std::string& text);

// The text between the first opening tag at or after from and the next
// closing tag; "" when absent. end receives the offset behind the closing
// tag, or npos.
std::string tagValue(const std::string& text, const std::string& open, const std::string& close, size_t from = 0, size_t* end = nullptr);

// The "<msm>" value split at "#" (an empty value gives one empty entry; an
// empty piece ends the split with the rest as last entry), at most 100.
std::vector<std::string> splitMsm(const std::string& value);

// The per-account list: entries with a host longer than 3 characters and
// both port lists, type 0 at the front. Malformed XML gives what was
// complete before the fault.
std::vector<std::shared_ptr<ServerInfo>> parseImServerXml(const std::string& xml);

// Address scrambling shared with the distributor. A text of fewer than four
// numbers gives "0.0.0.0".
std::string reSortIp(const std::string& scrambled);
std::string scrambleIp(const std::string& real);

// The body of the distributor request: "sid=" and the Base64 of the signed
// account text.
std::string distributorRequestBody(const std::string& account, const std::string& versionText);

}
