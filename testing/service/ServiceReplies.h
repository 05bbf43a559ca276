// Small pieces of the stand-in web API's replies and requests that every
// endpoint file shares: parameters, digests compared in constant time, the
// tagged-text replies and the XML documents with their escaping.
#pragma once

#include "testing/service/AccountStore.h"
#include "testing/service/Digest.h"
#include "testing/service/HttpServer.h"
#include "testing/service/TeaText.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

namespace murrex::testing {

// "<tag>value</tag>" pairs wrapped as the service replies.
std::string taggedReply(const std::vector<std::pair<std::string, std::string>>& tags);

}

namespace murrex::testing::web {

using Params = std::map<std::string, std::string>;
using Tags = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* kXml = "text/xml; charset=utf-8";
inline constexpr const char* kBadSignature = "签名验证失败";
inline constexpr const char* kNoUser = "用户不存在";

// A page that tells what changes (a balance, points, records): a cache may
// keep it but must ask again before it shows it, and its tag (the digest
// of the page) lets an unchanged one be answered "304 Not Modified".
inline HttpResponse changingPage(HttpResponse response)
{
    response.headers.emplace_back("Cache-Control", "no-cache");
    response.headers.emplace_back("ETag", "\"" + md5Hex(response.body) + "\"");
    return response;
}

// A page that stays as it is for a while (a share or invitation page): a
// cache may show it again without asking for that many seconds.
inline HttpResponse lastingPage(HttpResponse response, int seconds)
{
    response.headers.emplace_back("Cache-Control", "private, max-age=" + std::to_string(seconds));
    return response;
}

inline std::string param(const Params& p, const std::string& key)
{
    auto it = p.find(key);
    return it == p.end() ? std::string() : it->second;
}

inline int64_t number(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

inline bool sameDigest(const std::string& expected, const std::string& given)
{
    return expected.size() == given.size() && CRYPTO_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

inline HttpResponse tagged(const Tags& tags) { return { 200, "text/xml; charset=utf-8", taggedReply(tags) }; }
inline HttpResponse done(const std::string& message) { return tagged({ { "retVal", "0" }, { "cmd", "0" }, { "msg", message } }); }
inline HttpResponse refused(int code, const std::string& message)
{
    return tagged({ { "retVal", std::to_string(code) }, { "cmd", "0" }, { "msg", message } });
}

// A time as HTTP writes it ("Last-Modified", "If-Modified-Since").
inline std::string httpDate(int64_t seconds)
{
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc {};
    gmtime_r(&t, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

// Attribute values: the tag escaping and the quote.
inline std::string attribute(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

inline std::string element(const std::string& name, const Tags& attributes)
{
    std::string out = "<" + name;
    for (auto& [key, value] : attributes)
        out += " " + key + "=\"" + attribute(value) + "\"";
    return out + "/>";
}

// Profile replies: the client unescapes only "<sign>" and takes every other
// value as it stands, so those go out verbatim (the texts that reach them
// are kept free of tag marks).
inline std::string profileText(const Tags& tags)
{
    std::string out;
    for (auto& [tag, value] : tags)
        out += "<" + tag + ">" + (tag == "sign" ? attribute(value) : value) + "</" + tag + ">";
    return out;
}

inline std::string document(const std::string& inner) { return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>" + inner + "</root>\n"; }

inline bool isPhoneNumber(const std::string& text)
{
    return text.size() >= 5 && text.size() <= 20 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The account of a request whose pwd is md5(accountKey + constant).
inline std::optional<std::string> signedAccount(AccountStore& store, const Params& p, std::string_view constant)
{
    std::string account = param(p, "username");
    auto key = account.empty() ? std::nullopt : store.accountKey(account);
    if (!key || !sameDigest(md5Hex(*key + std::string(constant)), param(p, "pwd")))
        return std::nullopt;
    return account;
}

// The account named by an enciphered text, when it opens under the
// signer's key and names an account.
inline std::optional<std::string> openPeer(AccountStore& store, const std::string& sealed, const std::string& account)
{
    auto accountKey = store.accountKey(account);
    auto peer = accountKey ? teaOpenHex(sealed, *accountKey) : std::nullopt;
    if (!peer || !store.find(*peer))
        return std::nullopt;
    return peer;
}

}
