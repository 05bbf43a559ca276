// Cuts the received IM byte stream into messages at "\r\n\r\n".
//
// Each received chunk counts as text up to its first zero byte (the protocol
// is plain ASCII; free texts travel in Base64). Pending text that grows past
// the limit without an end mark is dropped with a log line, so a broken or
// hostile peer cannot make the client hold ever more memory; the stream then
// goes on with the next bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace murrex::im {

class MessageFramer {
public:
    static constexpr size_t kDefaultLimit = 64 * 1024;

    explicit MessageFramer(size_t limit = kDefaultLimit) : m_limit(limit) { }

    void append(std::string_view chunk);
    // The next whole message, end mark included.
    std::optional<std::string> next();
    void clear() { m_pending.clear(); }
    size_t pendingSize() const { return m_pending.size(); }

private:
    std::string m_pending;
    size_t m_limit;
};

}
