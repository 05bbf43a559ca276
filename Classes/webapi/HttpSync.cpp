// Blocking HTTP on the platform's client.
#include "Classes/webapi/HttpSync.h"

#include "Classes/webapi/TextHelpers.h"
#include "Classes/webapi/UserAgent.h"

#include "platform/net/HttpClient.h"

#include <atomic>
#include <thread>

namespace murrex {

namespace {

// Milliseconds that getReply waits after each request; atomic, as it may be changed while other
// threads are sending.
std::atomic<int64_t> g_replyPauseMs { 1000 };

// Sets the user agent and the time limit itself, so values a caller put there would be
// overwritten.
platform::HttpReply perform(platform::HttpRequest request, int timeoutSeconds)
{
    request.userAgent = userAgentString();
    request.timeout = std::chrono::seconds(timeoutSeconds);
    static const platform::HttpClient client;
    return client.perform(request);
}

// Only status 200 passes, not the whole 2xx range: a 204 gives nullopt. An empty body is not ruled
// out here, so httpGetIfModified tests for it itself.
std::optional<std::string> utf8Body(const platform::HttpReply& reply)
{
    if (!reply.transportOk() || reply.status != 200 || !isValidUtf8(reply.body))
        return std::nullopt;
    return reply.body;
}

bool getReply(const std::string& url, return_val& record, bool withName, Redirects redirects)
{
    // Cleared first, so nothing of an earlier reply survives in a record used again.
    record = return_val {};
    platform::HttpRequest request;
    request.url = url;
    request.redirectsToHttpsOnly = redirects == Redirects::HttpsOnly;
    platform::HttpReply reply = perform(std::move(request), 20);
    // The status is not examined: an error page's tags are read as well.
    std::string body = reply.transportOk() ? reply.body : std::string();
    // Bytes that are not UTF-8 are never parsed; the record gets -1 and no message. A transport
    // failure comes here as an empty body.
    if (!isValidUtf8(body)) {
        record.ret = -1;
        record.cmd = 0;
        record.msg.clear();
    } else {
        fillReturnVal(record, body, withName);
    }
    // The wait blocks the calling thread after failures as well as successes, so with the starting
    // value each call lasts at least a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(g_replyPauseMs.load()));
    // Only the service's own words are an answer: no reply, a time-out or a
    // page without its result code (a proxy's) say nothing of the request.
    return reply.transportOk() && body.find("<retVal>") != std::string::npos;
}

}

void setHttpReplyPause(std::chrono::milliseconds pause)
{
    g_replyPauseMs = pause.count();
}

std::optional<std::string> httpGetSync(const std::string& url, Redirects redirects)
{
    platform::HttpRequest request;
    request.url = url;
    request.redirectsToHttpsOnly = redirects == Redirects::HttpsOnly;
    return utf8Body(perform(std::move(request), 20));
}

std::optional<ConditionalReply> httpGetIfModified(const std::string& url, const std::string& lastModified)
{
    platform::HttpRequest request;
    request.url = url;
    request.ifModifiedSince = lastModified;
    platform::HttpReply reply = perform(std::move(request), 20);
    // Three results are possible: an empty ConditionalReply for "not modified", a filled one for
    // new content, and nullopt for a failure.
    if (reply.notModified())
        return ConditionalReply {};
    auto body = utf8Body(reply);
    // An empty 200 reply counts as a failure, as it would otherwise look like "not modified".
    if (!body || body->empty())
        return std::nullopt;
    // Without the header the date is empty text, and the body is still delivered.
    return ConditionalReply { reply.header("Last-Modified").value_or(std::string()), std::move(*body) };
}

std::optional<std::string> httpPostFormSync(const std::string& url, const std::string& body, int timeoutSeconds)
{
    platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    // Sent as it stands, so the caller must already have escaped the fields.
    request.body = body;
    return utf8Body(perform(std::move(request), timeoutSeconds));
}

std::optional<std::string> httpPostFormSync20(const std::string& url, const std::string& body)
{
    return httpPostFormSync(url, body, 20);
}

bool httpGetReply(const std::string& url, return_val& record, Redirects redirects)
{
    // True means the reply held a result code, not that the code was a success; that is in the
    // record.
    return getReply(url, record, false, redirects);
}

void httpGetReplyWithName(const std::string& url, return_val& record)
{
    // Whether an answer came is dropped here, so the caller has only the record to go by.
    getReply(url, record, true, Redirects::Any);
}

std::string pictureFormBody(const std::string& fileName, const std::string& jpeg, const std::string& boundary)
{
    // With the boundary "XX" the part opens with "--XX" and the body closes with "--XX--"; the
    // blank line ends the part's headers. The boundary must not occur in the picture's bytes, or
    // the part would end early.
    return "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"pic\"; filename=\"" + fileName
        + "\"\r\nContent-type: image/jpeg\r\n\r\n" + jpeg + "\r\n--" + boundary + "--\r\n";
}

std::optional<std::string> httpPostPictureSync(const std::string& url, const std::string& fileName, const std::string& jpeg,
    const std::string& boundary)
{
    platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.userAgent = userAgentString();
    // Ten seconds more than the 20 the GET requests here get.
    request.timeout = std::chrono::seconds(30);
    // The header names the boundary without the leading dashes, and it must be the same text the
    // body is built with.
    request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.headers.emplace_back("Connection", "keep-alive");
    request.body = pictureFormBody(fileName, jpeg, boundary);
    static const platform::HttpClient client;
    platform::HttpReply reply = client.perform(request);
    // The same conditions as in utf8Body: a picture counts as delivered only with status 200 and a
    // readable reply.
    if (!reply.transportOk() || reply.status != 200 || !isValidUtf8(reply.body))
        return std::nullopt;
    return reply.body;
}

}
