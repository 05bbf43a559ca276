// The database file as a whole: set-up, upgrades of older files, damaged and
// unopenable files, crashes in the middle of a write, several threads.
#include "tests/Classes/storage/StorageTestSupport.h"

#include "platform/foundation/File.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace murrex;
using namespace murrex::test;

namespace {

std::vector<std::string> columnsOf(const std::filesystem::path& file, const std::string& table)
{
    std::vector<std::string> names;
    for (auto& row : rawQuery(file, "SELECT name FROM pragma_table_info('" + table + "');"))
        names.push_back(row[0]);
    return names;
}

bool contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

}

class DBCore : public StoreTest { };

TEST_F(DBCore, FreshFileHasTheTwelveTablesWithEveryColumn)
{
    Rows tables = raw("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name;");
    std::vector<std::string> names;
    for (auto& row : tables)
        names.push_back(row[0]);
    EXPECT_EQ(names, (std::vector<std::string> { "ABRECORD", "CALLREC", "FRIENDMAPPINGGIFT", "FriendInfoExtra", "IMHOST",
                         "NEWFRIEND2", "OFFLINEMSG", "QUICKREPLYMESSAGE_TABLE", "RECENTSMS", "RECENTTALK", "ROSTERS", "TALKMSG" }));
    // These two tables are created without the columns later builds added;
    // they must still have them on a fresh file, whatever build made it.
    auto gift = columnsOf(file(), "FRIENDMAPPINGGIFT");
    for (const char* column : { "GIFTNAME", "GIFTURL", "GIFTPRICE" })
        EXPECT_TRUE(contains(gift, column)) << column;
    auto extra = columnsOf(file(), "FriendInfoExtra");
    for (const char* column : { "Stars", "Charm", "Tyrant", "radioChargePrice", "videoChargePrice" })
        EXPECT_TRUE(contains(extra, column)) << column;
    EXPECT_EQ(columnsOf(file(), "ROSTERS").size(), 21u);
    EXPECT_EQ(m_db->openError(), "");
    EXPECT_FALSE(m_db->setAsidePath());
}

TEST_F(DBCore, FileOfAnOlderBuildGetsItsMissingColumnsAndKeepsItsRows)
{
    m_db.reset();
    std::filesystem::remove(file());
    ASSERT_TRUE(rawExec(file(),
        "CREATE TABLE ROSTERS (USERNAME TEXT PRIMARY KEY,SHOWNAME TEXT,UID INTEGER,STATUS INTEGER,STRANGER INTEGER default 0,"
        "SIGNATURE TEXT,FACEURL TEXT,LARGE TEXT,FRIENDSTATUS INTEGER,MEMBERRED TEXT,MEMBERBlUE TEXT);"
        "INSERT INTO ROSTERS VALUES('13900000001','Ann',7,1,0,'sig','http://f/a.png',NULL,NULL,NULL,NULL);"
        "CREATE TABLE CALLREC (ID INTEGER PRIMARY KEY AUTOINCREMENT, PHONE TEXT, TICK INTEGER, SECONDS INTEGER, CALLTYPE INTEGER, CALLDIR INTEGER, GROUPID INTEGER);"
        "INSERT INTO CALLREC (PHONE,TICK,SECONDS,CALLTYPE,CALLDIR,GROUPID) VALUES('10086',1700000000,30,1,1,4);"
        "CREATE TABLE TALKMSG (ID INTEGER PRIMARY KEY AUTOINCREMENT, FROMUSER TEXT, TOUSER TEXT, MSGID TEXT, TICK INTEGER, STATUS INTEGER, TYPE INTEGER, CONTENT TEXT);"
        "INSERT INTO TALKMSG (FROMUSER,TOUSER,MSGID,TICK,STATUS,TYPE,CONTENT) VALUES('13900000001','13800000000','42',1700000000,0,2,'old hello');"
        "CREATE TABLE RECENTTALK (FROMUSER TEXT PRIMARY KEY, UID INTEGER, CONTENT TEXT, MSGID TEXT, TICK INTEGER, UNREAD INTEGER default 0);"
        "INSERT INTO RECENTTALK VALUES('13900000001',7,'old hello','42',1700000000,2);"
        "CREATE TABLE FRIENDMAPPINGGIFT  (USERNAME TEXT,GIFTID INTEGER , GIFTCOUNT INTEGER);"
        "INSERT INTO FRIENDMAPPINGGIFT VALUES('13900000001',3,2);"
        "CREATE TABLE FriendInfoExtra (ID INTEGER PRIMARY KEY AUTOINCREMENT, userId TEXT, grownNumber TEXT);"
        "INSERT INTO FriendInfoExtra (userId,grownNumber) VALUES('7','55');"
        "CREATE TABLE QUICKREPLYMESSAGE_TABLE (CONTENTID INTEGER PRIMARY KEY, CONTENTMESSAGE TEXT);"
        "INSERT INTO QUICKREPLYMESSAGE_TABLE VALUES(18,'mine');"));

    m_db = openStore("101");
    ASSERT_TRUE(m_db->isOpen()) << m_db->openError();
    EXPECT_FALSE(m_db->setAsidePath());

    for (const char* column : { "SEX", "REMARKNAME", "destroy", "MEMBERYELLOW", "VIP" })
        EXPECT_TRUE(contains(columnsOf(file(), "ROSTERS"), column)) << column;
    FriendInfo ann {};
    setFixedText(ann.username, "13900000001");
    setFixedText(ann.sex, "-1");
    ASSERT_TRUE(m_db->FindFriendInfo(ann));
    EXPECT_EQ(fixedText(ann.showName), "Ann");
    EXPECT_EQ(fixedText(ann.sex), "-1"); // NULL in an added column leaves the field alone
    EXPECT_EQ(ann.vip, 0);
    EXPECT_FALSE(ann.destroy);

    auto msgs = m_db->GetTalkMsg("13900000001", TalkMsgTypeTalk);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(fixedText(msgs[0].body), "old hello");
    EXPECT_EQ(msgs[0].msgId, 42u);
    EXPECT_EQ(msgs[0].sceneId, 0);
    EXPECT_EQ(msgs[0].totalTime, 0);

    auto lines = m_db->GetRecentTalks();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].unread, 2);
    EXPECT_EQ(raw("SELECT SCENEID, TOTALTIME FROM RECENTTALK;"), (Rows { { "<null>", "0" } }));

    EXPECT_EQ(m_db->GetCallRecordsByGroupID(4).size(), 1u);

    auto gifts = m_db->GetGiftListByUserName("13900000001");
    ASSERT_EQ(gifts.size(), 1u);
    EXPECT_EQ(gifts[0]._giftCount, 2);
    EXPECT_FALSE(gifts[0]._giftName);

    auto extra = m_db->getFriendInfoExtraById("7");
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->grownNumber, "55");
    EXPECT_EQ(extra->starts, "1");
    EXPECT_EQ(extra->charm, "0");

    // The new build writes the defaults once; the user's own text stays.
    auto replies = m_db->getAllQuickReplyMessage();
    ASSERT_EQ(replies.size(), 18u);
    EXPECT_EQ(fixedText(replies[0].contentMessage), "mine");
}

TEST_F(DBCore, QuickRepliesAreReseededOncePerBuildAndEditsSurviveRestarts)
{
    auto replies = m_db->getAllQuickReplyMessage();
    ASSERT_EQ(replies.size(), 17u);
    EXPECT_EQ(fixedText(replies.front().contentMessage), "hi\uFF0C美女");
    EXPECT_EQ(fixedText(replies.back().contentMessage), "Murrex视频一下好吗\uFF1F");
    EXPECT_EQ(m_db->getMaxQuickReplayMessageById(), 17);

    QuickReplyMessageEntity edited {};
    setFixedText(edited.contentId, "3");
    setFixedText(edited.contentMessage, "edited");
    m_db->AddQuickReplayMessage(edited);
    EXPECT_TRUE(m_db->deleteQuickReplayMessageById("5"));
    QuickReplyMessageEntity added {};
    setFixedText(added.contentId, std::to_string(m_db->getMaxQuickReplayMessageById() + 1));
    setFixedText(added.contentMessage, "added");
    m_db->AddQuickReplayMessage(added);

    // Same build again (the stored build in the settings may still differ
    // until the next web login): the user's changes stay.
    m_db = openStore(kBuild);
    replies = m_db->getAllQuickReplyMessage();
    ASSERT_EQ(replies.size(), 17u);
    EXPECT_EQ(fixedText(replies[0].contentId), "18");
    auto text3 = std::find_if(replies.begin(), replies.end(), [](auto& r) { return fixedText(r.contentId) == "3"; });
    ASSERT_NE(text3, replies.end());
    EXPECT_EQ(fixedText(text3->contentMessage), "edited");

    // A new build restores the defaults and keeps the added text.
    m_db = openStore("200");
    replies = m_db->getAllQuickReplyMessage();
    ASSERT_EQ(replies.size(), 18u);
    EXPECT_EQ(fixedText(replies[0].contentMessage), "added");
    EXPECT_EQ(m_db->GetQuickEplyMessageRowId(), 18);
    EXPECT_TRUE(m_db->deleteQuickReplayMessageById("999"));
}

TEST_F(DBCore, FileThatIsNoDatabaseIsKeptAsideAndTheStoreStartsAfresh)
{
    m_db.reset();
    const std::string garbage = "this is not a database file\n" + std::string(5000, 'x');
    ASSERT_TRUE(platform::writeFileAtomically(file(), garbage));

    m_db = openStore();
    ASSERT_TRUE(m_db->isOpen());
    EXPECT_NE(m_db->openError().find("kept as"), std::string::npos) << m_db->openError();
    auto aside = m_db->setAsidePath();
    ASSERT_TRUE(aside);
    EXPECT_EQ(aside->parent_path(), file().parent_path());
    EXPECT_EQ(platform::readFile(*aside), garbage);

    auto msg = makeMsg("a", kMe, 1, "works");
    m_db->AddTalkMsg(&msg);
    EXPECT_EQ(m_db->GetTalkMsg("a", TalkMsgTypeTalk).size(), 1u);
}

TEST_F(DBCore, DamagedPagesAreFoundAtOpenAndTheFileIsKeptAside)
{
    for (uint64_t i = 1; i <= 400; ++i) {
        auto msg = makeMsg("13900000001", kMe, i, std::string(200, 'a' + i % 26));
        m_db->AddTalkMsg(&msg);
    }
    m_db.reset(); // checkpoints the log into the file
    {
        std::fstream f(file(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096 * 3);
        std::string noise(4096 * 4, '\xA5');
        f.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    }
    m_db = openStore();
    ASSERT_TRUE(m_db->isOpen());
    EXPECT_TRUE(m_db->setAsidePath());
    EXPECT_FALSE(m_db->openError().empty());
    EXPECT_TRUE(m_db->GetTalkMsg("13900000001", TalkMsgTypeTalk).empty());
}

TEST_F(DBCore, WithoutAFileEveryOperationRunsAndFindsNothing)
{
    DB db(DBOptions { m_dir / "no" / "such" / "folder" / "murrex.sqlite3", kBuild, &m_settings });
    EXPECT_FALSE(db.isOpen());
    EXPECT_NE(db.openError(), "");
    auto msg = makeMsg("a", kMe, 1, "dropped");
    db.AddTalkMsg(&msg);
    EXPECT_TRUE(db.GetTalkMsg("a", TalkMsgTypeTalk).empty());
    EXPECT_FALSE(db.IsMsgRepeat(msg));
    EXPECT_EQ(db.GetUnReadTalks(), 0);
    EXPECT_FALSE(db.GetTalkMsgByMsgid(1));
    EXPECT_TRUE(db.getAllQuickReplyMessage().empty());
    CallRec call {};
    setFixedText(call.calledInfo, "10086");
    db.AddCallRecord(call);
    EXPECT_EQ(call.groupID, 0);
    EXPECT_EQ(m_settings.callRecordGroupCounter(), 0);
}

TEST_F(DBCore, CrashDuringBatchWritesLeavesTheLastCommittedState)
{
    constexpr int kBatch = 150;
    m_db.reset();
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        MemoryDBSettings settings;
        DB db(DBOptions { file(), kBuild, &settings });
        std::vector<FriendInfo> records(kBatch);
        std::vector<FriendInfo*> list;
        for (auto& r : records)
            list.push_back(&r);
        for (int batch = 0;; ++batch) {
            for (int i = 0; i < kBatch; ++i) {
                records[i] = FriendInfo {};
                setFixedText(records[i].username, std::to_string(batch * kBatch + i));
                setFixedText(records[i].signature, std::string(300, 's'));
            }
            db.AddListFriendsRecord(list);
            char done = 1;
            if (write(pipeFds[1], &done, 1) != 1)
                _exit(1);
        }
    }
    close(pipeFds[1]);
    int committed = 0;
    char done;
    while (committed < 8 && read(pipeFds[0], &done, 1) == 1)
        ++committed;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    while (read(pipeFds[0], &done, 1) == 1)
        ++committed;
    close(pipeFds[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(raw("PRAGMA integrity_check;"), (Rows { { "ok" } }));
    int rows = std::stoi(raw("SELECT count(*) FROM ROSTERS;")[0][0]);
    EXPECT_EQ(rows % kBatch, 0) << "a batch was half written";
    EXPECT_GE(rows, committed * kBatch);
    m_db = openStore();
    EXPECT_FALSE(m_db->setAsidePath());
    EXPECT_EQ(m_db->GetFriendsCount(), rows);
}

TEST_F(DBCore, SeveralThreadsShareTheOneConnection)
{
    constexpr int kThreads = 4, kEach = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::string peer = "1390000000" + std::to_string(t);
            for (int i = 0; i < kEach; ++i) {
                auto msg = makeMsg(peer, kMe, static_cast<uint64_t>(t * 1000 + i), "hi");
                m_db->AddTalkMsg(&msg);
                m_db->AddRecentTalk(msg, 0, true);
                m_db->GetUnReadTalks();
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(m_db->GetUnReadTalks(), kThreads * kEach);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(m_db->GetTalkMsg("1390000000" + std::to_string(t), TalkMsgTypeTalk).size(), size_t(kEach));
}

TEST_F(DBCore, TheFirstLiveStoreIsTheSharedOne)
{
    EXPECT_EQ(DB::shared(), m_db.get());
    {
        DB other(DBOptions { m_dir / "other.sqlite3", kBuild, &m_settings });
        EXPECT_EQ(DB::shared(), m_db.get());
    }
    m_db.reset();
    EXPECT_EQ(DB::shared(), nullptr);
}
