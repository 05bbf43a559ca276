/*
 * Drives the synchronous HTTP helpers and the HttpInterface calls against loopback servers started
 * inside the tests, checking both the parsed result and the request that went out. A handler picks
 * the reply, often by target, while the server records requests in arrival order, so
 * requests().at(n) follows the order of calls in the test. Connection failures come from the
 * address of a server that has already been destroyed. The fixture removes the reply pause for the
 * length of a test.
 */
#include "Classes/webapi/HttpInterface.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/UserAgent.h"

#include "tests/Classes/webapi/LocalHttpServer.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

using test::LocalHttpServer;
using test::RecordedRequest;

class HttpSyncTest : public ::testing::Test {
protected:
    void SetUp() override { setHttpReplyPause(std::chrono::milliseconds(0)); }
    // The pause outlives the fixture object, so it is set to 1000 ms again for whatever runs next
    // in the same process.
    void TearDown() override { setHttpReplyPause(std::chrono::milliseconds(1000)); }

    // Gives an address where nobody listens. The port is copied out while the server lives, and
    // leaving the inner block joins its thread and closes the listener, so a later connect is
    // refused at once instead of waiting for a timeout.
    static std::string closedServerUrl()
    {
        uint16_t port;
        {
            LocalHttpServer server([](const RecordedRequest&) { return std::string(); });
            port = server.port();
        }
        return "http://127.0.0.1:" + std::to_string(port) + "/x";
    }
};

TEST_F(HttpSyncTest, GetReturnsTheBodyOnlyFor200)
{
    LocalHttpServer server([](const RecordedRequest& request) {
        if (request.target == "/ok")
            return LocalHttpServer::response(200, "<retVal>0</retVal>");
        // 0xFF and 0xFE cannot occur in UTF-8, so this is a 200 whose body is not text; the call
        // is expected to give no value for it.
        if (request.target == "/binary")
            return LocalHttpServer::response(200, "\xff\xfe");
        return LocalHttpServer::response(404, "<retVal>7</retVal><msg>missing</msg>");
    });
    EXPECT_EQ(httpGetSync(server.baseUrl() + "/ok"), std::optional<std::string>("<retVal>0</retVal>"));
    // The 404 has a well-formed body, so the status alone must make the result empty.
    EXPECT_FALSE(httpGetSync(server.baseUrl() + "/missing").has_value());
    EXPECT_FALSE(httpGetSync(server.baseUrl() + "/binary").has_value());
    EXPECT_FALSE(httpGetSync(closedServerUrl()).has_value());
    EXPECT_EQ(server.requests().at(0).header("User-Agent"), userAgentString());
    EXPECT_EQ(server.requests().at(0).method, "GET");
}

TEST_F(HttpSyncTest, ReplyRecordReadsAnyStatusAndReportsFailure)
{
    LocalHttpServer server([](const RecordedRequest& request) {
        if (request.target == "/empty")
            return LocalHttpServer::response(200, "");
        // The same kind of 404 that httpGetSync turns into no value is parsed here: the record is
        // filled from the body whatever the status.
        return LocalHttpServer::response(404, "<retVal>7</retVal><cmd>2</cmd><msg>missing</msg><name>n</name>");
    });
    return_val record;
    httpGetReply(server.baseUrl() + "/missing", record);
    EXPECT_EQ(record.ret, 7);
    EXPECT_EQ(record.cmd, 2);
    EXPECT_EQ(record.msg, "missing");
    // The reply does contain a name element, but the plain call leaves special empty; the WithName
    // call below reads it.
    EXPECT_EQ(record.special, "");

    httpGetReplyWithName(server.baseUrl() + "/missing", record);
    EXPECT_EQ(record.special, "n");

    // The record still holds 7 and "missing" from the calls above, so a failure has to overwrite
    // the old fields. An empty 200 body counts as a failed connection, with the same ret and msg
    // as a refused one.
    httpGetReply(server.baseUrl() + "/empty", record);
    EXPECT_EQ(record.ret, -1);
    EXPECT_EQ(record.msg, "网络连接失败");

    httpGetReplyWithName(closedServerUrl(), record);
    EXPECT_EQ(record.ret, -1);
    EXPECT_EQ(record.cmd, 0);
    EXPECT_EQ(record.msg, "网络连接失败");
    EXPECT_EQ(record.special, "");
}

// The payment calls' form of GET is not carried to a plain address by a
// redirection; the ordinary one is.
TEST_F(HttpSyncTest, HttpsOnlyRequestsAreNotRedirectedToPlainHttp)
{
    LocalHttpServer landing([](const RecordedRequest&) { return LocalHttpServer::response(200, "<retVal>0</retVal><msg>landed</msg>"); });
    std::string plain = landing.baseUrl() + "/landing";
    // The landing server is declared first and so outlives the one that redirects to it.
    LocalHttpServer server([plain](const RecordedRequest&) { return LocalHttpServer::response(302, "", { "Location: " + plain }); });
    EXPECT_TRUE(httpGetSync(server.baseUrl() + "/pay").has_value());
    EXPECT_FALSE(httpGetSync(server.baseUrl() + "/pay", Redirects::HttpsOnly).has_value());
    return_val record;
    httpGetReply(server.baseUrl() + "/pay", record, Redirects::HttpsOnly);
    // The message shows that the landing reply was not parsed; the request count below shows that
    // the landing server was not even contacted.
    EXPECT_NE(record.msg, "landed");
    EXPECT_EQ(landing.requests().size(), 1u) << "only the ordinary request landed";
}

TEST_F(HttpSyncTest, ConditionalGet)
{
    LocalHttpServer server([](const RecordedRequest& request) {
        // Any request with a non-empty If-Modified-Since is answered 304, so the two calls to
        // /list differ in nothing but the date passed in.
        if (!request.header("If-Modified-Since").empty())
            return LocalHttpServer::response(304, "");
        if (request.target == "/empty")
            return LocalHttpServer::response(200, "");
        return LocalHttpServer::response(200, "list", { "Last-Modified: Tue, 01 Apr 2014 08:00:00 GMT" });
    });
    auto fresh = httpGetIfModified(server.baseUrl() + "/list", "");
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(fresh->lastModified, "Tue, 01 Apr 2014 08:00:00 GMT");
    EXPECT_EQ(fresh->body, "list");
    // header() returns "" for a missing header as well as for an empty one, so this accepts
    // either.
    EXPECT_EQ(server.requests().at(0).header("If-Modified-Since"), "");

    auto same = httpGetIfModified(server.baseUrl() + "/list", fresh->lastModified);
    // A 304 comes back as a value, which lets a caller tell "unchanged" from a failure. Its
    // lastModified is empty here, so the date to send next time is the one from the earlier
    // answer.
    ASSERT_TRUE(same.has_value());
    EXPECT_TRUE(same->notModified());
    EXPECT_EQ(same->lastModified, "");
    EXPECT_EQ(server.requests().at(1).header("If-Modified-Since"), fresh->lastModified);

    EXPECT_FALSE(httpGetIfModified(server.baseUrl() + "/empty", "").has_value());
    EXPECT_FALSE(httpGetIfModified(closedServerUrl(), "").has_value());
}

TEST_F(HttpSyncTest, FormPostSendsTheBodyUnchanged)
{
    LocalHttpServer server([](const RecordedRequest&) { return LocalHttpServer::response(200, "done"); });
    // The body is already encoded: %2E must arrive as it is, not encoded again to %252E.
    EXPECT_EQ(httpPostFormSync20(server.baseUrl() + "/p", "longitude=1%2E5&latitude=2"), std::optional<std::string>("done"));
    auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, "longitude=1%2E5&latitude=2");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.header("User-Agent"), userAgentString());
}

TEST_F(HttpSyncTest, HttpInterfaceLoginGetAndFailures)
{
    LocalHttpServer server([](const RecordedRequest& request) {
        if (request.target == "/empty")
            return LocalHttpServer::response(200, "");
        return LocalHttpServer::response(200, "<retVal>200</retVal><ip>1.2.3.4</ip><msg>ok</msg>");
    });
    return_val record;
    EXPECT_EQ(HttpInterface::getMethodOfASI(server.baseUrl() + "/login", record), "<retVal>200</retVal><ip>1.2.3.4</ip><msg>ok</msg>");
    // This 200 is the retVal element from the body, not the HTTP status.
    EXPECT_EQ(record.ret, 200);
    EXPECT_EQ(record.msg, "ok");

    // The record is reused after a success, so ret and msg must be replaced. The failure text
    // differs from the one httpGetReply gives.
    EXPECT_EQ(HttpInterface::getMethodOfASI(closedServerUrl(), record), "");
    EXPECT_EQ(record.ret, -1);
    EXPECT_EQ(record.cmd, 0);
    EXPECT_EQ(record.msg, "Not processed");
}

TEST_F(HttpSyncTest, ContactUploadAsksForTheRosterOnlyWhenFlaggedAndAccepted)
{
    // The handler captures this string by reference, so assigning to it between calls changes the
    // next answer.
    std::string reply = "<retVal>0</retVal>";
    LocalHttpServer server([&](const RecordedRequest&) { return LocalHttpServer::response(200, reply); });
    int refetches = 0;
    HttpInterface::setRosterRefetchHandler([&] { ++refetches; });

    struct Case {
        bool flag;
        std::string reply;
        int refetches;
    };
    // A refetch needs both conditions: flag set and retVal 0 gives one, flag set with retVal 1
    // gives none, and retVal 0 without the flag gives none.
    const Case cases[] = { { true, "<retVal>0</retVal>", 1 }, { true, "<retVal>1</retVal>", 0 }, { false, "<retVal>0</retVal>", 0 } };
    for (const auto& c : cases) {
        refetches = 0;
        reply = c.reply;
        HttpInterface::setGetAllRostersFlagAfterUploadAB(c.flag);
        HttpInterface::postMethodOfHttpsOfContact(server.baseUrl() + "/contacts/index.php?cmd=post", { { "name", "张 三" }, { "n", "1&2" } });
        EXPECT_EQ(refetches, c.refetches) << c.flag << c.reply;
    }
    // A space becomes %20 rather than a plus sign, and the & inside "1&2" becomes %26 so that it
    // cannot start a new field. The pairs keep the order they were given in.
    EXPECT_EQ(server.requests().at(0).body, "name=%E5%BC%A0%20%E4%B8%89&n=1%262");
    // The handler refers to the local counter, so it has to be removed before the test returns; a
    // later upload would otherwise write to a dead variable.
    HttpInterface::setRosterRefetchHandler({});
    HttpInterface::setGetAllRostersFlagAfterUploadAB(false);
}

TEST_F(HttpSyncTest, AddressBookUploadNeverSendsAccountOrCommand)
{
    LocalHttpServer server([](const RecordedRequest&) { return LocalHttpServer::response(200, "<retVal>0</retVal>"); });
    EXPECT_EQ(HttpInterface::postMethodOfHttpsOfUploadContact(server.baseUrl() + "/contacts/bookaddress.php?username=1", "<a/>",
                  "13800138000", "digest", "down"),
        "<retVal>0</retVal>");
    // The account and "down" were passed as arguments, yet neither may show up in the body, where
    // the command is "up" regardless. The username in the address is not part of this check.
    auto body = server.requests().at(0).body;
    EXPECT_EQ(body.find("strxml="), 0u);
    EXPECT_NE(body.find("&pwd=digest&cmd=up"), std::string::npos);
    EXPECT_EQ(body.find("13800138000"), std::string::npos);
    EXPECT_EQ(body.find("down"), std::string::npos);
}

TEST_F(HttpSyncTest, CallbackStartAndStop)
{
    std::string reply = "<retVal>0</retVal><msg>m</msg><sessionId>s1</sessionId><serverId>v2</serverId>";
    LocalHttpServer server([&](const RecordedRequest&) { return LocalHttpServer::response(200, reply); });
    callback_ret record;
    HttpInterface::HttpsOfCallBackStart(server.baseUrl() + "/callback/index.php", "13800138000", "p", "010123", "start", &record);
    EXPECT_EQ(record.ret, 0);
    EXPECT_EQ(record.sessionId, "s1");
    EXPECT_EQ(record.serverId, "v2");
    EXPECT_EQ(server.requests().at(0).body, "username=13800138000&pwd=p&phone2=010123&cmd=start&platform=iPhone&getsession=true");

    // The record still holds s1 and v2, so the failed start must clear them; otherwise old ids
    // could be used for a later stop.
    reply = "";
    HttpInterface::HttpsOfCallBackStart(server.baseUrl() + "/callback/index.php", "13800138000", "p", "010123", "start", &record);
    EXPECT_EQ(record.ret, -1);
    EXPECT_EQ(record.msg, "网络连接失败");
    EXPECT_EQ(record.sessionId, "");
    EXPECT_EQ(record.serverId, "");

    HttpInterface::HttpsOfCallBackStop(server.baseUrl() + "/callback/index.php", "13800138000", "p", "stop", "v2", "s1");
    // Index 2 because the successful start and the failed one were recorded before the stop.
    EXPECT_EQ(server.requests().at(2).body, "username=13800138000&pwd=p&cmd=stop&serverid=v2&sessionid=s1");
}

}
}
