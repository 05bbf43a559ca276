// The buffer of messages of groups not yet known: parked, fetched once,
// handed out once and in order; a failed fetch keeps them parked and the
// known group listed; messages of non-members are not handed out.
#include "Classes/cluster/ClusterDB.h"
#include "Classes/cluster/ClusterList.h"
#include "Classes/cluster/ClusterMsgRecvBuffer.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserFolder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

// The buffer runs against a real database file and list, while its reader, fetcher and
// group-loaded callback are replaced by recorders. A fetch is only queued when a message asks for
// one, so a test chooses what happens between the request and its answer, and the two flags choose
// how that answer fails.
class ClusterBufferTest : public ::testing::Test {
protected:
    using Fetched = ClusterMsgRecvBuffer::Fetched;

    void SetUp() override
    {
        buffer.setReader([this](const TalkMsg& m) { read.push_back(fixedString(m.body)); });
        // Joins both halves into one job: the fetch runs and its result goes straight to done on
        // the test's own thread, but not before the test runs the job.
        buffer.setRunner([this](std::function<Fetched()> work, std::function<void(Fetched)> done) {
            jobs.push_back([work = std::move(work), done = std::move(done)] { done(work()); });
        });
        // Two ways to fail: without serviceAnswers infoOk is false; without membersAnswer alone
        // infoOk stays true but the member list is empty.
        buffer.setFetcher([this](ClusterInfo record, const platform::UserHandle&) {
            ++fetches;
            Fetched f;
            f.info = record;
            f.infoOk = serviceAnswers;
            setFixedText(f.info.name, "爬山");
            if (serviceAnswers && membersAnswer)
                f.members = members;
            return f;
        });
        buffer.setOnGroupLoaded([this](uint32_t id) { loaded.push_back(id); });
    }
    TalkMsg message(uint32_t group, const char* from, uint64_t id, const char* body)
    {
        TalkMsg m {};
        m.type = TalkMsgTypeCluster;
        m.clusterId = group;
        setFixedText(m.from, from);
        m.msgId = id;
        setFixedText(m.body, body);
        return m;
    }
    void runJobs()
    {
        // The queue is emptied before the loop, so a job that causes another fetch does not change
        // the vector being walked; that new job waits for the next runJobs.
        auto pending = std::move(jobs);
        jobs.clear();
        for (auto& job : pending)
            job();
    }

    // Members are built in this order: db needs the folder for its path, list needs db, and buffer
    // needs both.
    test::TempDir dir;
    ClusterDB db { dir / "c.sqlite3" };
    ClusterList list { &db };
    ClusterMsgRecvBuffer buffer { list, db };
    std::vector<std::function<void()>> jobs;
    std::vector<std::string> read;
    std::vector<uint32_t> loaded;
    int fetches { 0 };
    bool serviceAnswers { true };
    bool membersAnswer { true };
    // The only senders a successful fetch confirms; a number such as 13800000066 stays an
    // outsider.
    std::vector<ClusterMember> members { makeClusterMember("13800000001", "小明", "", 1), makeClusterMember("13800000002", "小红", "", 2) };
};

TEST_F(ClusterBufferTest, MessagesOfAnUnknownGroupComeOutOnceInOrderAfterItLoads)
{
    buffer.PushMsg(message(30, "13800000002", 1, "第一"));
    buffer.PushMsg(message(30, "13800000002", 2, "第二"));
    EXPECT_TRUE(read.empty());
    EXPECT_TRUE(buffer.FindClusterId(30));
    ASSERT_EQ(jobs.size(), 1u); // one fetch for both
    // One arriving while the fetch runs queues behind the others.
    auto job = std::move(jobs.front());
    // The moved-out job leaves an empty function in the queue, which must go before anything is
    // run from there.
    jobs.clear();
    buffer.PushMsg(message(30, "13800000002", 3, "第三"));
    job();
    EXPECT_EQ(read, (std::vector<std::string> { "第一", "第二", "第三" }));
    EXPECT_FALSE(buffer.FindClusterId(30));
    EXPECT_EQ(loaded, std::vector<uint32_t> { 30 });
    auto group = list.FindCluster(30);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->members.size(), 2u);
    EXPECT_EQ(db.GetClusterList().size(), 1u);
    EXPECT_TRUE(db.GetUnkownClusterMsg(30).empty());
    // Now known: the next message goes straight through.
    buffer.PushMsg(message(30, "13800000002", 4, "第四"));
    EXPECT_EQ(read.back(), "第四");
    EXPECT_EQ(fetches, 1);
}

// A group's details that come after another account's folder came into use
// are the previous account's: neither listed nor stored for the next one,
// and nothing is handed out; the group is no longer pending.
TEST_F(ClusterBufferTest, DetailsThatComeAfterAnAccountChangeAreDropped)
{
    ASSERT_TRUE(platform::setDataRoot(dir.path()));
    ASSERT_TRUE(platform::switchUserFolder("13900000021"));
    buffer.PushMsg(message(31, "13800000002", 1, "旧帐号的群消息"));
    ASSERT_EQ(jobs.size(), 1u);
    // The switch falls between queueing the fetch and running it, so the answer arrives under a
    // different account than the one that asked.
    ASSERT_TRUE(platform::switchUserFolder("13900000022"));
    runJobs();
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(list.FindCluster(31)) << "the previous account's group reached the next account's list";
    EXPECT_TRUE(db.GetClusterList().empty());
    EXPECT_FALSE(buffer.FindClusterId(31));
    EXPECT_TRUE(loaded.empty());
    ASSERT_TRUE(platform::switchUserFolder(""));
}

TEST_F(ClusterBufferTest, AFailedFetchKeepsThemParkedUntilTheNextMessage)
{
    serviceAnswers = false;
    buffer.PushMsg(message(31, "13800000002", 1, "一"));
    runJobs();
    EXPECT_TRUE(read.empty());
    // No longer pending although the message is still parked: this is what lets the next message
    // start a new fetch.
    EXPECT_FALSE(buffer.FindClusterId(31));
    EXPECT_FALSE(list.FindCluster(31));
    serviceAnswers = true;
    buffer.PushMsg(message(31, "13800000002", 2, "二"));
    runJobs();
    EXPECT_EQ(read, (std::vector<std::string> { "一", "二" }));
}

TEST_F(ClusterBufferTest, ANewSenderOfAKnownGroupRefetchesAndTheGroupSurvivesFailures)
{
    ClusterInfo known;
    known.clusterId = 32;
    // Starts with the first member only, so 13800000001 passes without a fetch and 13800000002 is
    // the unknown sender.
    known.members = { members[0] };
    list.put(known);
    buffer.PushMsg(message(32, "13800000001", 1, "自己人"));
    EXPECT_EQ(read, std::vector<std::string> { "自己人" });
    // A sender the list does not know yet: fetched again.
    membersAnswer = false;
    buffer.PushMsg(message(32, "13800000002", 2, "新来的"));
    runJobs();
    // The info came but no members, so the second message stays parked and only the first has been
    // read.
    EXPECT_EQ(read.size(), 1u);
    EXPECT_TRUE(list.FindCluster(32)) << "a known group stays after a failed fetch";
    membersAnswer = true;
    buffer.PushMsg(message(32, "13800000002", 3, "又来"));
    runJobs();
    EXPECT_EQ(read, (std::vector<std::string> { "自己人", "新来的", "又来" }));
}

TEST_F(ClusterBufferTest, OnlyMembersAreHandedOutAndOtherKindsPassAtOnce)
{
    buffer.PushMsg(message(33, "13800000066", 1, "冒充"));
    buffer.PushMsg(message(33, "13800000002", 2, "真的"));
    buffer.PushMsg(message(33, "13800000002", 3, "")); // nothing to show
    runJobs();
    EXPECT_EQ(read, std::vector<std::string> { "真的" });
    // Same group and same outsider as the refused message; only the type differs, and it is read
    // without running a job.
    TalkMsg talk = message(33, "13800000066", 4, "私聊");
    talk.type = TalkMsgTypeTalk;
    buffer.PushMsg(talk);
    EXPECT_EQ(read.back(), "私聊");
}

TEST_F(ClusterBufferTest, ParkedRowsSurviveARestart)
{
    serviceAnswers = false;
    buffer.PushMsg(message(34, "13800000002", 1, "留着"));
    runJobs();
    // A second connection to the same file; the new list and buffer share nothing else with the
    // fixture's, so the first message can only come from the stored rows.
    ClusterDB reopened(dir / "c.sqlite3");
    ClusterList list2(&reopened);
    ClusterMsgRecvBuffer again(list2, reopened);
    std::vector<std::string> out;
    again.setReader([&](const TalkMsg& m) { out.push_back(fixedString(m.body)); });
    // Runs the fetch inside PushMsg, so the result can be checked as soon as that call returns.
    again.setRunner([](std::function<Fetched()> work, std::function<void(Fetched)> done) { done(work()); });
    again.setFetcher([this](ClusterInfo record, const platform::UserHandle&) {
        Fetched f;
        f.info = record;
        f.infoOk = true;
        f.members = members;
        return f;
    });
    again.setOnGroupLoaded({});
    again.PushMsg(message(34, "13800000002", 2, "新的"));
    EXPECT_EQ(out, (std::vector<std::string> { "留着", "新的" }));
}

}
}
