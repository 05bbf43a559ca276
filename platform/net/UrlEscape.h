// Escaping for URLs and form bodies. Every query value goes through
// escapeQueryValue, so no value can add parameters or change the path.
#pragma once

#include "platform/net/HttpRequest.h"

#include <string>
#include <string_view>

namespace murrex::platform {

// RFC 3986: letters, digits and "-._~" stay, every other byte becomes %XX
// (upper-case hex).
std::string escapeQueryValue(std::string_view value);
// Undoes %XX (and "+" as a blank when plusIsSpace); bad escapes stay as
// they are.
std::string unescapeQueryValue(std::string_view text, bool plusIsSpace = true);

// "a=1&b=x%20y": the fields in order, names and values escaped.
std::string buildQuery(const FormFields& fields);
// Appends the fields after "?" (or "&" when the URL has a query already).
std::string appendQuery(std::string url, const FormFields& fields);

// Makes a readable URL text legal: blanks, controls, non-ASCII bytes and the
// few characters URLs never allow are escaped; separators and existing %XX
// escapes stay.
std::string escapeUrlText(std::string_view url);

}
