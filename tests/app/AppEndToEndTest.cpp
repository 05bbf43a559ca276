// The whole application (root, store, IM client) against the stand-in
// service on 127.0.0.1, with a second IM client as the other account.
#include "tests/app/AppSessionFixture.h"

#include "Classes/common/FixedText.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/WebApiSocial.h"
#include "core/core_files/MurrexCore/VideoFunctions.h"
#include "core/core_files/MurrexCore/iOSVideCaptrueAndRender.h"
#include "platform/device/Application.h"
#include "platform/media/PictureView.h"
#include "platform/foundation/BackgroundWork.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/AlertView.h"

using namespace murrex;
using namespace murrex::test;
using namespace std::chrono_literals;

namespace {


class AppEndToEndTest : public AppSessionTest {
protected:
    void SetUp() override
    {
        scope.observe("Kickoff01", [this](const platform::Notification&) { ++kickoffs; });
        scope.observe("nfClientMsgfrommain23", [this](const platform::Notification& n) {
            if (auto* m = n.objectAs<TalkMsg>())
                stored.push_back(fixedString(m->body));
        });
        AppSessionTest::SetUp();
    }

    int kickoffs { 0 };
    std::vector<std::string> stored;
};

}

// The run's end waits for the work the run started: a worker's task, its
// answer on the main loop and a second worker that answer starts all end,
// with their answers delivered, and the session's end after them, before
// the program goes on to its exit.
TEST_F(AppEndToEndTest, TheRunsEndWaitsForTheWorkItStarted)
{
    auto steps = std::make_shared<std::vector<std::string>>(); // main thread only
    platform::DispatchQueue::global().async([steps] {
        platform::runOnMain([steps] {
            steps->push_back("answer");
            platform::detachThread("com.murrex.test.second", [steps] { platform::runOnMain([steps] { steps->push_back("second answer"); }); });
        });
    });
    EXPECT_TRUE(app::endRun(std::move(session)));
    EXPECT_EQ(*steps, (std::vector<std::string> { "answer", "second answer" }));
    EXPECT_EQ(platform::BackgroundWork::underWay(), 0u);
}

TEST_F(AppEndToEndTest, MessageFromAnotherAccountIsStoredOnceWithItsRow)
{
    signInOther(kDemoB);
    other->SendTalkMsg(kDemoA, TalkMsgTypeTalk, "下午好", 7001, 1, 0, 0, 0);
    ASSERT_TRUE(waitFor([&] { return stored.size() == 1; }));
    // The same message again (a resend after a relogin) is not stored again.
    other->SendTalkMsg(kDemoA, TalkMsgTypeTalk, "下午好", 7001, 1, 0, 0, 0);
    other->SendTalkMsg(kDemoA, TalkMsgTypeTalk, "还在吗", 7002, 1, 0, 0, 0);
    ASSERT_TRUE(waitFor([&] { return stored.size() == 2; }));
    EXPECT_EQ(stored, (std::vector<std::string> { "下午好", "还在吗" }));
    EXPECT_EQ(store().getTalkMsgCountByFromName(kDemoB), 2);
    EXPECT_EQ(store().GetUnReadOfTalkMsgByName(kDemoB), 2);
}

TEST_F(AppEndToEndTest, MessagesSentWhileAsleepOrOfflineAreStoredOnce)
{
    signInOther(kDemoB);
    // Asleep: the service keeps the message; waking up fetches it.
    platform::Application::shared().enterBackground();
    other->SendTalkMsg(kDemoA, TalkMsgTypeTalk, "睡了吗", 7101, 1, 0, 0, 0);
    waitFor([&] { return !stored.empty(); }, 1s);
    platform::Application::shared().enterForeground();
    ASSERT_TRUE(waitFor([&] { return !stored.empty(); }));
    EXPECT_EQ(stored, std::vector<std::string> { "睡了吗" });

    // Offline: the connection drops; after the relogin the message waiting
    // at the service is fetched, once.
    int before = logins;
    ASSERT_TRUE(service.dropClient(kDemoA));
    other->SendTalkMsg(kDemoA, TalkMsgTypeTalk, "掉线了", 7102, 1, 0, 0, 0);
    ASSERT_TRUE(waitFor([&] { return logins > before && stored.size() == 2; }, 30s));
    waitFor([] { return false; }, 1s);
    EXPECT_EQ(stored, (std::vector<std::string> { "睡了吗", "掉线了" }));
    EXPECT_EQ(store().getTalkMsgCountByFromName(kDemoB), 2);
    EXPECT_EQ(store().GetUnReadOfTalkMsgByName(kDemoB), 2);
}

TEST_F(AppEndToEndTest, SecondLoginOfTheSameAccountKicksThisOneOff)
{
    signInOther(kDemoA);
    ASSERT_TRUE(waitFor([&] { return kickoffs == 1; }));
    platform::RunLoop::main().drain();
    bool told = false;
    for (auto* alert : platform::ui::AlertView::visibleAlerts())
        told |= alert->message() == "您的帐号登录存在异常,请重新登录.";
    EXPECT_TRUE(told);
}

TEST_F(AppEndToEndTest, SignsInAgainAfterTheServiceRestarts)
{
    int before = logins;
    std::string error;
    ASSERT_TRUE(service.restart(&error)) << error;
    // Transport failure, 1.5 s decision, the IM client's 5 s relogin.
    ASSERT_TRUE(waitFor([&] { return logins > before; }, 30s));
    signInOther(kDemoB);
    other->SendTalkMsg(kDemoA, TalkMsgTypeTalk, "又上线了", 7201, 1, 0, 0, 0);
    ASSERT_TRUE(waitFor([&] { return !stored.empty(); }));
    EXPECT_EQ(stored.back(), "又上线了");
}

TEST_F(AppEndToEndTest, AfterSignInTheOwnProfileAndTheShareTextsAreFetched)
{
    // The own profile: the settings record and its extras in the store.
    auto ownName = [] {
        std::lock_guard lock(globalSettingsMutex());
        return fixedString(g_settings.nickName);
    };
    ASSERT_TRUE(waitFor([&] { return ownName() == "小明"; })) << ownName();
    std::string uid = std::to_string(service.account(kDemoA)->userId);
    ASSERT_TRUE(waitFor([&] { return store().getFriendInfoExtraById(uid).has_value(); }));

    // The share texts, kept for the SMS invitation.
    ASSERT_TRUE(waitFor([] { return loadShareTexts().has_value(); }));
    auto texts = *loadShareTexts();
    EXPECT_NE(texts["sms_msg"].find("Murrex"), std::string::npos) << texts["sms_msg"];
    EXPECT_FALSE(texts["short_link"].empty());
}

// A run that ends while a video call is still going (a script ending during
// the call's end) stops the call's picture thread and capture before the
// program's statics go: a thread left running there ended the program with
// an abort at exit.
TEST_F(AppEndToEndTest, AVideoCallStillGoingEndsWithTheSession)
{
    platform::PictureView remote, preview;
    ASSERT_TRUE(core::startVideoChannel(&remote, &preview));
    ASSERT_NE(core::iOSVideCaptrueAndRender::currentStream(), nullptr);
    session.reset();
    EXPECT_EQ(core::iOSVideCaptrueAndRender::currentStream(), nullptr);
}
