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

// A request file is at most this long.
inline constexpr size_t kMaxSaysRequestBytes = 4096;

// The two lines of a request file; nullopt for anything else (an option
// this service does not say, a missing value, more lines).
std::optional<SaysRequest> parseSaysRequest(std::string_view text);
bool isSaysOption(std::string_view option);

}
