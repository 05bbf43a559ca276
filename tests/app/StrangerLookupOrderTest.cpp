// A message from a friend whom the roster does not list yet makes a
// stranger's record and asks the service for the stranger's profile; the
// roster's page is read on a worker of its own and may land before, between
// or inside each step of that. Whatever the order, the user the roster lists
// is a friend in the roster and in the store when all is done, and the
// lookup's stranger status ("3", "4") never reaches the friend's record: the
// chat's sheet and the call record page take the friend's roads by it.
// Each case runs the steps by hand in its order, the roster's roles and the
// root's downloads as the application wires them, against murrex-service
// on 127.0.0.1.
#include "app/RootServiceHooks.h"

#include "Classes/common/FixedText.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/common/TalkMsg.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/RosterDownload.h"
#include "Classes/root/RootDownloads.h"
#include "Classes/root/RootHooks.h"
#include "Classes/root/RootMessages.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/ImageCache.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpSync.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserHandle.h"
#include "testing/service/Service.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace murrex;

namespace {

constexpr const char* kOwn = "13800000001";
constexpr const char* kFriend = "13800000002";

enum class Step {
    Message,                   // the friend's message is handled
    MessageWithRosterInside,   // the same, the roster's page read between its look into the roster and its stranger's record
    Roster,                    // the roster's page is read
    LookupStored,              // the lookup's reply is stored (its worker)
    LookupKept,                // the lookup's reply goes into the roster (the main thread)
    LookupKeptWithRosterInside // the same, the roster's page read just before the record goes in
};

// One phone's roster, store and root around one sign-in.
struct Phone {
    explicit Phone(const std::filesystem::path& folder)
        : store(DBOptions { folder / "murrex.sqlite3" })
    {
        roster.setRosterCompleteSource([] { return false; });
        app::installRootServiceHooks(installed);
        hooks.findFriend = installed.findFriend;
        hooks.addStranger = [this](const FriendInfo& record) {
            rosterIfInside();
            installed.addStranger(record);
        };
        hooks.putFriend = [this](const FriendInfo& record) {
            rosterIfInside();
            installed.putFriend(record);
        };
        hooks.refreshStrangerInfo = [this](const FriendInfo& record) { downloads->RefreshStrangersInfo(record); };
        RootDownloads::Env env;
        env.store = &store;
        env.hooks = &hooks;
        env.runInBackground = [this](std::function<void()> work) { workers.push_back(std::move(work)); };
        env.runOnMain = [this](std::function<void()> work) { mainWork.push_back(std::move(work)); };
        env.fetchImage = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        downloads = std::make_unique<RootDownloads>(std::move(env));
        RootMessages::Env messagesEnv;
        messagesEnv.store = &store;
        messagesEnv.hooks = &hooks;
        messagesEnv.ownAccount = [] { return std::string(kOwn); };
        messages = std::make_unique<RootMessages>(messagesEnv);
    }
    ~Phone()
    {
        workers.clear();
        mainWork.clear();
        messages.reset();
        downloads.reset();
    }

    void readRoster()
    {
        RosterDownload download(roster, &store);
        download.setOnComplete({});
        ASSERT_TRUE(download.run(platform::UserHandle::current()).complete);
        rosterRead = true;
    }
    void rosterIfInside()
    {
        if (rosterInside && !rosterRead)
            readRoster();
    }
    static void runAll(std::deque<std::function<void()>>& queue)
    {
        while (!queue.empty()) {
            auto work = std::move(queue.front());
            queue.pop_front();
            work();
        }
    }
    void run(Step step)
    {
        rosterInside = step == Step::MessageWithRosterInside || step == Step::LookupKeptWithRosterInside;
        switch (step) {
        case Step::Message:
        case Step::MessageWithRosterInside: {
            TalkMsg m {};
            setFixedText(m.from, kFriend);
            setFixedText(m.to, kOwn);
            setFixedText(m.fromId, "100002");
            setFixedText(m.body, "在吗");
            m.msgId = 7;
            m.tick = 1700000000;
            m.type = TalkMsgTypeTalk;
            messages->addTalkMsgToDBAndShow(m);
            break;
        }
        case Step::Roster:
            readRoster();
            break;
        case Step::LookupStored:
            runAll(workers);
            break;
        case Step::LookupKept:
        case Step::LookupKeptWithRosterInside:
            runAll(mainWork);
            break;
        }
        rosterInside = false;
    }

    DB store;
    FriendList roster;
    RootHooks installed;
    RootHooks hooks;
    std::unique_ptr<RootDownloads> downloads;
    std::unique_ptr<RootMessages> messages;
    std::deque<std::function<void()>> workers, mainWork;
    bool rosterInside { false };
    bool rosterRead { false };
};

class StrangerLookupOrderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::setDataRoot(m_dir.path()));
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, kOwn);
        setFixedText(g_settings.password, "123456");
        ImageCache::Init();
        resetServiceConfig();
        murrex::testing::ServiceOptions options;
        options.hosts = { "127.0.0.1" };
        options.seedDemo = true;
        std::string error;
        ASSERT_TRUE(m_service.start(options, &error)) << error;
        std::string base = "http://127.0.0.1:" + std::to_string(m_service.ports().http);
        setServiceConfigValue("host.application", base);
        setServiceConfigValue("host.secondApplication", base);
        setHttpReplyPause(std::chrono::milliseconds(0));
        setCredentialsSource([] { return AccountCredentials { kOwn, "123456" }; });
    }
    void TearDown() override
    {
        platform::RunLoop::main().drain();
        m_service.stop();
        setHttpReplyPause(std::chrono::milliseconds(1000));
        setCredentialsSource({});
        resetServiceConfig();
    }

    murrex::test::TempDir m_dir;
    murrex::testing::Service m_service;
};

}

TEST_F(StrangerLookupOrderTest, AListedFriendStaysAFriendWhateverOrderTheLookupAndTheRosterComeIn)
{
    using enum Step;
    struct Case {
        const char* name;
        int32_t loginCount; // 1: the first sign-in (the download stores the page), more: the reader stores each record
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { "the lookup answered before the roster", 1, { Message, LookupStored, LookupKept, Roster } },
        { "the lookup answered before the roster, a later sign-in", 2, { Message, LookupStored, LookupKept, Roster } },
        { "the roster between the message and the lookup's reply", 1, { Message, Roster, LookupStored, LookupKept } },
        { "the reply stored before the roster, kept after it", 1, { Message, LookupStored, Roster, LookupKept } },
        { "the roster inside the message's handling", 1, { MessageWithRosterInside, LookupStored, LookupKept } },
        { "the roster inside the message's handling, a later sign-in", 2, { MessageWithRosterInside, LookupStored, LookupKept } },
        { "the roster just before the reply goes into the roster", 1, { Message, LookupStored, LookupKeptWithRosterInside } },
        { "the roster before the message", 1, { Roster, Message, LookupStored, LookupKept } },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_settings.loginCount = c.loginCount;
        std::filesystem::path folder = m_dir.path() / ("case" + std::to_string(index++));
        std::filesystem::create_directories(folder);
        {
            Phone phone(folder);
            for (Step step : c.steps)
                phone.run(step);
            ASSERT_TRUE(phone.rosterRead);
            EXPECT_TRUE(phone.workers.empty() && phone.mainWork.empty());

            FriendInfo* held = phone.roster.FindFriendByPhoneNumber(kFriend);
            ASSERT_NE(held, nullptr);
            EXPECT_FALSE(held->stranger) << "in the roster";
            EXPECT_EQ(held->states, 0) << "a friend's status in the roster, not a stranger's";
            FriendInfo stored {};
            setFixedText(stored.username, kFriend);
            ASSERT_TRUE(phone.store.FindFriendInfo(stored));
            EXPECT_FALSE(stored.stranger) << "in the store";
            EXPECT_EQ(stored.states, 0) << "a friend's status in the store, not a stranger's";
        }
        platform::RunLoop::main().drain();
    }
}
