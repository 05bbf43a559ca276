// What the files of a page share: its log channel and the address helpers
// (WebPageAddresses.cpp) that its resources, scripts and taps use. Internal
// to web/.
#pragma once

#include <string>
#include <string_view>

namespace murrex::platform::ui::web {

inline constexpr std::string_view kPageLog = "web";

// An address without the blanks a page may leave around it.
std::string_view trimmedURL(std::string_view s);
// %XX undone; a "+" stays a "+".
std::string percentDecoded(std::string_view s);
// The bytes of a "data:" address (base64 or percent-encoded).
std::string dataURLBytes(std::string_view url);

}
