/*
 * Drives the client through login, relogin, sleep, wake-up and logout, and checks the text it
 * writes, the events it posts and the session state it ends in. A test calls the client, feeds the
 * service's answer in with serverSends, then reads the outcome from the link, an EventLog or the
 * client itself. Resends and delays run when time.advance moves the clock. An EventLog has to be
 * made before the message whose event it counts, and takeWritten drops earlier traffic so that a
 * later count covers just the step under test.
 */
#include "Classes/im/ImWireConstants.h"
#include "Classes/webapi/DeviceFacts.h"
#include "tests/Classes/im/ImClientFixture.h"

using namespace murrex;
using namespace murrex::im;
using namespace murrex::im::test;

TEST_F(ImClientTest, LoginTextKeepsKeyOrderAndSendsTheDigest)
{
    FakeLink& link = connect();
    client->Login(kMe, "secret", "102", false);
    ASSERT_EQ(link.written.size(), 1u);
    // The password goes out as the MD5 hex of prefix, password and suffix joined in that order, so
    // the expected text is built the same way here.
    std::string digest = md5HexString(std::string(kDefaultPasswordPrefix) + "secret" + kDefaultPasswordSuffix);
    // The whole text is compared, so a moved key, a changed blank or a lost empty line at the end
    // fails the test.
    EXPECT_EQ(link.written[0], "Type: Login\r\nUserName: 13800000001\r\nPassword: " + digest
            + "\r\nSequence: 1\r\nPlatform: IOS\r\nProtocol: 102\r\nVersion: " + currentDeviceFacts().shortVersion
            + "\r\nBackground: false\r\nIsTest: false\r\nDeviceId: 00:00:00:00:00\r\n\r\n");
    // The Login took sequence 1, which leaves 2 as the next number to hand out.
    EXPECT_EQ(client->sequence(), 2);
    EXPECT_TRUE(client->IsLogining());
}

TEST_F(ImClientTest, ReloginWritesProtocolWithoutBlankAndKeepsLongPasswordWhole)
{
    FakeLink& link = connect();
    // Fourteen characters of three UTF-8 bytes each; a digest taken over a shortened password
    // would differ from the one expected below.
    std::string longPassword = "密码密码密码密码密码密码密码"; // 42 bytes
    client->Login(kMe, longPassword, "102", false);
    // Drops the first Login, so the single text counted below is the relogin.
    link.written.clear();
    client->ReLogin();
    ASSERT_EQ(link.written.size(), 1u);
    const std::string& text = link.written[0];
    // A relogin has its own layout: Protocol follows Background and has no blank after its colon,
    // whereas Login writes "Protocol: 102" right after Platform.
    EXPECT_NE(text.find("\r\nBackground: false\r\nProtocol:102\r\nVersion: "), std::string::npos);
    EXPECT_EQ(imValue(text, "Password"), md5HexString(std::string(kDefaultPasswordPrefix) + longPassword + kDefaultPasswordSuffix));
}

TEST_F(ImClientTest, SuccessfulLoginStoresSessionAndStartsKeepAliveAndOfflineFetch)
{
    EventLog events({ "LoginSuccess" });
    // Five offline ids are announced, but three fetches go out at first. The third asks for 13, so
    // the list is worked through from its front.
    FakeLink& link = loggedIn("11,12,13,14,15");
    EXPECT_EQ(events.count("LoginSuccess"), 1u);
    EXPECT_EQ(client->sessionKey(), "sk-1");
    EXPECT_EQ(g_settings.userId, 4242u);
    EXPECT_FALSE(client->IsLogining());
    EXPECT_EQ(client->LoginSuccessCount(), 1);
    EXPECT_EQ(writtenOfType("KeepAlive").size(), 1u);
    EXPECT_EQ(imValue(writtenOfType("KeepAlive")[0], "Waiter"), "8001");
    auto fetches = writtenOfType("OfflineMsg");
    ASSERT_EQ(fetches.size(), 3u);
    EXPECT_EQ(imValue(fetches[2], "MsgID"), "13");
    EXPECT_EQ(client->comm().sendList().contains(1), false); // the Login left the queue
    (void)link;
}

TEST_F(ImClientTest, LoginAcknowledgementsPostTheirEvents)
{
    EventLog events({ "LoginFailed", "LoginSuccess" });
    FakeLink& link = connect();
    client->Login(kMe, "secret", "102", false);
    // ErrorMsg travels base64 encoded, and the event carries the decoded text.
    serverSends("Type: Login\r\nRetValue: Failed\r\nSequence: 1\r\nErrorMsg: " + base64EncodeString("密码错误") + "\r\n\r\n");
    ASSERT_EQ(events.count("LoginFailed"), 1u);
    EXPECT_EQ(events.last("LoginFailed")->text(), "密码错误");

    client->Login(kMe, "secret", "102", false);
    // The second Login has sequence 2, which the answer must name. A redirection is posted as a
    // LoginFailed too, and leaves the named host as the one entry in the server list, with no last
    // server set.
    serverSends("Type: Login\r\nRetValue: Redirection\r\nSequence: 2\r\nIP: 10.1.1.1\r\nUdpPort: 9000,9001\r\nTcpPort: 9100\r\n\r\n");
    EXPECT_EQ(events.last("LoginFailed")->text(), "Redirection");
    auto list = client->imServers();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(fixedText(list[0]->host), "10.1.1.1");
    EXPECT_EQ(list[0]->tcpPorts[0], "9100");
    EXPECT_EQ(list[0]->type, 0);
    EXPECT_EQ(client->lastServer(), nullptr);
    (void)link;
}

// The account's own files come into use when the service has accepted its
// login, before the session stores anything; a refused or unanswered
// login (a mistyped number) changes no account's files.
TEST_F(ImClientTest, OnlyAnAcceptedLoginTakesTheAccountsFilesIntoUse)
{
    std::vector<std::string> accepted;
    // Starts at 1 so that the 0 expected below can only come from the callback having run while
    // the user id was still unset.
    uint32_t userIdThen = 1;
    // The callback is put into services before the client is built from them, and it notes the
    // user id at the moment of acceptance.
    services.loginAccepted = [&](const std::string& account) {
        accepted.push_back(account);
        userIdThen = g_settings.userId;
    };
    client = std::make_unique<IMProtocol>(services, links.factory());
    g_settings.userId = 0;
    FakeLink& link = connect();
    // Echoes the sequence of the last text written, so the answer belongs to the Login just sent
    // whatever number it got.
    auto answer = [&](const std::string& fields) {
        std::string sequence = imValue(link.written.back(), "Sequence");
        serverSends("Type: Login\r\n" + fields + "Sequence: " + sequence + "\r\n\r\n");
    };
    client->Login("13800000099", "secret", "102", false);
    answer("RetValue: Failed\r\nErrorMsg: " + base64EncodeString("帐号不存在") + "\r\n");
    client->Login("13800000099", "secret", "102", false);
    answer("RetValue: Redirection\r\nIP: 127.0.0.1\r\nUdpPort: 9000\r\nTcpPort: 9100\r\n");
    EXPECT_TRUE(accepted.empty()) << "a refused login took its account's files into use";

    // The accepted login runs over a fresh connection, so its sequence is read from this link and
    // not from the earlier one.
    FakeLink& again = connect();
    client->Login(kMe, "secret", "102", false);
    std::string sequence = imValue(again.written.back(), "Sequence");
    serverSends("Type: Login\r\nRetValue: Success\r\nSequence: " + sequence + "\r\nSessionKey: a\r\nUserID: 4242\r\n\r\n");
    // One call, for the accepted account; the two refused logins of the other number left no
    // entry.
    EXPECT_EQ(accepted, std::vector<std::string> { kMe });
    EXPECT_EQ(userIdThen, 0u) << "the session stored its user id before the account's files were in use";
    EXPECT_EQ(g_settings.userId, 4242u);
}

TEST_F(ImClientTest, UnansweredLoginFailsForRelogin)
{
    EventLog events({ "LoginFailed" });
    FakeLink& link = connect();
    client->Login(kMe, "secret", "102", false);
    // With no answer, 18.5 seconds cover the first send and five resends, six texts in all, and
    // then the failure is posted once.
    time.advance(18.5);
    EXPECT_EQ(link.written.size(), 6u);
    ASSERT_EQ(events.count("LoginFailed"), 1u);
    EXPECT_EQ(events.last("LoginFailed")->text(), "needReLoginByUdp");
}

TEST_F(ImClientTest, StatusCallSkipsTheRosterOnlyWhenExact)
{
    FakeLink& link = connect();
    client->Login(kMe, "secret", "102", false);
    serverSends("Type: Login\r\nRetValue: Success\r\nSequence: 1\r\nSessionKey: a\r\nStatus: Call\r\n\r\n");
    EXPECT_FALSE(client->getGetRostersFlag());
    // A second successful login sets the flag anew: "Call" cleared it, and "call" in lower case
    // brings it back to true.
    client->Login(kMe, "secret", "102", false);
    serverSends("Type: Login\r\nRetValue: Success\r\nSequence: 2\r\nSessionKey: a\r\nStatus: call\r\n\r\n");
    EXPECT_TRUE(client->getGetRostersFlag());
    (void)link;
}

TEST_F(ImClientTest, WaiterChoice)
{
    // The waiter list holds name:status pairs. If the current name is listed it stays and takes
    // the listed status; otherwise the first usable pair wins, so 8001 against "8002:1" becomes
    // 8002 with status 1. An empty list gives 8001 with status 0, and so does ":1,bad", where one
    // part lacks a name and the other a status, even though 8005 was current.
    struct Case {
        const char* current;
        const char* waiter;
        const char* name;
        int32_t status;
    } cases[] = {
        { "8003", "8002:1,8003:0", "8003", 0 }, // the current one stays; only its status changes
        { "8001", "8002:1", "8002", 1 },
        { "8001", "", "8001", 0 },
        { "8005", ":1,bad", "8001", 0 }, // nothing usable
    };
    for (const auto& c : cases) {
        loggedIn();
        // Status 5 occurs in no list, so the status check shows that the answer replaced it.
        client->setAssistant(ImAssistant { c.current, 5, "", "" });
        client->Login(kMe, "secret", "102", false);
        serverSends(std::string("Type: Login\r\nRetValue: Success\r\nSessionKey: k\r\nWaiter: ") + c.waiter + "\r\n\r\n");
        EXPECT_EQ(client->assistant().userName, c.name) << c.waiter;
        EXPECT_EQ(client->assistant().status, c.status) << c.waiter;
    }
    EXPECT_EQ(g_settings.waiterId, 8001);
}

TEST_F(ImClientTest, SleepAndWakeUp)
{
    EventLog events({ "keepalivetimeout" });
    FakeLink& link = connect();
    client->Sleep(); // before any login: only the flag
    EXPECT_TRUE(client->IsSleep());
    EXPECT_TRUE(link.written.empty());
    client->WakeUp();
    EXPECT_FALSE(client->IsSleep());

    loggedIn();
    takeWritten();
    client->Sleep();
    ASSERT_EQ(writtenOfType("Sleep").size(), 1u);
    EXPECT_EQ(imValue(writtenOfType("Sleep")[0], "SessionKey"), "sk-1");
    client->WakeUp();
    ASSERT_EQ(writtenOfType("WakeUp").size(), 1u);
    // The wake-up leaves no Sleep entry in the send list; one left there could be sent again after
    // the client is awake.
    EXPECT_FALSE(client->comm().sendList().contains(static_cast<int32_t>(imIntValue(writtenOfType("Sleep")[0], "Sequence"))));

    client->Login(kMe, "secret", "102", false); // outstanding login: wake-up only clears the flag
    client->Sleep();
    takeWritten();
    client->WakeUp();
    EXPECT_TRUE(writtenOfType("WakeUp").empty());

    serverSends("Type: Login\r\nRetValue: Success\r\nSessionKey: k2\r\n\r\n");
    // With the transport closed, a wake-up ends in a keepalivetimeout event.
    client->comm().Close();
    client->WakeUp();
    EXPECT_EQ(events.count("keepalivetimeout"), 1u);
}

TEST_F(ImClientTest, AcknowledgementFailuresAskForRelogin)
{
    EventLog events({ "keepalivetimeout", "LoginFailed" });
    loggedIn();
    // A refused KeepAlive is reported as LoginFailed, while refused Sleep and WakeUp messages post
    // keepalivetimeout.
    serverSends("Type: KeepAlive\r\nRetValue: Failed\r\n\r\n");
    EXPECT_EQ(events.last("LoginFailed")->text(), "sleepFailed");
    EXPECT_EQ(loginKind, 2);
    serverSends("Type: Sleep\r\nRetValue: Failed\r\n\r\n");
    EXPECT_EQ(events.count("keepalivetimeout"), 1u);
    serverSends("Type: WakeUp\r\nRetValue: Failed\r\nErrType: Other\r\n\r\n");
    EXPECT_EQ(events.last("keepalivetimeout")->text(), "wakeupFailed");
    takeWritten();
    // HaveOfflineMsg is the exception among the wake-up failures: the event count stays at two,
    // and the waiting message is fetched instead.
    serverSends("Type: WakeUp\r\nRetValue: Failed\r\nErrType: HaveOfflineMsg\r\nOfflineMsg: 77\r\n\r\n");
    EXPECT_EQ(events.count("keepalivetimeout"), 2u);
    ASSERT_EQ(writtenOfType("OfflineMsg").size(), 1u);
}

TEST_F(ImClientTest, TwoDelayedReloginRequestsGiveOneRelogin)
{
    loggedIn();
    takeWritten();
    // The first request sets the deadline at five seconds. The second, at two seconds, neither
    // moves it nor adds another: nothing is written at 4.9, and the relogin starts by 5.1. A
    // restarted timer would have run until seven.
    client->ReLoginAfterSomeSeconds();
    time.advance(2);
    client->ReLoginAfterSomeSeconds();
    time.advance(2.9);
    EXPECT_TRUE(writtenOfType("Login").empty());
    time.advance(0.2);
    // The relogin opens a new link, and its Login is written once that link is connected.
    // Advancing by zero lets work that is already due run.
    links.last().connectNow();
    time.advance(0);
    // The relogin restarted the transport on the same server and logged in.
    size_t logins = 0;
    // Counts over every link made, because the relogin writes on a different link from the first
    // login.
    for (const auto& link : links.made)
        for (const auto& text : link->written)
            logins += imValue(text, "Type") == "Login";
    EXPECT_EQ(logins, 1u);
    time.advance(10);
    logins = 0;
    for (const auto& link : links.made)
        for (const auto& text : link->written)
            logins += imValue(text, "Type") == "Login" && imValue(text, "Sequence") != "";
    // The unanswered Login may have been resent by now, so only a lower bound is checked.
    EXPECT_GE(logins, 1u);
}

TEST_F(ImClientTest, KeepAliveAfterTwentyFiveSecondsCarriesTheSession)
{
    loggedIn();
    // Drops the KeepAlive sent at login, so the one found below came from the timer.
    takeWritten();
    time.advance(31);
    auto keepAlives = writtenOfType("KeepAlive");
    ASSERT_FALSE(keepAlives.empty());
    EXPECT_EQ(imValue(keepAlives[0], "SessionKey"), "sk-1");
}

TEST_F(ImClientTest, LogOutIsWrittenTwiceAndForgetsTheSession)
{
    loggedIn();
    takeWritten();
    client->SendLogOut();
    // Both copies are written at once, without the clock moving.
    EXPECT_EQ(writtenOfType("LogOut").size(), 2u);
    EXPECT_TRUE(client->sessionKey().empty());
}

// The session's one state follows its transitions; each step names the
// call that makes it.
TEST_F(ImClientTest, SessionStateFollowsItsTransitions)
{
    using S = ImSessionState;
    // Answers the latest Login by its own sequence, since the steps below send several.
    auto ack = [this](const std::string& result) {
        serverSends("Type: Login\r\nRetValue: " + result + "\r\nSessionKey: k9\r\nSequence: " + imValue(writtenOfType("Login").back(), "Sequence")
            + "\r\n\r\n");
    };
    struct Step {
        const char* name;
        std::function<void()> action;
        S state;
    };
    connect();
    size_t links_ = 0; // a relogin restarts the transport on a new link
    // The order matters, as a step starts from the state the one before it left. Sleep during a
    // login is remembered: the state stays LoggingIn, and the Success then leads to Sleeping
    // instead of Online. A login by the user cancels a pending relogin, which the six-second
    // advance proves by outlasting the five-second delay without a new link. Nineteen seconds are
    // enough for an unanswered Login to use up its tries.
    const Step steps[] = {
        { "created", [] { }, S::Offline },
        { "Login", [&] { client->Login(kMe, "secret", "102", false); }, S::LoggingIn },
        { "ack Success", [&] { ack("Success"); }, S::Online },
        { "Sleep", [&] { client->Sleep(); }, S::Sleeping },
        { "WakeUp", [&] { client->WakeUp(); }, S::Online },
        { "ReLoginAfterSomeSeconds", [&] { client->ReLoginAfterSomeSeconds(); }, S::ReloginPending },
        { "asked again", [&] { client->ReLoginAfterSomeSeconds(); }, S::ReloginPending },
        { "the timer fires: relogin", [&] { time.advance(5); links.last().connectNow(); time.advance(0); }, S::LoggingIn },
        { "the Login's tries run out", [&] { time.advance(19); }, S::Offline },
        { "Login again", [&] { client->Login(kMe, "secret", "102", false); }, S::LoggingIn },
        { "ack Failed", [&] { ack("Failed"); }, S::Offline },
        { "Login while going to sleep", [&] { client->Login(kMe, "secret", "102", false); client->Sleep(); }, S::LoggingIn },
        { "ack Success while asleep", [&] { ack("Success"); }, S::Sleeping },
        { "WakeUp after it", [&] { client->WakeUp(); }, S::Online },
        { "relogin pending, then the user logs in",
            [&] { client->ReLoginAfterSomeSeconds(); client->Login(kMe, "secret", "102", false); links_ = links.made.size(); }, S::LoggingIn },
        { "the stopped timer starts no relogin", [&] { time.advance(6); EXPECT_EQ(links.made.size(), links_); }, S::LoggingIn },
        { "SendLogOut", [&] { client->SendLogOut(); }, S::Offline },
    };
    for (const auto& step : steps) {
        step.action();
        EXPECT_EQ(client->sessionState(), step.state) << step.name;
        // IsLogining has to agree with the state at every step, so the two cannot drift apart.
        EXPECT_EQ(client->IsLogining(), step.state == S::LoggingIn) << step.name;
    }
}
