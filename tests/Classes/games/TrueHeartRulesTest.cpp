// The TrueHeart game's decisions as tables: the start reply, the alert
// answers, the wait and its time-out offers, the carrier of a match, the
// network kind, the own place, the offers' balance tests and the set-up
// screen's texts.
#include "Classes/games/trueheart/TrueHeartController.h"
#include "Classes/games/trueheart/TrueHeartTypes.h"
#include "platform/net/Reachability.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace murrex;

namespace {

// Every part carries a different value, so a parser that mixed up two tags would show in the
// comparisons below. The tags also stand in the order in which the cost list is expected: time,
// price, yellow, balance, then the four texts.
const char* kFullReply = "<root><retVal>0</retVal><timeVal>45</timeVal><zorbitVal>8</zorbitVal><yellowVal>1</yellowVal>"
                         "<userZorbitVal>100</userZorbitVal><SINCERE_TIPS_TEXT1>a</SINCERE_TIPS_TEXT1><SINCERE_TIPS_TEXT2>b</SINCERE_TIPS_TEXT2>"
                         "<SINCERE_TIPS_TEXT3>c</SINCERE_TIPS_TEXT3><SINCERE_TIPS_TEXT4>d</SINCERE_TIPS_TEXT4><mfriendTimeVal>60</mfriendTimeVal>"
                         "<mfriendZorbitVal>5</mfriendZorbitVal><vedioZorbitVal>10</vedioZorbitVal><sc_username>87%</sc_username>"
                         "<lv_username>等级:Lv2</lv_username></root>";

}

TEST(TrueHeartStartReply, ReadsCostsOffersOwnLevelAndCode)
{
    // The cost list is positional: 0 is the time (45), 1 the price (8), 2 the yellow flag, 3 the
    // user's balance and 4 to 7 the tip texts. The text and privilege tests further down index the
    // list the same way, so a changed order here breaks them too.
    auto reply = readTrueHeartStartReply(kFullReply);
    // ASSERT rather than EXPECT, because the next line dereferences the optional and that is
    // undefined when it is empty.
    ASSERT_TRUE(reply.costs);
    EXPECT_EQ(*reply.costs, (std::vector<std::string> { "45", "8", "1", "100", "a", "b", "c", "d" }));
    ASSERT_TRUE(reply.offerCosts);
    // The dictionary keys drop the "Val" of their tags: <mfriendZorbitVal> is stored as
    // "mfriendZorbit". A missing key makes at() throw, which also fails the test.
    EXPECT_EQ(reply.offerCosts->at("mfriendZorbit"), "5");
    EXPECT_EQ(reply.offerCosts->at("vedioZorbit"), "10");
    ASSERT_TRUE(reply.own);
    EXPECT_EQ(reply.own->first, "87%");
    EXPECT_EQ(reply.own->second, "等级:Lv2");
    EXPECT_EQ(reply.retVal, 0);
}

TEST(TrueHeartStartReply, PartialRepliesStoreNothingAndAnErrorPageIsNoAcceptance)
{
    // One cost tag missing: no cost list; the other parts stand alone.
    std::string partial = kFullReply;
    // The 21 characters are the 20 of the opening tag plus its letter "d", so the tag pair stays
    // and its content becomes empty. An empty cost therefore rejects the whole list, not just its
    // own entry.
    partial.replace(partial.find("<SINCERE_TIPS_TEXT4>d"), 21, "<SINCERE_TIPS_TEXT4>");
    auto reply = readTrueHeartStartReply(partial);
    EXPECT_FALSE(reply.costs);
    EXPECT_TRUE(reply.offerCosts);

    // The code is optional so that "no code" differs from 0. A gateway page or an empty body has
    // no retVal and must give nullopt, since a plain 0 would read as success; an empty retVal tag,
    // however, does count as 0.
    struct Case {
        const char* body;
        std::optional<int> code;
    } cases[] = {
        { "<html><body>502 Bad Gateway</body></html>", std::nullopt },
        { "", std::nullopt },
        { "<retVal>205</retVal><msg>不足</msg>", 205 },
        { "<retVal></retVal>", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto read = readTrueHeartStartReply(c.body);
        EXPECT_EQ(read.retVal, c.code);
        // Refusals such as 205 come without cost and level tags, so these parts must stay empty
        // and leave the caller nothing to store.
        EXPECT_FALSE(read.costs);
        EXPECT_FALSE(read.own);
    }
}

TEST(TrueHeartAlerts, TheFirstMatchingRowActs)
{
    using A = TrueHeartAlertAction;
    // An action depends on both the alert's key and the button's title. "知道了" shows why order
    // matters: the direct-dial and call-back keys give it actions of their own, while "203", the
    // 3G key and even an empty key fall through to RefreshAndClose. A pair that matches no row,
    // such as an empty key with "确定", does nothing.
    struct Case {
        const char* key;
        const char* button;
        A action;
    } cases[] = {
        { "真心活添加好友", "加好友", A::AddFriend },
        { "真心活添加好友", "取消", A::Nothing },
        { "真心话发起视频聊天", "确定发起", A::StartVideo },
        { "直拨非蓝钻用户", "开通蓝钻", A::ClearVoipShowVip },
        { "直拨非蓝钻用户", "知道了", A::ClearVoip },
        { "回拨Zorbit不足", "充值Zorbit", A::DismissHintRecharge },
        { "回拨非蓝钻用户", "知道了", A::DismissHint },
        { "真心话加好友Zorbit不足", "充值Zorbit", A::RechargeForOffer },
        { "真心话视频Zorbit不足", "充值Zorbit", A::RechargeForOffer },
        { "3G状态下Zorbit不足", "充值Zorbit", A::RechargeClearStatus },
        { "普通模式下真心话Zorbit不足", "充值Zorbit", A::RechargeClearStatus },
        // Row 8 comes before row 10: "203" with "充值Zorbit" closes for the recharge page.
        { "203", "充值Zorbit", A::CloseThenRecharge },
        { "204", "开通黄钻", A::CloseThenVip },
        { "203", "知道了", A::RefreshAndClose },
        { "3G状态下Zorbit不足", "知道了", A::RefreshAndClose },
        { "", "知道了", A::RefreshAndClose },
        { "", "确定", A::Nothing },
        { "真心话视频Zorbit不足", "取消", A::Nothing },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " / " + c.button);
        EXPECT_EQ(trueHeartAlertAction(c.key, c.button), c.action);
    }
}

TEST(TrueHeartWait, SecondsByKindAndStoredGoldTimeOut)
{
    // The stored time-out counts for a gold wait alone, and there only when positive: 60 gives 60,
    // but 0 and -5 give the standard 120. A wait that is not gold is 120 seconds whatever is
    // stored.
    struct Case {
        bool gold;
        long long stored;
        int seconds;
    } cases[] = { { true, 60, 60 }, { true, 0, 120 }, { true, -5, 120 }, { false, 60, 120 }, { false, 0, 120 } };
    for (const auto& c : cases)
        EXPECT_EQ(trueHeartWaitSeconds(c.gold, c.stored), c.seconds) << c.gold << " " << c.stored;
}

TEST(TrueHeartWait, TimeOutOffersBySexPrivilegePatternAndCity)
{
    using O = TrueHeartTimeoutOffer;
    // Women are offered a new try in these rows. A man without the yellow privilege in pattern 0
    // is offered the queue jump, whatever his city. The other men are offered the nationwide
    // search, unless the city is already "全国": widening is then impossible and the retry title is
    // left.
    struct Case {
        bool male, yellow;
        int pattern;
        const char* city;
        O offer;
    } cases[] = {
        { true, true, 0, "广东-深圳", O::Nationwide },
        { true, true, 2, "全国", O::RetryTitle },
        { true, false, 0, "全国", O::QueueJump },
        { true, false, 0, "广东-深圳", O::QueueJump },
        { true, false, 1, "广东-深圳", O::Nationwide },
        { true, false, 1, "全国", O::RetryTitle },
        { false, true, 0, "广东-深圳", O::RetryTitle },
        { false, false, 0, "全国", O::RetryTitle },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.male) + std::to_string(c.yellow) + std::to_string(c.pattern) + c.city);
        EXPECT_EQ(trueHeartTimeoutOffer(c.male, c.yellow, c.pattern, c.city), c.offer);
    }
}

TEST(TrueHeartMatch, CarrierByOwnAndPartnerNetwork)
{
    using E = TrueHeartEntry;
    // The fourth field is the partner's network: "1" is 3g, "2" wifi, "3" 2g. Wifi on both sides,
    // or no fourth field at all, goes peer to peer (5); wifi on one side uses VoIP (6); no wifi on
    // either side means a call back (7). An unknown own network counts like a mobile one. Other
    // codes and lists of fewer than three fields are ignored.
    struct Case {
        std::vector<std::string> fields;
        const char* own;
        E entry;
        int mode;
        const char* buddy;
        bool level;
    } cases[] = {
        { { "Sencere", "138", "7" }, "3g", E::PeerToPeer, 5, "", true },
        { { "Sencere", "138", "7", "2" }, "wifi", E::PeerToPeer, 5, "wifi", true },
        { { "Sencere", "138", "7", "1" }, "wifi", E::VoipMainCall, 6, "3g", true },
        { { "Sencere", "138", "7", "3" }, "wifi", E::VoipMainCall, 6, "2g", true },
        { { "Sencere", "138", "7", "2" }, "3g", E::VoipOtherCall, 6, "wifi", false },
        { { "Sencere", "138", "7", "2" }, "", E::VoipOtherCall, 6, "wifi", false },
        { { "Sencere", "138", "7", "1" }, "2g", E::CallBack, 7, "3g", false },
        { { "Sencere", "138", "7", "3" }, "3g", E::CallBack, 7, "2g", false },
        { { "Sencere", "138", "7", "0" }, "wifi", E::Ignore, 5, "", false },
        { { "Sencere", "138", "7", "9" }, "3g", E::Ignore, 5, "", false },
        { { "Sencere", "138" }, "wifi", E::Ignore, 5, "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fields.size()) + " fields, own " + c.own);
        TrueHeartRoute route = trueHeartRoute(c.fields, c.own);
        EXPECT_EQ(route.entry, c.entry);
        // An ignored match starts no call, so the mode, partner network and level columns of those
        // rows carry no expectation.
        if (c.entry == E::Ignore)
            continue;
        EXPECT_EQ(route.callMode, c.mode);
        EXPECT_EQ(route.buddyNetStatus, c.buddy);
        // The level is requested on the peer-to-peer and main-call routes and not on the
        // other-call and call-back ones, so the two sides of a mixed VoIP match differ here.
        EXPECT_EQ(route.levelRequest, c.level);
    }
}

TEST(TrueHeartNetwork, KindFromConnectionWifiAndDataType)
{
    // Without a connection the kind is empty, even with the wifi flag set. With one, the wifi flag
    // wins over the data type. Otherwise 0 gives no kind, 1 gives 2g, 2 and 5 give 3g, and the
    // remaining types tried, 9 among them, count as wifi.
    struct Case {
        bool connected, wifi;
        int type;
        const char* kind;
    } cases[] = {
        { false, true, 5, "" }, { false, false, 2, "" }, { true, true, 0, "wifi" }, { true, false, 0, "" }, { true, false, 1, "2g" },
        { true, false, 2, "3g" }, { true, false, 3, "wifi" }, { true, false, 4, "wifi" }, { true, false, 5, "3g" }, { true, false, 9, "wifi" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(trueHeartNetKind(c.connected, c.wifi, c.type), c.kind) << c.connected << c.wifi << c.type;
}

// The kind a start sends comes from the device's reachability, whose
// setting stands in for a mobile network: each kind a peer can learn.
TEST(TrueHeartNetwork, KindFollowsTheDevicesReachability)
{
    auto& reachability = platform::Reachability::shared();
    // Note the "4g" row: a peer is told "wifi" for it, so a 4g user is matched by the wifi rules
    // of the carrier table.
    const std::pair<const char*, const char*> cases[] = {
        { "wifi", "wifi" }, { "3g", "3g" }, { "2g", "2g" }, { "4g", "wifi" }, { "none", "" },
    };
    for (auto [setting, kind] : cases) {
        // A refused setting would leave the previous row's network in force and the next check
        // would judge the wrong one, so the test stops here instead.
        ASSERT_TRUE(reachability.applySetting(setting));
        EXPECT_EQ(TrueHeartController::getNetFlag(), kind) << setting;
    }
    // The reachability object is shared by the whole process. Without this call the last row's
    // "none" would stay set for later tests.
    reachability.followSystem();
}

TEST(TrueHeartPlace, NormalisedUsableAndCityPart)
{
    // The suffixes 省 and 市 go, and the two halves are joined by "-". A municipality keeps just its
    // own name, whether its second half repeats it (北京市-北京市) or names a district (重庆市-渝中区), and a
    // special region shrinks to its short name.
    struct Case {
        const char* raw;
        const char* place;
    } places[] = { { "广东省-深圳市", "广东-深圳" }, { "北京市-北京市", "北京" }, { "中国香港特别行政区", "香港" }, { "", "" },
        { "重庆市-渝中区", "重庆" }, { "上海", "上海" } };
    for (const auto& c : places)
        EXPECT_EQ(processOriginalLoc(c.raw), c.place) << c.raw;
    EXPECT_FALSE(judgeIsZhiXia(""));
    // The municipality is found inside a longer text and its bare name is returned; a text without
    // one gives an empty result.
    EXPECT_EQ(judgeIsZhiXia("天津滨海"), "天津");
    // The words "null" and "NULL" are refused like an empty text, so a missing value that was
    // turned into text is not taken for a place.
    for (const char* unusable : { "", "null", "NULL" })
        EXPECT_FALSE(isCorrectAreaString(unusable)) << unusable;
    EXPECT_TRUE(isCorrectAreaString("广东-深圳"));
    // The part after "-" counts as the city only when both sides have text. "-深圳" and "广东-"
    // therefore come back unchanged, as does a place without a dash.
    struct City {
        const char* place;
        const char* city;
    } cities[] = { { "广东-深圳", "深圳" }, { "-深圳", "-深圳" }, { "北京", "北京" }, { "广东-", "广东-" }, { "", "" } };
    for (const auto& c : cities)
        EXPECT_EQ(getShowCity(c.place), c.city) << c.place;
}

TEST(TrueHeartOffers, BalanceTestsAndTheEndOfCallOffer)
{
    // A balance of 5 against an add-friend price of 10 fails kind 1. Kind 2 compares with the
    // video price, here 0, and passes. Kind 3 passes as well, and without a cost dictionary
    // nothing is held against the user.
    TrueHeartCostDictionary costs { { "userZorbit", "5" }, { "mfriendZorbit", "10" }, { "vedioZorbit", "0" }, { "mfriendTim", "60" } };
    EXPECT_FALSE(checkZorbetIsEnoght(1, costs));
    EXPECT_TRUE(checkZorbetIsEnoght(2, costs)) << "a free video";
    EXPECT_TRUE(checkZorbetIsEnoght(3, costs));
    EXPECT_TRUE(checkZorbetIsEnoght(1, std::nullopt));
    // The balance may arrive with a fraction: "12.9" has to be read as a number that covers 10,
    // not rejected as malformed.
    costs["userZorbit"] = "12.9";
    EXPECT_TRUE(checkZorbetIsEnoght(1, costs));

    // With "mfriendTim" at 60, a call of 59 seconds earns no offer and one of exactly 60 does. A
    // partner who is already a friend gets none, however long the call.
    struct Case {
        int seconds;
        bool isFriend;
        bool offer;
    } cases[] = { { 59, false, false }, { 60, false, true }, { 600, false, true }, { 0, false, false }, { 60, true, false } };
    for (const auto& c : cases)
        EXPECT_EQ(addFriendOfferAtEnd(c.seconds, costs, c.isFriend), c.offer) << c.seconds << c.isFriend;
    EXPECT_FALSE(addFriendOfferAtEnd(60, std::nullopt, false));
    costs["mfriendZorbit"] = "0";
    EXPECT_FALSE(addFriendOfferAtEnd(60, costs, false)) << "a free add-friend is offered on the button only";
}

TEST(TrueHeartOffers, RatingScoresAndBalanceReplies)
{
    // The first three choices score 3, 2 and 1, that is 3 minus the index; -1, for no choice,
    // scores 0 rather than 4.
    EXPECT_EQ(trueHeartRatingScore(0), 3);
    EXPECT_EQ(trueHeartRatingScore(1), 2);
    EXPECT_EQ(trueHeartRatingScore(2), 1);
    EXPECT_EQ(trueHeartRatingScore(-1), 0);
    EXPECT_EQ(readTrueHeartBalanceReply("<yellowVal>0</yellowVal><timeVal>60</timeVal><zorbitVal>10</zorbitVal><userZorbitVal>12</userZorbitVal>"),
        "12");
    // The balance is returned only from a complete reply: the same text without userZorbitVal
    // yields nothing. A missing retVal is tolerated, as the accepted reply above shows, but a
    // retVal of 3 rejects even a complete one.
    EXPECT_FALSE(readTrueHeartBalanceReply("<yellowVal>0</yellowVal><timeVal>60</timeVal><zorbitVal>10</zorbitVal>"));
    EXPECT_FALSE(readTrueHeartBalanceReply(
        "<retVal>3</retVal><yellowVal>0</yellowVal><timeVal>60</timeVal><zorbitVal>10</zorbitVal><userZorbitVal>12</userZorbitVal>"));
    EXPECT_FALSE(readTrueHeartBalanceReply(""));
}

TEST(TrueHeartMatch, LevelRepliesAndHangUpMessages)
{
    auto level = readTrueHeartLevelReply("<retVal>0</retVal><sc_username>80%</sc_username><lv_username>Lv:3</lv_username>"
                                         "<sc_buddy>0</sc_buddy><lv_buddy>Lv:1</lv_buddy>");
    ASSERT_TRUE(level);
    EXPECT_EQ(level->ownRate, "80%");
    EXPECT_EQ(level->buddyLevel, "Lv:1");
    EXPECT_FALSE(readTrueHeartLevelReply("<retVal>1</retVal><sc_username>80%</sc_username>"));
    EXPECT_FALSE(readTrueHeartLevelReply("<html>error</html>")) << "an error page leaves the stored level alone";

    // The text is split at colons. The second field must be "1" and the third must exist and not
    // be empty. The first field is not compared and further fields are ignored, which is why
    // "x:1:abc:more" counts.
    struct Case {
        const char* text;
        bool hangUp;
    } cases[] = { { "TrueHeartCallInfo:1:abc", true }, { "TrueHeartCallInfo:0:abc", false }, { "TrueHeartCallInfo:1:", false },
        { "TrueHeartCallInfo:1", false }, { "x:1:abc:more", true } };
    for (const auto& c : cases)
        EXPECT_EQ(isTrueHeartHangUpMessage(c.text), c.hangUp) << c.text;
}

TEST(TrueHeartSetUp, TipsTextsByNetworkSexAndCostList)
{
    const std::vector<std::string> eight { "60", "10", "0", "100", "u4", "l5", "u6", "l7" };
    // Entry 7 is the lower wifi text. Emptying it makes wifi fall back to the built-in upper text
    // although "u6" is still there, while mobile networks keep using "u4".
    std::vector<std::string> noWifiTexts = eight;
    noWifiTexts[7] = "";
    // Off wifi, an empty network kind included, the upper text is entry 4; on wifi it is entry 6.
    // Lists too short to hold the texts, such as the two-entry one, select the built-in wording.
    struct Case {
        const char* net;
        bool male;
        std::vector<std::string> costs;
        const char* upper;
    } cases[] = {
        { "wifi", true, eight, "u6" },
        { "wifi", true, noWifiTexts, "真心话新增“大冒险”，心跳问答，好玩又刺激！" },
        { "wifi", false, {}, "最神秘刺激又安全的交友游戏，个人资料双方互不可见。" },
        { "3g", true, noWifiTexts, "u4" },
        { "", false, eight, "u4" },
        { "2g", true, { "60", "10" }, "非WIFI下为保证语音质量，匹配成功后采用电话接听，你的手机号对方未知。" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.net) + (c.male ? " male" : " female"));
        EXPECT_EQ(trueHeartNetTips(c.net, c.male, c.costs).first, c.upper);
    }
    EXPECT_EQ(trueHeartNetTips("3g", false, {}).second, "（需收取通信费1Zorbit/分钟，和异性通话奖励3Zorbit/分钟）");
    // Without a list the line falls back to 5 Zorbit and 30 seconds. With one the price comes from
    // entry 1 and the time from entry 0, the reverse of the order in the sentence.
    EXPECT_EQ(trueHeartCostLine({}), "（需5Zorbit,通话30秒后扣除）");
    EXPECT_EQ(trueHeartCostLine({ "45", "8" }), "（需8Zorbit,通话45秒后扣除）");
}

TEST(TrueHeartStore, TimesCounterYellowTestAndRequestFields)
{
    // A fresh data root keeps the counter and settings written below out of the real account store
    // and free of values from earlier tests.
    test::TempDir dir;
    platform::setDataRoot(dir.path());
    auto& defaults = platform::UserDefaults::account();
    defaults.remove(TrueHeartDefaultsKeys::Times);
    EXPECT_EQ(getTrueHeartTimes(), 1);
    // The counter never reads below 1: an unset key, 0 and -3 are all reported as 1, while a
    // positive value such as 7 is kept.
    for (int stored : { 0, -3 }) {
        setTrueHeartTimes(stored);
        EXPECT_EQ(getTrueHeartTimes(), 1);
    }
    setTrueHeartTimes(7);
    EXPECT_EQ(getTrueHeartTimes(), 7);

    // The privilege is entry 2 and has to be "1". A list too short to reach that entry means no
    // privilege, so the function must check the size before it indexes.
    EXPECT_FALSE(isYellowPrivilege({}));
    EXPECT_FALSE(isYellowPrivilege({ "60", "10" }));
    EXPECT_TRUE(isYellowPrivilege({ "60", "10", "1" }));
    EXPECT_FALSE(isYellowPrivilege({ "60", "10", "0" }));

    TrueHeartPlayerInfo info;
    info.usercity = "广东-深圳";
    info.city = "全国";
    info.sex = 1;
    info.pattern = 2;
    auto fields = info.requestFields();
    EXPECT_EQ(fields.count("sceneID"), 0u) << "no scene, no key";
    EXPECT_EQ(fields.count("role"), 0u);
    // Fields are built anew at each call; the map taken before this assignment does not change, so
    // the test has to ask again.
    info.sceneID = "21";
    EXPECT_EQ(info.requestFields().at("sceneID"), "21");
}
