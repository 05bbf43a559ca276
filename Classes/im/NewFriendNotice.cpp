// The new-friend notice's reader.
#include "Classes/im/NewFriendNotice.h"

#include "Classes/common/FriendInfo.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace murrex {

namespace {

// The search lowers only the body's characters, so this constant has to stay in lower case to
// match at all.
constexpr std::string_view kNoticeTag = "newfriend:";

size_t findNoticeTag(std::string_view body)
{
    auto it = std::search(body.begin(), body.end(), kNoticeTag.begin(), kNoticeTag.end(),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    return it == body.end() ? std::string_view::npos : static_cast<size_t>(it - body.begin());
}

// The next ":"-separated field; the rest of the text when no ":" follows.
std::string_view takeNoticeField(std::string_view& rest)
{
    // Without a colon, substr takes the whole text and rest becomes empty, so a further call
    // yields an empty field.
    size_t colon = rest.find(':');
    std::string_view field = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view {} : rest.substr(colon + 1);
    return field;
}

template <typename T>
bool readNoticeNumber(std::string_view text, T& value)
{
    auto end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole field has to be the number: "12a" stops short of the end, and an empty field, a
    // leading space or an out-of-range value fails too.
    return !text.empty() && ec == std::errc() && ptr == end;
}

}

std::optional<NewFriendNotice> parseNewFriendNotice(std::string_view body)
{
    size_t at = findNoticeTag(body);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = body.substr(at + kNoticeTag.size());
    // The tag, the kind, and one more field for every further ":".
    size_t fields = 2 + static_cast<size_t>(std::count(rest.begin(), rest.end(), ':'));
    // For "NewFriend:1:bob:42:Al:x", rest is "1:bob:42:Al:x" with four colons, so fields is 6 and
    // the name becomes "Al:x".
    NewFriendNotice notice;
    if (!readNoticeNumber(takeNoticeField(rest), notice.type))
        return std::nullopt;
    // Kind 0 has two meanings that only the field count separates, so the short form is settled
    // before the kind is read as an acceptance.
    if (notice.type == 0 && fields == 2) {
        notice.reloadRoster = true;
        return notice;
    }
    // The name is the rest of the text, ":" included, whatever the kind.
    bool counted = (notice.isAccepted() || notice.isRequest()) && fields >= 5;
    if (!counted)
        return std::nullopt;
    notice.userName = std::string(takeNoticeField(rest));
    if (!readNoticeNumber(takeNoticeField(rest), notice.uid))
        return std::nullopt;
    notice.nickName = std::string(rest);
    // The size of the FriendInfo array bounds the name, leaving one byte for a terminating zero.
    if (notice.userName.empty() || notice.userName.size() >= sizeof(FriendInfo::username))
        return std::nullopt;
    // The cast keeps bytes from 0x80 up, as in UTF-8 text, from comparing as negative and being
    // refused as control characters.
    for (char c : notice.userName)
        if (static_cast<unsigned char>(c) < 0x20)
            return std::nullopt;
    return notice;
}

}
