/*
 * Collects phone texts from a folder and turns them into messages. takeInboxSms() finds the files,
 * reads and removes each one, and hands the bytes to parseInboxSms(), which accepts or rejects a
 * text as a whole.
 */
#include "testing/service/SmsInbox.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"

#include <algorithm>

namespace murrex::testing {

namespace {

// An SMS body is at most a few hundred bytes; anything far larger is not one.
constexpr uintmax_t kMaxFileBytes = 8 * 1024;

// Leaves value untouched when the name does not match, so the parser can try one name after
// another on a line.
bool takeField(std::string_view line, std::string_view name, std::string& value)
{
    if (line.substr(0, name.size()) != name)
        return false;
    value = std::string(line.substr(name.size()));
    return true;
}

}

std::optional<InboxSms> parseInboxSms(std::string_view text)
{
    InboxSms sms;
    std::string to;
    bool haveFrom = false, haveTo = false;
    size_t pos = 0;
    while (true) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            return std::nullopt; // no blank line: no body
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty())
            break;
        // The headers may come in either order, and a repeated one replaces the earlier value. An
        // unknown header rejects the whole text.
        if (takeField(line, "from: ", sms.from))
            haveFrom = true;
        else if (takeField(line, "to: ", to))
            haveTo = true;
        else
            return std::nullopt;
    }
    if (!haveFrom || !haveTo)
        return std::nullopt;
    size_t start = 0;
    while (start <= to.size()) {
        // Without a further comma the end of the text serves as one, which also ends the loop.
        // "10,,20" gives 10 and 20, as empty pieces are skipped.
        size_t comma = std::min(to.find(',', start), to.size());
        if (comma > start)
            sms.to.push_back(to.substr(start, comma - start));
        start = comma + 1;
    }
    sms.body = std::string(text.substr(pos));
    return sms;
}

std::vector<InboxSms> takeInboxSms(const std::filesystem::path& folder)
{
    std::vector<InboxSms> texts;
    if (folder.empty())
        return texts;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        if (it->path().extension() == ".sms" && it->is_regular_file(ec))
            files.push_back(it->path());
    // A directory is listed in no fixed order, so sorting makes the result repeatable.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::optional<std::string> bytes;
        if (std::filesystem::file_size(file, ec) <= kMaxFileBytes && !ec)
            bytes = platform::readFile(file);
        // Removed before parsing, so a malformed file is not met again on the next look.
        std::filesystem::remove(file, ec);
        auto sms = bytes ? parseInboxSms(*bytes) : std::nullopt;
        if (!sms) {
            platform::logInfo("service", "sms: dropped " + file.filename().string() + " (not a text)");
            continue;
        }
        texts.push_back(std::move(*sms));
    }
    return texts;
}

}
