#include "RootFixture.h"

#include "Classes/root/RootSignIn.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserFolder.h"
#include "platform/net/HttpCancelToken.h"
#include "tests/support/Patience.h"

#include <atomic>
#include <future>
#include <thread>

using namespace murrex;
using namespace murrex::test;
using namespace std::chrono_literals;

namespace {

class SignInTest : public RootTest {
protected:
    RootSignIn::Env env()
    {
        RootSignIn::Env e;
        e.im = &m_im;
        e.netAvailable = [this] { return net; };
        e.inBackground = [this] { return background; };
        e.showMessage = [this](const std::string& text) { messages.push_back(text); };
        e.showEntryView = [this] { messages.push_back("entry"); };
        e.loginScreenShown = [this] { return loginScreenShown; };
        e.startRosterFetch = [this] { ++rosterFetches; };
        e.httpGet = [this](const std::string& url, return_val& record) {
            httpUrls.push_back(url);
            record.cmd = 0;
            return httpReply;
        };
        e.runInBackground = [](std::function<void()> work) { work(); };
        e.refreshBalance = [this] { ++balanceRefreshes; };
        e.afterHttpLogin = [this](bool upload) { uploads.push_back(upload); };
        e.updateFlag = [this] { return updateFlag; };
        e.updateMessage = [] { return std::string("新版本"); };
        e.showUpdateNotice = [this](const std::string& text) { messages.push_back(text); };
        return e;
    }
    bool net { true };
    bool background { false };
    bool loginScreenShown { false };
    int rosterFetches { 0 };
    int balanceRefreshes { 0 };
    int32_t updateFlag { 0 };
    std::string httpReply { "<result><retVal>0</retVal><ip>10.1.2.3</ip><upmarke>0</upmarke><approve>1</approve><isnew>1</isnew></result>" };
    std::vector<std::string> messages;
    std::vector<std::string> httpUrls;
    std::vector<bool> uploads;
};

}

TEST_F(SignInTest, FailureRuleTable)
{
    struct Case {
        const char* name;
        std::string reason;
        bool background, net;
        int32_t loginCount, loginSuccessCount;
        bool loggedIn, startResult;
        std::deque<bool> next;
        std::vector<std::string> calls;
        std::string message;
        std::vector<std::string> posts;
    };
    const std::string timeout = "登录超时。", noNetwork = "网络暂时不可用，请检查网络.";
    const std::vector<std::string> reloaded { "Stop", "ChooseNextImServer no", "ChooseReloadImServer", "ConfirmDistributer 13800000001",
        "ChooseResetImServer", "ReLoginAfterSomeSeconds" };
    std::vector<Case> cases = {
        { "redirection", "Redirection", false, true, 1, 1, true, true, {}, { "Stop", "start 1", "ReLogin" }, "", {} },
        { "redirection in the background", "Redirection", true, true, 1, 1, true, true, {}, { "Stop", "start 0", "ReLogin" }, "", {} },
        { "tcp, no start, first user", "needReLoginByTcp", false, true, 0, 0, true, false, {}, { "Stop", "start 0" }, noNetwork,
            { "failedshowloginmaskview" } },
        { "tcp, no start, returning", "needReLoginByTcp", false, true, 3, 0, true, false, {}, { "Stop", "start 0", "ReLoginAfterSomeSeconds" }, "", {} },
        { "no network, first user", "needReLoginByUdp", false, false, 0, 0, true, true, {}, { "Stop" }, noNetwork, { "failedshowloginmaskview" } },
        { "no network, returning", "needReLoginByUdp", false, false, 2, 0, true, true, {}, { "Stop", "ReLoginAfterSomeSeconds" }, "", {} },
        { "timeout, next server", "needReLoginByUdp", false, true, 0, 0, false, true, { true },
            { "Stop", "ChooseNextImServer yes", "start 1", "ReLogin" }, "", {} },
        // At the end of the list the relogin waits for the list asked for
        // again: the servers may have moved.
        { "timeout, list done, signed in this run", "needReLoginByUdp", false, true, 0, 1, false, true, {}, reloaded, "", {} },
        { "refusal, list done, signed in this run", "服务器忙", false, true, 0, 1, true, true, {}, reloaded, "", {} },
        { "timeout, list done, stored account", "needReLoginByUdp", false, true, 0, 0, true, true, {}, reloaded, "", { "failedloginnonet" } },
        { "timeout, list done, never signed in", "needReLoginByUdp", false, true, 0, 0, false, true, {},
            { "Stop", "ChooseNextImServer no", "ChooseReloadImServer" }, timeout, { "failedshowloginmaskview" } },
        { "refusal, list done", "密码错误", false, true, 0, 0, true, true, {}, { "Stop", "ChooseNextImServer no", "ChooseReloadImServer" },
            "密码错误", { "failedshowloginmaskview" } },
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_im = FakeIm {};
        m_im.loginSuccessCount = c.loginSuccessCount;
        m_im.startResult = c.startResult;
        m_im.nextServers = c.next;
        background = c.background;
        net = c.net;
        g_settings.loginCount = c.loginCount;
        g_settings.loggedIn = c.loggedIn;
        messages.clear();
        Posts posts { "failedshowloginmaskview", "failedloginnonet" };
        RootSignIn signIn(env());
        signIn.onLoginFailed(c.reason);
        advance(1.4);
        EXPECT_TRUE(m_im.calls.empty());
        advance(0.1);
        EXPECT_EQ(m_im.calls, c.calls);
        EXPECT_EQ(messages, c.message.empty() ? std::vector<std::string> {} : std::vector<std::string> { c.message });
        EXPECT_EQ(posts.names, c.posts);
    }
}

// The list asked for again at the end of the list comes on a worker (the
// GET may wait its whole time-out); a session the user or the service
// ended meanwhile is not logged in again when it comes, and the list it
// brings is not kept for the next account.
TEST_F(SignInTest, AReloginWaitingForTheListIsDroppedWhenTheSessionEnds)
{
    for (const char* end : { "sign-out", "kick-off" }) {
        SCOPED_TRACE(end);
        m_im = FakeIm {};
        m_im.loginSuccessCount = 1;
        std::function<void()> listCame;
        RootSignIn::Env e = env();
        e.runInBackground = [&](std::function<void()> work) { listCame = std::move(work); };
        RootSignIn signIn(e);
        signIn.onLoginFailed("needReLoginByUdp");
        advance(1.5);
        ASSERT_TRUE(listCame);
        if (std::string(end) == "sign-out")
            signIn.signOut();
        else
            signIn.onKickoff();
        m_im.calls.clear();
        listCame();
        listCame = nullptr;
        advance(10);
        // The list that came is the gone account's: nothing of it is kept.
        EXPECT_EQ(m_im.calls, (std::vector<std::string> { "ConfirmDistributer 13800000001 (dropped)" }));
    }
}

TEST_F(SignInTest, FailureWhileTheLoginScreenIsUpIsLeftToIt)
{
    loginScreenShown = true;
    RootSignIn signIn(env());
    signIn.onLoginFailed("needReLoginByUdp");
    advance(2);
    EXPECT_TRUE(m_im.calls.empty());
}

TEST_F(SignInTest, StartWaitsForTheServerListThenLogsIn)
{
    {
        g_settings.loggedIn = 0;
        m_im.serverInit = false;
        RootSignIn signIn(env());
        signIn.startLogin();
        EXPECT_EQ(g_settings.loggedIn, 1);
        advance(2);
        EXPECT_TRUE(m_im.calls.empty());
        m_im.serverInit = true;
        advance(0.1);
        platform::RunLoop::main().drain();
        EXPECT_EQ(m_im.calls, (std::vector<std::string> { "start 0", "Login 13800000001 102 bg=0" }));
    }
    // Already signed in: launch started the login, the root does not again.
    m_im.calls.clear();
    {
        RootSignIn signIn(env());
        signIn.startLogin();
        advance(1);
        EXPECT_TRUE(m_im.calls.empty());
    }
    // No password: the entry screen.
    g_settings.loggedIn = 0;
    g_settings.password[0] = 0;
    RootSignIn signIn(env());
    signIn.startLogin();
    EXPECT_EQ(messages, std::vector<std::string> { "entry" });

    // A login asked on a login screen confirms the list first; a client
    // that cannot start reports a failure.
    m_im.startResult = false;
    Posts posts { "LoginFailed" };
    signIn.loginClick();
    platform::RunLoop::main().drain();
    EXPECT_EQ(m_im.calls, (std::vector<std::string> { "ConfirmDistributer 13800000001", "ChooseResetImServer", "start 0" }));
    EXPECT_EQ(posts.names, std::vector<std::string> { "LoginFailed" });
}

// The login screen's sign-in asks the distributor again: a GET that may
// wait 20 s. It runs on a worker; the main thread goes on, and the login
// starts once the answer is in.
TEST_F(SignInTest, TheLoginScreensDistributorRequestNeverWaitsOnTheMainThread)
{
    std::atomic<bool> asked { false }, askedOnMain { false }, answered { false };
    std::promise<void> reply;
    std::shared_future<void> replied = reply.get_future().share();
    m_im.confirmDistributer = [&](const std::string&) {
        askedOnMain = platform::isMainThread();
        asked = true;
        if (!askedOnMain)
            replied.wait();
        answered = true;
    };
    RootSignIn::Env e = env();
    e.runInBackground = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    RootSignIn signIn(e);
    signIn.loginClick();
    // The main thread is back while the request still waits.
    ASSERT_TRUE(murrex::test::pollUntil([&] { return asked.load(); }));
    EXPECT_FALSE(askedOnMain) << "the distributor's GET ran on the main thread";
    platform::RunLoop::main().drain();
    EXPECT_EQ(m_im.starts, 0) << "the login started before the distributor answered";

    reply.set_value();
    platform::RunLoop::main().runUntil([&] { return m_im.starts != 0; }, murrex::test::kPatience);
    EXPECT_TRUE(answered);
    EXPECT_EQ(m_im.starts, 1);
}

TEST_F(SignInTest, HttpLoginOncePerRunAndItsReply)
{
    loginKind = 0;
    updateFlag = 1;
    g_settings.loginCount = 0;
    g_settings.uploadContacts = 1;
    g_settings.phoneBound = 0;
    setFixedText(g_settings.reportedIp, "1.2.3.4&x=y");
    RootSignIn signIn(env());
    signIn.onLoginSucess();
    platform::RunLoop::main().drain();
    ASSERT_EQ(httpUrls.size(), 1u);
    EXPECT_NE(httpUrls[0].find("user/login.php?username=13800000001&pwd="), std::string::npos);
    // Values are escaped: a reported address cannot add a parameter.
    EXPECT_NE(httpUrls[0].find("hwip=1%2E2%2E3%2E4%26x%3Dy&hwstatus=1"), std::string::npos);
    EXPECT_EQ(fixedString(g_settings.reportedIp), "10.1.2.3");
    EXPECT_EQ(g_settings.uploadContacts, 0);
    EXPECT_EQ(g_settings.phoneBound, 1);
    EXPECT_TRUE(signIn.isNewUser());
    EXPECT_EQ(uploads, std::vector<bool> { true });
    EXPECT_EQ(rosterFetches, 1); // the first login of the installation
    EXPECT_EQ(g_settings.loginCount, 1);
    advance(3);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("新版本"), std::string::npos);

    // A relogin: no second HTTP login, no second notice, no roster fetch
    // once one has started in this run.
    loginKind = 2;
    signIn.onLoginSucess();
    advance(3);
    EXPECT_EQ(httpUrls.size(), 1u);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(rosterFetches, 1);
    EXPECT_EQ(g_settings.loginCount, 2);
    loginKind = 0;
}

TEST_F(SignInTest, TheHttpLoginAsksTheBalanceAgainAlsoAfterARegistration)
{
    // The dial pad stands under the sign-up screens and asked before any
    // account signed in: the HTTP login has the signed-in account's balance
    // asked, and after a registration it still skips the address book.
    for (bool fromRegistration : { false, true }) {
        SCOPED_TRACE(fromRegistration);
        balanceRefreshes = 0;
        uploads.clear();
        RootSignIn signIn(env());
        if (fromRegistration)
            signIn.setFromRegisterView();
        signIn.onLoginSucess();
        platform::RunLoop::main().drain();
        EXPECT_EQ(balanceRefreshes, 1);
        EXPECT_EQ(uploads, fromRegistration ? std::vector<bool> {} : std::vector<bool> { true });
    }
}

TEST_F(SignInTest, HttpLoginReplies)
{
    struct Case { std::string reply; bool ok; int32_t upload, bound; bool isNew; };
    for (const Case& c : { Case { "<retVal>200</retVal><isnew>1</isnew>", true, 0, 0, true },
             Case { "<retVal>0</retVal><upmarke>1</upmarke><approve>7</approve>", true, 1, 5, false },
             Case { "<retVal>3</retVal><upmarke>0</upmarke>", false, 9, 5, false }, Case { "", false, 9, 5, false },
             Case { "<isnew>1</isnew><retVal>0</retVal>", true, 0, 0, false } }) {
        SCOPED_TRACE(c.reply);
        g_settings.uploadContacts = 9;
        g_settings.phoneBound = 5;
        bool isNew = false;
        EXPECT_EQ(RootSignIn::applyHttpLoginReply(c.reply, isNew), c.ok);
        EXPECT_EQ(g_settings.uploadContacts, c.upload);
        EXPECT_EQ(g_settings.phoneBound, c.bound);
        EXPECT_EQ(isNew, c.isNew);
    }
}

TEST_F(SignInTest, KickOffStopsTheClientAndSaysSo)
{
    Posts posts { "failedshowloginmaskview" };
    RootSignIn signIn(env());
    signIn.onKickoff();
    advance(10);
    EXPECT_EQ(m_im.calls, std::vector<std::string> { "Stop" });
    EXPECT_EQ(messages, std::vector<std::string> { "您的帐号登录存在异常,请重新登录." });
    EXPECT_EQ(posts.names, std::vector<std::string> { "failedshowloginmaskview" });
}

// Signing out: the call game is left while the account can still sign its
// request, the IM service hears LogOut before the connection closes, the
// password and the logged-in flag go (the account stays), the login screen
// comes without a back button, a pending update notice is dropped, and the
// next sign-in of the run is a first one again: its HTTP login goes.
TEST_F(SignInTest, SignOutTellsTheServiceForgetsThePasswordAndStartsAfresh)
{
    loginKind = 0;
    updateFlag = 1;
    std::vector<std::string> steps;
    auto e = env();
    e.leaveCallGame = [&] { steps.push_back("leave game with password " + fixedString(g_settings.password)); };
    e.presentLoginScreen = [&](bool back) { steps.push_back(back ? "login screen with back" : "login screen"); };
    RootSignIn signIn(std::move(e));
    signIn.onLoginSucess();
    m_im.loginSuccessCount = 1;
    platform::RunLoop::main().drain();
    ASSERT_EQ(httpUrls.size(), 1u);
    m_im.calls.clear();

    signIn.signOut();
    advance(5);
    EXPECT_EQ(steps, (std::vector<std::string> { "leave game with password 123456", "login screen" }));
    EXPECT_EQ(m_im.calls, (std::vector<std::string> { "SendLogOut", "StopAfterWriting" }));
    EXPECT_TRUE(messages.empty()) << "the update notice of the signed-out session stays away";
    EXPECT_EQ(fixedString(g_settings.account), "13800000001");
    EXPECT_EQ(fixedString(g_settings.password), "");
    EXPECT_EQ(g_settings.loggedIn, 0);

    // A number mistyped on the login screen: the refusal is shown, not
    // retried every few seconds as a dropped session of this run would be.
    EXPECT_EQ(m_im.loginSuccessCount, 0);
    m_im.calls.clear();
    signIn.onLoginFailed("用户名或密码错误");
    advance(1.5);
    EXPECT_EQ(m_im.calls, (std::vector<std::string> { "Stop", "ChooseNextImServer no", "ChooseReloadImServer" }));
    EXPECT_EQ(messages, std::vector<std::string> { "用户名或密码错误" });

    setFixedText(g_settings.password, "123456");
    loginKind = 1;
    signIn.onLoginSucess();
    EXPECT_EQ(httpUrls.size(), 2u);
    EXPECT_EQ(g_settings.loggedIn, 1);
    loginKind = 0;
}

// The HTTP login runs on a counted worker: finishing the sign-in cancels
// its transfer and waits for it, and its reply, come too late, is dropped.
// A reply that comes after another account's folder came into use changes
// nothing of the settings record.
TEST_F(SignInTest, HttpLoginWorkerIsCountedCancelledAndItsLateReplyDropped)
{
    loginKind = 0;
    {
        std::atomic<bool> started { false }, sawCancel { false };
        RootSignIn::Env e = env();
        e.runInBackground = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
        e.httpGet = [&](const std::string&, return_val&) {
            started = true;
            // Waits for its transfer to be cancelled (as a network wait would).
            for (int i = 0; i < 15000; ++i) {
                const auto& token = platform::HttpCancelScope::current();
                if (token && token->isCancelled()) {
                    sawCancel = true;
                    break;
                }
                std::this_thread::sleep_for(1ms);
            }
            return httpReply;
        };
        RootSignIn signIn(std::move(e));
        signIn.onLoginSucess();
        ASSERT_TRUE(murrex::test::pollUntil([&] { return started.load(); }));
        signIn.finish();
        EXPECT_TRUE(sawCancel) << "finish returned before the worker's transfer was cancelled and ended";
        platform::RunLoop::main().drain();
        EXPECT_TRUE(uploads.empty()) << "a reply came through after the sign-in finished";
    }

    std::vector<std::function<void()>> queued;
    RootSignIn::Env e = env();
    e.runInBackground = [&](std::function<void()> work) { queued.push_back(std::move(work)); };
    RootSignIn signIn(std::move(e));
    g_settings.phoneBound = 0;
    signIn.onLoginSucess();
    ASSERT_EQ(queued.size(), 1u);
    ASSERT_TRUE(platform::switchUserFolder("13800000002"));
    queued[0]();
    queued.clear();
    platform::RunLoop::main().drain();
    EXPECT_EQ(g_settings.phoneBound, 0) << "the previous account's login reply reached the next one's settings";
    EXPECT_TRUE(uploads.empty());
    ASSERT_TRUE(platform::switchUserFolder(""));
}
