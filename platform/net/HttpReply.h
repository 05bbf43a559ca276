// What came back for one HTTP request. Never thrown: a transport failure is
// an error kind and text, an HTTP error is a status with its body.
#pragma once

#include "platform/net/HttpRequest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murrex::platform {

enum class HttpError : uint8_t { None, TimedOut, Cancelled, Resolve, Connect, Tls, File, TooLarge, BadRequest, Other };

struct HttpReply {
    // 0 when no response arrived.
    int status { 0 };
    // Of the final response (after redirects), in arrival order.
    HttpHeaders headers;
    std::string body;
    HttpError error { HttpError::None };
    std::string errorText;
    // The address the final response came from (the request's own, or
    // where the redirections it followed led); empty when none arrived.
    std::string url;
    // The file written by a download (empty otherwise).
    std::filesystem::path filePath;

    bool transportOk() const { return error == HttpError::None; }
    bool ok() const { return error == HttpError::None && status >= 200 && status < 300; }
    bool notModified() const { return error == HttpError::None && status == 304; }

    // First header of that name (case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
    // Takes one header line as it arrives from the server: "Name: value"
    // is kept (blanks and the line break trimmed), a status line starts a
    // new response (after a redirect or an interim 1xx) whose headers
    // replace the earlier ones, anything else is ignored.
    void addHeaderLine(std::string_view line);
};

}
