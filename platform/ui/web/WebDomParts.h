// What the files of the document tree share (WebDom.cpp, WebDomParse.cpp,
// WebDomText.cpp): the log channel and the small string rules of HTML.
// Internal to web/.
#pragma once

#include <string>
#include <string_view>

namespace murrex::platform::ui::web {

inline constexpr std::string_view kDomLog = "web";

// What a tag can hold as an attribute's name: no space, quote, '>', '/',
// '=' or control character, which would end the name or the tag.
bool validAttributeName(std::string_view name);
std::string lowerCase(std::string_view s);

}
