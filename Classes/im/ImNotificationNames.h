// Names of the events the IM client posts. Each is posted on the main
// thread.
//
// Objects: text events carry std::string; dictionary events carry
// ImDictionary; record events carry a copy of the record (TalkMsg,
// NatRequest, NatReplyRecord, NatVideoRecord, LoginDateRecord: read it with
// `notification.objectAs<TalkMsg>()`), which stays valid for as long as the
// notification is kept. "fjjUpdeae2" alone carries a const UpdateInfo*: the
// client's one update record, written once before the event and alive as
// long as the client.
#pragma once

#include <map>
#include <string>

namespace murrex {

using ImDictionary = std::map<std::string, std::string>;

// The Adventure game's command as the IM client hands it on: the text of
// the command field and the account that sent it ("From"), which the call
// screen checks against its peer.
struct AdventureCommandEvent {
    std::string text;
    std::string from;
};

namespace ImNotificationNames {
// Login and link state.
inline constexpr const char* LoginSuccess = "LoginSuccess";
inline constexpr const char* LoginFailed = "LoginFailed";
inline constexpr const char* KeepAliveTimeout = "keepalivetimeout";
inline constexpr const char* TransportFailed = "dkkx7";
inline constexpr const char* Kickoff = "Kickoff01";
// Chat.
inline constexpr const char* ClientMsg = "nfClientMsg23";
inline constexpr const char* ClientMsgRead = "nfClientMsg566";
inline constexpr const char* ReceiveAck = "nfReceiveAck332";
inline constexpr const char* ReceiveAckOffline = "nfReceiveAckoffline";
inline constexpr const char* ClientMsgTimeout = "CLIENTMSGtimeout";
inline constexpr const char* ClusterDismissed = "clsdismis";
inline constexpr const char* NewFriendInfo = "newFriendIno";
inline constexpr const char* OfflineMsgNotice = "offlnmsgnoti";
// Games and gifts.
inline constexpr const char* TrueHeartMaster = "trueHeartMaster";
inline constexpr const char* VoipAndCallBackHungUp = "nfVoipAndCallBackHungUp";
// Object: an AdventureCommandEvent (the command text and its sender).
inline constexpr const char* TrueHeartAdventure = "nfTrueHeartAdventure";
inline constexpr const char* ReceiveGift = "ecvgift";
// Calls.
inline constexpr const char* NatRequestTimeout = "NATREQESTtimeout";
inline constexpr const char* NatRequest = "nfNatRequest";
inline constexpr const char* NatAnswer = "natAnswer3";
inline constexpr const char* NatRinging = "natRinging";
inline constexpr const char* NatReply = "nfNatReply";
inline constexpr const char* VideoCallRejectedBySystem = "VideoCallRejectedBySystem";
inline constexpr const char* DirectCallShortZorbit = "directCallShortZorbit";
inline constexpr const char* NatStop = "djdj58585";
inline constexpr const char* VideoRequest = "ntvrqst";
inline constexpr const char* VideoStop = "ntvdstp";
inline constexpr const char* VideoAccept = "ndtvacpt";
// Server notices.
inline constexpr const char* Bulletin = "nfBulletin";
inline constexpr const char* UserStatus = "nfUserStatus";
inline constexpr const char* LoginDate = "nfLoginDate12";
inline constexpr const char* ServerGetLog = "nfServerGetLog";
inline constexpr const char* PeerInput = "nftalkviewPeerInput";
inline constexpr const char* UpdateInfo = "fjjUpdeae2";
}

}
