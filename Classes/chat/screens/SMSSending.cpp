// The free-SMS screen's rules.
#include "Classes/chat/screens/SMSSending.h"

#include "Classes/chat/messages/KXBubbleData.h"
#include "Classes/chat/screens/SMSScreensHooks.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/RequestSignature.h"

#include <ctime>

namespace murrex::SMSSending {

// Holds the rules for sending, naming and paging SMS as free functions that keep no state of their
// own. A send goes through the text check, the space removal, the outgoing record and the form
// fields; a failure message comes back through errorText and opensRecharge. A peer is a single
// string, with commas between the numbers when it is a group. The paging functions work out which
// stretch of the stored messages to load, starting from the end and moving back. Contact names,
// credentials and the signature are read from shared state at the time of the call.
std::string SMSMediaTypeToString(int64_t kind)
{
    switch (kind) {
    case 1: return "Text";
    case 2: return "Image";
    case 3: return "Audio";
    case 4: return "Video";
    case 5: return "Gift";
    default: return {};
    }
}

bool isGroupPeer(std::string_view peer)
{
    return peer.find(',') != std::string_view::npos;
}

std::vector<std::string> peerNumbers(std::string_view peer)
{
    std::vector<std::string> out;
    size_t start = 0;
    // Running up to and including the size yields a last piece after a trailing comma: "10," gives
    // "10" and "". An empty peer gives one empty entry, so the result is never empty.
    while (start <= peer.size()) {
        size_t comma = std::min(peer.find(',', start), peer.size());
        out.emplace_back(peer.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

std::string getReceiveNameByPeerName(const std::string& peer)
{
    auto nameOf = [](const std::string& number) {
        const auto& hooks = smsScreensHooks();
        std::string name = hooks.contactName ? hooks.contactName(number) : std::string();
        return name.empty() ? number : name;
    };
    if (!isGroupPeer(peer))
        return nameOf(peer);
    auto numbers = peerNumbers(peer);
    // Only the first number is looked up; "10,20,30" becomes the name of 10 followed by ",群发(3)".
    return nameOf(numbers.front()) + ",群发(" + std::to_string(numbers.size()) + ")";
}

TextCheck checkCanSendMessage(std::string_view text)
{
    if (text.empty())
        return TextCheck::Empty;
    if (text.find_first_not_of(' ') == std::string_view::npos)
        return TextCheck::SpacesOnly;
    return TextCheck::Send;
}

std::string removeSixPerEmSpaces(std::string_view text)
{
    static constexpr std::string_view kSixPerEm = "\xE2\x80\x86";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // All three bytes must match, so other characters that begin with the same bytes are
        // copied through unchanged.
        if (text.substr(i, kSixPerEm.size()) == kSixPerEm) {
            i += kSixPerEm.size();
            continue;
        }
        out += text[i++];
    }
    return out;
}

TalkWebApiWrapper::Fields fieldDictionary(int64_t kind, const std::string& body, const std::string& peer,
    const std::string& className, uint64_t msgId)
{
    // One snapshot serves both the digest and the sender's name, so the two belong to the same
    // account.
    AccountCredentials credentials = currentCredentials();
    return {
        { "body", body },
        { "pwd", signDoubleDigest(SignFamily::SmsSend, credentials) },
        { "fromName", credentials.account },
        { "cmd", "send" },
        { "toName", peer },
        { "type", "1" },
        { "sign", fixedString(g_settings.smsSignature) },
        // Ids stay 64-bit end to end.
        { "msgID", std::to_string(msgId) },
        { "className", className },
        { "mediaType", SMSMediaTypeToString(kind) },
    };
}

std::string errorText(const std::string& serviceMessage)
{
    if (serviceMessage.empty() || serviceMessage == kNetworkFailed)
        return kSendFailed;
    return serviceMessage;
}

bool opensRecharge(const std::string& serviceMessage)
{
    // The mark has no letters whose case could differ but "Zorbit".
    std::string lower = serviceMessage;
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("zorbit已不多") != std::string::npos;
}

TalkMsg outgoingRecord(const std::string& account, const std::string& peer, const std::string& body, uint64_t msgId, int64_t now)
{
    // Starts zeroed, so fields not set below are zero.
    TalkMsg m {};
    m.msgId = msgId;
    setFixedText(m.from, account);
    setFixedText(m.to, peer);
    setFixedText(m.body, body);
    m.type = TalkMsgTypeSMS;
    m.tick = now;
    m.status = ChatMessageStatusSending;
    return m;
}

Page openingPage(int64_t stored)
{
    Page p;
    // Loads the newest page. If kPageSize were 20, 45 stored messages would give first 25, count
    // 20 and pagesLeft 2; a list that fits in one page is loaded whole with first 0.
    if (stored > kPageSize) {
        p.pagesLeft = static_cast<int32_t>(stored / kPageSize);
        p.count = kPageSize;
    } else {
        p.count = stored;
    }
    p.first = stored - p.count;
    return p;
}

Page earlierPage(int64_t stored, int32_t loaded, int32_t pagesLeft)
{
    Page p;
    p.pagesLeft = pagesLeft;
    if (pagesLeft < 1)
        return p;
    // Messages before this index are not loaded yet. With the same 45 and a page of 20, one loaded
    // page gives end 25 and a page from 5 to 24; two give end 5, so the last 5 are taken and
    // pagesLeft becomes 0.
    int64_t end = stored - static_cast<int64_t>(loaded) * kPageSize;
    int64_t count = kPageSize;
    if (kPageSize >= end) {
        count = std::max<int64_t>(end, 0);
        p.pagesLeft = 0;
    }
    p.count = count;
    p.first = end - count;
    return p;
}

int32_t bubbleSide(const TalkMsg& msg, const std::string& account)
{
    std::string from = fixedString(msg.from);
    // In a message to oneself both names match the account, so only the received status tells the
    // incoming copy from the sent one.
    if (from == account && fixedString(msg.to) == account)
        return msg.status != ChatMessageStatusReceived ? BubbleSideOwn : BubbleSidePeer;
    return from == account ? BubbleSideOwn : BubbleSidePeer;
}

bool sameDay(int64_t a, int64_t b)
{
    std::time_t ta = static_cast<std::time_t>(a), tb = static_cast<std::time_t>(b);
    std::tm x {}, y {};
    // Days are compared in local time, not by elapsed hours: 23:59 and 00:01 are two minutes apart
    // but fall on different days.
    localtime_r(&ta, &x);
    localtime_r(&tb, &y);
    return x.tm_year == y.tm_year && x.tm_mon == y.tm_mon && x.tm_mday == y.tm_mday;
}

}
