// The call screen's fixture against the stand-in service: one client's
// calls run through the whole call screen, the other side is a bare session
// (one process has one current call screen).
#pragma once

#include "Classes/calls/control/AutoCallViewController.h"
#include "Classes/calls/control/CallControlScreens.h"
#include "Classes/calls/dial/PhoneKeyboardView.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/ScreenRegistry.h"
#include "core/core_files/MurrexCore/MediaFunctions.h"
#include "tests/Classes/calls/control/CallServiceFixture.h"

namespace murrex::calls::test {

using namespace std::chrono_literals;

// The called side without a screen: it answers the request as the root
// does, rings, and accepts or refuses when told.
struct BareCallee final : P2PCallDelegate {
    IMProtocol* im = nullptr;
    std::unique_ptr<P2PCallView> call;
    enum class Then { Accept, Refuse, Ring, Silent } then = Then::Accept;
    bool video = false;
    std::function<void()> beforeStart;
    platform::ObserverScope root;
    void listen(IMProtocol& client, const std::string& from)
    {
        im = &client;
        root.observe(ImNotificationNames::NatRequest, [this, from](const platform::Notification& n) {
            auto* request = n.objectAs<NatRequest>();
            if (!request || fixedText(request->buddyName) != from || call)
                return;
            im->SendAudioAnswer(*request);
            if (then == Then::Silent)
                return;
            call = std::make_unique<P2PCallView>(imCallSignalling(*im));
            call->setDelegate(this);
            call->SetChannel(fixedString(request->channel));
            call->setPeerAudioCodec(fixedString(request->audioCodec));
            call->setVideoRequest(video && request->type == 1);
            if (beforeStart)
                beforeStart();
            call->P2PCallStart(from, fixedString(request->uid), P2PCallDirIncoming, false);
        });
    }
    void onP2PNatFind(P2PCallView& v, bool) override
    {
        if (then == Then::Accept)
            v.AcceptCall();
        else if (then == Then::Refuse)
            v.Refuse();
    }
};

class CallScreenTest : public CallsEndToEndTest {
protected:
    void SetUp() override
    {
        CallsEndToEndTest::SetUp();
        store = std::make_unique<DB>();
        ArtworkTable::shared().install();
        ScreenRegistry registry;
        registerCallControlScreens(registry);
        auto& env = callScreenEnvironment();
        env = {};
        env.store = store.get();
        refreshes.observe(CallNotificationNames::RefreshCallRec, [this](const platform::Notification&) { ++recordRefreshes; });
    }
    void TearDown() override
    {
        if (auto* screen = AutoCallViewController::sharedInstance())
            screen->DimissCallingUI();
        platform::RunLoop::main().drain();
        callScreenEnvironment() = {};
        core::setMicrophoneOn(true);
        core::setSpeakerOn(false);
        CallsEndToEndTest::TearDown();
    }
    static FriendInfo user(const char* account)
    {
        FriendInfo info {};
        setFixedText(info.username, account);
        return info;
    }
    // A and B signed in; A's call screen calls B, whose bare side does
    // `then`. The screen, or nullptr when none started.
    AutoCallViewController* callFromAToB(BareCallee& callee, BareCallee::Then then)
    {
        a = loggedInClient(kA);
        b = loggedInClient(kB);
        callScreenEnvironment().im = a.get();
        callee.then = then;
        callee.listen(*b, kA);
        EXPECT_TRUE(AutoCallViewController::StartP2PCallOut(user(kB)));
        return AutoCallViewController::sharedInstance();
    }
    // B's root as the tests need it: a call request from A is answered and
    // handed to the call screen, which B's microphone then feeds.
    void answerRequestsFromA(platform::ObserverScope& root)
    {
        root.observe(ImNotificationNames::NatRequest, [this](const platform::Notification& n) {
            auto* request = n.objectAs<NatRequest>();
            if (!request || fixedText(request->buddyName) != kA)
                return;
            b->SendAudioAnswer(*request);
            nextInput = wav("b.wav", tone(1000, 16000, 6), 16000);
            EXPECT_TRUE(AutoCallViewController::StartP2PCallIn(*request));
            EXPECT_TRUE(AutoCallViewController::IsSameP2PRequest(fixedString(request->channel)));
        });
    }
    // The screen has gone and its record was written.
    std::vector<CallRec> recordsAfterClose(std::weak_ptr<platform::ui::Responder> screen)
    {
        EXPECT_TRUE(waitFor([&] { return screen.expired(); }, 5s));
        return store->GetCallRecords();
    }
    // Waits, letting the session's short clear timers run.
    bool waitAdvancing(const std::function<bool()>& predicate)
    {
        for (int i = 0; i < 300; ++i) {
            if (waitFor(predicate, 30ms))
                return true;
            time.advance(0.01);
        }
        return predicate();
    }
    // How many callback calls the service was asked to place to `number`.
    size_t callbacksTo(const std::string& number)
    {
        size_t n = 0;
        for (const auto& session : service.callbackSessions())
            n += session.number == number;
        return n;
    }
    // Seconds pass one by one, the network getting a moment between them
    // (the IM client's acknowledgements keep their own time).
    void tick(int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            time.advance(1);
            waitFor([] { return false; }, 10ms);
        }
    }

    std::unique_ptr<DB> store;
    platform::ObserverScope refreshes;
    int recordRefreshes = 0;
};

}
