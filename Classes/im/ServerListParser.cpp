#include "Classes/im/ServerListParser.h"

#include "Classes/im/ImLog.h"
#include "Classes/im/ImMessage.h"
#include "Classes/webapi/Base64.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/im/ImWireConstants.h"

#include <expat.h>

#include <algorithm>
#include <cstring>

namespace murrex::im {

namespace {

// Yields one number for each piece between dots, so even an empty text gives one element. Callers
// must check the size before they index.
std::vector<int> numbersOf(const std::string& dotted)
{
    std::vector<int> numbers;
    size_t pos = 0;
    for (;;) {
        size_t dot = dotted.find('.', pos);
        numbers.push_back(static_cast<int>(leadingInteger(dotted.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos))));
        if (dot == std::string::npos)
            return numbers;
        pos = dot + 1;
    }
}

// The % operator keeps the sign of its left operand, so -3 % 256 is -3; adding 256 and reducing
// again gives 253, while 260 gives 4.
int wrap(int value) { return ((value % 256) + 256) % 256; }

std::string dotted(int a, int b, int c, int d)
{
    return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d);
}

// current is filled between a server's start and end tags; result receives a copy once the element
// closes and passes the checks in onEnd.
struct XmlState {
    std::vector<std::shared_ptr<ServerInfo>> result;
    ServerInfo current;
};

const char* attribute(const XML_Char** attributes, const char* name)
{
    // Expat passes names and values alternately in one array ended by a null, hence the step of
    // two. The returned text is expat's own and lasts only for the callback.
    for (int i = 0; attributes[i]; i += 2) {
        if (std::strcmp(attributes[i], name) == 0)
            return attributes[i + 1];
    }
    return nullptr;
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* state = static_cast<XmlState*>(data);
    if (std::strcmp(name, "root") == 0) {
        state->result.clear();
    } else if (std::strcmp(name, "server") == 0) {
        // An entry never inherits the address of the one before it.
        state->current = ServerInfo {};
        const char* ip = attribute(attributes, "ip");
        std::string decoded;
        // Without an ip attribute decoded stays empty, finds no colon and takes the logged early
        // return.
        if (ip)
            base64Decode(ip, 255, decoded);
        size_t colon = decoded.find(':');
        if (colon == std::string::npos) {
            imLog("server give me error!");
            return;
        }
        setFixedText(state->current.host, reSortIp(decoded.substr(0, colon)));
        state->current.type = static_cast<int32_t>(leadingInteger(decoded.substr(colon + 1)));
    } else if (std::strcmp(name, "udp") == 0 || std::strcmp(name, "tcp") == 0) {
        // The ports come from elements nested in the server element, so they arrive in later calls
        // and add up in current until onEnd judges it.
        if (const char* port = attribute(attributes, "port"))
            (name[0] == 'u' ? state->current.udpPorts : state->current.tcpPorts).push_back(port);
    }
}

void XMLCALL onEnd(void* data, const XML_Char* name)
{
    auto* state = static_cast<XmlState*>(data);
    if (std::strcmp(name, "server") != 0)
        return;
    auto& current = state->current;
    if (fixedText(current.host).size() > 3 && !current.udpPorts.empty() && !current.tcpPorts.empty()) {
        auto entry = std::make_shared<ServerInfo>(current);
        // Each type 0 entry goes in front of the earlier ones, so several of them end up reversed:
        // A(0), B(1), C(0) gives C, A, B.
        if (entry->type == 0)
            state->result.insert(state->result.begin(), entry);
        else
            state->result.push_back(entry);
    }
    current.udpPorts.clear();
    current.tcpPorts.clear();
}

}

std::string tagValue(const std::string& text, const std::string& open, const std::string& close, size_t from, size_t* end)
{
    // end tells an absent tag from an empty value, as both return "". For "<ip>1.2</ip>" the
    // result is "1.2" and end is 12.
    if (end)
        *end = std::string::npos;
    size_t start = text.find(open, from);
    if (start == std::string::npos)
        return {};
    start += open.size();
    size_t stop = text.find(close, start);
    if (stop == std::string::npos)
        return {};
    if (end)
        *end = stop + close.size();
    return text.substr(start, stop - start);
}

DistributorReply parseDistributorReply(const std::string& text)
{
    DistributorReply reply;
    size_t pos = 0;
    for (;;) {
        size_t end;
        std::string number = tagValue(text, "<show_number>", "</show_number>", pos, &end);
        // An empty number ends the loop just as an absent tag does.
        if (number.empty())
            break;
        reply.showNumbers.push_back(number);
        pos = end;
    }
    size_t voip = text.find("</voip>");
    reply.isList = voip != std::string::npos && voip > 0;
    pos = 0;
    for (;;) {
        size_t end;
        // The opening text has no ">", so body begins with the attributes, from which the type is
        // cut below. The loop tests end and not body, so an empty entry does not stop it.
        std::string body = tagValue(text, "<server", "</server>", pos, &end);
        if (end == std::string::npos)
            break;
        pos = end;
        DistributorEntry entry;
        entry.body = body;
        size_t typeAt = body.find("type=");
        if (typeAt != std::string::npos) {
            size_t close = body.find('>', typeAt);
            // The 5 is the length of "type=". A body of ' type="VOIP"><ip>' gives "VOIP" with its
            // quotes kept.
            entry.type = body.substr(typeAt + 5, close == std::string::npos ? std::string::npos : close - typeAt - 5);
        }
        entry.ip = tagValue(body, "<ip>", "</ip>");
        entry.port = tagValue(body, "<port>", "</port>");
        entry.url = replaceAll(tagValue(body, "<url>", "</url>"), "&amp;", "&");
        reply.servers.push_back(std::move(entry));
    }
    return reply;
}

std::vector<std::string> splitMsm(const std::string& value)
{
    // A "#" right at the current position ends the split: the rest, that
    // "#" included, is the last entry (the service's texts rely on it).
    std::vector<std::string> entries;
    size_t pos = 0;
    while (entries.size() < 100) {
        size_t hash = value.find('#', pos);
        // "a#b##c" gives "a", "b" and "#c"; "a#" gives "a" and an empty entry.
        if (hash == std::string::npos || hash == pos) {
            entries.push_back(value.substr(pos));
            break;
        }
        entries.push_back(value.substr(pos, hash - pos));
        pos = hash + 1;
    }
    return entries;
}

std::vector<std::shared_ptr<ServerInfo>> parseImServerXml(const std::string& xml)
{
    XmlState state;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser)
        return {};
    // The callbacks write into state through this pointer, so state must outlive the parser.
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, onStart, onEnd);
    // The final 1 tells expat that this is the whole document. An error is only logged, and the
    // entries already closed are still returned.
    if (XML_Parse(parser, xml.data(), static_cast<int>(std::min<size_t>(xml.size(), INT32_MAX)), 1) == XML_STATUS_ERROR)
        imLog(std::string("## per-account server list is malformed: ") + XML_ErrorString(XML_GetErrorCode(parser)));
    XML_ParserFree(parser);
    return state.result;
}

// The distributor sends a.b.c.d as (b+k).(d-k).a.c, each number modulo 256.
std::string reSortIp(const std::string& scrambled)
{
    auto n = numbersOf(scrambled);
    if (n.size() < 4)
        return "0.0.0.0";
    int k = imIpScrambleOffset();
    return dotted(wrap(n[2]), wrap(n[0] - k), wrap(n[3]), wrap(n[1] + k));
}

std::string scrambleIp(const std::string& real)
{
    auto n = numbersOf(real);
    if (n.size() < 4)
        return "0.0.0.0";
    int k = imIpScrambleOffset();
    return dotted(wrap(n[1] + k), wrap(n[3] - k), wrap(n[0]), wrap(n[2]));
}

std::string distributorRequestBody(const std::string& account, const std::string& versionText)
{
    std::string salt = imDistributorSalt();
    std::string signature = md5HexString(account + salt + versionText + salt);
    // The salt goes into the signature but is not itself sent; account and version travel in the
    // clear beside the signature made from them.
    std::string plain = account + "#" + versionText + "#IPHONE#NEWUNPB#8#" + signature + "#all";
    std::string encoded = base64EncodeString(plain);
    encoded = replaceAll(encoded, "\r\n", "");
    return "sid=" + encoded;
}

}
