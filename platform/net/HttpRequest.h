// One HTTP request as the client sends it.
//
// The time-out is an idle time-out, as the phone's URL loading has it: the
// request fails when no byte has moved for that long (connecting included),
// however long the whole transfer takes. TLS certificates and host names are
// always verified; there is deliberately no switch to turn that off.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/net/HttpCancelToken.h"
#include "platform/net/MultipartBody.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace murrex::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;
using FormFields = std::vector<std::pair<std::string, std::string>>;

struct HttpProgress {
    uint64_t uploaded { 0 };
    uint64_t uploadTotal { 0 };   // 0 when unknown
    uint64_t downloaded { 0 };
    uint64_t downloadTotal { 0 }; // the announced length, 0 when unknown
};

// Runs on the thread performing the request; return false to cancel.
using HttpProgressCallback = std::function<bool(const HttpProgress& progress)>;

struct HttpRequest {
    std::string method { "GET" };
    std::string url;
    HttpHeaders headers;
    std::string body;
    // Empty: the client's User-Agent.
    std::string userAgent;
    // How long the transfer may go without a byte moving. Unset: the
    // client's default.
    std::optional<Duration> timeout;
    // How long the whole request may take, however steadily bytes trickle
    // in. Unset: three idle time-outs, or thirty for a file upload or
    // download.
    std::optional<Duration> deadline;

    // Conditional GET: sent only when not empty.
    std::string ifModifiedSince;
    std::string ifNoneMatch;

    // A multipart/form-data body, streamed (file parts are read as they go).
    std::optional<MultipartBody> multipart;

    // When set, a successful (2xx) body goes to this file instead of the
    // reply: written to a temporary file beside it and renamed into place
    // only when complete, so a failed download leaves no half file.
    std::filesystem::path downloadPath;

    HttpProgressCallback progress;
    // Each piece of a memory body as it arrives, on the request's thread
    // (the reply still carries the whole body).
    std::function<void(std::string_view piece)> onBodyData;
    std::shared_ptr<HttpCancelToken> cancel;

    // A reply body larger than this fails the request (memory bodies only).
    uint64_t maxBodyBytes { 64ull * 1024 * 1024 };
    // Off: a redirection comes back as it is (its status and Location),
    // for a caller that decides itself whether to go there.
    bool followRedirects { true };
    // On: a redirection is followed only to an https address; one to plain
    // http fails the request (what it carries is never sent on in the clear).
    bool redirectsToHttpsOnly { false };
    // For a request that must stay on some hosts: asked, on the request's
    // thread, for its own address and, before each redirection is followed,
    // for the whole address it leads to; false fails the request and
    // nothing is sent there. Unset: any http or https address is fetched.
    std::function<bool(const std::string& url)> allowAddress;
};

}
