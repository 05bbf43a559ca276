// The synchronous request class.
#include "Classes/webapi/HttpInterface.h"

#include "Classes/webapi/XmlReply.h"

#include "platform/foundation/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlEscape.h"

#include <atomic>
#include <mutex>

namespace murrex {

namespace {

// Atomic, because the flag may be set on one thread while an upload reads it on another.
std::atomic<bool> g_getAllRosters { false };
std::mutex g_handlerMutex;
// Read and replaced only under g_handlerMutex.
std::function<void()> g_rosterRefetch;

// The requests of this class all pass through here, so the time limit and the headers set here
// hold for each of them.
platform::HttpReply send(platform::HttpRequest request, int timeoutSeconds)
{
    request.timeout = std::chrono::seconds(timeoutSeconds);
    request.headers.emplace_back("Connection", "close");
    // One client serves all calls; its initialisation as a local static is thread-safe.
    static const platform::HttpClient client;
    return client.perform(request);
}

platform::HttpReply postForm(const std::string& url, const platform::FormFields& fields, int timeoutSeconds)
{
    platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    // buildQuery joins the fields into one text, which goes out as the body and not in the URL.
    request.body = platform::buildQuery(fields);
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    return send(std::move(request), timeoutSeconds);
}

void log(const std::string& text)
{
    platform::logDebug("webapi", text);
}

}

std::string HttpInterface::getMethodOfASI(const std::string& url, return_val& record)
{
    // Cleared first, so the early returns below leave a fresh record and not the values of an
    // earlier reply.
    record = return_val {};
    platform::HttpRequest request;
    request.url = url;
    platform::HttpReply reply = send(std::move(request), 10);
    if (!reply.transportOk()) {
        log("httpsHandler: " + reply.errorText);
        return {};
    }
    if (reply.body.empty()) {
        log("httpsHandler:No responseString");
        return {};
    }
    // The status is not examined: an error page that has a body is parsed and returned like any
    // other reply.
    fillReturnVal(record, reply.body);
    return reply.body;
}

void HttpInterface::setGetAllRostersFlagAfterUploadAB(bool flag)
{
    g_getAllRosters = flag;
}

bool HttpInterface::getGetAllRostersFlagAfterUploadAB()
{
    return g_getAllRosters;
}

void HttpInterface::setRosterRefetchHandler(std::function<void()> handler)
{
    std::lock_guard lock(g_handlerMutex);
    g_rosterRefetch = std::move(handler);
}

bool HttpInterface::postMethodOfHttpsOfContact(const std::string& url, const std::vector<std::pair<std::string, std::string>>& rows)
{
    platform::HttpReply reply = postForm(url, rows, 20);
    if (!reply.transportOk()) {
        log("postMethodOfHttpsOfContact error:" + reply.errorText);
        return false;
    }
    if (reply.body.empty()) {
        log("postMethodOfHttpsOfContact No responseString");
        return false;
    }
    // Read once, after the reply, so a flag changed during the upload still counts, and the log
    // line and the test below agree.
    bool refetch = g_getAllRosters.load();
    log("postMethodOfHttpsOfContact bNeedGetAllRosters=" + std::to_string(refetch));
    // A comparison of texts: only exactly "0" is accepted, so a page without the tag counts as
    // refused.
    bool accepted = xmlTag(reply.body, "retVal") == "0";
    if (refetch && accepted) {
        std::function<void()> handler;
        {
            // The handler is copied under the lock and called outside it, so it may install
            // another handler without a deadlock. It runs on the thread that made the upload.
            std::lock_guard lock(g_handlerMutex);
            handler = g_rosterRefetch;
        }
        if (handler)
            handler();
    }
    return accepted;
}

std::string HttpInterface::getMethodOfDownLoadContact(const std::string& url)
{
    platform::HttpRequest request;
    request.url = url;
    platform::HttpReply reply = send(std::move(request), 20);
    // A failed request and an empty reply both give "" to the caller; only the log tells them
    // apart.
    if (!reply.transportOk()) {
        log("httpsHandler: " + reply.errorText);
        return {};
    }
    if (reply.body.empty())
        log("httpsHandler:No responseString");
    return reply.body;
}

std::string HttpInterface::postMethodOfHttpsOfUploadContact(const std::string& url, const std::string& xml, const std::string&,
    const std::string& password, const std::string&)
{
    platform::HttpReply reply = postForm(url, { { "strxml", xml }, { "pwd", password }, { "cmd", "up" } }, 20);
    if (!reply.transportOk()) {
        log("postMethodOfHttpsOfUploadContact error:" + reply.errorText);
        // The error's text takes the place of the reply, so a result that is not empty does not
        // prove that the service answered.
        return reply.errorText;
    }
    if (reply.body.empty())
        log("postMethodOfHttpsOfUploadContact No responseString");
    return reply.body;
}

void HttpInterface::HttpsOfCallBackStart(const std::string& url, const std::string& username, const std::string& pwd,
    const std::string& phone2, const std::string& cmd, callback_ret* record)
{
    platform::HttpReply reply = postForm(url,
        { { "username", username }, { "pwd", pwd }, { "phone2", phone2 }, { "cmd", cmd }, { "platform", "iPhone" },
            { "getsession", "true" } },
        15);
    // The record is left untouched on a transport failure, so the caller must give it starting
    // values to recognise one.
    if (!reply.transportOk()) {
        log("HttpsOfCallBackStart,error=" + reply.errorText);
        return;
    }
    // Without a record the call has still been sent; only its reply is dropped.
    if (!record)
        return;
    // A reply without the tag gives -1, so it cannot pass for the success value 0.
    record->ret = xmlTagInt(reply.body, "retVal", -1);
    record->cmd = xmlTagInt(reply.body, "cmd", 0);
    // The session fields are cleared too, so a record used again does not keep the session of an
    // earlier call.
    if (reply.body.empty()) {
        record->msg = kNetworkFailedText;
        record->sessionId.clear();
        record->serverId.clear();
    } else {
        record->msg = xmlTag(reply.body, "msg");
        record->sessionId = xmlTag(reply.body, "sessionId");
        record->serverId = xmlTag(reply.body, "serverId");
    }
}

void HttpInterface::HttpsOfCallBackStop(const std::string& url, const std::string& username, const std::string& pwd,
    const std::string& cmd, const std::string& serverId, const std::string& sessionId)
{
    platform::HttpReply reply = postForm(url,
        { { "username", username }, { "pwd", pwd }, { "cmd", cmd }, { "serverid", serverId }, { "sessionid", sessionId } }, 15);
    // The reply's content is not read, and the caller is not told of a failure; it shows only in
    // the log.
    if (!reply.transportOk())
        log("HttpsOfCallBackStop,error=" + reply.errorText);
}

}
