// The session of one free call between two users, voice or video, in one
// direction: signalled through the IM connection ("NAT" messages), carried
// over UDP through the media server the IM server assigns to the call.
//
// The call screen creates it, is its delegate and drives it with the user's
// actions; the session sends the signalling, observes the IM client's call
// events, runs the call's timers, prepares the media path when the peer
// answers, starts the audio channel when the call is accepted, and clears
// the call with a P2PClearReason. Status texts go to the screen both as
// "NotifyToCallingUI" and as the delegate's onP2PCallStatus.
//
// Every handler takes a message only when it names this call's channel and
// comes from this call's peer. Main thread only.
#pragma once

#include "Classes/calls/control/CallSignalling.h"
#include "Classes/calls/control/CallTypes.h"
#include "Classes/common/NatRequest.h"
#include "core/core_files/MurrexCore/NatFind.h"
#include "core/core_files/MurrexCore/SoundChannel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTimer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace murrex {
struct NatReplyRecord;
struct NatVideoRecord;
struct FriendInfo;
}

namespace murrex::calls {

class P2PCallView;

// The call screen's side. Every event has an empty default.
class P2PCallDelegate {
public:
    virtual ~P2PCallDelegate() = default;
    virtual void onP2PVideoRequest(P2PCallView&) { }
    virtual void onP2PVideoStop(P2PCallView&) { }
    virtual void onTrueHeartReply(P2PCallView&) { }
    virtual void onP2PVideoAccept(P2PCallView&) { }
    virtual void onP2PNatAnswer(P2PCallView&) { }
    virtual void onP2PCallRefused(P2PCallView&) { }
    virtual void onP2PCallConnect(P2PCallView&) { }
    virtual void onP2PCallCleared(P2PCallView&) { }
    virtual void onGotoVoip(P2PCallView&) { }
    virtual void onP2PNatFind(P2PCallView&, bool /*found*/) { }
    virtual void hasWaitCloseP2PView(P2PCallView&) { }
    // Every status text the session posts, as it posts it.
    virtual void onP2PCallStatus(P2PCallView&, const std::string& /*text*/) { }
};

class P2PCallView {
public:
    // The signalling outlives nothing: the session owns it.
    explicit P2PCallView(std::unique_ptr<CallSignalling> signalling);
    ~P2PCallView();
    P2PCallView(const P2PCallView&) = delete;
    P2PCallView& operator=(const P2PCallView&) = delete;

    // The live session (the volume-key listener reaches it), or nullptr.
    static P2PCallView* running();
    // When the last incoming call started ringing, in milliseconds.
    static int64_t incomingRingStartTime();

    void setDelegate(P2PCallDelegate* delegate) { m_delegate = delegate; }
    P2PCallDelegate* delegate() const { return m_delegate; }

    // Starts the session: outgoing sends the request; incoming waits for the
    // caller's ringing.
    void P2PCallStart(const std::string& peerNumber, const std::string& peerUid, P2PCallDir direction, bool trueHeart);
    void AcceptCall();
    void Refuse();
    void Hungup();
    void Mute();
    bool canGotoVoip();
    bool IsEstablished() const { return m_established; }
    bool getCannotHangup() const { return m_cannotHangup; }
    // Lifts the hang-up lock of a TrueHeart call.
    void setCannotHangup() { m_cannotHangup = false; }
    const std::string& GetCalledInfo() const { return m_peerNum; }
    const std::string& getPeerName() const { return m_peerNum; }
    const std::string& GetChannel() const { return m_channel; }
    void SetChannel(const std::string& channel);
    P2PCallDir callDir() const { return m_callDir; }
    void setCallDir(P2PCallDir direction) { m_callDir = direction; }
    bool isCleared() const { return m_callCleared; }
    // Outgoing: the peer was reported offline and the call waits for it.
    bool waitingForPeer() const { return m_waitingPeerOnline; }

    // Media (the peer's capabilities come from its answer, or from the
    // request the call screen hands over for an incoming call).
    void StartNat(const std::string& serverIp, int32_t port, uint32_t key, bool ipv6);
    void Connect();
    core::SoundChannel* soundChannel() const { return m_soundChannel.get(); }
    const std::string& GetPeerCapbilities() const { return m_peerCapbilities; }
    void setPeerCapbilities(const std::string& capabilities) { m_peerCapbilities = capabilities.substr(0, 255); }
    void setPeerAudioCodec(const std::string& codecs) { m_peerAudioCodec = codecs.substr(0, 256); }
    const std::string& GetPeerAudioCodec() const { return m_peerAudioCodec; }
    void SetAudioCodec(int32_t codec) { m_audioCodecId = codec; }
    int32_t audioCodec() const { return m_audioCodecId; }
    void setPeerVideoCodec(const std::string& codecs) { m_peerVideoCodec = codecs.substr(0, 256); }
    const std::string& GetPeerVideoCodec() const { return m_peerVideoCodec; }
    void SetVideoCodec(int32_t codec) { m_videoCodecId = codec; }
    void SetPeerVideoEncrypt(int32_t encrypt) { m_peerVideoEncrypt = encrypt; }
    int32_t GetPeerVideoEncrypt() const { return m_peerVideoEncrypt; }
    void setPeerVideoQuality(int32_t quality) { m_peerVideoQuality = quality; }
    int32_t GetPeerVideoQuality() const { return m_peerVideoQuality; }

    // Video.
    void setVideoRequest(bool video) { m_videoRequest = video; }
    bool videoRequest() const { return m_videoRequest; }
    VideoCallStatus videoStatus() const { return m_videoStatus; }
    void StartVideo();
    void StopVideo();
    void AcceptVideo();

    // Clearing (used inside the session; public for the call screen's
    // teardown order) and teardown.
    void ClearCall(P2PClearReason reason);
    void Close();

    // The clear reason, once cleared.
    P2PClearReason clearReason() const { return m_clearReason; }

private:
    void onNatReply(const NatReplyRecord& reply);
    void onNatStop(const std::string& channel);
    void onNatAnswer(const NatRequest& answer);
    void onNatRinging(const NatRequest& ringing);
    void onVideoRequest(const NatVideoRecord& record);
    void onVideoStop(const NatVideoRecord& record);
    void onVideoAccept(const NatVideoRecord& record);
    void onUserStatus(const FriendInfo& info);
    void onNatTimeOut(const std::string& toUser, const std::string& command);

    void ringOrCallbackRing();
    void checkIfOpenModeOrNot();
    void onAnswerTimer();
    void onUserOffLineTimer();
    void onTimerCleared(P2PClearReason reason);
    void onP2PVideoNoCapbility();
    void newChannel();
    void status(const std::string& text);
    bool isThisCall(const char* channel, const char* from) const;

    std::unique_ptr<CallSignalling> m_signalling;
    P2PCallDelegate* m_delegate { nullptr };
    platform::ObserverScope m_observers;

    P2PCallDir m_callDir { P2PCallDirOutgoing };
    std::unique_ptr<core::NatFind> m_nat;
    std::unique_ptr<core::SoundChannel> m_soundChannel;
    bool m_natStop { false };          // the end tone was played
    bool m_receiveAnswer { false };
    bool m_receiveRinging { false };
    bool m_established { false };
    bool m_waitingPeerOnline { false };
    bool m_callCleared { false };
    bool m_gotoVoip { false };         // the offline wait has ended once
    bool m_hasWait { false };
    bool m_cannotHangup { false };
    bool m_trueHeart { false };
    bool m_videoRequest { false };
    VideoCallStatus m_videoStatus { VideoCallNone };
    P2PClearReason m_clearReason { P2PClearNoMediaPath };

    std::string m_channel;
    std::string m_peerNum;
    std::string m_peerUid;
    std::string m_peerCapbilities;
    std::string m_peerAudioCodec;
    std::string m_peerVideoCodec;
    int32_t m_audioCodecId { 0 };
    int32_t m_videoCodecId { 0 };
    int32_t m_peerVideoEncrypt { 0 };
    int32_t m_peerVideoQuality { 0 };
    std::string m_serverIp;
    int32_t m_serverPort { 0 };
    int32_t m_pingPort { 0 };
    NatRequest m_ringRequest {}; // incoming: the ringing message's media server
    bool m_haveRingRequest { false };
    uint32_t m_channelSalt { 0 };

    platform::ScopedTimer m_answerTimer;
    platform::ScopedTimer m_offlineTimer;
    platform::ScopedTimer m_clearTimer;
    platform::ScopedTimer m_muteCheckTimer;
    platform::ScopedTimer m_hangupLockTimer;
    platform::ScopedTimer m_resendAcceptedTimer;
};

}
