// The header-line text of IM messages: "Key: value" lines ended by CR LF and
// an empty line.
//
// Writing goes through ImMessage, which keeps the fixed key order of each
// message and never lets a value carry a line break (a value with CR, LF or
// NUL in it would forge further header lines or cut the message short).
// Reading finds the first "Key:" anywhere in the text, as the server's own
// readers do, so "ID" is also found inside "MsgID".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace murrex::im {

class ImMessage {
public:
    // Starts a message with its "Type" line.
    explicit ImMessage(std::string_view type);

    // "Key: value".
    ImMessage& add(std::string_view key, std::string_view value);
    ImMessage& add(std::string_view key, int64_t value);
    ImMessage& add(std::string_view key, uint64_t value);
    ImMessage& add(std::string_view key, int32_t value) { return add(key, static_cast<int64_t>(value)); }
    // "Key:value", for the few keys written without the blank.
    ImMessage& addTight(std::string_view key, std::string_view value);
    ImMessage& addTight(std::string_view key, int64_t value);

    // The whole text, end mark included.
    std::string text() const { return m_text + "\r\n"; }

private:
    void appendLine(std::string_view key, std::string_view separator, std::string_view value);
    std::string m_text;
};

// The value of "key:" in a message, trimmed; "" when the key or the CR LF
// after it is missing. key is given without its colon.
std::string imValue(std::string_view message, std::string_view key);
// The same, read as an integer: leading digits with an optional sign, 0 when
// there are none; values past the type's range are clamped.
int64_t imIntValue(std::string_view message, std::string_view key);
uint64_t imUnsignedValue(std::string_view message, std::string_view key);
int64_t leadingInteger(std::string_view text);
uint64_t leadingUnsigned(std::string_view text);

bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool containsIgnoringCase(std::string_view text, std::string_view part);

// Decodes a Base64 value into at most limit bytes (characters outside the
// alphabet are skipped). False when it would not fit; out is then empty.
bool base64Decode(std::string_view text, size_t limit, std::string& out);

}
