#include "RootFixture.h"

#include "Classes/shell/PushState.h"
#include "Classes/root/MurrexAppDelegate.h"
#include "Classes/root/MurrexViewController.h"
#include "Classes/root/RootSignIn.h"

#include "platform/device/LocalNotificationCenter.h"
#include "platform/media/AudioSession.h"
#include "platform/net/Reachability.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using namespace murrex;
using namespace murrex::test;
using namespace std::chrono_literals;

namespace {

class AppDelegateTest : public RootTest {
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        platform::Reachability::shared().setStatus(platform::NetworkStatus::ReachableViaWiFi);
        platform::LocalNotificationCenter::shared().cancelAll();
        setNetworkLoginPending(false);
        setRingSilenced(false);
    }
    void TearDown() override
    {
        delegate.reset();
        platform::Application::shared().enterForeground();
        RootTest::TearDown();
    }
    void launch()
    {
        makeDelegate();
        delegate->didFinishLaunching({});
        platform::RunLoop::main().drain();
    }
    void makeDelegate()
    {
        MurrexAppDelegate::Services services;
        services.registry = &registry;
        services.hooks = &hooks;
        services.makeStore = [this] { return std::make_unique<DB>(DBOptions { m_dir.path() / "launch.sqlite3" }); };
        services.makeImClient = [this] {
            auto fake = std::make_unique<FakeIm>();
            im = fake.get();
            return fake;
        };
        services.httpGet = [](const std::string&, return_val&) { return std::string(); };
        services.runInBackground = [](std::function<void()> work) { work(); };
        services.say = [this](const std::string& line) { said.push_back(line); };
        delegate = std::make_unique<MurrexAppDelegate>(std::move(services));
    }
    ScreenRegistry registry;
    RootHooks hooks;
    std::unique_ptr<MurrexAppDelegate> delegate;
    FakeIm* im { nullptr };
    std::vector<std::string> said;
};

}

TEST_F(AppDelegateTest, LaunchOrderOfASignedInAccount)
{
    g_settings.loggedIn = 1;
    Posts posts { "nf_murerxVC_loadContactInfo" };
    launch();
    EXPECT_EQ(delegate->launchSteps(), (std::vector<std::string> { "backgroundTask", "pushRegistration", "root", "store", "im", "lists",
                                           "startLogin", "analytics", "reachability", "window", "loadContactInfo",
                                           "volumeListener" }));
    EXPECT_EQ(posts.names.size(), 1u);
    ASSERT_NE(delegate->root(), nullptr);
    EXPECT_EQ(delegate->root()->getCurrentView(), delegate->root()->tabController());
    // The automatic login, started once, by launch.
    EXPECT_EQ(im->calls, (std::vector<std::string> { "start 0", "Login 13800000001 102 bg=0" }));
}

TEST_F(AppDelegateTest, FirstStartDoesNotSignIn)
{
    g_settings.password[0] = 0;
    launch();
    const auto& steps = delegate->launchSteps();
    EXPECT_EQ(std::find(steps.begin(), steps.end(), "loadContactInfo"), steps.end());
    EXPECT_EQ(steps.back(), "volumeListener");
    advance(5);
    EXPECT_TRUE(im->calls.empty());
    platform::Application::shared().enterBackground();
    EXPECT_TRUE(im->calls.empty());
    EXPECT_TRUE(std::find(said.begin(), said.end(), "Set Background handler successed!") == said.end());
}

TEST_F(AppDelegateTest, ContactInfoLoadsOnceARun)
{
    // Signed in: the launch's notice and the root's first appearance ask
    // once between them; a later notice asks no more.
    for (int loggedIn : { 1, 0 }) {
        SCOPED_TRACE(loggedIn);
        g_settings.loggedIn = loggedIn;
        int loads = 0;
        hooks.loadContactInfo = [&] { ++loads; };
        launch();
        EXPECT_EQ(loads, 1);
        platform::NotificationCenter::defaultCenter().post("nf_murerxVC_loadContactInfo");
        EXPECT_EQ(loads, 1);
        delegate.reset();
        hooks.loadContactInfo = nullptr;
    }
}

// A screen on the navigation goes with the delegate before the store does:
// its queue's last task may still write the store.
TEST_F(AppDelegateTest, TheScreensGoBeforeTheStoreCloses)
{
    struct Probe : platform::ui::ViewController {
        bool* storeOpen;
        explicit Probe(bool* open)
            : storeOpen(open)
        {
        }
        ~Probe() override
        {
            MurrexAppDelegate* going = MurrexAppDelegate::shared();
            *storeOpen = going && going->store();
        }
    };
    launch();
    ASSERT_NE(delegate->store(), nullptr);
    auto* navigation = dynamic_cast<platform::ui::NavigationController*>(delegate->window()->rootViewController());
    ASSERT_NE(navigation, nullptr);
    bool storeOpen = false;
    navigation->pushViewController(platform::ui::make<Probe>(&storeOpen), false);
    platform::RunLoop::main().drain();
    delegate.reset();
    EXPECT_TRUE(storeOpen);
}

TEST_F(AppDelegateTest, LoginSuccessReachesTheLoginScreenAndTheRosterFetch)
{
    g_settings.loggedIn = 1;
    g_settings.loginCount = 3;
    int fetches = 0;
    int told = 0;
    bool loginScreenUp = false;
    hooks.startRosterFetch = [&] { ++fetches; };
    hooks.loginScreenSucceeded = [&] { ++told; };
    hooks.loginScreenShown = [&] { return loginScreenUp; };
    launch();
    // A login whose service asks the roster again fetches it, though the
    // account signed in before.
    im->rostersFlag = true;
    platform::NotificationCenter::defaultCenter().post("LoginSuccess");
    platform::RunLoop::main().drain();
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(told, 1);
    // A resumed session after that fetches no more.
    loginKind = 2;
    platform::NotificationCenter::defaultCenter().post("LoginSuccess");
    platform::RunLoop::main().drain();
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(told, 2);
    loginKind = 0;

    // While the login screen is up it handles a failure itself: the root
    // neither stops the client nor retries.
    loginScreenUp = true;
    im->calls.clear();
    platform::NotificationCenter::defaultCenter().post("LoginFailed", std::string("needReLoginByUdp"));
    advance(2);
    EXPECT_TRUE(im->calls.empty());
}

TEST_F(AppDelegateTest, TheVolumeKeysSilenceARingingCall)
{
    int sessions = 0;
    int mutes = 0;
    hooks.initCallAudioSession = [&] { ++sessions; };
    hooks.muteRingingCall = [&] { ++mutes; };
    auto& audio = platform::AudioSession::shared();
    audio.setOutputVolume(0.5f);
    launch();
    EXPECT_EQ(sessions, 1);
    // Each change of the output volume reaches the call on the main thread;
    // the same volume again is no key press.
    audio.setOutputVolume(0.6f);
    EXPECT_EQ(mutes, 0);
    platform::RunLoop::main().drain();
    EXPECT_EQ(mutes, 1);
    audio.setOutputVolume(0.6f);
    audio.setOutputVolume(0.4f);
    platform::RunLoop::main().drain();
    EXPECT_EQ(mutes, 2);
    // Once the delegate is gone, nothing listens.
    delegate.reset();
    audio.setOutputVolume(0.5f);
    platform::RunLoop::main().drain();
    EXPECT_EQ(mutes, 2);
}

TEST_F(AppDelegateTest, NetworkChangesRestartTheConnectionOnce)
{
    g_settings.loggedIn = 1;
    launch();
    im->calls.clear();
    std::vector<std::string> flags;
    platform::ObserverScope scope;
    scope.observe("NetWorkisavailable", [&](const platform::Notification& n) { flags.push_back(n.text()); });
    delegate->reachabilityChanged(0);
    delegate->reachabilityChanged(1);
    delegate->reachabilityChanged(2);
    EXPECT_EQ(flags, (std::vector<std::string> { "false", "true", "true" }));
    EXPECT_EQ(im->calls, (std::vector<std::string> { "Stop", "start 0", "Login 13800000001 102 bg=1" }));
    EXPECT_FALSE(delegate->root()->getNetStatus() == false);
    // Once the login has answered, the next change restarts again.
    platform::NotificationCenter::defaultCenter().post("LoginFailed", std::string("needReLoginByUdp"));
    im->calls.clear();
    delegate->reachabilityChanged(1);
    EXPECT_EQ(im->calls.size(), 3u);
}

TEST_F(AppDelegateTest, BackgroundAndForeground)
{
    g_settings.loggedIn = 1;
    launch();
    im->calls.clear();
    Posts posts { "Stop_wheel_animation", "nftalkviewMyInput", "appentbg", "xjdj745" };
    // Before any login of this run: no sleep.
    delegate->didEnterBackground();
    EXPECT_EQ(posts.names, std::vector<std::string> { "Stop_wheel_animation" });
    EXPECT_TRUE(im->calls.empty());
    delegate->willEnterForeground();

    im->loginSuccessCount = 1;
    posts.names.clear();
    platform::Application::shared().enterBackground();
    EXPECT_EQ(posts.names, (std::vector<std::string> { "Stop_wheel_animation", "nftalkviewMyInput", "appentbg" }));
    EXPECT_EQ(im->calls, std::vector<std::string> { "Sleep" });
    im->sleeping = true;
    advance(600);
    EXPECT_EQ(im->calls.back(), "sendKeepAlive");

    // Foreground: scheduled notifications go, except the month reminder and
    // those without user information.
    auto& center = platform::LocalNotificationCenter::shared();
    center.cancelAll(); // the root's own month reminder of the start
    auto schedule = [&](std::string key) {
        platform::LocalNotification n;
        n.alertBody = key;
        n.fireDate = platform::wallNow() + 3600s;
        if (!key.empty())
            n.userInfo["key"] = platform::PlistValue(key);
        center.schedule(n);
    };
    schedule("A_month_off_line_notice");
    schedule("message");
    schedule("");
    im->calls.clear();
    posts.names.clear();
    platform::Application::shared().enterForeground();
    auto left = center.scheduled();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].alertBody, "A_month_off_line_notice");
    EXPECT_EQ(left[1].alertBody, "");
    // Active again: the IM client wakes.
    EXPECT_EQ(im->calls, std::vector<std::string> { "WakeUp" });
    EXPECT_EQ(loginKind.load(), 2);
    EXPECT_EQ(posts.names, (std::vector<std::string> { "xjdj745", "nftalkviewMyInput" }));
    loginKind = 0;
}

// The item host's pages are ours, and only a real code reaches the sign-up;
// a payment result ("safepay") is the wallet's when no source application
// is given; everything else goes to the messenger, whose kit takes no URL.
TEST_F(AppDelegateTest, OpenedUrlsGoWhereTheirHostSays)
{
    launch();
    std::vector<std::string> codes;
    platform::ObserverScope scope;
    scope.observe("murrex_verificationCode", [&](const platform::Notification& n) { codes.push_back(n.text()); });
    struct Case {
        const char* url;
        const char* source; // "": the callback with the URL only
        bool taken;
        const char* code; // nullptr: nothing posted
    };
    const Case cases[] = {
        { "murrex://item?id=123456", "", true, "123456" },
        { "murrex://ITEM/page?x=1&id=654321", "", true, "654321" },
        { "murrex://item?id=777777#frag", "", true, "777777" },
        { "murrex://item?id=246810", "com.example.browser", true, "246810" },
        // The item host's, though no code: nothing for the sign-up.
        { "murrex://item?code=1", "", true, nullptr },
        { "murrex://item", "", true, nullptr },
        { "murrex://item?uid=444444", "", true, nullptr },
        { "murrex://item?id=12ab56", "", true, nullptr },
        { "murrex://item?id=<script>", "", true, nullptr },
        { "murrex://item?id=", "", true, nullptr },
        // The wallet's payment result.
        { "murrex://safepay/?%7B%22memo%22%3A%7B%7D%7D", "", true, nullptr },
        { "murrex://SafePay?result=9000", "", true, nullptr },
        // With a source application it is the messenger's.
        { "murrex://safepay/?x=1", "com.example.wallet", false, nullptr },
        // Anything else: the messenger's answer.
        { "murrex://evil.example?id=111111", "", false, nullptr },
        { "http://attacker/item?id=222222", "", false, nullptr },
        { "murrex://itemx?id=333333", "", false, nullptr },
        { "murrex://safepayx?id=333333", "", false, nullptr },
        { "wx1234://pay/?returnKey=&ret=0", "com.example.messenger", false, nullptr },
        { "item?id=555555", "", false, nullptr },
        { "", "", false, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        codes.clear();
        bool taken = *c.source ? delegate->openURL(c.url, c.source) : delegate->openURL(c.url);
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(codes, c.code ? std::vector<std::string> { c.code } : std::vector<std::string> {});
    }
}

TEST_F(AppDelegateTest, PushOverlayAndCallPushes)
{
    launch();
    delegate->didRegisterForRemoteNotifications("<0a1b2c3d 4e5f6071>");
    EXPECT_EQ(pushDeviceToken(), "0a1b2c3d4e5f6071");

    auto payload = [](std::string alert, std::string link, std::string sound) {
        platform::PlistValue::Dictionary aps;
        if (!alert.empty())
            aps["alert"] = platform::PlistValue(alert);
        if (!link.empty())
            aps["link"] = platform::PlistValue(link);
        if (!sound.empty())
            aps["sound"] = platform::PlistValue(sound);
        platform::PlistValue::Dictionary root;
        root["aps"] = platform::PlistValue(aps);
        return platform::PlistValue(root);
    };
    auto* window = delegate->window();
    auto tagged = [&](int tag) {
        for (auto& v : window->subviews())
            if (v->tag() == tag)
                return v.get();
        return static_cast<platform::ui::View*>(nullptr);
    };
    delegate->didReceiveRemoteNotification(payload("新年%20快乐 &amp; 好运", "safari:https://example.com/a", ""));
    ASSERT_NE(tagged(1124), nullptr);
    auto* panel = tagged(1125);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->frame().size.height, 200);
    EXPECT_EQ(panel->frame().origin.x, 50);
    platform::ui::HeadlessDriver driver;
    EXPECT_NE(driver.find("新年 快乐 & 好运"), nullptr);
    // Tapping the panel opens the address in the browser.
    EXPECT_TRUE(driver.tap(panel));
    EXPECT_EQ(tagged(1124), nullptr);
    auto opened = platform::Application::shared().openedExternalURLs();
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), "https://example.com/a");
    // A second announcement in the same foreground period shows nothing.
    delegate->didReceiveRemoteNotification(payload("再来", "https://example.com/b", ""));
    EXPECT_EQ(tagged(1125), nullptr);

    // A call push silences the ring for 6 s; no alert, nothing at all.
    delegate->didReceiveRemoteNotification(payload("", "", "ring.wav"));
    EXPECT_FALSE(ringSilenced());
    delegate->didReceiveRemoteNotification(payload("来电", "", "ring.wav"));
    EXPECT_TRUE(ringSilenced());
    advance(5.9);
    EXPECT_TRUE(ringSilenced());
    advance(0.2);
    EXPECT_FALSE(ringSilenced());
}

TEST_F(AppDelegateTest, PushLinksOpenOnlyWebPages)
{
    launch();
    delegate->showRemotePushView("safari:file:///etc/passwd", "看看");
    size_t before = platform::Application::shared().openedExternalURLs().size();
    delegate->jumpUrlLink();
    EXPECT_EQ(platform::Application::shared().openedExternalURLs().size(), before);
    // A long text: the panel grows with it.
    delegate->didEnterBackground();
    delegate->willEnterForeground();
    std::string ten;
    for (int i = 0; i < 10; ++i)
        ten += "第" + std::to_string(i) + "行通知内容\n";
    delegate->showRemotePushView("https://example.com", ten);
    platform::ui::View* panel = nullptr;
    for (auto& v : delegate->window()->subviews())
        if (v->tag() == 1125)
            panel = v.get();
    ASSERT_NE(panel, nullptr);
    EXPECT_GT(panel->frame().size.height, 200);
}

// The platform launches the application with the push the user started it
// by: the delegate hears of the launch from the platform, once, and shows
// that push's view.
TEST_F(AppDelegateTest, APushThatStartsTheApplicationReachesTheDelegate)
{
    makeDelegate();
    using Dictionary = platform::PlistValue::Dictionary;
    const std::string link = "https://service.example/web/home.php";
    platform::PlistValue payload(Dictionary { { "aps", Dictionary { { "alert", "%E4%BC%9A%E5%91%98%E6%97%A5 &amp; %E6%B4%BB%E5%8A%A8" }, { "link", link } } } });
    platform::Application::shared().launch({ {}, payload });
    platform::RunLoop::main().drain();
    ASSERT_FALSE(delegate->launchSteps().empty());
    EXPECT_EQ(delegate->launchSteps().back(), "push");
    EXPECT_TRUE(delegate->pushViewIsShow());
    EXPECT_EQ(delegate->remotePushUrl(), link);
    bool panel = false;
    for (auto& view : delegate->window()->subviews())
        panel = panel || view->tag() == 1125;
    EXPECT_TRUE(panel);

    const size_t steps = delegate->launchSteps().size();
    platform::Application::shared().launch();
    platform::RunLoop::main().drain();
    EXPECT_EQ(delegate->launchSteps().size(), steps) << "a launch runs once";
}

// A message that wraps in the panel's text view (its sides and top and
// bottom inset) shows whole: the view is as high as the text it holds.
TEST_F(AppDelegateTest, AWrappingPushMessageShowsWhole)
{
    launch();
    delegate->showRemotePushView("https://example.com", "您的好友小红邀请您参加周末的线上聚会活动快");
    platform::ui::TextView* text = nullptr;
    for (auto& v : delegate->window()->subviews())
        if (v->tag() == 1125)
            for (auto& sub : v->subviews())
                if (auto* t = dynamic_cast<platform::ui::TextView*>(sub.get()))
                    text = t;
    ASSERT_NE(text, nullptr);
    EXPECT_GE(text->bounds().height(), text->contentHeight());
    for (const auto& finding : platform::ui::checkScreenLayout())
        EXPECT_EQ(finding.path.find("TextView"), std::string::npos) << finding.rule << " " << finding.path << " # " << finding.detail;
}

