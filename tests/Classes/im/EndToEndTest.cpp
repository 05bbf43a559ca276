// Two clients against the stand-in service on 127.0.0.1: real sockets, real
// HTTP for the server lists, the manual clock for resends and time-outs.
#include "Classes/im/IMProtocol.h"
#include "Classes/im/ImDefaultServices.h"
#include "Classes/im/ImMessage.h"
#include "Classes/im/ImWireConstants.h"
#include "Classes/im/TcpImLink.h"
#include "Classes/shell/GlobalSettings.h"
#include "platform/foundation/Paths.h"
#include "testing/service/Service.h"
#include "tests/Classes/im/ImTestSupport.h"
#include "tests/support/Patience.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace murrex;
using namespace murrex::im;
using namespace murrex::im::test;

namespace {

// Each test drives one or two IMProtocol clients through login and messaging and judges the
// outcome from the notifications they post. SetUp starts the service, points the distributor
// address at its HTTP port and copies the observed notifications into seen; a test then turns the
// main run loop until seen, or the state the service reports, meets a condition. Both clients post
// into the one list, so a count covers both unless a matcher narrows it by recipient or message
// id. A client needs its server list before login, which makeClient sees to.
constexpr const char* kA = "13800000001";
constexpr const char* kB = "13800000002";
constexpr const char* kPassword = "123456";

// What one notification carried, copied when it was posted.
struct Seen {
    std::string name;
    std::string text;
    // Stays empty unless the posted object was an ImDictionary, just as message stays zeroed
    // without a TalkMsg, so matchers have to cope with both.
    ImDictionary dictionary;
    TalkMsg message {};
};

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setDataRoot(dataDir.path());
        setGlobalSettingsDefaults(g_settings);
        // The global settings name A as the account even when B runs beside it; login therefore
        // passes each client's account explicitly.
        setFixedText(g_settings.account, kA);
        g_settings.loggedIn = 1;
        resetServiceConfig();
        murrex::testing::ServiceOptions options;
        options.hosts = { "127.0.0.1" };
        options.seedDemo = true;
        std::string error;
        ASSERT_TRUE(service.start(options, &error)) << error;
        // The port is read from the running service, so this has to follow start as well as the
        // configuration reset above.
        setServiceConfigValue(kDistributorBaseKey, "http://127.0.0.1:" + std::to_string(service.ports().http) + "/");
        for (const char* name : { "LoginSuccess", "LoginFailed", "dkkx7", "keepalivetimeout", "nfClientMsg23", "nfReceiveAckoffline",
                 "nfReceiveAck332", "nfClientMsg566", "CLIENTMSGtimeout" }) {
            scope.observe(name, [this](const platform::Notification& n) {
                Seen seen { n.name, n.text(), {}, {} };
                if (auto* d = n.objectAs<ImDictionary>())
                    seen.dictionary = *d;
                if (auto* m = n.objectAs<TalkMsg>())
                    seen.message = *m;
                this->seen.push_back(seen);
            });
        }
    }
    void TearDown() override
    {
        // The clients are destroyed while the service still runs, so its stop does not reach them
        // as a dropped connection.
        a.reset();
        b.reset();
        service.stop();
        resetServiceConfig();
    }

    // Passing altered services replaces the HTTP fetch and the cached rows, as the relogin test
    // does. The list may arrive later, hence the wait; if it never comes, EXPECT records the
    // failure and the client is returned all the same.
    std::unique_ptr<IMProtocol> makeClient(ImServices services = makeDefaultImServices())
    {
        auto client = std::make_unique<IMProtocol>(std::move(services), TcpImLink::factory());
        client->InitServerList();
        EXPECT_TRUE(waitFor([&] { return client->IsServerInit(); }));
        return client;
    }
    bool login(IMProtocol& client, const char* account)
    {
        // Successes of earlier logins stay in seen, so only a rise counts: with A logged in this
        // is 1, and B is done at 2. Whose login succeeded is not checked, so logins must run one
        // at a time.
        size_t before = count("LoginSuccess");
        client.ChooseResetImServer();
        if (!client.start(0))
            return false;
        client.Login(account, kPassword, "102", false);
        return waitFor([&] { return count("LoginSuccess") > before; });
    }
    bool waitFor(const std::function<bool()>& predicate)
    {
        return platform::RunLoop::main().runUntil(predicate, murrex::test::kPatience);
    }
    // An empty match accepts each entry with the right name; the test for emptiness comes first
    // because calling an empty std::function throws.
    size_t count(const std::string& name, const std::function<bool(const Seen&)>& match = {})
    {
        size_t n = 0;
        for (const auto& s : seen)
            n += s.name == name && (!match || match(s));
        return n;
    }
    // The count check guards at, which would throw for entries without a msgId. The matcher keeps
    // the bare pointer, so pass a literal.
    static std::function<bool(const Seen&)> ackOf(const char* msgId)
    {
        return [msgId](const Seen& s) { return s.dictionary.count("msgId") && s.dictionary.at("msgId") == msgId; };
    }
    // The recipient is compared too, because seen holds what both clients received.
    static std::function<bool(const Seen&)> messageTo(const char* account, uint64_t msgId)
    {
        return [account, msgId](const Seen& s) { return fixedText(s.message.to) == account && s.message.msgId == msgId; };
    }

    murrex::test::TempDir dataDir;
    // Declared before scope and seen, so it is destroyed after them: its destructor drains the
    // main loop once the observers are gone.
    ManualClockScope time;
    murrex::testing::Service service;
    platform::ObserverScope scope;
    // Kept in posting order and not cleared during a test, so find_if yields the earliest match. A
    // new entry can move the storage; use an iterator before the next wait.
    std::vector<Seen> seen;
    std::unique_ptr<IMProtocol> a;
    std::unique_ptr<IMProtocol> b;
};

}

TEST_F(EndToEndTest, TextTravelsWithServerAckReceiptAndReadNotice)
{
    a = makeClient();
    b = makeClient();
    ASSERT_TRUE(login(*a, kA));
    ASSERT_TRUE(login(*b, kB));

    a->SendTalkMsg(kB, TalkMsgTypeTalk, "你好，小红", 5001, 1, 0, 0, 0);
    ASSERT_TRUE(waitFor([&] { return count("nfClientMsg23", messageTo(kB, 5001)) == 1; }));
    auto received = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.name == "nfClientMsg23"; });
    EXPECT_EQ(fixedText(received->message.body), "你好，小红");
    EXPECT_EQ(fixedText(received->message.from), kA);
    EXPECT_EQ(received->message.type, TalkMsgTypeTalk);

    // Status 2 (the server has it), then 3 (the peer has it).
    ASSERT_TRUE(waitFor([&] { return count("nfReceiveAck332") == 1; }));
    // Each of the two statuses posts one of these for 5001, and both are in by the time
    // nfReceiveAck332 has come.
    EXPECT_EQ(count("nfReceiveAckoffline", ackOf("5001")), 2u);
    // Once acknowledged, the message must not head the send list. Another type may, and the empty
    // check keeps [0] from reading an empty list.
    EXPECT_TRUE(a->comm().sendList().entries().empty() || imValue(a->comm().sendList().entries()[0].text, "Type") != "ClientMsg");

    // Status 4: the peer read it.
    b->SendTalkMsg(kA, TalkMsgTypeTalk, "CMD[[Read:5001]]", 6001, 1, 0, 0, 0);
    // The read notice travels as a talk message with its own id, 6001; A reports it under the id
    // named in its text, 5001.
    ASSERT_TRUE(waitFor([&] { return count("nfClientMsg566") == 1; }));
    EXPECT_EQ(std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.name == "nfClientMsg566"; })->text, "5001");
    EXPECT_EQ(count("CLIENTMSGtimeout"), 0u);
}

TEST_F(EndToEndTest, WithheldServerAckEndsInTimeOut)
{
    a = makeClient();
    ASSERT_TRUE(login(*a, kA));
    // Paused only after the login, which needs an answer itself.
    service.pause();
    a->SendTalkMsg(kB, TalkMsgTypeTalk, "lost", 5002, 1, 0, 0, 0);
    // The resends and the final time-out fall due inside this one step, so the count is checked
    // without waiting; one time-out is expected however many resends went before.
    time.advance(18.5);
    ASSERT_EQ(count("CLIENTMSGtimeout"), 1u);
    EXPECT_EQ(std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.name == "CLIENTMSGtimeout"; })->dictionary.at("msgId"), "5002");
    service.resume();
}

TEST_F(EndToEndTest, OfflineMessageArrivesOnceAfterReconnect)
{
    a = makeClient();
    b = makeClient();
    ASSERT_TRUE(login(*a, kA));
    ASSERT_TRUE(login(*b, kB));
    b->SendLogOut();
    b->Stop();
    // The service must have noticed that B left before A sends, or 5003 could go to the old link
    // instead of being kept.
    ASSERT_TRUE(waitFor([&] { return !service.isOnline(kB); }));

    a->SendTalkMsg(kB, TalkMsgTypeTalk, "留言", 5003, 1, 0, 0, 0);
    ASSERT_TRUE(waitFor([&] { return count("nfReceiveAckoffline") >= 1; }));
    ASSERT_TRUE(login(*b, kB));
    ASSERT_TRUE(waitFor([&] { return count("nfClientMsg23", messageTo(kB, 5003)) == 1; }));
    auto delivered = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.name == "nfClientMsg23"; });
    EXPECT_TRUE(delivered->message.offline);
    EXPECT_EQ(fixedText(delivered->message.body), "留言");
    // The receipt went out once the message was handed on: the service
    // keeps no copy for B, and the next login finds nothing waiting.
    ASSERT_TRUE(waitFor([&] { return service.offlineWaiting(kB) == 0 && service.awaitingReceipt(kB) == 0; }));
    b->Stop();
    ASSERT_TRUE(login(*b, kB));
    // A fetch the login's answer started goes out before B's next message
    // and is answered on B's link before that message's acknowledgement.
    b->SendTalkMsg(kA, TalkMsgTypeTalk, "早", 6003, 1, 0, 0, 0);
    ASSERT_TRUE(waitFor([&] { return count("nfReceiveAckoffline", ackOf("6003")) >= 1; }));
    // An absence cannot be waited for directly; the acknowledgement of 6003 marks the point by
    // which a second 5003 would have shown up.
    EXPECT_EQ(count("nfClientMsg23", messageTo(kB, 5003)), 1u);
}

TEST_F(EndToEndTest, SleepHoldsMessagesUntilWakeUp)
{
    a = makeClient();
    b = makeClient();
    ASSERT_TRUE(login(*a, kA));
    ASSERT_TRUE(login(*b, kB));
    b->Sleep();
    // Until the service knows B sleeps, it would hand 5004 straight on.
    ASSERT_TRUE(waitFor([&] { return service.isAsleep(kB); }));
    a->SendTalkMsg(kB, TalkMsgTypeTalk, "晚安", 5004, 1, 0, 0, 0);
    ASSERT_TRUE(waitFor([&] { return count("nfReceiveAckoffline", ackOf("5004")) >= 1; }));
    // The service took it and kept it for the sleeping phone, handing
    // nothing on.
    EXPECT_EQ(service.offlineWaiting(kB), 1u);
    EXPECT_EQ(service.awaitingReceipt(kB), 0u);
    EXPECT_EQ(count("nfClientMsg23", messageTo(kB, 5004)), 0u);
    b->WakeUp();
    // B does not log in again here; waking up is enough to release the message.
    ASSERT_TRUE(waitFor([&] { return count("nfClientMsg23", messageTo(kB, 5004)) == 1; }));
}

TEST_F(EndToEndTest, DroppedConnectionReloginsOnTheNextServer)
{
    // Two cached servers, both this service; the distributor is out of reach.
    uint16_t port = service.ports().imTcp;
    ImServices services = makeDefaultImServices();
    // An empty optional is a failed request, which leaves the client with the cached rows below.
    services.httpPostForm = [](const std::string&, const std::string&, int) { return std::optional<std::string>(); };
    services.allImHosts = [port] {
        // Both rows lead to the same TCP port; the UDP ports "1" and "2" exist to tell the entries
        // apart in the last check.
        return std::vector<ImHostRow> { { "127.0.0.1", "1", std::to_string(port), 0 }, { "127.0.0.1", "2", std::to_string(port), 1 } };
    };
    services.deleteAllImHosts = [] { };
    b = makeClient(services);
    ASSERT_EQ(b->imServers().size(), 2u);
    ASSERT_TRUE(login(*b, kB));
    auto first = b->lastServer();
    size_t logins = count("LoginSuccess");
    // What the shell does on a failed transport: next server, start, relogin.
    platform::ObserverScope shell;
    shell.observe("dkkx7", [&](const platform::Notification&) {
        platform::runOnMain([&] {
            if (b->ChooseNextImServer()) {
                b->start(0);
                b->ReLogin();
            }
        });
    });
    ASSERT_TRUE(service.dropClient(kB));
    ASSERT_TRUE(waitFor([&] { return count("LoginSuccess") > logins; }));
    EXPECT_NE(b->lastServer(), first);
    EXPECT_EQ(b->lastServer()->udpPorts[0], "2");
}
