/*
 * Turns reply bodies, stored defaults and match messages into the values and decisions the
 * TrueHeart screens work from. The reply readers pull tags out of a body and leave an optional
 * empty when a set is incomplete. Prices stay text in the defaults and in the cost lists, and
 * wholeNumber turns them into numbers where they are compared. The cost list goes by position: the
 * tag order in readTrueHeartStartReply is what isYellowPrivilege, trueHeartNetTips and
 * trueHeartCostLine index into.
 */
#include "Classes/games/trueheart/TrueHeartTypes.h"

#include "Classes/webapi/XmlReply.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserHandle.h"

#include <array>
#include <cstdlib>

namespace murrex {

using platform::PlistValue;
using platform::UserDefaults;

RequestFields TrueHeartPlayerInfo::requestFields() const
{
    RequestFields fields { { "usercity", usercity }, { "city", city }, { "sex", std::to_string(sex) },
        { "pattern", std::to_string(pattern) }, { "times", std::to_string(times) }, { "netString", netString },
        { "mode", mode } };
    // An unset sceneID or role is left out of the request altogether rather than sent as an empty
    // field.
    if (sceneID)
        fields["sceneID"] = *sceneID;
    if (role)
        fields["role"] = *role;
    return fields;
}

int getTrueHeartTimes()
{
    auto& defaults = UserDefaults::account();
    if (!defaults.contains(TrueHeartDefaultsKeys::Times))
        return 1;
    return int(defaults.integer(TrueHeartDefaultsKeys::Times));
}

void setTrueHeartTimes(int times)
{
    // A count of 0 or below is stored as 1, so getTrueHeartTimes reads at least 1 back from it.
    platform::UserHandle::current().setDefault(TrueHeartDefaultsKeys::Times, PlistValue(int64_t(times > 0 ? times : 1)));
}

std::vector<std::string> trueHeartCostList()
{
    std::vector<std::string> list;
    if (auto stored = UserDefaults::account().array(TrueHeartDefaultsKeys::Cost)) {
        // An item without a text form becomes an empty string instead of being dropped, because a
        // gap would shift the prices behind it.
        for (const auto& item : *stored)
            list.push_back(item.toString().value_or(std::string()));
    }
    return list;
}

void storeTrueHeartCostList(const std::vector<std::string>& list, const platform::UserHandle& account, bool stamped)
{
    PlistValue::Array stored;
    for (const auto& item : list)
        stored.emplace_back(item);
    // The list is moved out inside the lambda, so the lambda can serve for one run only. List and
    // time stamp are both set before the single synchronize, whose result goes back to write.
    account.write("the TrueHeart prices", [&] {
        UserDefaults& defaults = account.defaults();
        defaults.set(TrueHeartDefaultsKeys::Cost, PlistValue(std::move(stored)));
        if (stamped)
            defaults.set(TrueHeartDefaultsKeys::CostRequestTime, PlistValue(int64_t(platform::unixSeconds())));
        return defaults.synchronize();
    });
}

int64_t trueHeartCostRequestTime() { return UserDefaults::account().integer(TrueHeartDefaultsKeys::CostRequestTime); }

bool isYellowPrivilege(const std::vector<std::string>& costs)
{
    // Item 2 is "yellowVal" in a list built by readTrueHeartStartReply. The size is tested first,
    // so a short or empty list means no privilege.
    return costs.size() > 2 && costs[2] == "1";
}

std::optional<TrueHeartCostDictionary> trueHeartOfferCosts()
{
    auto stored = UserDefaults::account().dictionary(TrueHeartDefaultsKeys::AddFriendAndVideoCost);
    if (!stored)
        return std::nullopt;
    TrueHeartCostDictionary costs;
    for (const auto& [key, value] : *stored)
        costs[key] = value.toString().value_or(std::string());
    return costs;
}

void storeTrueHeartOfferCosts(const TrueHeartCostDictionary& costs, const platform::UserHandle& account)
{
    PlistValue::Dictionary stored;
    for (const auto& [key, value] : costs)
        stored[key] = PlistValue(value);
    account.setDefault(TrueHeartDefaultsKeys::AddFriendAndVideoCost, PlistValue(std::move(stored)));
}

int wholeNumber(std::string_view text)
{
    std::string copy(text);
    // strtod needs a terminated string, which a string_view does not promise, hence the copy. It
    // stops at the first character that does not fit: "12.9x" ends up as 12 and "abc" as 0.
    double value = std::strtod(copy.c_str(), nullptr);
    // The limits come before the cast because a double outside the range of int has no defined
    // conversion; "3000000000" returns 2000000000.
    if (value > 2e9)
        return 2000000000;
    if (value < -2e9)
        return -2000000000;
    return int(value);
}

TrueHeartStartReply readTrueHeartStartReply(std::string_view body)
{
    TrueHeartStartReply reply;
    auto tag = [&](std::string_view name) { return xmlTag(body, name); };
    // This order fixes the positions in the list: 0 the seconds and 1 the price of
    // trueHeartCostLine, 2 the yellow mark, 4 and 5 the tips off Wi-Fi, 6 and 7 the tips on Wi-Fi.
    // Reordering it would also misread lists already stored.
    static constexpr std::array<const char*, 8> kCostTags { "timeVal", "zorbitVal", "yellowVal", "userZorbitVal",
        "SINCERE_TIPS_TEXT1", "SINCERE_TIPS_TEXT2", "SINCERE_TIPS_TEXT3", "SINCERE_TIPS_TEXT4" };
    std::vector<std::string> costs;
    for (const char* name : kCostTags)
        costs.push_back(tag(name));
    bool allCosts = true;
    for (const auto& value : costs)
        allCosts = allCosts && !value.empty();
    if (allCosts)
        reply.costs = costs;
    std::string balance = tag("userZorbitVal"), friendTime = tag("mfriendTimeVal"), friendPrice = tag("mfriendZorbitVal"),
                videoPrice = tag("vedioZorbitVal");
    // checkZorbetIsEnoght and addFriendOfferAtEnd look up these exact spellings, "mfriendTim"
    // included; a key they do not find counts as 0.
    if (!balance.empty() && !friendTime.empty() && !friendPrice.empty() && !videoPrice.empty())
        reply.offerCosts = TrueHeartCostDictionary { { "userZorbit", balance }, { "mfriendTim", friendTime },
            { "mfriendZorbit", friendPrice }, { "vedioZorbit", videoPrice } };
    std::string rate = tag("sc_username"), level = tag("lv_username");
    if (!rate.empty() && !level.empty())
        reply.own = std::pair { rate, level };
    reply.adventurePage = tag("sincere_adven_webpage");
    reply.adventureWheel = tag("sincere_adven_img");
    reply.adventureHand = tag("sincere_adven_hand");
    // The tag is searched for first because the fallback 0 equals TrueHeartRetWait: without the
    // test, a body with no code would pass for a start that is waiting.
    if (body.find("<retVal>") != std::string_view::npos)
        reply.retVal = xmlTagInt(body, "retVal", 0);
    reply.msg = tag("msg");
    return reply;
}

std::optional<TrueHeartLevelReply> readTrueHeartLevelReply(std::string_view body)
{
    // A reply without its code (an error page) is no level reply.
    if (body.empty() || body.find("<retVal>") == std::string_view::npos || xmlTagInt(body, "retVal", -1) != 0)
        return std::nullopt;
    return TrueHeartLevelReply { xmlTag(body, "sc_username"), xmlTag(body, "lv_username"), xmlTag(body, "sc_buddy"), xmlTag(body, "lv_buddy") };
}

std::optional<std::string> readTrueHeartBalanceReply(std::string_view body)
{
    if (body.empty())
        return std::nullopt;
    // Unlike the level reply, a body without any code is accepted here, provided the four tags
    // below are filled.
    if (body.find("<retVal>") != std::string_view::npos && xmlTagInt(body, "retVal", -1) != 0)
        return std::nullopt;
    for (const char* tag : { "yellowVal", "timeVal", "zorbitVal", "userZorbitVal" }) {
        if (xmlTag(body, tag).empty())
            return std::nullopt;
    }
    return xmlTag(body, "userZorbitVal");
}

bool isTrueHeartHangUpMessage(std::string_view text)
{
    // Empty fields are kept so that positions hold: "a:1:b" is a hang-up, "a:1:" is not because
    // its third field is empty, and "a:1" is not because it has only two.
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        size_t colon = text.find(':', start);
        fields.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos)
            break;
        start = colon + 1;
    }
    return fields.size() >= 3 && fields[1] == "1" && !fields[2].empty();
}

TrueHeartAlertAction trueHeartAlertAction(std::string_view key, std::string_view button)
{
    using A = TrueHeartAlertAction;
    if (key == "真心活添加好友" && button == "加好友")
        return A::AddFriend;
    if (key == "真心话发起视频聊天" && button == "确定发起")
        return A::StartVideo;
    // These three keys return for any button and so must stay ahead of the tests by title.
    // Otherwise "充值Zorbit" under "回拨Zorbit不足" would end in CloseThenRecharge instead of
    // DismissHintRecharge.
    if (key == "直拨非蓝钻用户")
        return button == "开通蓝钻" ? A::ClearVoipShowVip : A::ClearVoip;
    if (key == "回拨Zorbit不足")
        return button == "充值Zorbit" ? A::DismissHintRecharge : A::DismissHint;
    if (key == "回拨非蓝钻用户")
        return button == "开通蓝钻" ? A::DismissHintShowVip : A::DismissHint;
    const bool startShortage = key == "3G状态下Zorbit不足" || key == "普通模式下真心话Zorbit不足";
    if (button == "充值Zorbit") {
        if (key == "真心话加好友Zorbit不足" || key == "真心话视频Zorbit不足")
            return A::RechargeForOffer;
        if (startShortage)
            return A::RechargeClearStatus;
        return A::CloseThenRecharge;
    }
    if (button == "开通黄钻")
        return A::CloseThenVip;
    // The recharge and yellow-diamond titles are already handled. Any other title closes for 203,
    // 204 and the two start shortages, while the remaining keys close only on "知道了"; a declined
    // offer therefore gives Nothing.
    if (key == "203" || key == "204" || startShortage || button == "知道了")
        return A::RefreshAndClose;
    return A::Nothing;
}

int trueHeartWaitSeconds(bool gold, long long storedGoldTimeOut)
{
    // The stored value is capped at one day, 86400 seconds, while still a long long, so the cast
    // to int cannot overflow.
    return gold && storedGoldTimeOut > 0 ? int(std::min<long long>(storedGoldTimeOut, 24 * 3600)) : 120;
}

TrueHeartTimeoutOffer trueHeartTimeoutOffer(bool ownMale, bool yellow, int pattern, std::string_view city)
{
    if (!ownMale)
        return TrueHeartTimeoutOffer::RetryTitle;
    const bool nationwide = city == kNationwide;
    // This comes before the city is considered: a male player without the privilege gets QueueJump
    // in pattern 0 even when already searching nationwide. After it, a nationwide search has no
    // wider range to offer and falls back to a retry.
    if (!yellow && pattern == 0)
        return TrueHeartTimeoutOffer::QueueJump;
    return nationwide ? TrueHeartTimeoutOffer::RetryTitle : TrueHeartTimeoutOffer::Nationwide;
}

TrueHeartRoute trueHeartRoute(const std::vector<std::string>& fields, std::string_view ownNet)
{
    TrueHeartRoute route;
    // Three fields carry no network code and go peer to peer. With four, the last one is the
    // partner's network. Any other count, or an unknown code, leaves the route at Ignore.
    if (fields.size() == 3) {
        route.entry = TrueHeartEntry::PeerToPeer;
        route.levelRequest = true;
        return route;
    }
    if (fields.size() != 4)
        return route;
    const std::string& code = fields[3];
    std::string peer = code == "1" ? "3g" : code == "2" ? "wifi" : code == "3" ? "2g" : "";
    if (peer.empty())
        return route;
    route.buddyNetStatus = peer;
    // Wi-Fi on both sides goes peer to peer, on one side makes a relayed call, on neither a
    // callback. Own "wifi" with code "1" gives VoipMainCall and a level request; own "3g" with
    // code "2" gives VoipOtherCall without one. An empty ownNet counts as not being on Wi-Fi.
    if (ownNet == "wifi") {
        route.levelRequest = true;
        if (peer == "wifi") {
            route.entry = TrueHeartEntry::PeerToPeer;
        } else {
            route.entry = TrueHeartEntry::VoipMainCall;
            route.callMode = 6;
        }
    } else if (peer == "wifi") {
        route.entry = TrueHeartEntry::VoipOtherCall;
        route.callMode = 6;
    } else {
        route.entry = TrueHeartEntry::CallBack;
        route.callMode = 7;
    }
    return route;
}

std::string trueHeartNetKind(bool connected, bool wifi, int dataNetworkType)
{
    if (!connected)
        return "";
    if (wifi)
        return "wifi";
    switch (dataNetworkType) {
    case 0:
        return "";
    case 1:
        return "2g";
    case 2:
    case 5:
        return "3g";
    default:
        return "wifi";
    }
}

namespace {

// The text with ASCII letters folded (the municipalities are CJK names, so
// folding only matters for the letters around them).
std::string folded(std::string_view text)
{
    std::string out(text);
    // The bytes of multi-byte UTF-8 characters fall outside 'A' to 'Z', so CJK names pass through
    // unchanged.
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

void removeAll(std::string& text, std::string_view word)
{
    // The search resumes at the erased spot because the rest of the text has moved up to it. The
    // word must not be empty, since an empty one would be found there forever.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at))
        text.erase(at, word.size());
}

}

std::optional<std::string> judgeIsZhiXia(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    static constexpr std::array<const char*, 6> kMunicipalities { "北京", "天津", "上海", "重庆", "香港", "澳门" };
    const std::string haystack = folded(text);
    // The order of the array decides when a text names two of them: "上海-北京" gives "北京".
    for (const char* name : kMunicipalities) {
        if (haystack.find(name) != std::string::npos)
            return std::string(name);
    }
    return std::nullopt;
}

std::string processOriginalLoc(std::string_view text)
{
    if (text.empty())
        return "";
    std::string place(text);
    // Both characters go wherever they stand, not just at the end: "广东省-广州市" becomes "广东-广州", and
    // "北京市-北京市" is reduced to "北京" by the municipality test.
    removeAll(place, "省");
    removeAll(place, "市");
    if (auto municipality = judgeIsZhiXia(place))
        return *municipality;
    return place;
}

bool isCorrectAreaString(std::string_view text)
{
    return !text.empty() && text != "null" && text != "NULL";
}

std::string getShowCity(std::string_view text)
{
    size_t dash = text.find('-');
    // The first dash splits only with text on both sides: "广东-广州" gives "广州", while "广东-" and
    // "-广州" come back whole.
    if (dash != std::string_view::npos && dash > 0 && dash + 1 < text.size())
        return std::string(text.substr(dash + 1));
    return std::string(text);
}

bool checkZorbetIsEnoght(int type, const std::optional<TrueHeartCostDictionary>& costs)
{
    // Missing costs, missing keys and unreadable numbers all count as 0, and a price of 0 never
    // blocks. A balance of 5 against a price of 10 gives false, 10 against 10 gives true.
    auto value = [&](const char* key) {
        if (!costs)
            return 0;
        auto it = costs->find(key);
        return it == costs->end() ? 0 : wholeNumber(it->second);
    };
    const int balance = value("userZorbit");
    if (type == 1) {
        int price = value("mfriendZorbit");
        return !(balance < price && price > 0);
    }
    if (type == 2) {
        int price = value("vedioZorbit");
        return !(balance < price && price > 0);
    }
    return true;
}

bool addFriendOfferAtEnd(int seconds, const std::optional<TrueHeartCostDictionary>& costs, bool partnerIsFriend)
{
    if (!costs || seconds == 0)
        return false;
    auto value = [&](const char* key) {
        auto it = costs->find(key);
        return it == costs->end() ? 0 : wholeNumber(it->second);
    };
    // The call must have reached the stored time: with "mfriendTim" at 60, 59 seconds offer
    // nothing and 60 do. Unlike checkZorbetIsEnoght, a missing price means no here, and the
    // balance plays no part.
    if (value("mfriendTim") > seconds || value("mfriendZorbit") <= 0)
        return false;
    return !partnerIsFriend;
}

int trueHeartRatingScore(int index)
{
    switch (index) {
    case 0:
        return 3;
    case 1:
        return 2;
    case 2:
        return 1;
    default:
        return 0;
    }
}

std::pair<std::string, std::string> trueHeartNetTips(std::string_view netFlag, bool ownMale, const std::vector<std::string>& costs)
{
    if (netFlag == "wifi") {
        // Stored tips are used as a pair and for both sexes; ownMale only chooses among the
        // built-in texts when one of the pair is missing.
        if (costs.size() == 8 && !costs[6].empty() && !costs[7].empty())
            return { costs[6], costs[7] };
        if (ownMale)
            return { "真心话新增“大冒险”，心跳问答，好玩又刺激！", "真心话资费：10Zorbit/分钟。" };
        return { "最神秘刺激又安全的交友游戏，个人资料双方互不可见。", "（和异性通话奖励3Zorbit/分钟）" };
    }
    if (costs.size() >= 6 && !costs[4].empty() && !costs[5].empty())
        return { costs[4], costs[5] };
    const std::string upper = "非WIFI下为保证语音质量，匹配成功后采用电话接听，你的手机号对方未知。";
    if (ownMale)
        return { upper, "（需收取通信费10Zorbit/分钟）" };
    return { upper, "（需收取通信费1Zorbit/分钟，和异性通话奖励3Zorbit/分钟）" };
}

std::string trueHeartCostLine(const std::vector<std::string>& costs)
{
    if (costs.size() < 2)
        return "（需5Zorbit,通话30秒后扣除）";
    // Item 1 is the price and item 0 the seconds, so { "30", "5" } yields the same sentence as the
    // built-in line above.
    return "（需" + costs[1] + "Zorbit,通话" + costs[0] + "秒后扣除）";
}

}
