/*
 * Checks how the IM client gets, orders, chooses and stores its servers. The parser and ping-math
 * tests feed literal input to free functions, while the fixture tests put canned HTTP answers
 * behind the service callbacks and drive IMProtocol from InitServerList through the list refresh
 * to a login. The callbacks read the fixture's members at the moment of the call, so a test can
 * change an answer between two steps. Relay pings go through real UDP sockets on the loopback
 * address, with an echo that can be told to stay silent.
 */
#include "Classes/im/ImWireConstants.h"
#include "Classes/im/PingMath.h"
#include "Classes/im/ServerListParser.h"
#include "tests/Classes/im/ImClientFixture.h"
#include "tests/Classes/im/UdpEcho.h"
#include "tests/support/Patience.h"

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace murrex;
using namespace murrex::im;
using namespace murrex::im::test;

namespace {

// The address is scrambled first and Base64-encoded second, while the port stays plain decimal.
std::string voipEntry(const std::string& ip, int port)
{
    return "<server type=\"VOIP\"><ip>" + base64EncodeString(scrambleIp(ip)) + "</ip><port>" + std::to_string(port) + "</port></server>";
}

// Here the type travels inside the ip attribute: scrambled address, colon and type are encoded as
// one text. The ports markup is pasted in unchanged, so a test can leave a port element out or
// repeat it.
std::string xmlServer(const std::string& ip, int type, const char* ports)
{
    return "<server ip=\"" + base64EncodeString(scrambleIp(ip) + ":" + std::to_string(type)) + "\">" + ports + "</server>";
}

}

TEST(ServerListParser, DistributorReply)
{
    // The reply has no opening voip tag; the closing one at its end is what marks it as a list.
    // The three server entries carry different fields, and the config entry has neither address
    // nor port.
    std::string text = "<show_number>4006</show_number><show_number>95013</show_number>"
                       "<server type=\"ISSUE\"><ip>x</ip><port>1</port><url>http://d/list.php?a=1&amp;u=</url></server>"
                       + voipEntry("10.0.0.9", 8093) + "<server type=\"config\"><update>1</update><msm>a#b</msm></server></voip>";
    DistributorReply reply = parseDistributorReply(text);
    EXPECT_TRUE(reply.isList);
    EXPECT_EQ(reply.showNumbers, (std::vector<std::string> { "4006", "95013" }));
    ASSERT_EQ(reply.servers.size(), 3u);
    // The type keeps the quotation marks of its attribute, so a comparison with the bare word
    // would not match.
    EXPECT_EQ(reply.servers[0].type, "\"ISSUE\"");
    // The &amp; entity is turned back into &, or the request built from this address would carry a
    // wrong parameter name.
    EXPECT_EQ(reply.servers[0].url, "http://d/list.php?a=1&u=");
    EXPECT_EQ(reply.servers[1].port, "8093");
    // Fields of the config entry are not split out by the parser; they are read from the entry's
    // body by their tags.
    EXPECT_EQ(tagValue(reply.servers[2].body, "<update>", "</update>"), "1");
    EXPECT_FALSE(parseDistributorReply("</voip>").isList); // only after the first character
    EXPECT_FALSE(parseDistributorReply("").isList);
}

TEST(ServerListParser, MsmSplit)
{
    EXPECT_EQ(splitMsm("106#107"), (std::vector<std::string> { "106", "107" }));
    // Empty text gives one empty part, not an empty vector.
    EXPECT_EQ(splitMsm(""), (std::vector<std::string> { "" }));
    // The second of two adjacent marks begins the next part instead of closing an empty one.
    EXPECT_EQ(splitMsm("106##107"), (std::vector<std::string> { "106", "#107" }));
    std::string many;
    for (int i = 0; i < 150; ++i)
        many += std::to_string(i) + "#";
    // 150 parts go in and 100 come out: the split stops at a fixed maximum.
    EXPECT_EQ(splitMsm(many).size(), 100u);
}

TEST(ServerListParser, AddressScrambleRoundTrip)
{
    for (const char* ip : { "10.0.0.9", "255.255.0.1", "1.2.3.4" })
        EXPECT_EQ(reSortIp(scrambleIp(ip)), ip);
    // Without this check, two functions that return their input unchanged would pass the loop
    // above.
    EXPECT_NE(scrambleIp("1.2.3.4"), "1.2.3.4");
    // An address with fewer than four parts gives the all-zero address instead of an error.
    EXPECT_EQ(reSortIp("1.2.3"), "0.0.0.0");
}

TEST(ServerListParser, PerAccountXml)
{
    std::string xml = "<root>" + xmlServer("10.0.0.1", 1, "<udp port=\"8056\"/><tcp port=\"8080\"/>")
        + xmlServer("10.0.0.2", 0, "<udp port=\"9056\"/><tcp port=\"9080\"/><tcp port=\"9081\"/>")
        + xmlServer("10.0.0.3", 1, "<udp port=\"8056\"/>") // no TCP port
        + "<server ip=\"" + base64EncodeString("nocolon") + "\"><udp port=\"1\"/><tcp port=\"2\"/></server></root>";
    auto list = parseImServerXml(xml);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(fixedText(list[0]->host), "10.0.0.2");
    EXPECT_EQ(list[0]->tcpPorts, (std::vector<std::string> { "9080", "9081" }));
    EXPECT_EQ(fixedText(list[1]->host), "10.0.0.1");
    EXPECT_TRUE(parseImServerXml("<root><server").empty());
    // The explicit length of 9 carries the bytes after the zero into the string; built from the
    // bare literal, it would end after two bytes.
    EXPECT_TRUE(parseImServerXml(std::string("\xff\xfe\0binary", 9)).empty());
}

TEST(PingMath, OrderingKeepsEqualTotalsApart)
{
    auto make = [](const char* name, double total) {
        auto s = std::make_shared<ServerInfo>();
        setFixedText(s->host, name);
        s->ping.totalTime = total;
        return s;
    };
    // C changes places with A directly, which gives C, B, A. A sort that only swaps neighbours
    // would move C past both and give C, A, B, so this order of equal totals is pinned on purpose.
    std::vector<std::shared_ptr<ServerInfo>> list { make("A", 1.0), make("B", 1.0), make("C", 0.5) };
    bubbleSortPingServer(list);
    EXPECT_EQ(fixedString(list[0]->host) + fixedString(list[1]->host) + fixedString(list[2]->host), "CBA");
    // Nothing is out of order here, and the equal totals of A and B must not cause a swap.
    list = { make("A", 1.0), make("B", 1.0), make("C", 2.0) };
    bubbleSortPingServer(list);
    EXPECT_EQ(fixedString(list[0]->host) + fixedString(list[1]->host) + fixedString(list[2]->host), "ABC");
}

TEST(PingMath, CallPingVerdicts)
{
    // Rows are meant to be read in pairs: eight echoes pass on wifi and fail on cellular with the
    // same threshold of 6, and nine fail on wifi once the threshold is 10.
    struct Case {
        const char* name;
        int answered;       // echoes 0..answered-1 come back
        int missing;        // and this one is lost (-1: none)
        double jumpAt[2];   // reply time 0.5 s at these numbers (-1: none)
        bool wifi;
        int threshold;
        bool good;
    } cases[] = {
        { "ten steady", 10, -1, { -1, -1 }, false, 6, true },
        { "eight on wifi", 8, -1, { -1, -1 }, true, 6, true },
        { "eight on cellular", 8, -1, { -1, -1 }, false, 6, false },
        { "two jumps", 10, -1, { 2, 6 }, true, 6, false },
        { "jump across a gap", 10, 4, { 5, -1 }, true, 6, true },
        { "threshold ten", 9, -1, { -1, -1 }, true, 10, false },
        { "nothing", 0, -1, { -1, -1 }, true, 6, false },
    };
    for (const auto& c : cases) {
        double times[10];
        bool answered[10];
        for (int i = 0; i < 10; ++i) {
            times[i] = 0.05;
            // With answered 10 and missing 4, echoes 0 to 3 and 5 to 9 come back, nine in all.
            answered[i] = i < c.answered && i != c.missing;
        }
        // Echoes take 0.05 s unless named here. In the gap case the slow reply is number 5, right
        // after the lost number 4, so its direct predecessor has no time to compare with.
        for (double at : c.jumpAt)
            if (at >= 0)
                times[static_cast<int>(at)] = 0.5;
        EXPECT_EQ(judgeCallPing(times, answered, c.wifi, c.threshold).good, c.good) << c.name;
    }
}

// The argument is not simply added to the value: three calls with 2 end at 10, not 12, and -3 then
// leads to 6, not 7. The boundary is set without an object, so it outlives the test; the last call
// leaves it at the 6 it had after the first.
TEST(PingMath, BoundarySteps)
{
    IMProtocol::setPingBoundary(0);
    EXPECT_EQ(IMProtocol::pingBoundary(), 6);
    IMProtocol::setPingBoundary(2);
    IMProtocol::setPingBoundary(2);
    IMProtocol::setPingBoundary(2);
    EXPECT_EQ(IMProtocol::pingBoundary(), 10);
    IMProtocol::setPingBoundary(-3);
    EXPECT_EQ(IMProtocol::pingBoundary(), 6);
}

// A test fills these members and then makes the client ask; what the client sends or writes back
// is recorded beside them.
class ServerListTest : public ImClientTest {
protected:
    // No value stands for a request that failed, which is also what a test gets if it sets
    // nothing.
    std::optional<std::string> distributorReply;
    // Keyed by the full address, account number included. An address that is not listed and one
    // listed without a value both count as a failed fetch.
    std::map<std::string, std::optional<std::string>> pages;
    // One element for each call, so the size tells how often the service line was written.
    std::vector<std::vector<std::string>> contacts;
    std::string postedBody;

    void SetUp() override
    {
        services.httpPostForm = [this](const std::string&, const std::string& body, int) {
            postedBody = body;
            return distributorReply;
        };
        services.httpGet = [this](const std::string& url) -> std::optional<std::string> {
            auto it = pages.find(url);
            return it == pages.end() ? std::nullopt : it->second;
        };
        services.writeServiceLineContact = [this](const std::vector<std::string>& numbers) { contacts.push_back(numbers); };
        // Runs after the callbacks are in place, because a client is built from services; the two
        // tests that replace a callback later also build a new client.
        ImClientTest::SetUp();
    }
    // Needed where the reply names an ISSUE address: the account's list takes a second request,
    // and the list is ready only once the main loop has run.
    void waitForInit()
    {
        platform::RunLoop::main().runUntil([this] { return client->IsServerInit(); }, murrex::test::kPatience);
    }
    // A login of that account on the first server of the list in use,
    // answered as told.
    void login(const std::string& account, const std::string& answer)
    {
        // The order matters: the link must exist before it can be connected, and the login must
        // have been written before its Sequence can be read back.
        client->start(0);
        links.last().connectNow();
        time.advance(0);
        client->Login(account, "secret", "102", false);
        // The answer has to name the request it belongs to, so the number is taken from what the
        // client wrote last.
        std::string sequence = imValue(links.last().written.back(), "Sequence");
        // The caller's answer is pasted between two header lines, so each of its lines must bring
        // its own CR LF; the empty line at the end closes the message.
        serverSends("Type: Login\r\n" + answer + "Sequence: " + sequence + "\r\n\r\n");
    }
    void acceptedLogin(const std::string& account = kMe) { login(account, "RetValue: Success\r\nSessionKey: a\r\nUserID: 4242\r\n"); }
};

TEST_F(ServerListTest, FailedDistributorKeepsCachedListAndServiceLine)
{
    EventLog events({ "fjjUpdeae2" });
    // Several TCP ports share one stored field, joined by a double bar.
    hostRows = { ImHostRow { "10.9.9.9", "8056", "8080||8081", 1 } };
    distributorReply = std::nullopt;
    client->InitServerList();
    time.advance(0);
    ASSERT_TRUE(client->IsServerInit());
    ASSERT_EQ(client->imServers().size(), 1u);
    EXPECT_EQ(fixedText(client->imServers()[0]->host), "10.9.9.9");
    // No relay came in a reply, yet the relay list is filled all the same, so a call has something
    // to ping.
    EXPECT_EQ(client->voipServers().size(), 4u);
    // A failed request must not overwrite the stored service line with an empty list.
    EXPECT_TRUE(contacts.empty());
    // The notification goes out on failure too, and just once, so that whoever waits for the list
    // is not left waiting.
    EXPECT_EQ(events.count("fjjUpdeae2"), 1u);
    std::string sid;
    // The Base64 text begins after the first four characters of the body; 500 is the most the
    // decoder may give out. The decoded text opens with the account's number.
    ASSERT_TRUE(base64Decode(postedBody.substr(4), 500, sid));
    EXPECT_TRUE(sid.starts_with("13800000001#V"));
    EXPECT_TRUE(sid.ends_with("#all"));
}

TEST_F(ServerListTest, DistributorListWithPerAccountFetchAndConfig)
{
    EventLog events({ "fjjUpdeae2" });
    distributorReply = "<show_number>4006</show_number><server type=\"ISSUE\"><url>http://d/l?u=</url></server>" + voipEntry("10.0.0.9", 8093)
        + "<server type=\"config\"><update>1</update><desc>new||version</desc><showme>2</showme><ischinaip>1</ischinaip>"
          "<authentication>sms</authentication><msm>106#107</msm></server></voip>";
    // The address is the url of the ISSUE entry with the account's number appended.
    pages["http://d/l?u=13800000001"] = "<root>" + xmlServer("10.0.0.2", 0, "<udp port=\"9056\"/><tcp port=\"9080\"/>") + "</root>";
    client->InitServerList();
    waitForInit();
    time.advance(0);
    ASSERT_EQ(client->imServers().size(), 1u);
    EXPECT_EQ(fixedText(client->imServers()[0]->host), "10.0.0.2");
    EXPECT_TRUE(hostRows.empty()); // the account's store waits for its accepted login
    acceptedLogin();
    ASSERT_EQ(hostRows.size(), 1u); // the cache follows the fetched list
    EXPECT_EQ(hostRows[0].tcpPorts, "9080");
    ASSERT_EQ(client->voipServers().size(), 1u);
    EXPECT_EQ(fixedText(client->voipServers()[0]->host), "10.0.0.9");
    const UpdateInfo& info = client->updateInfo();
    EXPECT_EQ(info.update, 1);
    // The double bar in the description survives as it came; only msm is split into parts.
    EXPECT_EQ(fixedText(info.desc), "new||version");
    EXPECT_EQ(info.showme, 2);
    EXPECT_EQ(info.msm, (std::vector<std::string> { "106", "107" }));
    EXPECT_EQ(g_settings.isChinaIp, 1);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0], (std::vector<std::string> { "4006" }));
    // Two requests were made, the distributor's and the account's, but observers hear of one
    // update.
    EXPECT_EQ(events.count("fjjUpdeae2"), 1u);

    // Another account refreshes; a failed fetch keeps the last good list.
    client->ConfirmDistributer("13800000009");
    // No page is set for this number yet, so the fetch fails.
    EXPECT_EQ(fixedText(client->imServers()[0]->host), "10.0.0.2");
    pages["http://d/l?u=13800000009"] = "<root>" + xmlServer("10.0.0.7", 1, "<udp port=\"1\"/><tcp port=\"2\"/>") + "</root>";
    // The same number is asked for again and fetched again, since its first try brought no list.
    client->ConfirmDistributer("13800000009");
    EXPECT_EQ(fixedText(client->imServers()[0]->host), "10.0.0.7");
}

// The configuration's defaults and the store's copy of the IM servers are
// the files of the account in use: nothing is written into them before a
// login is accepted, and a login of another number (a mistyped one, its
// servers, its refusal, a redirection) writes nothing at all. What came
// before the first accepted login is written for that account then.
TEST_F(ServerListTest, OnlyAnAcceptedLoginWritesIntoTheAccountsFiles)
{
    // A vector of pairs keeps order and repeats, so a value written twice would show in the
    // comparison.
    std::vector<std::pair<std::string, std::string>> defaults;
    services.setUserDefault = [&](const std::string& key, const std::string& value) { defaults.emplace_back(key, value); };
    client = std::make_unique<IMProtocol>(services, links.factory());
    distributorReply = "<server type=\"ISSUE\"><url>http://d/l?u=</url></server>"
        "<server type=\"config\"><showme>1</showme><show_exchange>1</show_exchange></server></voip>";
    pages["http://d/l?u=13800000001"] = "<root>" + xmlServer("10.0.0.2", 0, "<udp port=\"9056\"/><tcp port=\"9080\"/>") + "</root>";
    client->InitServerList();
    waitForInit();
    time.advance(0);
    EXPECT_TRUE(defaults.empty()) << "the configuration was written before any login was accepted";
    EXPECT_TRUE(hostRows.empty()) << "the server list was stored before any login was accepted";

    acceptedLogin();
    using Defaults = std::vector<std::pair<std::string, std::string>>;
    // Both values arrived with the distributor's reply and were held back until now; the
    // comparison also fixes the order of writing.
    EXPECT_EQ(defaults, (Defaults { { "OffLineShowMe", "1" }, { "showExchange", "1" } }));
    ASSERT_EQ(hostRows.size(), 1u);
    EXPECT_EQ(hostRows[0].host, "10.0.0.2");

    // Signed out; another number is typed: its servers, a redirection and
    // its refusal change nothing of the account whose files are in use.
    client->SendLogOut();
    // Cleared after the logout, so that whatever appears from here on was written on behalf of the
    // other number.
    defaults.clear();
    const std::vector<ImHostRow> kept = hostRows;
    pages["http://d/l?u=13800000009"] = "<root>" + xmlServer("10.0.0.7", 0, "<udp port=\"1\"/><tcp port=\"2\"/>") + "</root>";
    client->ChooseReloadImServer();
    client->ConfirmDistributer("13800000009");
    // The other number's servers must really be in use at this point, or the unchanged store below
    // would prove nothing.
    ASSERT_EQ(fixedText(client->imServers()[0]->host), "10.0.0.7");
    login("13800000009", "RetValue: Redirection\r\nIP: 10.0.0.8\r\nUdpPort: 3\r\nTcpPort: 4\r\n");
    login("13800000009", "RetValue: Failed\r\nErrorMsg: " + base64EncodeString("用户名或密码错误") + "\r\n");
    EXPECT_TRUE(defaults.empty());
    // An assertion, not an expectation, because the next line indexes the vector.
    ASSERT_EQ(hostRows.size(), kept.size());
    EXPECT_EQ(hostRows[0].host, "10.0.0.2") << "a refused login's servers reached the account's store";

    // The account signs in again: the configuration is its own again.
    acceptedLogin();
    // The record was cleared and InitServerList did not run again, so the client wrote these from
    // the configuration it had kept.
    EXPECT_EQ(defaults, (Defaults { { "OffLineShowMe", "1" }, { "showExchange", "1" } }));
    // The list in use had moved on to the other number's servers; the store must still not take
    // them over.
    EXPECT_EQ(hostRows[0].host, "10.0.0.2");
}

// A stored preferred server is used at start-up without asking for the
// account's list; yet when its servers have moved, a reload asked for
// fetches the account's list again (the address came with the
// distributor's reply), and the choice starts on what came.
TEST_F(ServerListTest, AStoredPreferredListCanBeReloadedWhenItsServersMoved)
{
    // The last field is the type, and 0 marks the preferred server that lets start-up do without a
    // fetch.
    hostRows = { ImHostRow { "10.0.0.2", "9056", "9080", 0 } };
    distributorReply = "<server type=\"ISSUE\"><url>http://d/l?u=</url></server></voip>";
    int fetches = 0;
    services.httpGet = [&](const std::string& url) -> std::optional<std::string> {
        ++fetches;
        // Checked inside the callback, so each fetch is held to the account's own address,
        // whichever step causes it.
        EXPECT_EQ(url, "http://d/l?u=13800000001");
        return "<root>" + xmlServer("10.0.0.5", 0, "<udp port=\"7056\"/><tcp port=\"7080\"/>") + "</root>";
    };
    client = std::make_unique<IMProtocol>(services, links.factory());
    client->InitServerList();
    waitForInit();
    EXPECT_EQ(fetches, 0) << "a stored preferred server is tried first";
    ASSERT_EQ(client->imServers().size(), 1u);
    EXPECT_EQ(fixedText(client->imServers()[0]->host), "10.0.0.2");

    client->ConfirmDistributer(kMe);
    EXPECT_EQ(fetches, 0) << "the same account's list is not fetched unasked";
    // Asks for a reload but fetches nothing itself; the ConfirmDistributer call that follows does,
    // although the number has not changed.
    client->ChooseReloadImServer();
    client->ConfirmDistributer(kMe);
    // Puts the choice back to the start of the new list.
    client->ChooseResetImServer();
    EXPECT_EQ(fetches, 1);
    auto first = client->ChooseFirstImServer();
    ASSERT_TRUE(first);
    EXPECT_EQ(fixedText(first->host), "10.0.0.5");
    EXPECT_EQ(first->tcpPorts, std::vector<std::string> { "7080" });
    acceptedLogin();
    ASSERT_EQ(hostRows.size(), 1u);
    EXPECT_EQ(hostRows[0].host, "10.0.0.5") << "the store keeps the list that works";
}

// A list that comes for an account signed out meanwhile is dropped: the
// list in use and the store stay as they were.
TEST_F(ServerListTest, AListThatComesAfterItsAccountWentIsNotKept)
{
    distributorReply = "<server type=\"ISSUE\"><url>http://d/l?u=</url></server></voip>";
    pages["http://d/l?u=13800000001"] = "<root>" + xmlServer("10.0.0.2", 0, "<udp port=\"9056\"/><tcp port=\"9080\"/>") + "</root>";
    client->InitServerList();
    waitForInit();
    acceptedLogin();
    pages["http://d/l?u=13800000009"] = "<root>" + xmlServer("10.0.0.7", 1, "<udp port=\"1\"/><tcp port=\"2\"/>") + "</root>";
    client->ChooseReloadImServer();
    // The predicate tells the client whether the account is still there. It answers false, so a
    // page that would otherwise be accepted is thrown away.
    client->ConfirmDistributer("13800000009", [] { return false; });
    ASSERT_FALSE(client->imServers().empty());
    EXPECT_EQ(fixedText(client->imServers()[0]->host), "10.0.0.2");
    ASSERT_FALSE(hostRows.empty());
    EXPECT_EQ(hostRows[0].host, "10.0.0.2");
}

// The per-account refresh replaces a good list only with a better one:
// no reply, an empty page, or a page without a usable entry keep it.
TEST_F(ServerListTest, RefreshKeepsTheLastGoodListUnlessAnotherComes)
{
    struct Case {
        const char* name;
        // No value is a request that failed, while empty text is one that was answered with
        // nothing.
        std::optional<std::string> page;
        const char* firstHost;
    };
    const Case cases[] = {
        { "no reply", std::nullopt, "10.0.0.2" },
        { "empty page", "", "10.0.0.2" },
        { "root without servers", "<root></root>", "10.0.0.2" },
        { "server without ports", "<root>" + xmlServer("10.0.0.8", 1, "") + "</root>", "10.0.0.2" },
        { "a good list", "<root>" + xmlServer("10.0.0.7", 1, "<udp port=\"1\"/><tcp port=\"2\"/>") + "</root>", "10.0.0.7" },
    };
    distributorReply = "<server type=\"ISSUE\"><url>http://d/l?u=</url></server></voip>";
    pages["http://d/l?u=13800000001"] = "<root>" + xmlServer("10.0.0.2", 0, "<udp port=\"9056\"/><tcp port=\"9080\"/>") + "</root>";
    client->InitServerList();
    waitForInit();
    acceptedLogin();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pages["http://d/l?u=13800000009"] = c.page;
        // The number is the same in each round, so the reload has to be asked for each time.
        client->ChooseReloadImServer();
        client->ConfirmDistributer("13800000009");
        ASSERT_FALSE(client->imServers().empty());
        EXPECT_EQ(fixedText(client->imServers()[0]->host), c.firstHost);
        ASSERT_FALSE(hostRows.empty());
        EXPECT_EQ(hostRows[0].host, c.firstHost); // the cache follows the list in use
    }
}

// A transport failure can be posted from inside start; its observer may
// look at the server in use and start again without waiting on a lock.
TEST_F(ServerListTest, ObserverOfAFailedStartCanStartAgain)
{
    client->onRedirection("10.0.0.3", "9056", "0"); // TCP port 0 fails at once
    bool lockFree = false;
    int failures = 0;
    std::thread probe;
    platform::ObserverScope scope;
    scope.observe("dkkx7", [&](const platform::Notification&) {
        // The observer's own start fails as well and leads back here; returning at the second
        // failure ends the chain.
        if (++failures > 1)
            return;
        // Ask from another thread, so that a held lock shows as a wait
        // instead of a hang.
        struct Answer {
            std::mutex m;
            std::condition_variable cv;
            bool done { false };
        };
        auto answer = std::make_shared<Answer>();
        probe = std::thread([this, answer] {
            client->lastServer();
            std::lock_guard lock(answer->m);
            answer->done = true;
            answer->cv.notify_all();
        });
        std::unique_lock lock(answer->m);
        // The condition covers an answer that was given before the wait began. If start held the
        // lock that lastServer needs, ten seconds would pass and the result would be false.
        lockFree = answer->cv.wait_for(lock, std::chrono::seconds(10), [&] { return answer->done; });
        lock.unlock();
        // After a timeout, joining here would hang: the probe would be waiting for a lock that
        // this thread gives up only when start returns.
        if (lockFree) {
            probe.join();
            EXPECT_TRUE(client->start(0));
        }
    });
    // The result is true even though the connection fails; the failure is told by the notification
    // alone.
    EXPECT_TRUE(client->start(0));
    // Still joinable only if the wait timed out. It must be joined in any case, since destroying a
    // joinable thread ends the process.
    if (probe.joinable())
        probe.join();
    EXPECT_TRUE(lockFree);
    EXPECT_EQ(failures, 2); // the first start and the observer's
}

TEST_F(ServerListTest, NotLoggedInUsesBuiltInServers)
{
    // Without a signed-in account the ISSUE address is not used, and the list is ready as soon as
    // InitServerList returns.
    g_settings.loggedIn = 0;
    distributorReply = "<server type=\"ISSUE\"><url>http://d/l?u=</url></server></voip>";
    client->InitServerList();
    ASSERT_TRUE(client->IsServerInit());
    auto list = client->imServers();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(fixedText(list[0]->host), kDefaultBuiltinImHost[0]);
    EXPECT_EQ(list[0]->tcpPorts[0], "8080");
    EXPECT_EQ(list[0]->type, 1);
}

TEST_F(ServerListTest, ChoiceWalksTheListAndServerInUseOutlivesReplacement)
{
    client->AddLocalIMServer();
    EXPECT_EQ(client->GetImServer(-1), nullptr);
    EXPECT_EQ(client->GetImServer(2), nullptr);
    // The first call chooses element 0, not the one after it.
    ASSERT_TRUE(client->ChooseNextImServer());
    auto first = client->lastServer();
    EXPECT_EQ(fixedText(first->host), kDefaultBuiltinImHost[0]);
    ASSERT_TRUE(client->ChooseNextImServer());
    // At the end the call reports failure and leaves the last server chosen; it does not wrap
    // around.
    EXPECT_FALSE(client->ChooseNextImServer());
    EXPECT_EQ(fixedText(client->lastServer()->host), kDefaultBuiltinImHost[1]);
    client->ChooseResetImServer();
    ASSERT_TRUE(client->start(1)); // asked for UDP: TCP on the first TCP port all the same
    EXPECT_EQ(links.last().host_, kDefaultBuiltinImHost[0]);
    EXPECT_EQ(links.last().port_, 8080);
    // Held across the redirections below, to show that the server in use can still be read once
    // the list no longer contains it.
    auto inUse = client->lastServer();
    client->onRedirection("10.5.5.5", "", "9000"); // no UDP port: list unchanged
    EXPECT_EQ(client->imServers().size(), 2u);
    // The choice is dropped even though the list stayed as it was.
    EXPECT_EQ(client->lastServer(), nullptr);
    // With both ports given, the redirection replaces the whole list by this one server.
    client->onRedirection("10.5.5.5", "9001,9002", "9000");
    EXPECT_EQ(client->imServers().size(), 1u);
    EXPECT_EQ(fixedText(inUse->host), kDefaultBuiltinImHost[0]); // still readable
}

TEST_F(ServerListTest, VoipServerChoice)
{
    client->AddLocalVoIPServer();
    // Relays are counted from 1, so 1 gives the first built-in host; GetImServer counts from 0,
    // which is why 2 was out of range above.
    EXPECT_EQ(fixedText(client->GetVoipServer(1)->host), kDefaultBuiltinVoipHost[0]);
    EXPECT_EQ(fixedText(client->GetVoipServer(2)->host), kDefaultBuiltinVoipHost[1]);
}

TEST_F(ServerListTest, ServerPingOrdersRelaysAndPenalisesMissedPasses)
{
    UdpEcho fast;
    UdpEcho silent([](const std::string&) { return false; });
    // Answers ten-byte datagrams unless their last byte is 0, so the first pass gets no echo and
    // later ones do.
    UdpEcho missesFirst([](const std::string& d) { return d.size() == 10 && d[9] != 0; });
    // The ping goes to the port after the advertised one, hence the minus 1. The relays are listed
    // slowest first, so a list left unsorted would fail.
    distributorReply = voipEntry("127.0.0.1", silent.port() - 1) + voipEntry("127.0.0.1", missesFirst.port() - 1)
        + voipEntry("127.0.0.1", fast.port() - 1) + "</voip>";
    g_settings.loggedIn = 0;
    client->InitServerList();
    // A short tick keeps the passes, and with them the test, brief.
    client->setPingTick(std::chrono::milliseconds(2));
    client->Ping();
    platform::RunLoop::main().runUntil([this] { return !client->IsPinging(); }, std::chrono::seconds(10));
    auto list = client->voipServers();
    ASSERT_EQ(list.size(), 3u);
    // The cast brings the sum back to 16 bits, the width in which the echo reports its port.
    EXPECT_EQ(static_cast<uint16_t>(list[0]->port + 1), fast.port());
    EXPECT_EQ(static_cast<uint16_t>(list[1]->port + 1), missesFirst.port());
    EXPECT_EQ(static_cast<uint16_t>(list[2]->port + 1), silent.port());
    // A relay that never answers gets five times the 5.0 that the next line expects at least for a
    // single missed pass.
    EXPECT_DOUBLE_EQ(list[2]->ping.totalTime, 25.0);
    EXPECT_GE(list[1]->ping.totalTime, 5.0);
    EXPECT_LT(list[0]->ping.totalTime, 1.0);
}

TEST_F(ServerListTest, CallPingAgainstTheFirstRelay)
{
    UdpEcho echo;
    distributorReply = voipEntry("127.0.0.1", echo.port() - 1) + "</voip>";
    g_settings.loggedIn = 0;
    client->InitServerList();
    // Starts at a value no ping can report, so that a count left unwritten would show.
    int32_t count = -1;
    EXPECT_TRUE(client->CallPing(&count));
    EXPECT_EQ(count, 10);
    // Counted at the echo's side, which proves that ten datagrams were really sent.
    EXPECT_EQ(echo.received(), 10);

    // A stop request ends it after its first datagram: nothing judged,
    // and the next ping runs in full.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(client->CallPing(&count, stop.get_token()));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(client->CallPing(&count));
    EXPECT_EQ(count, 10);
}

TEST_F(ServerListTest, CallPingWithoutRelayOrEchoReportsFailure)
{
    int32_t count = -1;
    // Even this early return must set the count, which started at -1.
    EXPECT_FALSE(client->CallPing(&count)); // no relay known yet
    EXPECT_EQ(count, 0);
    // The port is open but mute, so the datagrams are delivered and simply stay unanswered.
    UdpEcho silent([](const std::string&) { return false; });
    distributorReply = voipEntry("127.0.0.1", silent.port() - 1) + "</voip>";
    g_settings.loggedIn = 0;
    client->InitServerList();
    EXPECT_FALSE(client->CallPing(&count));
    EXPECT_EQ(count, 0);
}
