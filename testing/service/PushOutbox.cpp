/*
 * Turns messages, announcements and ringing calls into payload files, one per push, in a folder
 * named by the receiving device's token. Sign-in and sign-out keep the map from account to token
 * through bind and unbind, and an account without a token gets no push. The three kinds of push
 * differ only in the "aps" dictionary they build; all of them end in send, which makes the
 * device's folder and writes the file. Message pushes also pass a list of ids already announced,
 * so that a resent message stays silent.
 */
#include "testing/service/PushOutbox.h"
#include "testing/service/OwnerOnlyFolder.h"
#include "testing/service/ServiceReplies.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/UrlEscape.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <utility>

namespace murrex::testing {

namespace {

bool isToken(const std::string& token)
{
    // The token becomes a folder name in send; 64 hex digits can hold neither a path separator nor
    // dots.
    return token.size() == 64
        && std::all_of(token.begin(), token.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A push's text stays short, as the platform's push service keeps it; cut
// at a character's start.
std::string shortened(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    // text[cut] is the first byte left out. While it is a continuation byte the cut would split a
    // character, so it moves back: with a limit of 120 and a three-byte character at bytes 119 to
    // 121, the cut ends at 119. The ellipsis is added on top of the limit.
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut) + "…";
}

}

PushOutbox::PushOutbox(std::filesystem::path folder)
    : m_folder(std::move(folder))
{
}

void PushOutbox::bind(const std::string& account, const std::string& token)
{
    // A malformed token also drops the one the account had before, so pushes do not go on to an
    // old device.
    if (!isToken(token)) {
        m_tokenOfAccount.erase(account);
        return;
    }
    // Takes the token away from other accounts first, so that a device gets the pushes of one
    // account at a time. Erasing returns the next iterator, which keeps the loop valid.
    for (auto it = m_tokenOfAccount.begin(); it != m_tokenOfAccount.end();)
        it = it->second == token && it->first != account ? m_tokenOfAccount.erase(it) : std::next(it);
    m_tokenOfAccount[account] = token;
}

void PushOutbox::unbind(const std::string& account) { m_tokenOfAccount.erase(account); }

std::optional<std::string> PushOutbox::tokenOf(const std::string& account) const
{
    auto it = m_tokenOfAccount.find(account);
    return it == m_tokenOfAccount.end() ? std::nullopt : std::optional(it->second);
}

std::string PushOutbox::messageText(const Message& message)
{
    // Tested before the body is looked at, so none of a traceless message's text can reach the
    // push.
    if (message.traceless)
        return message.senderName + " 发来一条无痕消息";
    static constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
        { "Media:0:", " 发来一张图片" },
        { "Media:1:", " 发来一段语音" },
        { "Media:2:", " 发来一张贴图" },
        { "Media:3:", " 发来一个礼物" },
    };
    // The four exact markers must be tried before the bare "Media:" below, which would match them
    // too and give the general line.
    for (const auto& [marker, words] : kKinds)
        if (message.body.starts_with(marker))
            return message.senderName + std::string(words);
    // Other kinds carry markup, not words for a person.
    for (std::string_view marker : { "Media:", "SceneId:", "Tips:" })
        if (message.body.starts_with(marker))
            return message.senderName + " 发来一条新消息";
    return message.senderName + ":" + message.body;
}

bool PushOutbox::sendMessagePush(const std::string& account, const Message& message, int unread)
{
    // Tested before the id is recorded: a message that finds no device is not marked as announced
    // and can still be pushed when it is resent after a sign-in. Messages without an id are not
    // checked for repeats.
    if (!tokenOf(account) || message.body.empty())
        return false;
    if (!message.id.empty()) {
        if (!m_announced.emplace(account, message.id).second)
            return false;
        // The list starts again with the current message in it, so that a resend of this one is
        // still recognised.
        if (m_announced.size() > 4096)
            m_announced = { { account, message.id } };
    }
    platform::PlistValue::Dictionary aps {
        { "alert", alertText(messageText(message)) },
        { "badge", std::max(1, unread) },
        { "sound", "push.wav" },
    };
    return send(account, platform::PlistValue::Dictionary { { "aps", std::move(aps) } });
}

std::string PushOutbox::alertText(const std::string& text)
{
    // The cut comes first, on the plain text. Cutting after the escapes could leave half an entity
    // or half a percent sequence; as it is, the finished alert may be longer than 120 bytes.
    return platform::escapeQueryValue(web::attribute(shortened(text, 120)));
}

bool PushOutbox::sendAnnouncement(const std::string& account, const std::string& link, const std::string& text)
{
    if (link.empty() || text.empty())
        return false;
    platform::PlistValue::Dictionary aps { { "alert", alertText(text) }, { "link", link }, { "sound", "push.wav" } };
    return send(account, platform::PlistValue::Dictionary { { "aps", std::move(aps) } });
}

bool PushOutbox::sendCallPush(const std::string& account, const std::string& text)
{
    if (text.empty())
        return false;
    platform::PlistValue::Dictionary aps { { "alert", alertText(text) }, { "sound", "ring.wav" } };
    return send(account, platform::PlistValue::Dictionary { { "aps", std::move(aps) } });
}

bool PushOutbox::send(const std::string& account, const platform::PlistValue& payload)
{
    auto token = tokenOf(account);
    // An empty folder path switches pushes off, and each kind of push then reports false.
    if (!token || m_folder.empty())
        return false;
    // What waits for a phone is for that phone alone.
    const auto device = m_folder / *token;
    if (std::string why = makeOwnerOnlyFolder(device); !why.empty()) {
        platform::logError("service", "push: no push for " + account + ": " + why);
        return false;
    }
    // Names sort in the order the pushes were sent; the file appears whole.
    const auto stamp = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    char name[64];
    // The time in microseconds is padded to 20 digits, so that sorting by name is sorting by time;
    // the counter tells apart pushes of the same microsecond. A first push at 1700000000000000 is
    // named "00001700000000000000-000001.push".
    std::snprintf(name, sizeof name, "%020lld-%06llu", static_cast<long long>(stamp), static_cast<unsigned long long>(++m_sent % 1000000));
    if (!platform::writePropertyListFile(device / (std::string(name) + ".push"), payload)) {
        platform::logError("service", "push: could not write a push for " + account);
        return false;
    }
    platform::logInfo("service", "push: a push for " + account + " sent to its device");
    return true;
}

}
