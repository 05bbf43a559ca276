// The group database, the packed member list, the group list with its
// names and titles, and the command texts and local tips.
#include "Classes/cluster/ClusterCmdMessage.h"
#include "Classes/cluster/ClusterDB.h"
#include "Classes/cluster/ClusterList.h"
#include "Classes/friends/FriendList.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/storage/StoreFiles.h"
#include "platform/foundation/Paths.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SyncCountingVfs.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace murrex {
namespace {

// Builds a message in memory; it reaches a table once a test hands it to a ClusterDB. The default
// tick of 100 is the value OneMessageIsPickedByGroupSenderAndId expects back wherever the time was
// left alone.
TalkMsg groupMessage(uint32_t group, const char* from, uint64_t id, const char* body, int64_t tick = 100)
{
    // The empty braces zero the fields not set below, so status is 0 until a test assigns one.
    TalkMsg m {};
    m.type = TalkMsgTypeCluster;
    m.clusterId = group;
    setFixedText(m.from, from);
    m.msgId = id;
    m.tick = tick;
    setFixedText(m.body, body);
    return m;
}

// Gives a test its own data folder and signs in account 13800000001 with user id 100001. That
// account is "own" throughout: it turns up in the command texts, as the sender of tips and as the
// member shown as "我".
class ClusterStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root moves before anything else, so whatever the following calls look up under it
        // belongs to this test's folder. The settings are a global and start from defaults again,
        // since an earlier test in the process may have changed them.
        platform::setDataRoot(m_dir.path());
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, "13800000001");
        g_settings.userId = 100001;
        ClusterList::resetShared();
        ClusterDB::resetShared();
    }
    void TearDown() override
    {
        // Runs while m_dir still exists, because the fixture's members are destroyed after
        // TearDown. The list goes before the database, as a ClusterList is built on a pointer to
        // one.
        ClusterList::resetShared();
        ClusterDB::resetShared();
    }
    test::TempDir m_dir;
};

TEST_F(ClusterStoreTest, MembersSurvivePackingWithAwkwardNames)
{
    // "#" separates the parts of a member and "," the members, so both appear here inside names
    // and addresses. The literal "%23" and the lone "%" must come back unchanged instead of being
    // taken for escapes, and 4294967295 is the largest uint32_t, which a signed 32-bit conversion
    // would spoil.
    std::vector<ClusterMember> members = {
        makeClusterMember("13800000001", "小明", "http://h/a.png", 100001),
        makeClusterMember("13800000002", "A#,B%23 C", "http://h/x.png?a=1#frag,2", 100002),
        makeClusterMember("user#1,x", "😀emoji", "", 0),
        makeClusterMember("13800000004", "", "100%", 4294967295u),
    };
    std::string packed = packClusterMembers(members);
    auto back = unpackClusterMembers(packed);
    ASSERT_EQ(back.size(), members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fixedText(back[i].username), fixedText(members[i].username));
        EXPECT_EQ(fixedText(back[i].name), fixedText(members[i].name));
        EXPECT_EQ(fixedText(back[i].faceUrl), fixedText(members[i].faceUrl));
        EXPECT_EQ(back[i].userid, members[i].userid);
    }
    EXPECT_EQ(packClusterMembers({}), "");
    EXPECT_TRUE(unpackClusterMembers("").empty());
    // Pieces of other than four parts are skipped.
    EXPECT_EQ(unpackClusterMembers("a#b,,x#5aCP#u#7,").size(), 1u);
}

TEST_F(ClusterStoreTest, AFileOfTheOldLayoutKeepsItsRows)
{
    auto file = m_dir / "old.sqlite3";
    // Works on a copy, because the test stores a message in the file further down and the shared
    // test data has to stay as it is.
    std::filesystem::copy_file(test::testDataDir() / "cluster" / "old-layout.sqlite3", file);
    ClusterDB db(file);
    ASSERT_TRUE(db.isOpen());
    auto groups = db.GetClusterList();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].clusterId, 12u); // reverse of the table's order
    EXPECT_EQ(fixedText(groups[0].name), "周末爬山");
    EXPECT_TRUE(groups[0].recvMsg);
    EXPECT_FALSE(groups[0].hidden);
    ASSERT_EQ(groups[0].members.size(), 2u);
    EXPECT_EQ(fixedText(groups[0].members[1].name), "A#,B");
    EXPECT_EQ(fixedText(groups[0].members[1].faceUrl), "http://h/b.png");
    EXPECT_EQ(groups[0].members[1].userid, 100002u);
    EXPECT_FALSE(groups[1].recvMsg);
    EXPECT_TRUE(groups[1].members.empty());

    auto talk = db.GetTalkMsg(12);
    ASSERT_EQ(talk.size(), 2u); // the stored command is left out
    EXPECT_EQ(fixedText(talk[0].body), "早上好");
    EXPECT_EQ(talk[1].msgId, 1003u);
    EXPECT_EQ(talk[1].status, 4);
    EXPECT_EQ(db.GetUnReadTalks(), 3);
    EXPECT_EQ(db.GetUnkownClusterMsg(30).size(), 1u);
    // Writing keeps working on the old file.
    db.AddTalkMsg(groupMessage(12, "13800000002", 1004, "到了"));
    // The two messages read above and the one just added; the stored command stays out of the
    // count here too.
    EXPECT_EQ(db.GetTalkMsg(12).size(), 3u);
}

// A new file's tables cost the first start no sync; what is stored in it
// afterwards is synced as before, and so is an existing file's.
TEST_F(ClusterStoreTest, ANewFileIsMadeWithoutSyncsAndWritesSyncAfterwards)
{
    // Declared ahead of the databases, so that it counts from their opening on and outlives their
    // connections.
    test::SyncCountingVfs syncs;
    {
        ClusterDB db(m_dir / "s.sqlite3");
        ASSERT_TRUE(db.isOpen());
        EXPECT_EQ(syncs.count(), 0) << "making a new file";
        db.AddTalkMsg(groupMessage(5, "13800000002", 1, "hello"));
        // The count was still 0 one step earlier, so whatever it holds now came from storing the
        // message.
        EXPECT_GT(syncs.count(), 0) << "a message stored";
    }
    // Drops the syncs of the first message and of the close, which would otherwise satisfy the
    // last check by themselves.
    syncs.reset();
    ClusterDB again(m_dir / "s.sqlite3");
    ASSERT_TRUE(again.isOpen());
    EXPECT_EQ(again.GetTalkMsg(5).size(), 1u);
    again.AddTalkMsg(groupMessage(5, "13800000002", 2, "again"));
    EXPECT_GT(syncs.count(), 0) << "a message stored in an existing file";
}

TEST_F(ClusterStoreTest, MessagesConversationsAndParkedRows)
{
    ClusterDB db(m_dir / "c.sqlite3");
    ASSERT_TRUE(db.isOpen());
    // The mask keeps the read, write and execute bits of owner, group and others, so the
    // comparison demands exactly 0600: other users of the machine get no access to the messages.
    EXPECT_EQ(std::filesystem::status(m_dir / "c.sqlite3").permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(db.GetUnReadTalks(), 0);
    // Asking for a message that was not stored gives status 0, the same answer the deletion case
    // of the next test relies on.
    EXPECT_EQ(db.GetTalkMsgStatus(5, "13800000002", 1), 0);

    // The quotes and the SQL inside the body have to travel as plain data. If they reached the
    // statement as text, the row counts below would not come out.
    TalkMsg quote = groupMessage(5, "13800000002", 1, "it's \"quoted\"; DROP TABLE TALKMSG;--");
    db.AddTalkMsg(quote);
    db.AddTalkMsg(quote);
    EXPECT_TRUE(db.IsMsgRepeat(quote));
    EXPECT_EQ(db.GetTalkMsg(5).size(), 2u); // no uniqueness: callers ask IsMsgRepeat first
    // Ids are each sender's own counter: another member's message with the
    // same id, or the same id in another group, is new.
    EXPECT_FALSE(db.IsMsgRepeat(groupMessage(5, "13800000001", 1, "我也到了")));
    EXPECT_FALSE(db.IsMsgRepeat(groupMessage(6, "13800000002", 1, "别的群")));
    db.AddTalkMsg(groupMessage(5, "13800000002", 2, "")); // empty bodies are never stored
    EXPECT_EQ(db.GetTalkMsg(5).size(), 2u);
    db.SetTalkMsgStatus(5, "13800000002", 1, ChatMessageStatusRead);
    EXPECT_EQ(db.GetTalkMsgStatus(5, "13800000002", 1), ChatMessageStatusRead);
    // 2001 characters ending in a quote: the quote checks the update statement as above, and the
    // length checks that the body comes back cut to its fixed buffer, with one byte left for the
    // terminator.
    std::string longText(2000, 'x');
    longText += "'";
    db.UpdateTalkMsgMessage(longText, 5, "13800000002", 1);
    auto byId = db.GetTalkMsgByMsgid(5, "13800000002", 1);
    ASSERT_TRUE(byId);
    EXPECT_EQ(fixedText(byId->body).size(), sizeof(TalkMsg::body) - 1);
    // Both copies of the quoted message share group, sender and id, so a single deletion empties
    // the group.
    db.DelTalkMsg(5, "13800000002", 1);
    EXPECT_TRUE(db.GetTalkMsg(5).empty());

    // Conversation rows: counting and not counting.
    db.AddRecentTalk(groupMessage(5, "a", 3, "one", 10), false);
    EXPECT_EQ(db.GetUnReadTalksByClusterId(5), 0);
    db.AddRecentTalk(groupMessage(5, "a", 4, "two", 11), true);
    db.AddRecentTalk(groupMessage(6, "a", 5, "three", 12), true);
    db.AddRecentTalk(groupMessage(5, "a", 6, "four", 13), false);
    // Group 5 took three messages, of which the one with id 4 counted, so it has 1 unread. With
    // the one of group 6 that makes 2 unread in 2 groups. The later uncounted message "four"
    // replaced the text and left the count standing.
    EXPECT_EQ(db.GetUnReadTalksByClusterId(5), 1);
    EXPECT_EQ(db.GetUnReadTalks(), 2);
    EXPECT_EQ(db.GetUnReadClusterCount(), 2);
    auto rows = db.GetRecentTalks();
    ASSERT_EQ(rows.size(), 2u);
    // Group 5 was last touched at tick 13 and group 6 at 12, so the more recent conversation comes
    // first.
    EXPECT_EQ(rows[0].uid, 5u);
    EXPECT_EQ(fixedText(rows[0].content), "four");
    EXPECT_EQ(db.GetUnReadClusterList().front().at("type"), "MultiTalk");
    // Clearing takes away the unread count and keeps the row: 1 unread remains, that of group 6.
    // Deleting removes the row itself, which leaves the cleared row of group 5 as the single one.
    db.ClearRecentTalk(5);
    EXPECT_EQ(db.GetUnReadTalks(), 1);
    db.DeleteRecentTalk(6);
    EXPECT_EQ(db.GetRecentTalks().size(), 1u);

    // Parked messages come out once, oldest first.
    db.AddUnkownClusterMsg(groupMessage(9, "b", 20, "first"));
    db.AddUnkownClusterMsg(groupMessage(9, "b", 21, "second"));
    db.AddUnkownClusterMsg(groupMessage(8, "b", 22, "other"));
    // Fetching also removes what it returns, for the group asked about alone: a second fetch for 9
    // is empty, while the message parked for 8 is still there.
    auto parked = db.GetUnkownClusterMsg(9);
    ASSERT_EQ(parked.size(), 2u);
    EXPECT_EQ(fixedText(parked[0].body), "first");
    EXPECT_EQ(parked[0].type, TalkMsgTypeCluster);
    EXPECT_TRUE(db.GetUnkownClusterMsg(9).empty());
    EXPECT_EQ(db.GetUnkownClusterMsg(8).size(), 1u);
}

// Ids are each sender's own counter, so another member's message in the
// group, or any message of another group, can carry the id of ours. What
// our sending does to our message (acknowledgement, time, upload result,
// deletion) leaves those untouched.
TEST_F(ClusterStoreTest, OneMessageIsPickedByGroupSenderAndId)
{
    const char* own = "13800000001";
    const char* other = "13800000002";
    // One action on our message 7 in group 5, with the status, time and body that message must
    // show afterwards.
    struct Case {
        const char* what;
        std::function<void(ClusterDB&)> act;
        int64_t ownStatus, ownTick;
        const char* ownBody; // nullptr: gone
    };
    // Our message starts as Sending, tick 100, "mine", and the expected values differ from that
    // just where the action changes something. For the deletion the status is 0, the answer for a
    // missing row, and the tick is not compared.
    const std::vector<Case> cases {
        { "acknowledgement", [&](ClusterDB& db) { db.SetTalkMsgStatus(5, own, 7, ChatMessageStatusAccepted); }, ChatMessageStatusAccepted, 100, "mine" },
        { "server time", [&](ClusterDB& db) { db.SetTalkMsgTick(5, own, 7, 1700000100); }, ChatMessageStatusSending, 1700000100, "mine" },
        { "upload result", [&](ClusterDB& db) { db.UpdateTalkMsgMessage("Media:0:9:http://h/a.png", 5, own, 7); }, ChatMessageStatusSending, 100, "Media:0:9:http://h/a.png" },
        { "deletion", [&](ClusterDB& db) { db.DelTalkMsg(5, own, 7); }, 0, 100, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows have no uniqueness, so a file kept from the previous case would add its messages to
        // this one's. That case's connection is closed by now, since it lived inside the loop
        // body.
        std::filesystem::remove(m_dir / "ids.sqlite3");
        ClusterDB db(m_dir / "ids.sqlite3");
        TalkMsg mine = groupMessage(5, own, 7, "mine");
        mine.status = ChatMessageStatusSending;
        TalkMsg theirs = groupMessage(5, other, 7, "theirs");
        theirs.status = ChatMessageStatusReceived;
        TalkMsg elsewhere = groupMessage(6, own, 7, "elsewhere");
        elsewhere.status = ChatMessageStatusSending;
        // Theirs goes in ahead of ours, so an action or lookup that went by id alone would meet
        // the wrong row first. The different statuses and bodies make such a mix-up visible.
        for (const TalkMsg* m : { &theirs, &mine, &elsewhere })
            db.AddTalkMsg(*m);
        c.act(db);

        auto stored = db.GetTalkMsgByMsgid(5, own, 7);
        EXPECT_EQ(stored.has_value(), c.ownBody != nullptr);
        if (stored && c.ownBody) {
            EXPECT_EQ(fixedText(stored->body), c.ownBody);
            EXPECT_EQ(stored->status, c.ownStatus);
            EXPECT_EQ(stored->tick, c.ownTick);
        }
        EXPECT_EQ(db.GetTalkMsgStatus(5, own, 7), c.ownStatus);
        for (const TalkMsg* untouched : { &theirs, &elsewhere }) {
            auto row = db.GetTalkMsgByMsgid(untouched->clusterId, fixedText(untouched->from), 7);
            ASSERT_TRUE(row);
            EXPECT_EQ(fixedText(row->body), fixedText(untouched->body));
            EXPECT_EQ(row->status, untouched->status);
            EXPECT_EQ(row->tick, untouched->tick);
        }
        // Group 5 holds theirs and ours, or theirs alone after the deletion. The third message
        // lies in group 6 and does not count here.
        EXPECT_EQ(db.GetTalkMsg(5).size(), c.ownBody ? 2u : 1u);
    }
}

// A group database that cannot be used as it stands is found at open,
// kept aside beside it and replaced by a new one that takes messages.
TEST_F(ClusterStoreTest, ADamagedOrForeignFileIsKeptAsideAndANewOneMade)
{
    // Writes 60 messages of 400 characters, about 24000 bytes of text, so the file spans several
    // pages. The database closes as the lambda returns, which leaves the mark of a clean close.
    auto healthy = [&](const std::filesystem::path& file) {
        ClusterDB db(file);
        for (uint64_t i = 1; i <= 60; ++i)
            db.AddTalkMsg(groupMessage(7, "13800000002", i, std::string(400, char('a' + i % 26)).c_str()));
    };
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> spoil;
    };
    const Case cases[] = {
        { "a text file", [](const std::filesystem::path& file) { std::ofstream(file) << "not a database\n" << std::string(5000, 'x'); } },
        { "random pages",
            [&](const std::filesystem::path& file) {
                healthy(file);
                // A file closed cleanly is checked by its header alone: the
                // pages are looked at after a run that did not close it.
                std::filesystem::remove(storefiles::closedMarkOf(file));
                // Opening for both reading and writing keeps the existing content; a plain output
                // stream would truncate the file and leave no database to damage.
                std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
                // Leaves the first 4096 bytes alone, where SQLite's file header lies. The file
                // still looks like a database, and the damage shows when the pages behind it are
                // read.
                f.seekp(4096);
                std::string noise;
                // A fixed seed produces the same noise in every run, so a failure can be repeated.
                uint32_t seed = 12345;
                for (int i = 0; i < 4096 * 6; ++i)
                    noise.push_back(char((seed = seed * 1103515245 + 12345) >> 16));
                f.write(noise.data(), std::streamsize(noise.size()));
            } },
        { "tables with other columns",
            [](const std::filesystem::path& file) {
                // This file is a sound SQLite database, so a check of header or pages finds
                // nothing wrong with it. What gives it away is that TALKMSG lacks the columns the
                // messages need.
                sqlite3* db = nullptr;
                sqlite3_open(file.c_str(), &db);
                sqlite3_exec(db, "CREATE TABLE TALKMSG (A TEXT, B TEXT); INSERT INTO TALKMSG VALUES ('x','y');", nullptr, nullptr, nullptr);
                sqlite3_close(db);
            } },
    };
    for (const auto& c : cases) {
        // The loop variable is a reference into the array, so subtracting the array's start gives
        // the index: spoilt-0, spoilt-1 and spoilt-2. A copy of the element would break that.
        auto file = m_dir / (std::string("spoilt-") + std::to_string(&c - cases) + ".sqlite3");
        c.spoil(file);
        // Taken after the spoiling, since that step can write through a ClusterDB as well. Setting
        // the file aside and making a new one must not count as a failed write.
        uint64_t failuresBefore = storeWriteFailures();
        ClusterDB db(file);
        ASSERT_TRUE(db.isOpen()) << c.what;
        ASSERT_TRUE(db.setAsidePath()) << c.what;
        EXPECT_EQ(db.setAsidePath()->parent_path(), file.parent_path()) << c.what;
        EXPECT_TRUE(std::filesystem::exists(*db.setAsidePath())) << c.what;
        db.AddTalkMsg(groupMessage(9, "13800000002", 1, "新的"));
        EXPECT_EQ(db.GetTalkMsg(9).size(), 1u) << c.what;
        EXPECT_EQ(storeWriteFailures(), failuresBefore) << c.what;
        // Going on with the file already open (the account's folder taken
        // again at start) keeps the connection and the set-aside record.
        const auto aside = db.setAsidePath();
        db.reopen(file);
        EXPECT_EQ(db.setAsidePath(), aside) << c.what;
        EXPECT_EQ(db.GetTalkMsg(9).size(), 1u) << c.what;
    }
}

namespace {

// The letter of a body follows from its id: 1 gives 'b', 25 gives 'z', 26 gives 'a'.
// expectReadableMessagesKept rebuilds the expected text from the id alone, so the two formulas
// have to change together.
void fillGroup(ClusterDB& db)
{
    for (uint64_t i = 1; i <= 60; ++i)
        db.AddTalkMsg(groupMessage(7, "13800000002", i, std::string(400, char('a' + i % 26)).c_str()));
}

// Noise over one page of the messages, in the middle of them (as SQLite's
// page statistics place them).
void damagePages(const std::filesystem::path& file)
{
    int page = 0;
    {
        sqlite3* db = nullptr;
        // Read-only, so that looking up the page leaves the file untouched, and closed again
        // before the noise is written past SQLite.
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* leaves = nullptr;
        // dbstat exists where SQLite was built with it. Without it the statement stays null,
        // stepping yields no rows and the size check below fails.
        sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name='TALKMSG' AND pagetype='leaf' ORDER BY pageno;", -1, &leaves, nullptr);
        std::vector<int> pages;
        while (sqlite3_step(leaves) == SQLITE_ROW)
            pages.push_back(sqlite3_column_int(leaves, 0));
        sqlite3_finalize(leaves);
        sqlite3_close(db);
        // With three leaves or more, the middle one has readable neighbours on both sides, so
        // there are messages to keep before and after the damage.
        ASSERT_GT(pages.size(), 2u);
        page = pages[pages.size() / 2];
    }
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    // SQLite numbers pages from 1, so page 5 starts at 4 * 4096 = 16384. The noise is one page
    // long and ends where the next begins.
    f.seekp(std::streamoff(4096) * (page - 1));
    std::string noise(4096, '\xA5');
    f.write(noise.data(), std::streamsize(noise.size()));
}

// The new file took the messages the damaged pages did not hold, each as
// it was and in its order, and no more.
void expectReadableMessagesKept(ClusterDB& db)
{
    auto kept = db.GetTalkMsg(7);
    // Some messages must survive and some must be missing: a leaf holds several of these
    // 400-character rows, so the damaged one takes a few of the 60 with it.
    EXPECT_GT(kept.size(), 0u);
    EXPECT_LT(kept.size(), 60u);
    ASSERT_TRUE(db.salvage());
    EXPECT_TRUE(db.salvage()->rowsLost);
    // The salvage's own tally has to agree with what can be read back from the new table.
    EXPECT_EQ(db.salvage()->rowsOf("TALKMSG"), int64_t(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(fixedText(kept[i].body), std::string(400, char('a' + kept[i].msgId % 26))) << kept[i].msgId;
        if (i > 0) {
            // Strictly rising ids show two things at once: the order was kept and no message was
            // copied twice.
            EXPECT_LT(kept[i - 1].msgId, kept[i].msgId);
        }
    }
}

// A run that opens the group database and ends without closing it (killed,
// crashed).
void runThatEndsUncleanly(const std::filesystem::path& file)
{
    // A separate process is needed because the database must end without its destructor, which a
    // scope in this process would run.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // On the heap and not deleted; _exit runs no destructors either, so nothing closes the
        // database or leaves the mark.
        auto* db = new ClusterDB(file);
        // A failed expectation in the child would not reach the parent's test result, so the exit
        // code carries it: 0 if the database opened and its mark was gone while it was open.
        _exit(db->isOpen() && !std::filesystem::exists(storefiles::closedMarkOf(file)) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}

// The open costs the same however long the groups' history: a file as its
// clean close left it is checked by its header (damage under a forged mark
// passes), and the mark is taken as the file opens. A run that meets the
// damage leaves no mark, so the next open reads every page and keeps the
// file aside.
TEST_F(ClusterStoreTest, AFileClosedCleanlyIsCheckedByItsHeaderAndDamageMetLaterIsCheckedInFullNextTime)
{
    const auto file = m_dir / "groups.sqlite3";
    const auto mark = storefiles::closedMarkOf(file);
    {
        ClusterDB db(file);
        fillGroup(db);
    }
    ASSERT_TRUE(std::filesystem::exists(mark)) << "a clean close leaves its mark";
    damagePages(file);
    storefiles::markClosedCleanly(file); // as if the close had left it so
    {
        ClusterDB db(file);
        ASSERT_TRUE(db.isOpen());
        EXPECT_FALSE(db.setAsidePath()) << "the cheap check read every page";
        EXPECT_FALSE(std::filesystem::exists(mark)) << "the open takes the mark";
        (void)db.GetTalkMsg(7); // meets the damage
    }
    // The scope above ended with an ordinary close, yet no mark came back, because the read had
    // run into the damage. That absence is what makes the next open go through every page.
    EXPECT_FALSE(std::filesystem::exists(mark));
    ClusterDB db(file);
    ASSERT_TRUE(db.isOpen());
    EXPECT_TRUE(db.setAsidePath());
    expectReadableMessagesKept(db);
}

TEST_F(ClusterStoreTest, DamagedPagesAreFoundAtOpenAfterARunThatEndedUncleanlyAndTheFileIsKeptAside)
{
    const auto file = m_dir / "groups.sqlite3";
    {
        ClusterDB db(file);
        fillGroup(db);
    }
    // Comes before the damage: the child opens a sound file and takes the mark that filling it
    // left. The open under test is then the first to meet the bad page, and finds no mark.
    runThatEndsUncleanly(file);
    damagePages(file);
    ClusterDB db(file);
    ASSERT_TRUE(db.isOpen());
    EXPECT_TRUE(db.setAsidePath());
    expectReadableMessagesKept(db);
}

// Every write the group database cannot take is counted: the IM client
// does not acknowledge the group message it concerned.
TEST_F(ClusterStoreTest, WritesThatFailAreCounted)
{
    ClusterDB db(m_dir / "full.sqlite3");
    db.AddTalkMsg(groupMessage(1, "a", 1, "x"));
    uint64_t before = storeWriteFailures();
    {
        // Holds for the inner block alone. The message of 8000 characters cannot fit under 1024
        // bytes, while the first one was stored before the limit applied.
        test::FileSizeLimit full(1024);
        db.AddTalkMsg(groupMessage(1, "a", 2, std::string(8000, 'y').c_str()));
    }
    EXPECT_GT(storeWriteFailures(), before);
    // The refused message left no row behind, and the same connection takes the next one once the
    // limit is gone: first 1 message, then 2.
    EXPECT_EQ(db.GetTalkMsg(1).size(), 1u);
    db.AddTalkMsg(groupMessage(1, "a", 3, "z"));
    EXPECT_EQ(db.GetTalkMsg(1).size(), 2u);
}

TEST_F(ClusterStoreTest, WithoutAConnectionEverythingIsEmpty)
{
    // SQLite creates a missing file but not missing folders, so this open fails. The calls below
    // must then return empty or zero results instead of using a connection that is not there.
    ClusterDB db(m_dir / "no" / "such" / "folder" / "c.sqlite3");
    EXPECT_FALSE(db.isOpen());
    db.AddTalkMsg(groupMessage(1, "a", 1, "x"));
    EXPECT_TRUE(db.GetTalkMsg(1).empty());
    EXPECT_TRUE(db.GetClusterList().empty());
    EXPECT_EQ(db.GetUnReadTalks(), 0);
    EXPECT_FALSE(db.GetTalkMsgByMsgid(1, "a", 1));
}

TEST_F(ClusterStoreTest, TheListHandsOutCopiesAndStoresWhatItRemoves)
{
    ClusterDB db(m_dir / "c.sqlite3");
    ClusterInfo stored;
    stored.clusterId = 40;
    // Stored before the list is made, which is how the list comes to hold a group at once: it
    // loads the database's groups as it is constructed. The database is declared first and so
    // outlives the list that points to it.
    db.AddCluster(stored);
    ClusterList list(&db);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_FALSE(list.GetAt(-1));
    EXPECT_FALSE(list.GetAt(1));
    ClusterInfo a = list.CreateCluster(41);
    EXPECT_TRUE(a.hidden);
    EXPECT_TRUE(a.recvMsg);
    // Creating a listed id again adds nothing: 40 and 41 make two.
    list.CreateCluster(41);
    EXPECT_EQ(list.Count(), 2);
    // Changes go in through this callback, since the ClusterInfo handed out earlier is detached
    // from the list.
    list.update(41, [](ClusterInfo& c) { setFixedText(c.name, "新名"); });
    EXPECT_EQ(fixedText(a.name), ""); // a copy
    EXPECT_EQ(fixedText(list.FindCluster(41)->name), "新名");
    // Only a listed group touches the database.
    ClusterInfo other;
    other.clusterId = 50;
    // Goes into the database behind the list's back, after the list was loaded, so the list does
    // not know group 50.
    db.AddCluster(other);
    list.RemoveCluster(50);
    // Groups 40 and 50. Removing 50 through the list changed nothing, and 41, created through the
    // list, is not among the database's groups.
    EXPECT_EQ(db.GetClusterList().size(), 2u);
    list.RemoveCluster(40);
    EXPECT_EQ(db.GetClusterList().size(), 1u);
    EXPECT_FALSE(list.FindCluster(40));
}

TEST_F(ClusterStoreTest, TitlesAndMemberNames)
{
    auto group = [](const char* name, std::vector<const char*> members) {
        ClusterInfo c;
        c.clusterId = 3;
        setFixedText(c.name, name);
        for (const char* m : members)
            c.members.push_back(makeClusterMember("x", m, "", 0));
        return c;
    };
    struct Case { ClusterInfo info; const char* title; };
    // A name is cut to six units, in which an emoji takes two: four emoji become three. "..." and
    // the member count follow even when nothing was cut, as with "ABCDEF". Without a name, the
    // first three member names stand in, each with a comma after it.
    for (const Case& c : { Case { group("ABCDEFG", { "a", "b", "c" }), "ABCDEF...(3人)" },
             Case { group("", { "A", "B", "C", "D" }), "A,B,C,...(4人)" },
             Case { group("", {}), "...(0人)" },
             Case { group("周末爬山小分队", { "a" }), "周末爬山小分...(1人)" },
             Case { group("😀😀😀😀", { "a" }), "😀😀😀...(1人)" },
             Case { group("ABCDEF", { "a" }), "ABCDEF...(1人)" } }) {
        EXPECT_EQ(clusterListTitle(c.info), c.title);
    }

    FriendList roster;
    FriendInfo* hong = roster.CreateFriend("13800000002", false);
    setFixedText(hong->showName, "小红");
    FriendInfo* outsider = roster.CreateFriend("13800000009", false);
    setFixedText(outsider->showName, "老九");
    ClusterInfo g;
    g.clusterId = 7;
    g.members = { makeClusterMember("13800000001", "我自己", "", 1), makeClusterMember("13800000002", "hong", "", 2),
        makeClusterMember("13800000003", "阿刚", "", 3) };
    // Put into the shared list because clusterMemberDisplayName gets just a group id and a user
    // name and has to find the group itself.
    ClusterList::shared().put(g);
    struct Name { uint32_t group; const char* user; const char* shown; };
    // Our own account reads "我" whatever its member name. A friend's showName goes before the
    // member name, so "小红" and not "hong"; a member who is no friend keeps the member name; a
    // friend outside the group is still named. An unknown user, group 0 or an unlisted group gives
    // an empty text.
    for (const Name& n : { Name { 0, "13800000002", "" }, Name { 7, "13800000001", "我" }, Name { 7, "13800000002", "小红" },
             Name { 7, "13800000003", "阿刚" }, Name { 7, "13800000009", "老九" }, Name { 7, "13800000099", "" },
             Name { 99, "13800000003", "" } }) {
        EXPECT_EQ(clusterMemberDisplayName(n.group, n.user), n.shown) << n.user;
    }
    EXPECT_EQ(clusterHeadOwner(12), "c12");
}

TEST_F(ClusterStoreTest, CommandTextsAndTips)
{
    EXPECT_EQ(ClusterCmdText::Create(), "CMD[[ClusterCreate]]");
    EXPECT_EQ(ClusterCmdText::Dismiss(), "CMD[[ClusterDismiss]]");
    EXPECT_EQ(ClusterCmdText::UpdateName("13800000001", 100001, "周末"), "CMD[[ClusterName:13800000001:100001:周末]]");
    EXPECT_EQ(ClusterCmdText::UpdateName("13800000001", 100001, ""), "CMD[[ClusterName:13800000001:100001:]]");
    // A ":" inside a name would split it at the receivers.
    EXPECT_EQ(ClusterCmdText::UpdateName("a", 1, "x:y"), "CMD[[ClusterName:a:1:x：y]]");
    EXPECT_EQ(ClusterCmdText::Invite("a", 1, "小红、阿刚"), "CMD[[ClusterInvite:a:1:小红、阿刚]]");
    EXPECT_EQ(ClusterCmdText::Delete("13800000003", 100003), "CMD[[ClusterRemove:13800000003:100003]]");
    // Long texts are shortened to fit: 254 bytes for a new name, 511 for an invitation. The cut
    // falls inside the text and not at the end of the command, so the closing "]]" stays.
    EXPECT_LE(ClusterCmdText::UpdateName("a", 1, std::string(600, 'n')).size(), 254u);
    EXPECT_LE(ClusterCmdText::Invite("a", 1, std::string(900, 'n')).size(), 511u);
    EXPECT_TRUE(ClusterCmdText::Invite("a", 1, std::string(900, 'n')).ends_with("]]"));

    std::vector<std::pair<std::string, std::string>> sent;
    ClusterCmdMessage::setSender([&](const std::string& to, const std::string& body) { sent.emplace_back(to, body); });
    ClusterCmdMessage::UpdateName(12, "新名");
    // The sender refers to the local vector above, so it is taken out again before that vector
    // goes away.
    ClusterCmdMessage::setSender({});
    ASSERT_EQ(sent.size(), 1u);
    // The recipient is the group id as decimal text. The account and user id in the body come from
    // the settings made in SetUp.
    EXPECT_EQ(sent[0].first, "12");
    EXPECT_EQ(sent[0].second, "CMD[[ClusterName:13800000001:100001:新名]]");

    ClusterDB db(m_dir / "c.sqlite3");
    // Starts the conversation with 1 unread. The tip passed with false replaces the shown text and
    // leaves the count at 1; the one passed with true raises it to 2.
    db.AddRecentTalk(groupMessage(12, "x", 1, "earlier", 5), true);
    ClusterCmdMessage::AddClusterTip(12, "你将阿刚移出群聊", false, db);
    EXPECT_EQ(db.GetUnReadTalksByClusterId(12), 1);
    EXPECT_EQ(fixedText(db.GetRecentTalks()[0].content), "你将阿刚移出群聊");
    ClusterCmdMessage::AddClusterTip(12, "tip", true, db);
    EXPECT_EQ(db.GetUnReadTalksByClusterId(12), 2);
    auto talk = db.GetTalkMsg(12);
    // The two tips. "earlier" went into the conversation row alone and is no stored message.
    ASSERT_EQ(talk.size(), 2u);
    // The stored message carries the "+ClusterTip+:" prefix, while the conversation row checked
    // above shows the bare text.
    EXPECT_EQ(fixedText(talk[0].body), "+ClusterTip+:你将阿刚移出群聊");
    EXPECT_EQ(talk[0].msgId, 0u);
    EXPECT_EQ(fixedText(talk[0].from), "13800000001");
}

}
}
