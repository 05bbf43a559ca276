// JSON text to a value and a dictionary to JSON text, for gift messages,
// in-app links and location conversion. Values use the property-list type.
#pragma once

#include "platform/foundation/PlistValue.h"

#include <optional>
#include <string>
#include <string_view>

namespace murrex {

// The parsed top-level value; none for an empty text or a parse error.
// JSON null inside becomes an empty value.
std::optional<platform::PlistValue> parseJSONStringToNSDictionary(std::string_view text);
// Pretty-printed JSON; none when the value cannot be written (dates, data).
std::optional<std::string> NSDictionary2jsonString(const platform::PlistValue::Dictionary& dictionary);

}
