// The built-in servers put in place by the timer, the fall-back relay taken
// from another network, and the service assistant read back from the
// friends table of a real store when the client starts.
#include "Classes/im/ImDefaultServices.h"
#include "Classes/im/ImWireConstants.h"
#include "Classes/im/ServerListParser.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/DBSettings.h"
#include "tests/Classes/im/ImClientFixture.h"
#include "tests/support/TempDir.h"

using namespace murrex;
using namespace murrex::im;
using namespace murrex::im::test;

namespace {

// The distributor answers with the relays a test names.
class LocalServersTest : public ImClientTest {
protected:
    void SetUp() override
    {
        services.httpPostForm = [this](const std::string&, const std::string&, int) { return distributorReply; };
        ImClientTest::SetUp();
    }
    void loadRelays(const std::vector<const char*>& relays)
    {
        distributorReply = "";
        for (const char* ip : relays)
            distributorReply += "<server type=\"VOIP\"><ip>" + base64EncodeString(scrambleIp(ip)) + "</ip><port>8093</port></server>";
        distributorReply += "</voip>";
        // A fresh client: a loaded VoIP list only grows within a run.
        client.reset();
        client = std::make_unique<IMProtocol>(services, links.factory());
        client->InitServerList();
    }
    std::string distributorReply;
};

std::vector<std::string> hosts(const ServerList& list)
{
    std::vector<std::string> out;
    for (const auto& entry : list)
        out.push_back(fixedString(entry->host));
    return out;
}

}

TEST(NetSegment, FirstThreeNumbersEqualAsTexts)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    for (const Case& c : { Case { "10.1.2.3", "10.1.2.200", true }, Case { "10.1.2.3", "10.1.3.3", false }, Case { "10.1.2.3", "10.01.2.3", false },
             Case { "10.1.2", "10.1.2.3", false }, Case { "", "", false }, Case { "1.2.3.4", "1.2.34.4", false } }) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(IMProtocol::IsSameNetSegment(c.a, c.b), c.same);
    }
}

TEST_F(LocalServersTest, TimerPutsTheBuiltInServersInPlaceOnlyImWhenLoggedIn)
{
    client->onRedirection("10.5.5.5", "9001", "9000");
    ASSERT_EQ(client->imServers().size(), 1u);
    g_settings.loggedIn = 0;
    client->startAddLocalServerTimer(std::chrono::seconds(2));
    platform::RunLoop::main().advanceBy(std::chrono::milliseconds(1999));
    EXPECT_TRUE(client->voipServers().empty());
    platform::RunLoop::main().advanceBy(std::chrono::milliseconds(1));
    EXPECT_EQ(hosts(client->voipServers()),
        (std::vector<std::string> { kDefaultBuiltinVoipHost[0], kDefaultBuiltinVoipHost[1], kDefaultBuiltinVoipHost[2], kDefaultBuiltinVoipHost[3] }));
    EXPECT_EQ(hosts(client->imServers()), (std::vector<std::string> { "10.5.5.5" })); // not logged in: IM list kept

    g_settings.loggedIn = 1;
    client->AddLocalServer();
    EXPECT_EQ(hosts(client->imServers()), (std::vector<std::string> { kDefaultBuiltinImHost[0], kDefaultBuiltinImHost[1] }));
}

TEST_F(LocalServersTest, SecondRelayComesFromAnotherNetwork)
{
    struct Case {
        std::vector<const char*> list;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        { { "10.0.0.1", "10.0.0.2", "10.0.0.3", "20.0.0.1", "30.0.0.1" }, { "10.0.0.1", "20.0.0.1", "10.0.0.3", "10.0.0.2", "30.0.0.1" } },
        { { "10.0.0.1", "20.0.0.1", "10.0.0.2" }, { "10.0.0.1", "20.0.0.1", "10.0.0.2" } }, // already apart
        { { "10.0.0.1", "10.0.0.2", "10.0.0.3" }, { "10.0.0.1", "10.0.0.2", "10.0.0.3" } }, // all one network
        { { "10.0.0.1" }, { "10.0.0.1" } },
    };
    for (const Case& c : cases) {
        loadRelays(c.list);
        ASSERT_EQ(client->voipServers().size(), c.list.size());
        client->SetSecondServerByNetSegment();
        EXPECT_EQ(hosts(client->voipServers()), c.after);
        if (c.list.size() >= 2) { // the fall-back relay of a call is the moved one
            EXPECT_EQ(fixedString(client->GetVoipServer(2)->host), c.after[1]);
        }
    }
}

// The assistant's friends-table row, written by an earlier run, is what the
// client holds for it from the start.
TEST_F(LocalServersTest, AssistantIsLoadedFromTheFriendsTableAtStart)
{
    murrex::test::TempDir dir;
    MemoryDBSettings settings;
    DB db(DBOptions { dir.path() / "murrex.sqlite3", "100", &settings });
    FriendInfo waiter {};
    setFixedText(waiter.username, "8001");
    setFixedText(waiter.showName, "客服小秘书");
    setFixedText(waiter.signature, "有问题随时找我");
    waiter.status = 1;
    db.AddFriendRecord(waiter);

    const int32_t savedWaiter = g_settings.waiterId;
    g_settings.waiterId = 8001;
    FakeLinks ownLinks;
    {
        IMProtocol im(makeDefaultImServices(), ownLinks.factory());
        const ImAssistant& assistant = im.assistant();
        EXPECT_EQ(assistant.userName, "8001");
        ASSERT_TRUE(assistant.record.has_value());
        EXPECT_EQ(fixedString(assistant.record->username), "8001");
        EXPECT_EQ(assistant.showName, "客服小秘书");
        EXPECT_EQ(assistant.signature, "有问题随时找我");
        EXPECT_EQ(assistant.status, 1);
    }
    // Another waiter with no row: only the number.
    g_settings.waiterId = 8002;
    {
        IMProtocol im(makeDefaultImServices(), ownLinks.factory());
        EXPECT_EQ(im.assistant().userName, "8002");
        EXPECT_FALSE(im.assistant().record.has_value());
        EXPECT_TRUE(im.assistant().showName.empty());
    }
    g_settings.waiterId = savedWaiter;
}
