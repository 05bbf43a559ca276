/*
 * Answers two signed requests and picks the uploaded log out of a multipart form. handle() matches
 * the path exactly and returns nullopt for one it does not serve, which leaves the caller free to
 * look elsewhere; paths() names the same two paths and has to stay in step with it. A verified
 * upload passes through multipartParts() into m_logs and replaces the account's previous text. The
 * mutex guards that map, which handle() writes and uploadedLog() reads.
 */
#include "testing/service/RootEndpoints.h"

#include "Classes/webapi/SigningConstants.h"
#include "testing/service/HttpServer.h"
#include "testing/service/ServiceReplies.h"

#include <algorithm>

namespace murrex::testing {

using namespace web;

RootEndpoints::RootEndpoints(AccountStore& store)
    : m_store(store)
{
}

std::vector<std::string> RootEndpoints::paths()
{
    return { "user/getbinemobile.php", "im_api/log_upload.php" };
}

std::map<std::string, std::string> multipartParts(const std::string& contentType, const std::string& body)
{
    std::map<std::string, std::string> parts;
    auto at = contentType.find("boundary=");
    if (at == std::string::npos)
        return parts;
    std::string boundary = contentType.substr(at + 9);
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    const std::string delimiter = "--" + boundary;
    size_t pos = body.find(delimiter);
    while (pos != std::string::npos) {
        pos += delimiter.size();
        if (body.compare(pos, 2, "--") == 0)
            break;
        size_t headerEnd = body.find("\r\n\r\n", pos);
        size_t next = body.find("\r\n" + delimiter, pos);
        // A part with no blank line of its own, or with no delimiter after it, ends the parse; the
        // parts read before it are kept.
        if (headerEnd == std::string::npos || next == std::string::npos || headerEnd > next)
            break;
        std::string headers = body.substr(pos, headerEnd - pos);
        auto name = headers.find("name=\"");
        if (name != std::string::npos) {
            auto close = headers.find('"', name + 6);
            // The 6 is the length of name=" itself. With name at 10 in name="log", the closing
            // quote is at 19 and 19 - 10 - 6 gives the three letters.
            if (close != std::string::npos)
                parts[headers.substr(name + 6, close - name - 6)] = body.substr(headerEnd + 4, next - headerEnd - 4);
        }
        // Steps over the line break only, so that the loop again starts on a delimiter.
        pos = next + 2;
    }
    return parts;
}

std::optional<HttpResponse> RootEndpoints::handle(const HttpRequest& request, const Params& p)
{
    const std::string& path = request.path;
    if (path == "user/getbinemobile.php") {
        std::string account = param(p, "username");
        std::string stamp = param(p, "stamp");
        // An unknown account gets the same reply as a wrong digest.
        if (account.empty() || !m_store.find(account)
            || !sameDigest(md5Hex(account + stamp + signingConstant(SignFamily::PhoneBinding)), param(p, "pwd")))
            return refused(100, kBadSignature);
        // Every account of the stand-in signs up with its mobile number.
        return done("已绑定");
    }
    if (path == "im_api/log_upload.php") {
        auto account = signedAccount(m_store, p, signingConstant(SignFamily::LogUpload));
        if (!account)
            return refused(100, kBadSignature);
        auto type = request.headers.find("content-type");
        auto parts = multipartParts(type == request.headers.end() ? std::string() : type->second, request.body);
        auto log = parts.find("log");
        if (log == parts.end())
            return refused(1, "没有日志");
        std::lock_guard lock(m_mutex);
        m_logs[*account] = log->second;
        return done("日志已收到");
    }
    return std::nullopt;
}

std::optional<std::string> RootEndpoints::uploadedLog(const std::string& account) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_logs.find(account);
    return it == m_logs.end() ? std::nullopt : std::optional(it->second);
}

}
