// The chat message record: the IM client's receive buffer, one row of the
// message tables and the object of the message events. 1424 bytes, fields
// in this order; texts are zero-terminated in their arrays.
#pragma once

#include "Classes/common/FixedText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace murrex {

// The kind of a message, and of the IM "MsgType" header.
enum TalkMsgType : int64_t {
    TalkMsgTypeNone = 0,    // not a chat message
    TalkMsgTypeSMS = 1,     // "SMS": free SMS to a telephone number
    TalkMsgTypeTalk = 2,    // "Talk": one-to-one
    TalkMsgTypeCluster = 4, // "Cluster": group
};

enum ChatMessageStatus : int64_t {
    ChatMessageStatusReceived = 0,
    ChatMessageStatusSending = 1,
    ChatMessageStatusAccepted = 2,  // accepted by the server
    ChatMessageStatusDelivered = 3, // delivered (an SMS: sent)
    ChatMessageStatusRead = 4,
    ChatMessageStatusFailed = 5,
    ChatMessageStatusVoicePlayed = 7,
};

// The body of a service tip the chat screen stores in the peer's name
// ("+MurrexSystemTip+:<kind>"); it carries a local id, not the peer's.
inline constexpr std::string_view kSystemTipBodyPrefix = "+MurrexSystemTip+";

// The kind of a message body, read from its text.
enum MessageMediaType : int32_t {
    MessageMediaTypeText = 1,
    MessageMediaTypePicture = 2,  // "Media:0:<length>:<path or address>"
    MessageMediaTypeVoice = 3,    // "Media:1:<length>:<path or address>"
    MessageMediaTypeVideo = 4,    // no body form: its builder gives ""
    MessageMediaTypeGift = 5,
    MessageMediaTypeHtml = 6,     // no body form: its builder gives ""
    MessageMediaTypeSystemTip = 8,
    MessageMediaTypeSceneStartTip = 9,
    MessageMediaTypeGroupTip = 10,
    MessageMediaTypeTips = 11,
};

struct TalkMsg {
    uint64_t msgId;
    char from[64];
    char to[255];
    char fromId[20];
    char body[1024];
    uint32_t clusterId;
    bool offline;
    int64_t tick;
    int64_t type;   // TalkMsgType
    int64_t status; // ChatMessageStatus
    int32_t sceneId;
    int32_t totalTime;     // traceless lifetime in seconds, 0 for an ordinary message
    int32_t remainingTime; // traceless seconds left
};

static_assert(sizeof(TalkMsg) == 1424);
static_assert(offsetof(TalkMsg, from) == 8);
static_assert(offsetof(TalkMsg, to) == 72);
static_assert(offsetof(TalkMsg, fromId) == 327);
static_assert(offsetof(TalkMsg, body) == 347);
static_assert(offsetof(TalkMsg, clusterId) == 1372);
static_assert(offsetof(TalkMsg, offline) == 1376);
static_assert(offsetof(TalkMsg, tick) == 1384);
static_assert(offsetof(TalkMsg, type) == 1392);
static_assert(offsetof(TalkMsg, status) == 1400);
static_assert(offsetof(TalkMsg, sceneId) == 1408);
static_assert(offsetof(TalkMsg, totalTime) == 1412);
static_assert(offsetof(TalkMsg, remainingTime) == 1416);

// Default traceless lifetime in seconds.
inline constexpr int32_t kDefaultTracelessSeconds = 15;

}
