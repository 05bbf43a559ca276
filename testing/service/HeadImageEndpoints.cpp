/*
 * Takes head image uploads and serves the pictures back from memory. An upload is checked for
 * signature, size, form layout and JPEG start, then stored under a random name that becomes the
 * "id" in its address. Names are also kept in order of arrival, so that the oldest pictures can be
 * dropped once the stored bytes pass a limit, and per account for the latest one.
 */
#include "testing/service/HeadImageEndpoints.h"

#include "Classes/common/ServiceConfig.h"
#include "platform/foundation/Log.h"
#include "testing/service/AccountStore.h"
#include "testing/service/Digest.h"
#include "testing/service/FormParts.h"
#include "testing/service/ServiceReplies.h"

#include <openssl/rand.h>

#include <algorithm>

namespace murrex::testing {

using namespace web;

namespace {

// The upload's signing constant: md5(md5(account + password) + K), K of
// 7 characters shared with the client.
constexpr std::string_view kUploadKey = "sign.headUpload";
constexpr std::string_view kUploadDefault = "hd7up3q";

bool looksLikeJpeg(const std::string& bytes)
{
    // The casts matter where char is signed: a byte 0xFF would be -1 there and not equal 0xFF.
    return bytes.size() > 4 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xD8 && uint8_t(bytes[2]) == 0xFF;
}

// A name of the service's own: 32 random hex digits.
std::string freshName()
{
    unsigned char random[16];
    RAND_bytes(random, sizeof random);
    static const char* hex = "0123456789abcdef";
    std::string name;
    for (unsigned char c : random) {
        // High half first: the byte 0x3F adds "3" and then "f".
        name += hex[c >> 4];
        name += hex[c & 15];
    }
    return name;
}

}

HeadImageEndpoints::HeadImageEndpoints(AccountStore& store)
    : m_store(store)
{
}

std::vector<std::string> HeadImageEndpoints::paths() { return { "user/upload.php", "user/head.php" }; }

std::optional<HttpResponse> HeadImageEndpoints::handle(const HttpRequest& request, const Params& p, const std::string& baseAddress)
{
    if (request.path == "user/upload.php")
        return upload(request, p, baseAddress);
    // Without an "id" the request is left to others by returning nullopt; Friendships answers the
    // same path by "user".
    if (request.path == "user/head.php" && p.contains("id"))
        return serve(p);
    return std::nullopt;
}

HttpResponse HeadImageEndpoints::upload(const HttpRequest& request, const Params& p, const std::string& baseAddress)
{
    std::string account = param(p, "username");
    auto key = account.empty() ? std::nullopt : m_store.accountKey(account);
    if (!key || !sameDigest(md5Hex(*key + serviceConfigString(kUploadKey, kUploadDefault)), param(p, "pwd")))
        return refused(100, kBadSignature);
    // The extra 4096 bytes leave room for the boundaries and part headers around the picture. The
    // picture's own size is checked against the exact limit once the body is parsed.
    if (request.method != "POST" || request.body.size() > kMaxBytes + 4096)
        return refused(100, "图片过大");
    auto type = request.headers.find("content-type");
    auto parts = parseMultipart(request.body, type == request.headers.end() ? std::string() : type->second);
    if (!parts)
        return refused(100, "请求格式错误");
    auto pic = std::find_if(parts->begin(), parts->end(), [](const FormPart& part) { return part.isFile && part.name == "pic"; });
    if (pic == parts->end() || pic->value.empty())
        return refused(100, "没有上传图片");
    if (pic->value.size() > kMaxBytes)
        return refused(100, "图片过大");
    if (!looksLikeJpeg(pic->value))
        return refused(100, "图片格式错误");
    // The client's file name is never used: the picture is kept under a
    // name of our own.
    std::string name = freshName();
    // m_bytes has to match the total size of m_pictures, so additions and removals change both
    // together.
    m_bytes += pic->value.size();
    m_pictures[name] = pic->value;
    m_order.push_back(name);
    m_latest[account] = name;
    // Drops from the front, the oldest first. The size condition keeps the picture just stored,
    // even if it alone exceeds the limit.
    while (m_bytes > kMaxStored && m_order.size() > 1) {
        auto oldest = m_pictures.find(m_order.front());
        m_bytes -= oldest->second.size();
        m_pictures.erase(oldest);
        m_order.erase(m_order.begin());
    }
    platform::logInfo("service", "web: head image of " + account + " kept as " + name);
    // Both addresses lead to the same bytes, since serve() looks at "id" and ignores "size".
    std::string address = baseAddress + "user/head.php?id=" + name;
    if (m_uploaded)
        m_uploaded(account, address + "&size=small", address, pic->value);
    return tagged({ { "retVal", "0" }, { "msg", "上传成功" }, { "small", address + "&size=small" }, { "large", address } });
}

HttpResponse HeadImageEndpoints::serve(const Params& p) const
{
    auto it = m_pictures.find(param(p, "id"));
    if (it == m_pictures.end())
        return { 404, "text/plain; charset=utf-8", "no such picture" };
    return { 200, "image/jpeg", it->second };
}

std::optional<std::string> HeadImageEndpoints::headImageOf(const std::string& account) const
{
    auto name = m_latest.find(account);
    if (name == m_latest.end())
        return std::nullopt;
    // The latest name can outlive its picture, which may have been dropped to make room; the
    // account then counts as having none.
    auto it = m_pictures.find(name->second);
    if (it == m_pictures.end())
        return std::nullopt;
    return it->second;
}

}
