// A request to murrex-service's control folder (ServiceSays.h): one file
// of two lines, an option the service says and its value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murrex::testing {

struct SaysRequest {
    std::string option;
    std::string value;
};

// What the service answers a request: "ok TEXT", "pending TEXT" (ask
// again) or "error TEXT".
struct SaysAnswer {
    enum class Kind { Ok, Pending, Error };
    Kind kind { Kind::Error };
    std::string text;

    bool ok() const { return kind == Kind::Ok; }
    // "ok TEXT", "pending TEXT" or "error TEXT", one line.
    std::string line() const;
};

// A request file is at most this long.
inline constexpr size_t kMaxSaysRequestBytes = 4096;

// The two lines of a request file; nullopt for anything else (an option
// this service does not say, a missing value, more lines).
std::optional<SaysRequest> parseSaysRequest(std::string_view text);
bool isSaysOption(std::string_view option);

}
