/*
 * Writes IM diagnostics to the debug log under the "im" tag, masking secret header values in
 * message texts on the way.
 */
#include "Classes/im/ImLog.h"

#include "platform/foundation/Log.h"

namespace murrex::im {

// Goes line by line, keeping each line's own ending. "SessionKey: abc\r\n" becomes "SessionKey:
// ***\r\n"; other lines are copied unchanged. Keys match only at the start of a line and in this
// exact case.
std::string redactSecrets(std::string_view message)
{
    static constexpr std::string_view kSecretKeys[] = { "Password:", "SessionKey:" };
    std::string out;
    size_t pos = 0;
    while (pos < message.size()) {
        size_t end = message.find('\n', pos);
        // The slice includes the newline; a last line without one runs to the end of the text.
        size_t next = end == std::string_view::npos ? message.size() : end + 1;
        std::string_view line = message.substr(pos, next - pos);
        bool secret = false;
        for (auto key : kSecretKeys) {
            if (line.starts_with(key)) {
                out.append(key);
                out.append(" ***");
                if (line.ends_with("\r\n"))
                    out.append("\r\n");
                else if (line.ends_with("\n"))
                    out.append("\n");
                secret = true;
                break;
            }
        }
        if (!secret)
            out.append(line);
        pos = next;
    }
    return out;
}

// Logs the text as it is, so message texts belong in imLogMessage, which masks them.
void imLog(std::string_view text) { platform::logDebug("im", text); }

void imLogMessage(std::string_view prefix, std::string_view message)
{
    std::string line(prefix);
    line += redactSecrets(message);
    platform::logDebug("im", line);
}

}
