// Pieces the call-session tests share: signalling that records what a
// session sends, a delegate that records what it hears, the hooks wired to
// a log, and the IM events a peer's client would post.
#pragma once

#include "Classes/calls/control/CallHooks.h"
#include "Classes/calls/control/P2PCallView.h"
#include "Classes/common/FixedText.h"
#include "Classes/common/NatReplyRecord.h"
#include "Classes/common/NatRequest.h"
#include "Classes/common/NatVideoRecord.h"
#include "Classes/im/ImNotificationNames.h"
#include "platform/foundation/NotificationCenter.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace murrex::calls::test {

// A socket bound to a free port of 127.0.0.1 (UDP: a media server that
// takes what it gets; TCP: a port that refuses once this is gone).
struct LoopbackPort {
    int fd = -1;
    // Host byte order, ready to be passed to natRecord as its port.
    uint16_t port = 0;
    explicit LoopbackPort(int type = SOCK_DGRAM)
    {
        fd = ::socket(AF_INET, type, 0);
        // The braces zero the whole address, so sin_port is 0, which asks the kernel to pick a
        // free port. The number exists only after bind, so getsockname has to follow it.
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // Both an input and an output: it tells getsockname how much room there is and comes back
        // as the size written.
        socklen_t length = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
    }
    ~LoopbackPort() { ::close(fd); }
    // Two copies would hold one descriptor and close it twice, and the second close could hit an
    // unrelated file that had since been given the number.
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;
};

// Sends nothing: most calls add one line of text to the log, so a test can compare what was sent
// and in which order. The log belongs to the caller, must outlive this object and may be shared
// with other recorders.
struct RecordingSignalling final : CallSignalling {
    std::vector<std::string>* log;
    bool asleep = false;
    // Returned by SendAudioReply as it stands, without advancing: two replies both get 500 unless
    // the test changes it in between.
    int32_t nextSequence = 500;
    explicit RecordingSignalling(std::vector<std::string>* log) : log(log) { }
    // A ringing request without video logs as "Request 138 ring=1 video=0 th=0". The channel goes
    // to lastChannel instead, so an expected line can be written without knowing it.
    void SendAudioRequest(const std::string& to, bool ring, const std::string& channel, int32_t video, bool trueHeart) override
    {
        log->push_back("Request " + to + " ring=" + (ring ? "1" : "0") + " video=" + std::to_string(video) + " th=" + (trueHeart ? "1" : "0"));
        lastChannel = channel;
    }
    void SendRinging(const std::string& to, const std::string&, int32_t sequence) override
    {
        log->push_back("Ringing " + to + " seq=" + std::to_string(sequence));
    }
    int32_t SendAudioReply(const std::string& to, int32_t answer, const std::string&, int32_t) override
    {
        log->push_back("Reply " + to + " " + std::to_string(answer));
        return nextSequence;
    }
    void SendAudioAccepted(const std::string& to, const std::string&, int32_t sequence) override
    {
        log->push_back("Accepted " + to + " seq=" + std::to_string(sequence));
    }
    void SendAudioStop(const std::string& to, const std::string&) override { log->push_back("Stop " + to); }
    // Only the command reaches the log; the two strings are dropped, so a test cannot tell from
    // the line whom the command went to.
    void SendVideoCommand(const std::string&, const std::string&, int32_t command) override
    {
        log->push_back("Video " + std::to_string(command));
    }
    void RemoveAllNatMsg() override { log->push_back("RemoveAll"); }
    bool IsSleep() override { return asleep; }
    bool GetPlcMode() override { return false; }
    // The channel of the latest request only, and empty until the first one.
    std::string lastChannel;
};

// Events and status texts go to separate lists, so order holds within each list but not between
// the two.
struct RecordingDelegate final : P2PCallDelegate {
    std::vector<std::string> events;
    std::vector<std::string> statuses;
    void onP2PVideoRequest(P2PCallView&) override { events.push_back("videoRequest"); }
    void onP2PVideoStop(P2PCallView&) override { events.push_back("videoStop"); }
    void onTrueHeartReply(P2PCallView&) override { events.push_back("trueHeartReply"); }
    void onP2PVideoAccept(P2PCallView&) override { events.push_back("videoAccept"); }
    void onP2PNatAnswer(P2PCallView&) override { events.push_back("natAnswer"); }
    void onP2PCallRefused(P2PCallView&) override { events.push_back("refused"); }
    void onP2PCallConnect(P2PCallView&) override { events.push_back("connect"); }
    void onP2PCallCleared(P2PCallView&) override { events.push_back("cleared"); }
    void onGotoVoip(P2PCallView&) override { events.push_back("gotoVoip"); }
    // The flag is not recorded: true and false both leave "natFind".
    void onP2PNatFind(P2PCallView&, bool) override { events.push_back("natFind"); }
    void hasWaitCloseP2PView(P2PCallView&) override { events.push_back("hasWaitClose"); }
    void onP2PCallStatus(P2PCallView&, const std::string& text) override { statuses.push_back(text); }
};

// Builds a record with fixed key, sequence and video settings. The server address matches
// LoopbackPort's, so passing that socket's port makes the record point at it.
inline NatRequest natRecord(const std::string& from, const std::string& channel, int port = 0, const std::string& audioCodec = "ACODEC1,ACODEC0",
    const std::string& caps = "Audio,Video", int protocol = 102)
{
    // Zeroed first, so a field not set below reads as zero or empty text.
    NatRequest r {};
    setFixedText(r.buddyName, from);
    setFixedText(r.channel, channel);
    setFixedText(r.serverip, "127.0.0.1");
    setFixedText(r.audioCodec, audioCodec);
    setFixedText(r.videoCodec, "VCODEC1,VCODEC0");
    setFixedText(r.capbilities, caps);
    r.videoQulity = 2;
    r.videoEncrypt = 1;
    r.port = port;
    r.keyvalue = 77;
    r.protocol = protocol;
    r.sequence = 31;
    return r;
}

inline void postAnswer(const NatRequest& r) { platform::NotificationCenter::defaultCenter().post(ImNotificationNames::NatAnswer, r); }
inline void postRinging(const NatRequest& r) { platform::NotificationCenter::defaultCenter().post(ImNotificationNames::NatRinging, r); }
inline void postReply(const std::string& from, const std::string& channel, int reason, int wait = 0)
{
    NatReplyRecord r {};
    setFixedText(r.from, from);
    setFixedText(r.channel, channel);
    r.reason = reason;
    r.waitTime = wait;
    platform::NotificationCenter::defaultCenter().post(ImNotificationNames::NatReply, r);
}
// The payload here is the bare channel string, not a record as with the other post helpers.
inline void postStop(const std::string& channel) { platform::NotificationCenter::defaultCenter().post(ImNotificationNames::NatStop, channel); }
// The caller picks the notification name, so one helper serves every video event that carries a
// sender and a channel.
inline void postVideo(const char* name, const std::string& from, const std::string& channel)
{
    NatVideoRecord r {};
    setFixedText(r.from, from);
    setFixedText(r.channel, channel);
    platform::NotificationCenter::defaultCenter().post(name, r);
}

}
