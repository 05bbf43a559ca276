// Readers of the service's tagged replies.
//
// Replies are text with values between marks ("<retVal>0</retVal>"), and
// lists of elements with attributes. The readers never fail: anything not
// found reads as an empty text with the end offset -1. Offsets count bytes
// of the UTF-8 text; a reader hands back the end offset so the next call can
// continue behind it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace murrex {

// The text between the first opening mark at or after start and the
// closing mark (searched from start too; with a mark of repeated characters
// such as "]]" the last of an overlapping run counts). end is set behind
// the closing mark, or -1.
std::string xmlTagValue(std::string_view text, std::string_view openTag, std::string_view closeTag, int32_t start = 0,
    int32_t* end = nullptr);
// The value of an attribute of the first element whose name begins with
// element: blanks, quotes and "=" removed. end is set behind the element
// once it was found, even when the attribute is missing.
std::string xmlAttributeValue(std::string_view text, std::string_view element, std::string_view attribute,
    int32_t start = 0, int32_t* end = nullptr);
// As xmlAttributeValue, keeping "=" inside the value (URL values).
std::string xmlAttributeValueKeepingEquals(std::string_view text, std::string_view element, std::string_view attribute,
    int32_t start = 0, int32_t* end = nullptr);

// A tag value read as an integer: fallback when the tag is missing or empty.
int32_t xmlTagInt(std::string_view text, std::string_view tagName, int32_t fallback);
// xmlTagValue(text, "<name>", "</name>").
std::string xmlTag(std::string_view text, std::string_view tagName);

}
