// Calls end to end against the stand-in service on 127.0.0.1: two IM
// clients in this process place a free call through the service's media
// relay with real codecs on generated tones; a relayed call through the
// service's VoIP relay; callback calls through its web API.
#include "tests/Classes/calls/control/CallServiceFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

using namespace murrex;
using namespace murrex::calls;
using namespace murrex::calls::test;
using namespace std::chrono_literals;

namespace {

// Places whole calls against the fixture's service and judges them from outside: by status texts,
// delegate events, played samples and the service's own counters. Free calls log in one or two
// clients and let notifications carry the signalling between two P2PCallView sessions; relayed
// calls go through VoipView, callbacks through CallbackControl. Much of the work finishes
// asynchronously, so the tests wait with waitFor before they assert, while the sessions' timers
// move with time.advance. The fixture's nextInput is a single slot that has to be filled before
// the sound channel it is meant for opens.
struct ToneCase {
    const char* name;
    const char* codecs; // both clients' audio capability
    int codec;
    int rate;
};

class FreeCallTest : public CallsEndToEndTest, public ::testing::WithParamInterface<ToneCase> { };

}

TEST_P(FreeCallTest, TonesCrossTheServiceMediaRelayBothWays)
{
    const ToneCase& c = GetParam();
    a = loggedInClient(kA, c.codecs);
    b = loggedInClient(kB, c.codecs);
    // The pitches differ so that a recording tells whose sound it holds: 440 can only have come
    // from A, 1000 only from B.
    const auto toneA = tone(440, c.rate, 6), toneB = tone(1000, c.rate, 6);

    // B's side plays the root and the user: the request is answered and the
    // session started; the user accepts once it rings.
    RecordingDelegate delegateA, delegateB;
    std::unique_ptr<P2PCallView> callB;
    // Answers from inside the ringing event, without a step in the test body. The event is
    // recorded before AcceptCall runs, so natFind stands ahead of whatever the acceptance brings
    // about. Only the three events overridden here reach the recorder.
    struct Accepter final : P2PCallDelegate {
        RecordingDelegate* record;
        P2PCallView** call;
        void onP2PNatFind(P2PCallView& v, bool found) override
        {
            record->onP2PNatFind(v, found);
            v.AcceptCall();
        }
        void onP2PCallConnect(P2PCallView& v) override { record->onP2PCallConnect(v); }
        void onP2PCallCleared(P2PCallView& v) override { record->onP2PCallCleared(v); }
    } accepter;
    accepter.record = &delegateB;
    platform::ObserverScope root;
    root.observe(ImNotificationNames::NatRequest, [&](const platform::Notification& n) {
        auto* request = n.objectAs<NatRequest>();
        // Takes the first request that names A as the caller. Without the callB test a repeated
        // notice would replace the running session with a new one.
        if (!request || fixedText(request->buddyName) != kA || callB)
            return;
        b->SendAudioAnswer(*request);
        callB = std::make_unique<P2PCallView>(imCallSignalling(*b));
        callB->setDelegate(&accepter);
        // Events are matched by channel, so the incoming session must carry the caller's channel,
        // and it has to have it, along with the peer's codecs, before P2PCallStart.
        callB->SetChannel(fixedString(request->channel));
        callB->setPeerAudioCodec(fixedString(request->audioCodec));
        callB->setPeerCapbilities(fixedString(request->capbilities));
        nextInput = wav("b-mic.wav", toneB, c.rate);
        callB->P2PCallStart(kA, fixedString(request->uid), P2PCallDirIncoming, false);
    });

    P2PCallView callA(imCallSignalling(*a));
    callA.setDelegate(&delegateA);
    callA.P2PCallStart(kB, "", P2PCallDirOutgoing, false);
    // A's recording goes into nextInput only once B's sound channel exists; filled earlier, the
    // slot could give B's device A's tone.
    ASSERT_TRUE(waitFor([&] { return callB && callB->soundChannel(); }));
    nextInput = wav("a-mic.wav", toneA, c.rate);
    ASSERT_TRUE(waitFor([&] { return callA.soundChannel() != nullptr; }));
    EXPECT_EQ(delegateA.statuses, (std::vector<std::string> { "正在振铃...", "00:00:00" }));
    EXPECT_EQ(delegateA.events, (std::vector<std::string> { "natFind", "natAnswer", "connect" }));
    EXPECT_EQ(callA.audioCodec(), c.codec);
    EXPECT_EQ(callB->audioCodec(), c.codec);
    EXPECT_EQ(callA.soundChannel()->settings().sampleRate, c.rate);
    EXPECT_EQ(service.callMediaRelays(), 1u);

    Side sideA = sideOf(callA.soundChannel()), sideB = sideOf(callB->soundChannel());
    ASSERT_TRUE(sideA.device && sideB.device);
    // 200 steps for four seconds make a step 20 ms long: 160 samples at 8000, 320 at 16000.
    exchange(sideA, sideB, 200); // four seconds
    EXPECT_EQ(sideA.channel->stats().droppedForeignSource, 0u);
    EXPECT_EQ(sideB.channel->stats().droppedForeignSource, 0u);

    // Each end hears the other's tone: loud enough, and at its own pitch.
    const auto heardByB = sideB.device->playedSamples(), heardByA = sideA.device->playedSamples();
    const size_t settled = size_t(c.rate); // after the first second
    // In each tuple own is the pitch this end should hear and other the one it sends itself: B has
    // to hear A's 440 and not its own 1000.
    for (auto [heard, own, other, who] : { std::tuple { &heardByB, 440.0, 1000.0, "B" }, std::tuple { &heardByA, 1000.0, 440.0, "A" } }) {
        SCOPED_TRACE(who);
        // More than two seconds must have been played, so that over a second is left to measure
        // once the first is skipped: at 8000, more than 16000 samples with 8000 passed over.
        ASSERT_GT(heard->size(), settled * 2);
        double level = rms(*heard, settled);
        // A sine with a peak of 8000 has an rms of 8000 / sqrt(2), about 5657. The bounds allow
        // from about 1131 to 16971, which rules out silence and gross overdrive but leaves room
        // for what a codec does to the level.
        EXPECT_GT(level, 8000 / std::sqrt(2.0) * 0.2) << "received level";
        EXPECT_LT(level, 8000 / std::sqrt(2.0) * 3.0) << "received level";
        double atTone = powerAt(*heard, settled, own, c.rate);
        // Powers are compared, so a factor of 100 is 20 dB (10 * log10(100)); for amplitudes it
        // would be 10.
        EXPECT_GT(atTone, 100 * powerAt(*heard, settled, other, c.rate)) << "20 dB over the far end's own tone";
        EXPECT_GT(atTone, 100 * powerAt(*heard, settled, 700, c.rate)) << "20 dB over a neighbouring pitch";
    }

    // A hangs up: both sides clear, the relay closes.
    callA.Hungup();
    ASSERT_TRUE(waitFor([&] { return callB->isCleared(); }));
    EXPECT_EQ(callB->clearReason(), P2PClearStoppedByPeer);
    // The cleared event comes from a short timer after the clearing itself, so the clock has to
    // move before the delegates have it.
    time.advance(0.01);
    EXPECT_EQ(delegateA.events.back(), "cleared");
    EXPECT_EQ(delegateB.events.back(), "cleared");
    EXPECT_EQ(callA.soundChannel(), nullptr);
    EXPECT_TRUE(waitFor([&] { return service.callMediaRelays() == 0; }));
}

// Each case becomes a test of its own with a fresh fixture. The lambda puts the name into the
// test's name, where googletest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Codecs, FreeCallTest,
    ::testing::Values(ToneCase { "G729", "ACODEC0", 0, 8000 }, ToneCase { "SILK", "ACODEC1,ACODEC0", 1, 16000 }),
    [](const ::testing::TestParamInfo<ToneCase>& info) { return std::string(info.param.name); });

// The call is placed before B logs in. B's log-in then makes A's session send a second request,
// and the observer recognises it by its ring text of "false".
TEST_F(CallsEndToEndTest, CallToAnOfflineFriendWaitsAndRingsWhenItComesOnline)
{
    a = loggedInClient(kA);
    RecordingDelegate delegateA;
    P2PCallView callA(imCallSignalling(*a));
    callA.setDelegate(&delegateA);
    callA.P2PCallStart(kB, "", P2PCallDirOutgoing, false);
    std::string first = callA.GetChannel();
    // The service answers for the offline peer: wait up to 60 s.
    ASSERT_TRUE(waitFor([&] { return callA.waitingForPeer(); }));
    platform::ObserverScope root;
    bool requested = false;
    root.observe(ImNotificationNames::NatRequest, [&](const platform::Notification& n) {
        auto* request = n.objectAs<NatRequest>();
        requested = requested || (request && fixedText(request->buddyName) == kA && fixedText(request->ring) == "false");
    });
    b = loggedInClient(kB);
    ASSERT_TRUE(waitFor([&] { return requested; }));
    EXPECT_NE(callA.GetChannel(), first) << "a new request on a new channel";
    EXPECT_FALSE(callA.isCleared());
    callA.Hungup();
}

// Signalling comes first, pictures second. The call starts with video on at both ends; then A's
// stop, B's request and A's acceptance each cross once, which takes the status through none and
// asked back to on. Only then does the engine's video channel start, on the sound channels that
// are already running.
TEST_F(CallsEndToEndTest, VideoCallSignalsBothWaysAndPicturesArrive)
{
    a = loggedInClient(kA);
    b = loggedInClient(kB);
    RecordingDelegate delegateA, delegateB;
    std::unique_ptr<P2PCallView> callB;
    platform::ObserverScope root;
    root.observe(ImNotificationNames::NatRequest, [&](const platform::Notification& n) {
        auto* request = n.objectAs<NatRequest>();
        if (!request || callB)
            return;
        EXPECT_EQ(request->type, 1) << "a video call";
        b->SendAudioAnswer(*request);
        callB = std::make_unique<P2PCallView>(imCallSignalling(*b));
        callB->setDelegate(&delegateB);
        callB->SetChannel(fixedString(request->channel));
        callB->setPeerAudioCodec(fixedString(request->audioCodec));
        callB->setVideoRequest(request->type == 1); // as the call screen does for a video call
        callB->P2PCallStart(kA, fixedString(request->uid), P2PCallDirIncoming, false);
    });
    P2PCallView callA(imCallSignalling(*a));
    callA.setDelegate(&delegateA);
    callA.setVideoRequest(true);
    callA.P2PCallStart(kB, "", P2PCallDirOutgoing, false);
    ASSERT_TRUE(waitFor([&] { return callB && !delegateB.events.empty(); }));
    callB->AcceptCall();
    ASSERT_TRUE(waitFor([&] { return callA.soundChannel() != nullptr; }));
    EXPECT_EQ(callA.videoStatus(), VideoCallOn);
    EXPECT_EQ(callB->videoStatus(), VideoCallOn);

    // Video off and on again, each side hearing the other.
    callA.StopVideo();
    ASSERT_TRUE(waitFor([&] { return callB->videoStatus() == VideoCallNone; }));
    EXPECT_EQ(delegateB.events.back(), "videoStop");
    callB->StartVideo();
    ASSERT_TRUE(waitFor([&] { return callA.videoStatus() == VideoCallAskedByPeer; }));
    EXPECT_EQ(delegateA.events.back(), "videoRequest");
    callA.AcceptVideo();
    ASSERT_TRUE(waitFor([&] { return callB->videoStatus() == VideoCallOn; }));
    EXPECT_EQ(delegateB.events.back(), "videoAccept");

    // The call's audio runs (the relay learns both ends from it).
    exchange(sideOf(callA.soundChannel()), sideOf(callB->soundChannel()), 5);

    // With video on, the call screen starts the video channel: the camera's
    // pictures ride on the running call's socket through the media relay and
    // come out decoded at the other end.
    platform::CameraDevice::setDevices({ std::make_shared<platform::CameraDevice>("Front", platform::CameraPosition::Front, platform::FramePattern::Bars) });
    // With manual pacing a picture is taken only when the loop calls captureFrame, so each one can
    // be followed to the other end.
    core::iOSVideCaptrueAndRender::setCameraPacing(platform::CameraSession::Pacing::Manual);
    core::registerVideoMediaHooks();
    // Held in a variable because matchPeerVideoCodec takes a pointer; the string lives until the
    // match is withdrawn with nullptr below.
    const std::string peerCodecs = callA.GetPeerVideoCodec();
    core::matchPeerVideoCodec(&peerCodecs);
    core::setVideoEncryptFlag(uint32_t(callA.GetPeerVideoEncrypt()));
    core::setVideoQualityLevel(3);
    platform::PictureView remote(234, 352), preview(90, 120);
    size_t shown = 0;
    remote.setImageObserver([&](const std::shared_ptr<const platform::VideoImage>&) { ++shown; });
    ASSERT_TRUE(core::startVideoChannel(&remote, &preview));
    // One picture at a time: move the clock by a capture interval, capture, then let the empty
    // sync block wait for the work queued before it. Frame 0 needs one picture shown, frame 14
    // needs fifteen, so a lost picture stops the test in its own round.
    for (size_t frame = 0; frame < 15; ++frame) {
        core::ios_stream* stream = core::iOSVideCaptrueAndRender::currentStream();
        ASSERT_TRUE(stream);
        time.clock().advance(std::chrono::milliseconds(core::iOSVideCaptrueAndRender::captureIntervalMs()));
        stream->session->captureFrame();
        stream->queue->sync([] { });
        ASSERT_TRUE(waitFor([&] { return shown > frame; }, 5s)) << "pictures shown: " << shown;
    }
    EXPECT_EQ(callB->soundChannel()->stats().droppedForeignSource, 0u);
    EXPECT_GE(callB->soundChannel()->stats().videoDatagrams, 15u);
    // The camera list, encryption flag and codec match are held outside the test, so they are put
    // back for whatever runs next, after the channel that uses them has stopped.
    core::stopVideoChannel();
    platform::CameraDevice::resetDevices();
    core::setVideoEncryptFlag(0);
    core::matchPeerVideoCodec(nullptr);
    callB->Hungup();
    ASSERT_TRUE(waitFor([&] { return callA.isCleared(); }));
}

TEST_F(CallsEndToEndTest, RelayedCallRingsConnectsEchoesAndHangsUp)
{
    a = loggedInClient(kA);
    nextInput = wav("relay-mic.wav", tone(440, 8000, 6), 8000);
    struct Statuses final : VoipCallDelegate {
        std::vector<std::string> texts;
        void onVoipCallStatus(VoipView&, const std::string& text) override { texts.push_back(text); }
    } statuses;
    VoipView call(imVoipRoute(*a));
    call.setDelegate(&statuses);
    call.MakeCall("021-1234-5678");
    call.MakeCall("021-1234-5678"); // one worker, one call
    ASSERT_TRUE(waitFor([&] { return statuses.texts.size() >= 2; }));
    EXPECT_EQ(statuses.texts, (std::vector<std::string> { "正在振铃...", "00:00:00" }));
    EXPECT_EQ(service.relayCalls(), 1u);
    ASSERT_NE(call.callManager(), nullptr);
    // Once the worker has handed the call to its manager it is gone; the
    // view still places no second call.
    call.MakeCall("021-1234-5678");
    ASSERT_TRUE(waitFor([&] { return call.callManager()->soundChannel() != nullptr; }));
    ASSERT_EQ(sides.size(), 1u);
    Side side = sides[0];

    // The stand-in's telephone echoes what it hears.
    for (int t = 0; t < 150; ++t) {
        // The device is stepped by hand and could outrun the network, so each step waits for the
        // echo, which may lag by two datagrams: with 10 sent, 8 must have come back.
        ASSERT_TRUE(side.device->step());
        ASSERT_TRUE(waitFor([&] { return side.channel->stats().datagramsReceived + 2 >= side.channel->stats().datagramsSent; }, 3s));
    }
    auto heard = side.device->playedSamples();
    EXPECT_GT(rms(heard, 8000), 8000 / std::sqrt(2.0) * 0.2);
    EXPECT_GT(powerAt(heard, 8000, 440, 8000), 100 * powerAt(heard, 8000, 1000, 8000));

    // DTMF through the running link, then the hang-up.
    call.callManager()->SendDTMFSignal('8');
    ASSERT_TRUE(waitFor([&] { return service.relayDtmf() == "8"; }));
    call.Hungup();
    // The ending runs on the manual clock: the closing text is awaited after a second, and the
    // view is checked as stopped after a further tenth.
    time.advance(1);
    ASSERT_TRUE(waitFor([&] { return statuses.texts.back() == "通话结束"; }));
    ASSERT_TRUE(waitFor([&] { return service.relayCalls() == 0; }));
    time.advance(0.1);
    EXPECT_TRUE(call.isStopped());
    EXPECT_EQ(call.serverMessage(), "");
    EXPECT_EQ(sides.size(), 1u) << "one call, one sound channel";
}

// The route function is asked by server number. Server 1 leads to a port that refuses, so the
// connected text shows that the view went on to the next; in the second half no number gives an
// address, and the view has to give up.
TEST_F(CallsEndToEndTest, RelayedCallTriesTheSecondServerThenGivesUp)
{
    // The first server refuses the connection; the second is the service.
    uint16_t relayPort = service.ports().voipTcp;
    struct Statuses final : VoipCallDelegate {
        std::vector<std::string> texts;
        void onVoipCallStatus(VoipView&, const std::string& text) override { texts.push_back(text); }
    } statuses;
    {
        VoipView call(VoipRoute { [] { return true; }, [relayPort](int which) -> std::optional<VoipServerAddress> {
            if (which == 1)
                return VoipServerAddress { "127.0.0.1", 1 };
            return VoipServerAddress { "127.0.0.1", relayPort };
        } });
        call.setDelegate(&statuses);
        call.MakeCall("02112345678");
        ASSERT_TRUE(waitFor([&] { return statuses.texts.size() >= 2; }));
        EXPECT_EQ(statuses.texts[1], "00:00:00");
        call.Hungup();
        time.advance(1.1);
    }
    // No server at all.
    statuses.texts.clear();
    VoipView call(VoipRoute { [] { return true; }, [](int) -> std::optional<VoipServerAddress> { return std::nullopt; } });
    call.setDelegate(&statuses);
    call.MakeCall("02112345678");
    ASSERT_TRUE(waitFor([&] { return !statuses.texts.empty(); }));
    // A single text: finding no server must not be reported more than once. The server message
    // differs from it by a closing full stop.
    EXPECT_EQ(statuses.texts, (std::vector<std::string> { "服务器连接失败" }));
    EXPECT_EQ(call.serverMessage(), "服务器连接失败.");
}

// A relay whose listening queue is full never answers a connect: the
// worker waits there up to its time-out. The call screen dropping its
// session on the main thread ends that wait rather than sitting it out,
// and the worker's late news reaches no freed session.
TEST_F(CallsEndToEndTest, DroppingTheSessionEndsAConnectTheRelayNeverAnswers)
{
    LoopbackPort relay(SOCK_STREAM);
    ASSERT_EQ(::listen(relay.fd, 0), 0);
    std::vector<int> queued;
    // With a backlog of 0 these three connections use up the queue. They are non-blocking, because
    // a connect that cannot finish would hold up the test, and their descriptors stay open to keep
    // the places taken.
    for (int i = 0; i < 3; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(relay.port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void)::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        queued.push_back(fd);
    }
    waitFor([] { return false; }, 100ms); // the queue fills

    struct Statuses final : VoipCallDelegate {
        std::vector<std::string> texts;
        void onVoipCallStatus(VoipView&, const std::string& text) override { texts.push_back(text); }
    } statuses;
    // Atomic because the route function sets it on the worker's thread while the test reads it on
    // its own.
    std::atomic<bool> asked { false };
    auto call = std::make_unique<VoipView>(VoipRoute { [] { return true; }, [&asked, port = relay.port](int) {
        asked = true;
        return std::optional(VoipServerAddress { "127.0.0.1", port });
    } });
    call->setDelegate(&statuses);
    call->MakeCall("02112345678");
    ASSERT_TRUE(waitFor([&] { return asked.load(); }));
    // The flag is set just before the connect begins, so a further pause is needed for the worker
    // to get there.
    waitFor([] { return false; }, 200ms); // the worker is inside its connect

    const auto before = std::chrono::steady_clock::now();
    call.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s) << "the session waited out the relay's connect on the main thread";
    // Time for a late report from the worker to come through, should there be one; statuses was
    // declared before the session and so is still there to catch it.
    waitFor([] { return false; }, 100ms);
    // The message is built only when the expectation fails, which is when front() has something to
    // return.
    EXPECT_TRUE(statuses.texts.empty()) << "a dropped session still reported " << statuses.texts.front();
    for (int fd : queued)
        ::close(fd);
}

TEST_F(CallsEndToEndTest, RelayRefusesAWrongPassword)
{
    setFixedText(g_settings.password, "wrong1");
    struct Statuses final : VoipCallDelegate {
        std::vector<std::string> texts;
        void onVoipCallStatus(VoipView&, const std::string& text) override { texts.push_back(text); }
    } statuses;
    uint16_t relayPort = service.ports().voipTcp;
    VoipView call(VoipRoute { [] { return true; }, [relayPort](int) { return std::optional(VoipServerAddress { "127.0.0.1", relayPort }); } });
    call.setDelegate(&statuses);
    call.MakeCall("02112345678");
    ASSERT_TRUE(waitFor([&] { return !statuses.texts.empty(); }));
    EXPECT_EQ(statuses.texts[0], "用户名或密码错误");
    EXPECT_TRUE(call.isRefused());
    time.advance(1);
    ASSERT_TRUE(waitFor([&] { return statuses.texts.back() == "通话结束"; }));
    EXPECT_EQ(call.serverMessage(), "用户名或密码错误");
}

TEST_F(CallsEndToEndTest, CallbackResultsStopAndTheCallRecord)
{
    DB db;
    ASSERT_TRUE(db.isOpen());
    std::vector<std::string> statuses;
    int refreshes = 0;
    platform::ObserverScope scope;
    scope.observe(CallNotificationNames::NotifyToCallingUI, [&](const platform::Notification& n) { statuses.push_back(n.text()); });
    scope.observe(CallNotificationNames::RefreshCallRec, [&](const platform::Notification&) { ++refreshes; });
    struct Acks final : CallbackDelegate {
        std::vector<int> results;
        void onCallbackAck(CallbackControl&, CallbackAckResult result) override { results.push_back(result); }
    };
    // One reply of the service and what must follow. Without a reply set here the service answers
    // in its own way; stops says whether a hang-up afterwards ends a session there, status whether
    // the calling screen gets a text.
    struct Case {
        const char* name;
        std::optional<std::pair<int, std::string>> reply;
        CallbackAckResult result;
        bool stops;
        bool status;
    };
    const Case cases[] = {
        { "started", std::nullopt, CallbackUnderWay, true, true },
        // The service started it but warns of the balance: it can still be stopped.
        { "low balance", std::pair { 0, std::string("您的Zorbit已不多，请及时充值") }, CallbackLowBalance, true, true },
        { "412", std::pair { 412, std::string("x") }, CallbackRefused412, false, false },
        { "failed", std::pair { 5, std::string("回拨失败") }, CallbackFailed, false, true },
    };
    // The service keeps its sessions from case to case, so stops are counted as a difference: the
    // total goes 1, 2, 2, 2 over the four cases.
    size_t stoppedBefore = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        statuses.clear();
        if (c.reply)
            service.setCallbackReply(c.reply->first, c.reply->second);
        Acks acks;
        auto control = CallbackControl::create();
        control->setDelegate(&acks);
        control->Hungup(); // before the reply: nothing
        int refreshesBefore = refreshes;
        control->MakeCall("02112345678");
        ASSERT_TRUE(waitFor([&] { return !acks.results.empty(); }));
        EXPECT_EQ(acks.results, (std::vector<int> { c.result }));
        EXPECT_EQ(statuses.size(), c.status ? 1u : 0u);
        EXPECT_EQ(refreshes, refreshesBefore + 1);
        // Hanging up twice must stop the session once: the count below may rise by one at most,
        // and by none when nothing was started.
        control->Hungup();
        control->Hungup();
        ASSERT_TRUE(waitFor([&] { return !control->requestRunning(); }));
        auto sessions = service.callbackSessions();
        size_t stopped = size_t(std::count_if(sessions.begin(), sessions.end(), [](auto& s) { return s.stopped; }));
        EXPECT_EQ(stopped, stoppedBefore + (c.stops ? 1 : 0));
        stoppedBefore = stopped;
        // The record: a callback, outgoing, carrying the service's session
        // id when it gave one (the call's length is later filed by it).
        EXPECT_EQ(control->callRecord().sessionId, c.stops ? std::stoi(sessions.back().sessionId) : 0);
        // A refused or failed call has no session id, so there is nothing to file a length under;
        // for the others 42 seconds go in under id and tick.
        if (c.stops)
            db.UpdateCallRecordBySessionId(control->callRecord().sessionId, control->callRecord().tick, 42);
        auto records = db.GetCallRecords();
        ASSERT_FALSE(records.empty());
        const CallRec& newest = records.front();
        EXPECT_EQ(newest.callType, CallRecTypeCallback);
        EXPECT_EQ(newest.dir, CallRecDirOutgoing);
        EXPECT_EQ(fixedText(newest.calledInfo), "02112345678");
        EXPECT_EQ(newest.tick, control->callRecord().tick);
        EXPECT_EQ(newest.seconds, c.stops ? 42 : 0);
        time.advance(1); // the next callback starts a second later
    }
    EXPECT_EQ(service.callbackSessions().back().number, "02112345678");
}

// The control is given up while its request is still out. It has to outlive its last owner here,
// take the reply in silence, stop the session the service has started and only then go.
TEST_F(CallsEndToEndTest, ReleasedCallbackIsStoppedWhenTheServiceStartsIt)
{
    struct Acks final : CallbackDelegate {
        int count = 0;
        void onCallbackAck(CallbackControl&, CallbackAckResult) override { ++count; }
    } acks;
    // Its answer is shown on no screen: the next call's screen listens
    // to the same notice.
    std::vector<std::string> statuses;
    platform::ObserverScope scope;
    scope.observe(CallNotificationNames::NotifyToCallingUI, [&](const platform::Notification& n) { statuses.push_back(n.text()); });
    std::weak_ptr<CallbackControl> watch;
    {
        auto control = CallbackControl::create();
        watch = control;
        control->setDelegate(&acks);
        control->MakeCall("02112345678");
        control->SafeRelease();
    }
    ASSERT_TRUE(waitFor([&] { return watch.expired(); }));
    EXPECT_EQ(acks.count, 0) << "a released control tells nobody";
    EXPECT_EQ(statuses, std::vector<std::string> {}) << "nor shows its answer";
    auto sessions = service.callbackSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(sessions[0].stopped);

    // No service at all: no reply, result 2.
    setServiceConfigValue("host.callback", "http://127.0.0.1:1");
    struct Results final : CallbackDelegate {
        std::vector<int> results;
        void onCallbackAck(CallbackControl&, CallbackAckResult result) override { results.push_back(result); }
    } results;
    auto control = CallbackControl::create();
    control->setDelegate(&results);
    control->MakeCall("02112345678");
    ASSERT_TRUE(waitFor([&] { return !results.results.empty(); }, 20s));
    EXPECT_EQ(results.results, (std::vector<int> { CallbackFailed }));
    EXPECT_EQ(control->callAck().ret, -1);
    control->Hungup();
    EXPECT_FALSE(control->requestRunning()) << "nothing was started, nothing to stop";
}
