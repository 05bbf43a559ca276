// Texts sent from phones to the service's numbers. The phone network of a
// test run is a folder: a phone's composer writes every text it sends there
// as one "*.sms" file ("from: N", "to: N[,N...]", a blank line, the body),
// and the service takes the files out when it looks for new texts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex::testing {

struct InboxSms {
    std::string from;
    std::vector<std::string> to;
    std::string body;
};

// Null when the text is not one such file (no header, no blank line).
std::optional<InboxSms> parseInboxSms(std::string_view text);

// Reads and removes every "*.sms" file of the folder, oldest name first;
// files larger than a few kilobytes or not in the form above are removed
// unread.
std::vector<InboxSms> takeInboxSms(const std::filesystem::path& folder);

}
