// The TrueHeart game's shared records and rules: the player information a
// start sends, the reply codes, the user-defaults keys, the request keys of
// the call screen's requests, and the decisions the call screen and the
// set-up screen take from them (reply reading, alert answers, time-out
// offers, the carrier of a match, the network kind, the own place). Pure
// functions here; the screens act on their results.
#pragma once

#include "Classes/webapi/RequestFields.h"

#include "platform/foundation/UserHandle.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

// What a start sends. "sex" is the wanted partner's (1 male, 0 female).
struct TrueHeartPlayerInfo {
    std::string usercity;
    std::string city;
    int sex { 0 };
    int pattern { 0 };
    int times { 1 };
    std::string netString;
    std::optional<std::string> sceneID;
    std::string mode { "normal" }; // "normal" or "gold"
    std::optional<std::string> role; // gold game, host side only

    bool gold() const { return mode == "gold"; }
    // The request fields of the start address.
    RequestFields requestFields() const;
};

// The "<retVal>" of a start reply.
enum TrueHeartRetVal : int {
    TrueHeartRetWait = 0,
    TrueHeartRetNoZorbitOffWifi = 202,
    TrueHeartRetNoZorbit = 203,
    TrueHeartRetNotYellow = 204,
    TrueHeartRetNoZorbitNormal = 205,
    TrueHeartRetRefused = 206,
};

namespace TrueHeartDefaultsKeys {
inline constexpr const char* Cost = "trueHeart_cost";
inline constexpr const char* AddFriendAndVideoCost = "trueheart_addfriend_and_video_cost";
inline constexpr const char* Times = "TrueHeartTimes";
inline constexpr const char* NoMoneyTip = "TrueHeartNoMoneyTipString";
inline constexpr const char* GoldHungUpTimeOut = "GoldTrueHeartHungUpTimeOut";
inline constexpr const char* SelfLevelAndRate = "TrueHeart_Store_Self_HaoPinAnddengJi";
inline constexpr const char* AdventureWheelImageUrl = "adventureWheelImageUrl";
inline constexpr const char* AdventureHandImageUrl = "adventureHandImageUrl";
inline constexpr const char* AdventureUrls = "adventure_acceptAndInvite_url";
inline constexpr const char* NetFlag = "__trueHeartNetFlag__";
inline constexpr const char* SelectMode = "user_trueheart_select_mode";
inline constexpr const char* CostRequestTime = "trueHeart_cost_request_time";
inline constexpr const char* SelectSex = "select_sex";
inline constexpr const char* SelectLoc = "select_loc";
inline constexpr const char* FirstUseGps = "User_first_use_gps";
inline constexpr const char* GoldUserChar = "GoldTrueHeartUserChar";
inline constexpr const char* TipMusicPlaying = "TureHeartTipMusicPlaying";
inline constexpr const char* FamaleHasGetIn = "famaleHasGetIn";
inline constexpr const char* StartTipRead = "TrueHeart";
}

namespace TrueHeartRequestKey {
inline constexpr const char* Start = "StartTrueHeartRequest";
inline constexpr const char* Cost = "TrueHeartRequestCost";
inline constexpr const char* InviteAdventure = "TrueHeartInviteAdventureRequest";
inline constexpr const char* AcceptAdventure = "TrueHeartAcceptAdventureRequest";
inline constexpr const char* WheelImage = "StartAdventureRequest_wheelImage";
inline constexpr const char* HandImage = "StartAdventureRequest_handImage";
inline constexpr const char* LevelAndRate = "TrueHeartHandleDengJiAndHaoPin";
inline constexpr const char* GoldLevelAndRate = "GoldTrueHeartHandleDengJiAndHaoPin";
}

inline constexpr const char* kTrueHeartAlertTitle = "Murrex提示您";
inline constexpr const char* kRefreshUserSlectedStatus = "Refresh_user_slected_status";
inline constexpr const char* kNationwide = "全国";

// ---- the times counter (user default "TrueHeartTimes", 1 when absent)
int getTrueHeartTimes();
void setTrueHeartTimes(int times);

// ---- the stored cost list "trueHeart_cost" (with the time it was asked
// for, "trueHeart_cost_request_time") and the offer prices
// "trueheart_addfriend_and_video_cost": the privileges of one account, kept
// in its own defaults and written through the handle of the account whose
// screen or game asked, so that a reply coming after another account
// signed in keeps nothing.
std::vector<std::string> trueHeartCostList();
void storeTrueHeartCostList(const std::vector<std::string>& list, const platform::UserHandle& account, bool stamped);
// The time the list was last asked for (unix seconds, 0 for never).
int64_t trueHeartCostRequestTime();
// "1" in item [2] of a list of more than two items.
bool isYellowPrivilege(const std::vector<std::string>& costs);
using TrueHeartCostDictionary = std::map<std::string, std::string>;
std::optional<TrueHeartCostDictionary> trueHeartOfferCosts();
void storeTrueHeartOfferCosts(const TrueHeartCostDictionary& costs, const platform::UserHandle& account);
// A text read as a number, cut to a whole number (0 for none).
int wholeNumber(std::string_view text);

// ---- the start reply
struct TrueHeartStartReply {
    std::optional<std::vector<std::string>> costs;         // all eight tags present
    std::optional<TrueHeartCostDictionary> offerCosts;     // all four tags present
    std::optional<std::pair<std::string, std::string>> own; // (good rate, level)
    std::string adventurePage, adventureWheel, adventureHand;
    std::optional<int> retVal; // none: the reply carried no "<retVal>"
    std::string msg;
};
TrueHeartStartReply readTrueHeartStartReply(std::string_view body);

// The level reply of a match (both players' good rates and levels); none
// unless it carries "<retVal>" 0.
struct TrueHeartLevelReply {
    std::string ownRate, ownLevel, buddyRate, buddyLevel;
};
std::optional<TrueHeartLevelReply> readTrueHeartLevelReply(std::string_view body);
// The balance of a cost reply ("<userZorbitVal>"); none for an empty body,
// a code other than 0, or one of its four tags missing.
std::optional<std::string> readTrueHeartBalanceReply(std::string_view body);
// A relayed or callback game's hang-up message: field 1 "1", field 2 not
// empty.
bool isTrueHeartHangUpMessage(std::string_view text);

// What the call screen does with an alert's answer (key = the alert's
// accessibility value, button = the tapped title); the first row matches.
enum class TrueHeartAlertAction {
    AddFriend,           // confirmed add-friend offer
    StartVideo,          // confirmed video offer
    ClearVoip,           // relayed call refused
    ClearVoipShowVip,
    DismissHint,
    DismissHintRecharge,
    DismissHintShowVip,
    RechargeForOffer,    // short of Zorbit for an offer: recharge over the call
    RechargeClearStatus, // short of Zorbit at the start: recharge over the call
    CloseThenRecharge,   // tip mode 5
    CloseThenVip,        // tip mode 4
    RefreshAndClose,
    Nothing,
};
TrueHeartAlertAction trueHeartAlertAction(std::string_view key, std::string_view button);

// ---- the wait
// Seconds of a match's wait: the stored gold time-out when above 0 in a
// gold game, else 120.
int trueHeartWaitSeconds(bool gold, long long storedGoldTimeOut);
// The offer shown when a match timed out.
enum class TrueHeartTimeoutOffer { RetryTitle, QueueJump, Nationwide };
TrueHeartTimeoutOffer trueHeartTimeoutOffer(bool ownMale, bool yellow, int pattern, std::string_view city);

// ---- the carrier of a match ("trueHeartMaster" fields)
enum class TrueHeartEntry { Ignore, PeerToPeer, VoipMainCall, VoipOtherCall, CallBack };
struct TrueHeartRoute {
    TrueHeartEntry entry { TrueHeartEntry::Ignore };
    int callMode { 5 };
    std::string buddyNetStatus;
    bool levelRequest { false };
};
TrueHeartRoute trueHeartRoute(const std::vector<std::string>& fields, std::string_view ownNet);

// ---- the network kind
// No connection: ""; Wi-Fi: "wifi"; else the data network type: 0 "",
// 1 "2g", 2 and 5 "3g", any other "wifi".
std::string trueHeartNetKind(bool connected, bool wifi, int dataNetworkType);

// ---- the own place
std::optional<std::string> judgeIsZhiXia(std::string_view text);
std::string processOriginalLoc(std::string_view text);
bool isCorrectAreaString(std::string_view text);
std::string getShowCity(std::string_view text);

// ---- offers and rating
// 1 add friend, 2 video: false only when the balance is below a price above 0.
bool checkZorbetIsEnoght(int type, const std::optional<TrueHeartCostDictionary>& costs);
// Whether the end of a call of these seconds offers adding the partner.
bool addFriendOfferAtEnd(int seconds, const std::optional<TrueHeartCostDictionary>& costs, bool partnerIsFriend);
// The rating sheet's score by button index: 3, 2, 1; 0 otherwise.
int trueHeartRatingScore(int index);

// ---- the set-up screen's tips row (upper, lower)
std::pair<std::string, std::string> trueHeartNetTips(std::string_view netFlag, bool ownMale, const std::vector<std::string>& costs);
// The cost line of the first match mode.
std::string trueHeartCostLine(const std::vector<std::string>& costs);

}
