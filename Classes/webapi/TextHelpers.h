// Text helpers shared by the request builders, the IM client and the
// screens: URL escaping, protocol header lines, XML characters, splitting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

bool isValidUtf8(std::string_view bytes);
// Number of characters (code points) of a UTF-8 text.
size_t utf8Length(std::string_view text);
// The text without white space and line ends at both ends.
std::string_view trimWhitespace(std::string_view text);

// "0"-"9", "A"-"F".
char hexDigitUpper(unsigned value);
// Letters and digits stay, blanks and tabs become "+", every other byte
// (line breaks included) "%XX" with upper-case hex digits.
std::string escapeUrlComponent(std::string_view bytes);

// The value of a "Key: value" line: the text after the first occurrence of
// key (passed with its colon) up to the next CR LF, trimmed. Empty when the
// key or the CR LF after it is missing.
std::string headerFieldValue(std::string_view message, std::string_view key);

// Removes every "&", double quote, "'", "<" and ">" so that the text can
// stand inside an XML element or attribute.
std::string stripXmlSpecialChars(std::string_view text);
// Replaces "&lt;", "&gt;", "&amp;", "&apos;" and "&quot;" in one pass:
// "&amp;lt;" gives "&lt;", never "<".
std::string xmlUnescape(std::string_view text);

// Splits at each case-insensitive occurrence of separator. A separator at
// the current position (a leading one, or two in a row) ends the split: the
// rest from there, separator included, is the last piece.
std::vector<std::string> splitString(std::string_view text, std::string_view separator);
// Every piece between separators (matched exactly), empty ones included:
// "a||||b" gives "a", "", "b".
std::vector<std::string> splitAll(std::string_view text, std::string_view separator);

// Every occurrence of from replaced by to, left to right (the text as it
// is when from is empty).
std::string replaceAll(std::string text, std::string_view from, std::string_view to);

}
