// Codes and event names the call sessions share with the call screens.
#pragma once

#include <cstdint>

namespace murrex::calls {

enum P2PCallDir : int32_t {
    P2PCallDirIncoming = 1, // the called side
    P2PCallDirOutgoing = 2, // the caller's side
};

// The result of the peer's reply, and the reason a peer-to-peer call clears.
enum P2PClearReason : int32_t {
    P2PClearNoMediaPath = 0, // no network, or no media path at the media start
    P2PClearBusy = 1,
    P2PClearAccepted = 2,
    P2PClearRefusedByPeer = 3,
    P2PClearPeerOffline = 4,
    P2PClearStoppedByPeer = 5,
    P2PClearRefusedHere = 6,
    P2PClearHungUpHere = 7, // also a signalling message other than the request unacknowledged
    P2PClearNoAnswer = 8,   // no answer in 60 s, peer stayed offline, request unacknowledged
    P2PClearNoConnection = 9,
    P2PClearOutOfCredit = 10,
};

enum VideoCallStatus : int32_t {
    VideoCallNone = 0,
    VideoCallAskedHere = 1,
    VideoCallAskedByPeer = 2,
    VideoCallOn = 3,
};

enum CallbackAckResult : int32_t {
    CallbackUnderWay = 0,
    CallbackLowBalance = 1,
    CallbackFailed = 2,
    CallbackRefused412 = 3,
};

// The user's call-mode preference (the settings record's call-mode field).
enum DialModePreference : int32_t {
    DialModeAutomatic = 0,
    DialModeAsk = 1,
    DialModeDirectOnly = 2,
    DialModeCallbackOnly = 3,
};

namespace CallNotificationNames {
// Status text for the call screen (std::string).
inline constexpr const char* NotifyToCallingUI = "NotifyToCallingUI";
// Relay link → relayed call session.
inline constexpr const char* VoipRing = "nfVoipRing";
inline constexpr const char* VoipRefused = "nfVoiRefused"; // refusal text
inline constexpr const char* VoipEstablished = "nfVoipEsta";
inline constexpr const char* VoipCleared = "nfVoipCleared"; // clear reason text
inline constexpr const char* VoipClosed = "nfVoipClosed";
// The dial pad reloads its call records.
inline constexpr const char* RefreshCallRec = "nfRefreshCallRec";
// An unanswered call of a review account: "1#" + number.
inline constexpr const char* P2PGotoVoipCall = "nfP2Pgotovoipcall";
}

// The status texts the sessions post.
namespace CallStatusTexts {
inline constexpr const char* Ringing = "正在振铃...";
inline constexpr const char* TrueHeartMatched = "匹配成功，请稍候接听";
inline constexpr const char* Connected = "00:00:00";
inline constexpr const char* RefusedByPeer = "对方拒绝";
inline constexpr const char* Ended = "通话结束";
inline constexpr const char* ServerConnectFailed = "服务器连接失败";
}

}
