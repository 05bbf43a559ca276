// An IM client wired to a fake link on the manual clock, logged in as
// 13800000001 when the test asks for it.
#pragma once

#include "Classes/im/IMProtocol.h"
#include "Classes/im/ImMessage.h"
#include "Classes/webapi/Base64.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/shell/GlobalSettings.h"
#include "platform/foundation/Paths.h"
#include "tests/Classes/im/FakeLink.h"
#include "tests/Classes/im/ImTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace murrex::im::test {

// Wires one IMProtocol to a FakeLink and to hooks backed by plain containers, so a test plays the
// server by hand. SetUp fills services and builds the client; connect brings the link up, loggedIn
// also answers the login, and serverSends delivers further messages. Extra hooks belong in
// services before SetUp runs, as the client is built there, whereas the containers can be changed
// later because the hooks read them at call time.
inline constexpr const char* kMe = "13800000001";
inline constexpr const char* kPeer = "13900000002";

class ImClientTest : public ::testing::Test {
protected:
    ImClientTest()
    {
        platform::setDataRoot(dataDir.path());
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, kMe);
        setFixedText(g_settings.password, "secret");
        g_settings.loggedIn = 1;
        resetServiceConfig();
    }

    void SetUp() override
    {
        // No value means the account is not a friend, which keeps it apart from a friend whose
        // status is 0.
        services.friendStatus = [this](const std::string& account) -> std::optional<int32_t> {
            auto it = friends.find(account);
            if (it == friends.end())
                return std::nullopt;
            return it->second;
        };
        // Updates existing friends only: an unknown account gives an empty any and is not added.
        services.setFriendStatus = [this](const std::string& account, int32_t status) -> std::any {
            auto it = friends.find(account);
            if (it == friends.end())
                return {};
            it->second = status;
            return account;
        };
        services.setLoginKind = [this](int32_t kind) { loginKind = kind; };
        services.deleteAllImHosts = [this] { hostRows.clear(); };
        services.allImHosts = [this] { return hostRows; };
        services.addImHost = [this](const ImHostRow& row) { hostRows.push_back(row); };
        // Asking also records the pair: the first "13900000002/7" is inserted and gives false, the
        // second finds it present and gives true.
        services.isMsgRepeatFromName = [this](const std::string& from, const std::string& id) { return !seen.insert(from + "/" + id).second; };
        services.storeWriteFailures = [this] { return storeFailures; };
        client = std::make_unique<IMProtocol>(services, links.factory());
    }

    FakeLink& connect()
    {
        client->AddLocalIMServer();
        client->start(0);
        links.last().connectNow();
        // Moves the clock by nothing, but lets the loop run work that the connection event queued.
        time.advance(0);
        return links.last();
    }

    // Connects and completes a login with the given offline list.
    FakeLink& loggedIn(const std::string& offline = "")
    {
        FakeLink& link = connect();
        client->Login(kMe, "secret", "102", false);
        // The answer has to echo the request's Sequence, and the login is the last message written
        // at this point.
        int32_t sequence = static_cast<int32_t>(imIntValue(link.written.back(), "Sequence"));
        ImMessage ack("Login");
        ack.add("RetValue", "Success").add("Sequence", sequence).add("UserID", "4242").add("SessionKey", "sk-1").add("Waiter", "8001:1");
        if (!offline.empty())
            ack.add("OfflineMsg", offline);
        // This delivery makes the client write the keep-alive answered below. Both requests stay
        // in written until a test calls takeWritten.
        serverSends(ack.text());
        // The service answers the keep-alive that follows every login.
        for (const auto& text : link.written)
            if (imValue(text, "Type") == "KeepAlive")
                serverSends("Type: KeepAlive\r\nRetValue: Success\r\nSequence: " + imValue(text, "Sequence") + "\r\n\r\n");
        return link;
    }

    void serverSends(const std::string& text)
    {
        links.last().deliver(text);
        time.advance(0);
    }

    // Messages the client wrote since the last call, as clear text.
    std::vector<std::string> takeWritten()
    {
        // Only the newest link is emptied; after a reconnect, messages written to an earlier one
        // remain in links.made.
        auto written = std::move(links.last().written);
        links.last().written.clear();
        return written;
    }

    // Leaves the record in place, so a second call returns the same messages again along with
    // newer ones.
    std::vector<std::string> writtenOfType(const std::string& type)
    {
        std::vector<std::string> out;
        for (const auto& text : links.last().written)
            if (imValue(text, "Type") == type)
                out.push_back(text);
        return out;
    }

    murrex::test::TempDir dataDir;
    // Outlives links and client, so the client is already gone when the destructor drains the
    // loop.
    ManualClockScope time;
    FakeLinks links;
    ImServices services;
    std::unique_ptr<IMProtocol> client;
    std::map<std::string, int32_t> friends;
    std::vector<ImHostRow> hostRows;
    std::set<std::string> seen;
    // What the stores report as failed writes; a test raises it where the
    // disk would have refused.
    uint64_t storeFailures { 0 };
    int32_t loginKind { 0 };
};

}
