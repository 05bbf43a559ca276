// The free-SMS screen's rules apart from its views: the display name of a
// peer text, the field dictionary and media names of the SMS request, the
// texts a failure shows, the paging of stored messages and the cut of a
// body into the stored record.
#pragma once

#include "Classes/common/TalkMsg.h"
#include "Classes/webapi/TalkWebApiWrapper.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

namespace SMSSending {

inline constexpr int64_t kPageSize = 15;
inline constexpr const char* kEmptyNumber = "抱歉,发送号码不能为空";
inline constexpr const char* kGroupCall = "抱歉,群发号码不能呼叫";
inline constexpr const char* kEmptyText = "抱歉，发送文字内容不能为空";
inline constexpr const char* kSendFailed = "短信发送失败";
inline constexpr const char* kNetworkFailed = "网络连接失败";
inline constexpr const char* kLowBalanceMark = "Zorbit已不多";
inline constexpr const char* kNoNetwork = "网络暂时不可用，请检查网络.";

// "Text", "Image", "Audio", "Video", "Gift"; "" for any other kind.
std::string SMSMediaTypeToString(int64_t kind);

// A peer text with "," is a group send.
bool isGroupPeer(std::string_view peer);
// The numbers of a peer text, split at ",".
std::vector<std::string> peerNumbers(std::string_view peer);
// "getReceiveNameByPeerName": one number → its address-book name or the
// number; a group send → "<first name or number>,群发(<count>)".
std::string getReceiveNameByPeerName(const std::string& peer);

// What the send check says of a typed text: send it, refuse it silently
// (empty) or refuse it with kEmptyText (spaces only).
enum class TextCheck { Send, Empty, SpacesOnly };
TextCheck checkCanSendMessage(std::string_view text);
// The text without U+2006 (six-per-em spaces).
std::string removeSixPerEmSpaces(std::string_view text);

// The request's field dictionary ("fileInfoDictionaryWithType:...") for
// the signed-in account and the settings' SMS signature.
TalkWebApiWrapper::Fields fieldDictionary(int64_t kind, const std::string& body, const std::string& peer,
    const std::string& className, uint64_t msgId);

// The text a failed SMS shows ("showErrorMsg:"): the service's message, or
// kSendFailed for kNetworkFailed and the empty text.
std::string errorText(const std::string& serviceMessage);
// Whether a refusal sends the user to recharge (the low-balance text).
bool opensRecharge(const std::string& serviceMessage);

// The outgoing record of a send: status 1, kind SMS, the body cut at a
// character boundary to what the record holds.
TalkMsg outgoingRecord(const std::string& account, const std::string& peer, const std::string& body, uint64_t msgId, int64_t now);

// Paging: which stored indexes (oldest first) an opening shows, and the
// pages left ("_clickSumCount").
struct Page {
    int64_t first { 0 }; // lowest index shown
    int64_t count { 0 };
    int32_t pagesLeft { 0 };
};
Page openingPage(int64_t stored);
// The next earlier page after `loaded` pull-downs (1 for the first);
// count 0 when nothing is left. pagesLeft becomes 0 on the last page.
Page earlierPage(int64_t stored, int32_t loaded, int32_t pagesLeft);

// The side of an SMS bubble (side 0 computed): own when the record is the
// account's, a record to oneself own unless it was received.
int32_t bubbleSide(const TalkMsg& msg, const std::string& account);

// Whether two Unix times fall on the same local calendar day.
bool sameDay(int64_t a, int64_t b);

}

}
