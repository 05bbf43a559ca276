#include "Classes/games/gold/GoldInitReply.h"

#include "Classes/webapi/XmlReply.h"

#include <optional>

namespace murrex {

namespace {

// The text between `open` (found at or after `at`) and the next `close`;
// `at` moves behind `close`. None, and `at` unchanged, when either is
// missing.
std::optional<std::string> between(std::string_view text, size_t& at, std::string_view open, std::string_view close)
{
    const size_t opening = text.find(open, at);
    if (opening == std::string_view::npos)
        return std::nullopt;
    const size_t start = opening + open.size(), closing = text.find(close, start);
    if (closing == std::string_view::npos)
        return std::nullopt;
    at = closing + close.size();
    return std::string(text.substr(start, closing - start));
}

}

GoldInitReply readGoldInitReply(std::string_view text)
{
    GoldInitReply reply;
    // The four tags share one position: after the last it is just behind
    // "</right>", or -1 when "<right>" is missing.
    int32_t end = -1;
    reply.tip1 = xmlTagValue(text, "<SINCERE_TIPS_TEXT1>", "</SINCERE_TIPS_TEXT1>", 0, &end);
    reply.tip2 = xmlTagValue(text, "<SINCERE_TIPS_TEXT2>", "</SINCERE_TIPS_TEXT2>", 0, &end);
    reply.timeOut = xmlTagValue(text, "<TIMEOUT>", "</TIMEOUT>", 0, &end);
    reply.right = xmlTagValue(text, "<right>", "</right>", 0, &end);
    reply.rightFound = end >= 0;
    if ((reply.tip1.empty() && reply.tip2.empty()) || !reply.rightFound)
        return reply;
    size_t at = size_t(end);
    for (int i = 0; i < 4; ++i) {
        GoldInitReply::User user;
        auto name = between(text, at, " name=\"", "\"");
        auto picture = at < text.size() ? between(text, at, "imageurl=\"", "\">") : std::nullopt;
        user.name = name.value_or(std::string());
        user.imgUrl = picture.value_or(std::string());
        reply.users.push_back(std::move(user));
        if (!name && !picture)
            break;
    }
    return reply;
}

}
