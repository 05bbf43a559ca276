// Synchronous HTTP on libcurl. Each call blocks its thread until the reply,
// the (idle) time-out or a cancel, so callers run it on worker threads (or
// through HttpQueue). Calls share nothing and may run on many threads.
//
// Only http and https URLs are fetched, redirects included. Certificates
// are always verified.
#pragma once

#include "platform/net/HttpReply.h"
#include "platform/net/HttpRequest.h"

#include <filesystem>
#include <functional>
#include <string>

namespace murrex::platform {

class HttpClient {
public:
    // The defaults of every request that does not set its own.
    void setUserAgent(std::string userAgent) { m_userAgent = std::move(userAgent); }
    const std::string& userAgent() const { return m_userAgent; }
    void setTimeout(Duration timeout) { m_timeout = timeout; }
    Duration timeout() const { return m_timeout; }

    HttpReply perform(const HttpRequest& request) const;

    // Certificate authorities trusted besides the system's, for every
    // client of the process: a PEM file (a private test authority, named
    // by a setting). Verification itself is never switched off. An empty
    // path trusts the system's authorities only.
    static void setExtraCaFile(const std::filesystem::path& file);
    static std::filesystem::path extraCaFile();
    // The one bundle file a TLS client of the process trusts: the system's
    // authorities followed by the extra file; empty without an extra file.
    static std::filesystem::path trustedCaBundle();
    // Where a redirection may lead, for every request of the process that
    // follows redirections without a rule of its own
    // (HttpRequest::allowAddress): asked, on the request's thread, with the
    // request's address and the whole address each hop leads to; false
    // fails the request and nothing is sent there. The application keeps a
    // redirection on the request's own host or its service's hosts, so that
    // a reply never picks the host the next request goes to. Unset: any
    // http or https address.
    using RedirectRule = std::function<bool(const std::string& requested, const std::string& target)>;
    static void setRedirectRule(RedirectRule rule);
    static bool hasRedirectRule();

    HttpReply get(const std::string& url) const;
    // Sends If-Modified-Since / If-None-Match when given; a 304 reply means
    // the caller's copy is current (reply.notModified()).
    HttpReply getIfModified(const std::string& url, const std::string& lastModified, const std::string& etag = {}) const;
    // application/x-www-form-urlencoded, the fields in order and escaped.
    HttpReply postForm(const std::string& url, const FormFields& fields) const;
    // The same content type with a body the caller has encoded already.
    HttpReply postFormBody(const std::string& url, std::string body) const;
    HttpReply upload(const std::string& url, MultipartBody body, HttpProgressCallback progress = {}) const;
    HttpReply download(const std::string& url, const std::filesystem::path& path, HttpProgressCallback progress = {}) const;

private:
    std::string m_userAgent { "Murrex" };
    Duration m_timeout { std::chrono::seconds(20) };
};

}
