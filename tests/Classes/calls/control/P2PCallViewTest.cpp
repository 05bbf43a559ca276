// The peer-to-peer call session driven by IM events under the manual clock:
// what it sends, what the call screen hears, how it clears.
#include "Classes/calls/control/CallTypes.h"
#include "Classes/calls/control/VoipView.h"
#include "Classes/common/FriendInfo.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/shell/GlobalSettings.h"
#include "core/core_files/MurrexCore/MediaSocket.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/media/FileAudioDevice.h"
#include "tests/Classes/calls/control/CallTestSupport.h"
#include "tests/Classes/im/ImTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>


using namespace murrex;
using namespace murrex::calls;
using namespace murrex::calls::test;

namespace {

// Drives a P2PCallView session with nobody at the far end: the tests play the peer by posting
// answers, replies, ringing and stop notices. The fixture's hooks and its signalling write into
// one shared log, so the order of sounds, messages and sent commands can be checked as a whole,
// while the delegate records what the call screen hears. Timers run on the manual clock. A session
// that clears has its reason at once, but the delegate gets the closing event only after the clock
// has moved, hence the many advances of 0.01.
constexpr const char* kMe = "13800000001";
constexpr const char* kPeer = "13800000002";

class P2PCallViewTest : public ::testing::Test {
protected:
    // Settings, service configuration, ring flag and hooks are global, so they are put into a
    // known state before each test. The hooks read network, inBook and roster at the moment they
    // are called, so a test may change these members between calls.
    void SetUp() override
    {
        platform::setDataRoot(dataDir.path());
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, kMe);
        g_settings.callMode = DialModeAutomatic;
        resetServiceConfig();
        setInAppRingSuppressed(false);
        CallHooks hooks;
        hooks.networkAvailable = [this] { return network; };
        hooks.showMessage = [this](const std::string& text) { log.push_back("message:" + text); };
        hooks.askAboutOfflinePeer = [this](const std::string& number) { log.push_back("ask:" + number); };
        hooks.incomingCallAlarm = [this](const std::string& peer) { log.push_back("alarm:" + peer); };
        hooks.playCallTone = [this](int direction) { log.push_back("tone:" + std::to_string(direction)); };
        hooks.playReplyTone = [this](int code) { log.push_back("replyTone:" + std::to_string(code)); };
        hooks.playSound = [this](const std::string& name) { log.push_back("sound:" + name); };
        hooks.detectMuteSwitch = [this] { ++muteChecks; };
        hooks.inAddressBook = [this](const std::string&) { return inBook; };
        hooks.rosterFacts = [this](const std::string&) { return roster; };
        hooks.addStranger = [this](const std::string& number, const std::string& uid) { log.push_back("stranger:" + number + "/" + uid); };
        // Manual pacing keeps the device from running by itself: a session opens a sound channel,
        // but no audio flows unless it is stepped.
        hooks.makeSoundChannel = [] {
            return std::make_unique<core::SoundChannel>(std::make_unique<platform::FileAudioDevice>(
                platform::FileAudioDevice::Options { {}, {}, platform::FileAudioDevice::Pacing::Manual, false }));
        };
        setCallHooks(std::move(hooks));
    }
    void TearDown() override
    {
        // The session goes first, so that anything it does on its way out still finds the hooks in
        // place; the hooks then go because they point into this fixture.
        call.reset();
        setCallHooks({});
        resetServiceConfig();
    }

    // Replaces the session in call with a new one, which is built before the old one is destroyed.
    // sent points to signalling handed over to the session, so it is good only until the next
    // start or TearDown. The log and the delegate's records are not cleared; tests that start more
    // than once do that themselves where they need it.
    P2PCallView& start(P2PCallDir direction, bool trueHeart = false, bool video = false)
    {
        auto signalling = std::make_unique<RecordingSignalling>(&log);
        sent = signalling.get();
        call = std::make_unique<P2PCallView>(std::move(signalling));
        call->setDelegate(&delegate);
        call->setVideoRequest(video);
        if (direction == P2PCallDirIncoming)
            call->SetChannel("1700000000123456");
        call->P2PCallStart(kPeer, "4242", direction, trueHeart);
        return *call;
    }
    // The outgoing call answered and ringing.
    void answered(int mediaPort = 9, const std::string& codecs = "ACODEC1,ACODEC0")
    {
        // Uses the session's present channel, because an answer for another channel is ignored.
        // The default port 9 is for tests that do not go on to audio.
        postAnswer(natRecord(kPeer, call->GetChannel(), mediaPort, codecs));
    }
    bool sentLine(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
    size_t countLine(const std::string& line) const { return size_t(std::count(log.begin(), log.end(), line)); }

    murrex::test::TempDir dataDir;
    im::test::ManualClockScope time;
    std::vector<std::string> log;
    RecordingDelegate delegate;
    RecordingSignalling* sent = nullptr;
    std::unique_ptr<P2PCallView> call;
    bool network = true;
    bool inBook = false;
    // Without a value the peer is not in the roster. Default facts describe a friend; the two
    // flags mark a stranger and one who hides the number.
    std::optional<CallPeerFacts> roster = CallPeerFacts {};
    int muteChecks = 0;
};

}

// The whole log is compared, so order counts: RemoveAll, then the tone, then the request. The
// channel must be made of digits alone and not exceed 63 characters.
TEST_F(P2PCallViewTest, OutgoingStartSendsTheRequestWithANewDecimalChannel)
{
    start(P2PCallDirOutgoing);
    EXPECT_EQ(log, (std::vector<std::string> { "RemoveAll", "tone:2", "Request 13800000002 ring=1 video=0 th=0" }));
    const std::string& channel = call->GetChannel();
    ASSERT_FALSE(channel.empty());
    EXPECT_LE(channel.size(), 63u);
    EXPECT_EQ(channel.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(P2PCallView::running(), call.get());

    // A TrueHeart call plays no ringback and says so in the request.
    log.clear();
    start(P2PCallDirOutgoing, true);
    EXPECT_EQ(log, (std::vector<std::string> { "RemoveAll", "Request 13800000002 ring=1 video=0 th=1" }));
}

// The clearing happens inside P2PCallStart, so reason and text are there when start returns, while
// the event still waits for the clock.
TEST_F(P2PCallViewTest, NoNetworkClearsAtOnceWithoutARequest)
{
    network = false;
    start(P2PCallDirOutgoing);
    EXPECT_FALSE(sentLine("Request 13800000002 ring=1 video=0 th=0"));
    EXPECT_EQ(call->clearReason(), P2PClearNoMediaPath);
    EXPECT_EQ(delegate.statuses, (std::vector<std::string> { "通话结束" }));
    EXPECT_TRUE(delegate.events.empty());
    time.advance(0.01);
    EXPECT_EQ(delegate.events, (std::vector<std::string> { "cleared" }));
}

TEST_F(P2PCallViewTest, OnlyThePeersAnswerForThisChannelIsTakenAndOnlyOnce)
{
    start(P2PCallDirOutgoing);
    std::string channel = call->GetChannel();
    // Each of the three answers is wrong in one respect only (sender, channel, or the last
    // argument of 100), so each check has to work by itself.
    postAnswer(natRecord("13800000003", channel, 9, "ACODEC0"));        // another user
    postAnswer(natRecord(kPeer, channel + "1", 9, "ACODEC0"));          // another call
    postAnswer(natRecord(kPeer, channel, 9, "ACODEC0", "Audio", 100));  // an old client
    EXPECT_FALSE(sentLine("Ringing 13800000002 seq=31"));
    // Nothing of a foreign answer is kept: the codecs stay unset.
    EXPECT_EQ(call->GetPeerAudioCodec(), "");
    EXPECT_TRUE(delegate.events.empty());

    answered();
    answered();
    EXPECT_EQ(countLine("Ringing 13800000002 seq=31"), 1u);
    EXPECT_EQ(call->GetPeerAudioCodec(), "ACODEC1,ACODEC0");
    EXPECT_EQ(delegate.statuses, (std::vector<std::string> { "正在振铃..." }));
    EXPECT_EQ(delegate.events, (std::vector<std::string> { "natFind", "natAnswer" }));
}

// The reply code becomes the clear reason unchanged; what differs is the presentation. Code 3 has
// its own text and event, and in a TrueHeart call it clears without a tone.
TEST_F(P2PCallViewTest, RepliesClearWithTheirOwnCodeToneAndEvent)
{
    struct Case {
        int code;
        bool trueHeart;
        std::vector<std::string> tones;
        std::vector<std::string> statuses;
        std::string event;
    };
    const Case cases[] = {
        { 1, false, { "replyTone:1" }, { "通话结束" }, "cleared" },
        { 3, false, { "replyTone:3" }, { "对方拒绝" }, "refused" },
        { 3, true, {}, { "对方拒绝" }, "refused" },
        { 10, false, { "replyTone:10" }, { "通话结束" }, "cleared" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        log.clear();
        // Emptied in place: the session keeps a pointer to this same object.
        delegate = {};
        start(P2PCallDirOutgoing, c.trueHeart);
        postReply(kPeer, call->GetChannel(), c.code);
        std::vector<std::string> tones;
        for (auto& line : log)
            if (line.rfind("replyTone:", 0) == 0)
                tones.push_back(line);
        EXPECT_EQ(tones, c.tones);
        EXPECT_EQ(delegate.statuses, c.statuses);
        EXPECT_EQ(call->clearReason(), c.code);
        EXPECT_TRUE(delegate.events.empty());
        time.advance(0.01);
        EXPECT_EQ(delegate.events, (std::vector<std::string> { c.event }));
        // A later reply or a second clear changes nothing.
        postReply(kPeer, call->GetChannel(), 1);
        call->ClearCall(P2PClearHungUpHere);
        time.advance(1);
        EXPECT_EQ(delegate.events.size(), 1u);
    }
}

TEST_F(P2PCallViewTest, NoAnswerWithinSixtySecondsOfRingingStopsAndLetsTheClearTimerDecide)
{
    struct Case {
        bool inBook;
        int preference;
        std::string event;
    };
    // The first two cases reach gotoVoip by different ways: by the address book with no roster
    // entry, and as a roster friend outside the address book. With DialModeAsk the same timeout
    // only clears.
    for (const Case& c : { Case { true, DialModeAutomatic, "gotoVoip" }, Case { false, DialModeAutomatic, "gotoVoip" },
             Case { true, DialModeAsk, "cleared" } }) {
        log.clear();
        delegate = {};
        inBook = c.inBook;
        roster = c.inBook ? std::nullopt : std::optional<CallPeerFacts>(CallPeerFacts {});
        g_settings.callMode = c.preference;
        start(P2PCallDirOutgoing);
        answered();
        // No time has passed between the start and the answer, so the clock stands at zero for the
        // timeout. 59.9 seconds must not yet stop the call; the next 0.1 completes the minute.
        time.advance(59.9);
        EXPECT_FALSE(sentLine("Stop 13800000002"));
        time.advance(0.1);
        EXPECT_TRUE(sentLine("Stop 13800000002"));
        EXPECT_EQ(delegate.statuses, (std::vector<std::string> { "正在振铃..." })) << "no status text for reason 8";
        time.advance(0.01);
        EXPECT_EQ(delegate.events.back(), c.event);
    }
    // A stranger's number never falls back.
    delegate = {};
    inBook = false;
    roster = CallPeerFacts { true, false };
    g_settings.callMode = DialModeAutomatic;
    start(P2PCallDirOutgoing);
    answered();
    time.advance(60.01);
    EXPECT_EQ(delegate.events.back(), "cleared");
}

// How long a session waits for an offline peer: the seconds the service gives, cut to 40, so 30
// stays 30 and 75 becomes 40. Zero stops at once. A TrueHeart call waits 40 even when given 5. In
// this table only DialModeAsk puts the question to the user, and it ends with an event of its own.
TEST_F(P2PCallViewTest, OfflinePeerWaitTable)
{
    struct Case {
        int wait;
        bool trueHeart;
        int preference;
        double stopsAfter;
        std::string event;
        bool asks;
    };
    const Case cases[] = {
        { 0, false, DialModeAutomatic, 0, "gotoVoip", false },
        { 0, false, DialModeAsk, 0, "hasWaitClose", true },
        { 30, false, DialModeAutomatic, 30, "gotoVoip", false },
        { 75, false, DialModeAutomatic, 40, "gotoVoip", false },
        { 5, true, DialModeAutomatic, 40, "gotoVoip", false },
    };
    inBook = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.wait) + (c.trueHeart ? " trueheart" : ""));
        log.clear();
        delegate = {};
        g_settings.callMode = c.preference;
        start(P2PCallDirOutgoing, c.trueHeart);
        postReply(kPeer, call->GetChannel(), P2PClearPeerOffline, c.wait);
        postReply(kPeer, call->GetChannel(), P2PClearPeerOffline, c.wait); // a second report starts no second timer
        // For 30 the clock goes to 29.5, where nothing may have been sent, then to 30. With a wait
        // of 0 this is skipped and Stop must be in the log before the clock moves.
        if (c.stopsAfter > 0) {
            time.advance(c.stopsAfter - 0.5);
            EXPECT_FALSE(sentLine("Stop 13800000002"));
            time.advance(0.5);
        }
        EXPECT_EQ(countLine("Stop 13800000002"), 1u);
        EXPECT_EQ(sentLine("ask:13800000002"), c.asks);
        time.advance(0.01);
        EXPECT_EQ(delegate.events, (std::vector<std::string> { c.event }));
        time.advance(60);
        EXPECT_EQ(countLine("Stop 13800000002"), 1u);
    }
}

TEST_F(P2PCallViewTest, PeerComingOnlineGetsANewRequestOnANewChannelWithoutRing)
{
    start(P2PCallDirOutgoing);
    std::string first = call->GetChannel();
    postReply(kPeer, first, P2PClearPeerOffline, 30);
    FriendInfo info {};
    setFixedText(info.username, "13800000003");
    info.status = 1;
    platform::NotificationCenter::defaultCenter().post(ImNotificationNames::UserStatus, info); // someone else
    EXPECT_EQ(call->GetChannel(), first);
    setFixedText(info.username, kPeer);
    platform::NotificationCenter::defaultCenter().post(ImNotificationNames::UserStatus, info);
    EXPECT_NE(call->GetChannel(), first);
    EXPECT_EQ(log.back(), "Request 13800000002 ring=0 video=0 th=0");
    // 45 seconds is past both the 30 given and the limit of 40, so the wait for the offline peer
    // must have been called off by the new request.
    time.advance(45);
    EXPECT_FALSE(sentLine("Stop 13800000002"));
    EXPECT_TRUE(delegate.events.empty());
}

// The end tone and the clear reason belong to whichever stop comes first; the later one must
// change neither, nor bring a second cleared event.
TEST_F(P2PCallViewTest, EndToneOnceWhicheverSideStopsFirst)
{
    start(P2PCallDirOutgoing);
    answered();
    postStop("999"); // another call
    EXPECT_FALSE(call->isCleared());
    postStop(call->GetChannel());
    call->Hungup();
    EXPECT_EQ(countLine("sound:call_ended"), 1u);
    EXPECT_EQ(call->clearReason(), P2PClearStoppedByPeer);
    time.advance(0.01);
    EXPECT_EQ(delegate.events.back(), "cleared");
    EXPECT_EQ(std::count(delegate.events.begin(), delegate.events.end(), "cleared"), 1);

    // Own hang-up first: the tone, reason 7, then "Stop".
    log.clear();
    start(P2PCallDirOutgoing);
    call->Hungup();
    postStop(call->GetChannel());
    EXPECT_EQ(countLine("sound:call_ended"), 1u);
    EXPECT_EQ(call->clearReason(), P2PClearHungUpHere);
    EXPECT_EQ(log.back(), "Stop 13800000002");
}

// An unacknowledged command ends the call with a reason that depends on the command:
// P2PClearNoAnswer for Request, P2PClearHungUpHere for Ringing. The first notice names another
// user and must be passed over.
TEST_F(P2PCallViewTest, UnacknowledgedSignallingClears)
{
    for (auto [command, reason] : { std::pair { "Request", P2PClearNoAnswer }, std::pair { "Ringing", P2PClearHungUpHere } }) {
        start(P2PCallDirOutgoing);
        platform::NotificationCenter::defaultCenter().post(ImNotificationNames::NatRequestTimeout,
            ImDictionary { { "toUser", "13800000003" }, { "command", command } });
        EXPECT_FALSE(call->isCleared());
        platform::NotificationCenter::defaultCenter().post(ImNotificationNames::NatRequestTimeout,
            ImDictionary { { "toUser", kPeer }, { "command", command } });
        EXPECT_EQ(call->clearReason(), reason) << command;
    }
}

// The answer comes from the right peer on the right channel but offers audio only, so the session
// goes the way of a hang-up here: message, end tone, Stop, and no Ringing to the peer.
TEST_F(P2PCallViewTest, VideoCallToAPeerWithoutVideoEndsWithoutRinging)
{
    start(P2PCallDirOutgoing, false, true);
    EXPECT_EQ(log.back(), "Request 13800000002 ring=1 video=1 th=0");
    postAnswer(natRecord(kPeer, call->GetChannel(), 9, "ACODEC0", "Audio"));
    EXPECT_TRUE(sentLine("message:对方不支持视频"));
    EXPECT_TRUE(sentLine("sound:call_ended"));
    EXPECT_FALSE(sentLine("Ringing 13800000002 seq=31"));
    EXPECT_EQ(call->clearReason(), P2PClearHungUpHere);
    EXPECT_EQ(log.back(), "Stop 13800000002");
}

// Codec and rates follow from the peer's list: with ACODEC1 in it, codec 1 at 16000 and 35000;
// with ACODEC0 alone, codec 0 at 8000 and 30000. The answer brings the media port, so it must come
// before the acceptance can open a channel there.
TEST_F(P2PCallViewTest, AcceptedCallStartsTheAudioWithTheAgreedCodec)
{
    struct Case {
        const char* peerCodecs;
        int codec;
        int rate;
        int bitRate;
    };
    for (const Case& c : { Case { "ACODEC1,ACODEC0", 1, 16000, 35000 }, Case { "ACODEC0", 0, 8000, 30000 } }) {
        SCOPED_TRACE(c.peerCodecs);
        delegate = {};
        LoopbackPort server;
        start(P2PCallDirOutgoing);
        answered(server.port, c.peerCodecs);
        postReply(kPeer, call->GetChannel(), P2PClearAccepted);
        ASSERT_NE(call->soundChannel(), nullptr);
        EXPECT_EQ(call->audioCodec(), c.codec);
        EXPECT_EQ(call->soundChannel()->settings().sampleRate, c.rate);
        EXPECT_EQ(call->soundChannel()->settings().bitRate, c.bitRate);
        EXPECT_EQ(call->soundChannel()->remoteAddress().port(), server.port);
        EXPECT_TRUE(call->IsEstablished());
        EXPECT_EQ(delegate.statuses.back(), "00:00:00");
        EXPECT_EQ(delegate.events.back(), "connect");
        // Accepted once more starts nothing new; the answer timer is gone.
        auto* channel = call->soundChannel();
        postReply(kPeer, call->GetChannel(), P2PClearAccepted);
        EXPECT_EQ(call->soundChannel(), channel);
        time.advance(61);
        EXPECT_FALSE(call->isCleared());
        call->Hungup();
        EXPECT_EQ(call->soundChannel(), nullptr);
    }
}

// An incoming session learns its media server from the ringing notice. None was posted, so
// AcceptCall has to find that out before it plays the start sound or shows the call clock.
TEST_F(P2PCallViewTest, AcceptingWithoutAMediaPathClearsBeforeShowingTheCallAsConnected)
{
    start(P2PCallDirIncoming);
    call->AcceptCall(); // no ringing record: no media server known
    EXPECT_EQ(call->clearReason(), P2PClearNoMediaPath);
    EXPECT_EQ(delegate.statuses, (std::vector<std::string> { "通话结束" }));
    EXPECT_FALSE(sentLine("sound:call_start"));
    time.advance(0.01);
    EXPECT_EQ(delegate.events, (std::vector<std::string> { "cleared" }));
}

TEST_F(P2PCallViewTest, IncomingCallRingsChecksTheMuteSwitchAndAnswersTwice)
{
    // A peer without a roster entry is added as a stranger, with number and uid, when the session
    // starts.
    roster = std::nullopt;
    start(P2PCallDirIncoming);
    EXPECT_TRUE(sentLine("stranger:13800000002/4242"));
    LoopbackPort server;
    postRinging(natRecord(kPeer, "1700000000999999", server.port)); // another call
    postRinging(natRecord("13800000003", call->GetChannel(), server.port)); // another sender
    EXPECT_FALSE(sentLine("tone:1"));
    postRinging(natRecord(kPeer, call->GetChannel(), server.port));
    postRinging(natRecord(kPeer, call->GetChannel(), server.port));
    EXPECT_EQ(countLine("tone:1"), 1u);
    EXPECT_EQ(delegate.events, (std::vector<std::string> { "natFind" }));
    EXPECT_GT(P2PCallView::incomingRingStartTime(), 0);
    // The mute switch is looked at once a second while it rings: three seconds, three checks. Once
    // the call is accepted the count must stay there.
    time.advance(3);
    EXPECT_EQ(muteChecks, 3);

    call->AcceptCall();
    call->AcceptCall();
    EXPECT_EQ(countLine("Reply 13800000002 2"), 1u);
    ASSERT_NE(call->soundChannel(), nullptr);
    EXPECT_EQ(call->soundChannel()->remoteAddress().port(), server.port);
    // Accepted is held back for 0.2 seconds after the reply, so it may not be in the log yet.
    EXPECT_FALSE(sentLine("Accepted 13800000002 seq=500"));
    time.advance(0.2);
    EXPECT_TRUE(sentLine("Accepted 13800000002 seq=500"));
    time.advance(3);
    EXPECT_EQ(muteChecks, 3);
    // Only the user answers: nothing of the peer's makes the session accept.
    EXPECT_EQ(countLine("Reply 13800000002 2"), 1u);
}

TEST_F(P2PCallViewTest, IncomingRingRules)
{
    // Announced by a push the user opened: no in-app ring, no mute check.
    setInAppRingSuppressed(true);
    start(P2PCallDirIncoming);
    postRinging(natRecord(kPeer, call->GetChannel(), 9));
    EXPECT_FALSE(sentLine("tone:1"));
    time.advance(2);
    EXPECT_EQ(muteChecks, 0);
    call->Refuse();
    EXPECT_TRUE(sentLine("Reply 13800000002 3"));
    EXPECT_EQ(call->clearReason(), P2PClearRefusedHere);
    EXPECT_FALSE(inAppRingSuppressed()) << "clearing resets it";

    // Asleep: the local notification instead of the ring.
    log.clear();
    start(P2PCallDirIncoming);
    // Set after the start and before the ringing notice, the moment at which the session chooses
    // between ring and alarm.
    sent->asleep = true;
    postRinging(natRecord(kPeer, call->GetChannel(), 9));
    EXPECT_TRUE(sentLine("alarm:13800000002"));
    EXPECT_FALSE(sentLine("tone:1"));
}

TEST_F(P2PCallViewTest, VideoStatusTransitions)
{
    LoopbackPort server;
    start(P2PCallDirOutgoing);
    answered(server.port);
    postReply(kPeer, call->GetChannel(), P2PClearAccepted);
    const std::string channel = call->GetChannel();
    struct Step {
        const char* what;
        VideoCallStatus expected;
        const char* sentOrEvent; // "" when nothing
    };
    auto act = [&](const std::string& what) {
        if (what == "StartVideo")
            call->StartVideo();
        else if (what == "AcceptVideo")
            call->AcceptVideo();
        else if (what == "StopVideo")
            call->StopVideo();
        else if (what == "peer asks")
            postVideo(ImNotificationNames::VideoRequest, kPeer, channel);
        else if (what == "peer accepts")
            postVideo(ImNotificationNames::VideoAccept, kPeer, channel);
        else if (what == "peer stops")
            postVideo(ImNotificationNames::VideoStop, kPeer, channel);
        else if (what == "stranger asks")
            postVideo(ImNotificationNames::VideoRequest, "13800000003", channel);
    };
    // The rows run in order on one session, each starting from the status the last one left, so
    // they cannot be moved about freely. In the log Video 0 is a request, 1 a stop and 2 an
    // acceptance. A request from here while the peer's is open sends nothing.
    const Step steps[] = {
        { "peer accepts", VideoCallNone, "" },      // never asked: nothing
        { "StopVideo", VideoCallNone, "" },
        { "stranger asks", VideoCallNone, "" },
        { "peer asks", VideoCallAskedByPeer, "videoRequest" },
        { "StartVideo", VideoCallAskedByPeer, "" }, // asked at the same moment
        { "AcceptVideo", VideoCallOn, "Video 2" },
        { "AcceptVideo", VideoCallOn, "" },
        { "peer stops", VideoCallNone, "videoStop" },
        { "StartVideo", VideoCallAskedHere, "Video 0" },
        { "peer accepts", VideoCallOn, "videoAccept" },
        { "StopVideo", VideoCallNone, "Video 1" },
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        size_t logBefore = log.size(), eventsBefore = delegate.events.size();
        act(s.what);
        EXPECT_EQ(call->videoStatus(), s.expected);
        // What the step sent comes before what the delegate heard; if neither grew, the text stays
        // empty and matches the "" rows.
        std::string happened;
        if (log.size() > logBefore)
            happened = log.back();
        else if (delegate.events.size() > eventsBefore)
            happened = delegate.events.back();
        EXPECT_EQ(happened, s.sentOrEvent);
    }
}

TEST_F(P2PCallViewTest, TrueHeartCallCannotBeHungUpInItsFirstSecond)
{
    LoopbackPort server;
    start(P2PCallDirOutgoing, true);
    answered(server.port);
    EXPECT_EQ(delegate.statuses, (std::vector<std::string> { "匹配成功，请稍候接听" }));
    postReply(kPeer, call->GetChannel(), P2PClearAccepted);
    EXPECT_TRUE(sentLine("sound:trueheart_continu"));
    EXPECT_TRUE(call->getCannotHangup());
    // The lock holds at 0.9 seconds and must be gone at 1.0, counted from the acceptance.
    time.advance(0.9);
    EXPECT_TRUE(call->getCannotHangup());
    time.advance(0.1);
    EXPECT_FALSE(call->getCannotHangup());
}

// A call may go over to VoIP only when it is outgoing and the peer is in the address book, or is a
// roster friend who is neither a stranger nor hides the number. The address book is enough without
// a roster entry. The review account is refused even for a friend.
TEST_F(P2PCallViewTest, FallBackDecision)
{
    struct Case {
        const char* name;
        P2PCallDir direction;
        bool inBook;
        std::optional<CallPeerFacts> roster;
        bool review;
        bool expected;
    };
    const Case cases[] = {
        { "incoming", P2PCallDirIncoming, true, CallPeerFacts {}, false, false },
        { "in the address book", P2PCallDirOutgoing, true, std::nullopt, false, true },
        { "not in the roster", P2PCallDirOutgoing, false, std::nullopt, false, false },
        { "stranger", P2PCallDirOutgoing, false, CallPeerFacts { true, false }, false, false },
        { "hides the number", P2PCallDirOutgoing, false, CallPeerFacts { false, true }, false, false },
        { "friend", P2PCallDirOutgoing, false, CallPeerFacts {}, false, true },
        { "review account", P2PCallDirOutgoing, false, CallPeerFacts {}, true, false },
    };
    std::vector<std::string> reviewPosts;
    platform::ObserverScope scope;
    scope.observe(CallNotificationNames::P2PGotoVoipCall, [&](const platform::Notification& n) { reviewPosts.push_back(n.text()); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inBook = c.inBook;
        roster = c.roster;
        resetServiceConfig();
        if (c.review)
            setServiceConfigValue("review.account2", kMe);
        start(c.direction);
        EXPECT_EQ(call->canGotoVoip(), c.expected);
    }
    // Over all seven cases only the review account posts, and it does so once: the text is 1, a
    // hash and the peer's number.
    EXPECT_EQ(reviewPosts, (std::vector<std::string> { "1#13800000002" }));
}

// Every session is timed for the usage statistics, from its start to its
// release, whatever way the call went.
TEST_F(P2PCallViewTest, EachSessionIsATimedAnalyticsEvent)
{
    // Counts the named event's records in the analytics file by type, with +duration added when a
    // duration is recorded. A missing file counts as empty, and lines that do not parse are passed
    // over instead of throwing. Types not found read as 0 through operator[].
    auto records = [](const std::string& name) {
        std::map<std::string, int> counts;
        std::istringstream lines(platform::readFile(platform::Analytics::shared().file()).value_or(""));
        for (std::string line; std::getline(lines, line);) {
            auto record = nlohmann::json::parse(line, nullptr, false);
            if (record.is_object() && record.value("name", "") == name)
                ++counts[record.value("type", "") + (record.contains("durationMs") ? "+duration" : "")];
        }
        return counts;
    };
    auto before = records("P2pCall");
    start(P2PCallDirOutgoing);
    auto during = records("P2pCall");
    EXPECT_EQ(during["eventBegin"], before["eventBegin"] + 1);
    EXPECT_EQ(during["eventEnd+duration"], before["eventEnd+duration"]);
    // The end is recorded by the release, not by a clearing: no hang-up came before it.
    call.reset();
    EXPECT_EQ(records("P2pCall")["eventEnd+duration"], before["eventEnd+duration"] + 1);

    auto relayBefore = records("VoipCall");
    {
        // No call is placed, so creating and destroying the view must be enough for a begin and an
        // end.
        VoipView relayed(VoipRoute { [] { return true; }, [](int) -> std::optional<VoipServerAddress> { return std::nullopt; } });
        EXPECT_EQ(records("VoipCall")["eventBegin"], relayBefore["eventBegin"] + 1);
    }
    EXPECT_EQ(records("VoipCall")["eventEnd+duration"], relayBefore["eventEnd+duration"] + 1);
}
