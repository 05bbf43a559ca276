// The blocking HTTP calls nearly every web request goes through: GET,
// conditional GET and form POST with the application's User-Agent and
// fixed time-outs, and the GET that fills a reply record. Callers run them
// on worker threads of their own; nothing here switches threads.
#pragma once

#include "Classes/webapi/ReplyRecords.h"

#include <chrono>
#include <optional>
#include <string>

namespace murrex {

// Whom a request may be redirected to: a payment, a card or a receipt goes
// on only to an https address.
enum class Redirects { Any, HttpsOnly };

// The body on status 200 when it is valid UTF-8; nullopt on any other
// status, a failed connection or a time-out (20 s).
std::optional<std::string> httpGetSync(const std::string& url, Redirects redirects = Redirects::Any);

struct ConditionalReply {
    std::string lastModified; // empty on 304
    std::string body;         // empty on 304: the caller's copy is current
    bool notModified() const { return body.empty(); }
};
// GET with "If-Modified-Since" when lastModified is not empty. 200 with a
// non-empty body gives (Last-Modified, body); 304 gives two empty texts;
// anything else nullopt.
std::optional<ConditionalReply> httpGetIfModified(const std::string& url, const std::string& lastModified);

// POST of an already joined and escaped "key=value&..." body as
// application/x-www-form-urlencoded; the body on status 200.
std::optional<std::string> httpPostFormSync(const std::string& url, const std::string& body, int timeoutSeconds);
std::optional<std::string> httpPostFormSync20(const std::string& url, const std::string& body);

// The picture uploads' multipart post (30 s): one part "pic" named
// fileName with the JPEG, between the boundary's marks; the body on status
// 200 when it is text.
std::string pictureFormBody(const std::string& fileName, const std::string& jpeg, const std::string& boundary);
std::optional<std::string> httpPostPictureSync(const std::string& url, const std::string& fileName, const std::string& jpeg,
    const std::string& boundary);

// GET whatever the status and fill the record from the body ("网络连接失败"
// for an empty or failed reply); then pause (one second) so a caller that
// loops cannot hammer the service. The WithName form also reads "<name>".
// True when the service answered with its result code ("<retVal>"); false
// when nothing is known of the request (no reply, a time-out, another
// page).
bool httpGetReply(const std::string& url, return_val& record, Redirects redirects = Redirects::Any);
void httpGetReplyWithName(const std::string& url, return_val& record);

// The pause after httpGetReply (tests shorten it).
void setHttpReplyPause(std::chrono::milliseconds pause);

}
