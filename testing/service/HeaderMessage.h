// One message of the header-line protocols spoken by the IM server and the
// VoIP relay: "Key: value" lines, each ended by CR LF, then an empty line.
// Key order is kept, because every message has a fixed order on the wire.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace murrex::testing {

class HeaderMessage {
public:
    HeaderMessage() = default;
    // Starts a message with its "Type" line.
    explicit HeaderMessage(std::string_view type);

    // Reads a message, end mark included or not. Lines without a colon,
    // empty keys and control bytes make it unreadable.
    static std::optional<HeaderMessage> parse(std::string_view text);

    // The value of the first line with exactly this key, trimmed; empty
    // when absent.
    std::string value(std::string_view key) const;
    bool has(std::string_view key) const;
    std::string type() const { return value("Type"); }

    HeaderMessage& add(std::string_view key, std::string_view value);
    HeaderMessage& add(std::string_view key, long long value);
    // Replaces the first line with the key, or appends one.
    HeaderMessage& set(std::string_view key, std::string_view value);
    // Inserts a line right after the first line with the key `after`
    // (appends when that key is absent).
    HeaderMessage& insertAfter(std::string_view after, std::string_view key, std::string_view value);
    HeaderMessage& remove(std::string_view key);

    const std::vector<std::pair<std::string, std::string>>& fields() const { return m_fields; }
    // The wire text: "Key: value\r\n" per line and the closing "\r\n".
    std::string text() const;

private:
    std::vector<std::pair<std::string, std::string>> m_fields;
};

bool equalsIgnoringCase(std::string_view a, std::string_view b);

}
