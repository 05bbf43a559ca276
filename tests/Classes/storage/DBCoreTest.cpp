// The database file as a whole: set-up, upgrades of older files, damaged and
// unopenable files, crashes in the middle of a write, several threads.
#include "tests/Classes/storage/StorageTestSupport.h"
#include "tests/support/SyncCountingVfs.h"

#include "Classes/storage/StoreFiles.h"
#include "platform/foundation/File.h"
#include "tests/support/FileSizeLimit.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <functional>
#include <mutex>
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

// A new file's header and tables cost the first start no sync; the store
// then syncs as before (the log is synced when it is written back, at the
// latest as the store closes).
TEST_F(DBCore, ANewFileIsMadeWithoutSyncsAndWritesSyncAfterwards)
{
    m_db.reset();
    for (const char* suffix : { "", "-wal", "-shm" })
        std::filesystem::remove(file().string() + suffix);
    test::SyncCountingVfs syncs;
    m_db = openStore();
    EXPECT_EQ(m_db->openError(), "");
    EXPECT_EQ(syncs.count(), 0) << "making a new file";
    EXPECT_EQ(raw("PRAGMA journal_mode;"), (Rows { { "wal" } }));
    auto msg = makeMsg("13900000001", kMe, 1, "hello");
    m_db->AddTalkMsg(&msg);
    m_db.reset();
    EXPECT_GT(syncs.count(), 0) << "a message stored and the store closed";
    syncs.reset();
    m_db = openStore();
    msg.msgId = 2;
    m_db->AddTalkMsg(&msg);
    m_db.reset();
    EXPECT_GT(syncs.count(), 0) << "the same in an existing file";
    EXPECT_EQ(raw("SELECT count(*) FROM TALKMSG;"), (Rows { { "2" } }));
}

// A new file whose tables cannot be made (another process holds it for
// writing) leaves the store without a connection, and nothing touches the
// one it closed.
TEST_F(DBCore, ANewFileWhoseTablesCannotBeMadeLeavesNoConnection)
{
    m_db.reset();
    for (const char* suffix : { "", "-wal", "-shm" })
        std::filesystem::remove(file().string() + suffix);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=WAL; BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        DB held(DBOptions { file(), kBuild, &m_settings, std::chrono::milliseconds(20) });
        EXPECT_FALSE(held.isOpen());
        EXPECT_NE(held.openError(), "");
    }
    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    m_db = openStore();
    EXPECT_TRUE(m_db->isOpen());
    EXPECT_EQ(m_db->openError(), "");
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

TEST_F(DBCore, QuickRepliesAreRewrittenUntilTheWebLoginRecordsTheBuild)
{
    auto replies = m_db->getAllQuickReplyMessage();
    ASSERT_EQ(replies.size(), 17u);
    EXPECT_EQ(fixedText(replies.front().contentMessage), "hi\uFF0C美女");
    EXPECT_EQ(fixedText(replies.back().contentMessage), "Murrex视频一下好吗\uFF1F");
    EXPECT_EQ(m_db->getMaxQuickReplayMessageById(), 17);

    auto editAndAdd = [&] {
        QuickReplyMessageEntity edited {};
        setFixedText(edited.contentId, "3");
        setFixedText(edited.contentMessage, "edited");
        m_db->AddQuickReplayMessage(edited);
        EXPECT_TRUE(m_db->deleteQuickReplayMessageById("5"));
        QuickReplyMessageEntity added {};
        setFixedText(added.contentId, "18");
        setFixedText(added.contentMessage, "added");
        m_db->AddQuickReplayMessage(added);
    };
    auto textOf = [&](const char* id) {
        for (auto& r : m_db->getAllQuickReplyMessage())
            if (fixedText(r.contentId) == id)
                return std::string(fixedText(r.contentMessage));
        return std::string("<none>");
    };

    // The web login recorded this build: the user's changes stay.
    m_settings.setLastBuild(kBuild);
    editAndAdd();
    m_db = openStore(kBuild);
    EXPECT_EQ(m_db->getAllQuickReplyMessage().size(), 17u);
    EXPECT_EQ(textOf("3"), "edited");
    EXPECT_EQ(textOf("5"), "<none>");

    // A new build, not yet recorded: the defaults come back at every start
    // until it is, and the user's own reply stays.
    for (int start = 0; start < 2; ++start) {
        editAndAdd();
        m_db = openStore("200");
        EXPECT_EQ(m_db->getAllQuickReplyMessage().size(), 18u) << start;
        EXPECT_EQ(textOf("3"), "你是哪里人啊\uFF1F") << start;
        EXPECT_EQ(textOf("18"), "added") << start;
    }
    EXPECT_EQ(m_db->GetQuickEplyMessageRowId(), 18);
    EXPECT_TRUE(m_db->deleteQuickReplayMessageById("999"));
}

TEST_F(DBCore, LostQuickRepliesComeBackWhileNoBuildIsRecorded)
{
    struct Case {
        const char* what;
        const char* sql;
    };
    const Case cases[] = {
        { "emptied", "DELETE FROM QUICKREPLYMESSAGE_TABLE;" },
        { "dropped", "DROP TABLE QUICKREPLYMESSAGE_TABLE;" },
    };
    for (const auto& c : cases) {
        m_db.reset();
        ASSERT_TRUE(rawExec(file(), c.sql)) << c.what;
        m_settings.setLastBuild("");
        m_db = openStore(kBuild);
        EXPECT_EQ(m_db->getAllQuickReplyMessage().size(), 17u) << c.what;
    }
}

TEST_F(DBCore, StoreFilesAreTheOwnersOnly)
{
    auto msg = makeMsg("a", kMe, 1, "private");
    m_db->AddTalkMsg(&msg);
    for (const char* suffix : { "", "-wal", "-shm" }) {
        auto status = std::filesystem::status(file().string() + suffix);
        ASSERT_TRUE(std::filesystem::exists(status)) << suffix;
        EXPECT_EQ(status.permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << suffix;
    }
}

// Only a file that SQLite calls damaged is moved aside; a file that another
// process holds or that cannot be opened keeps the user's history where it is.
TEST_F(DBCore, FileThatCannotBeUsedNowIsLeftInPlace)
{
    auto msg = makeMsg("13900000001", kMe, 1, "history");
    m_db->AddTalkMsg(&msg);
    m_db.reset();

    // Another process holds the file in an exclusive transaction.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=DELETE; PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr),
        SQLITE_OK);
    {
        DB locked(DBOptions { file(), kBuild, &m_settings, std::chrono::milliseconds(0) });
        EXPECT_FALSE(locked.isOpen());
        EXPECT_FALSE(locked.setAsidePath());
        EXPECT_NE(locked.openError().find("locked"), std::string::npos) << locked.openError();
    }
    sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
        EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos) << entry.path();
    m_db = openStore();
    ASSERT_TRUE(m_db->isOpen()) << m_db->openError();
    EXPECT_EQ(m_db->GetTalkMsg("13900000001", TalkMsgTypeTalk).size(), 1u);

    // A folder where the file should be: nothing is renamed.
    auto folder = m_dir / "folder.sqlite3";
    std::filesystem::create_directories(folder / "inside");
    DB unusable(DBOptions { folder, kBuild, &m_settings, std::chrono::milliseconds(0) });
    EXPECT_FALSE(unusable.isOpen());
    EXPECT_FALSE(unusable.setAsidePath());
    EXPECT_TRUE(std::filesystem::is_directory(folder / "inside"));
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

// A file whose tables carry our names but other columns would refuse every
// write: it is kept aside like a damaged one and the store starts afresh.
TEST_F(DBCore, FileWithTablesOfOtherColumnsIsKeptAside)
{
    m_db.reset();
    std::filesystem::remove(file());
    std::filesystem::remove(file().string() + "-wal");
    std::filesystem::remove(file().string() + "-shm");
    sqlite3* foreign = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &foreign), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(foreign, "CREATE TABLE TALKMSG (A TEXT, B TEXT); INSERT INTO TALKMSG VALUES ('kept', 'aside');", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(foreign);
    m_db = openStore();
    ASSERT_TRUE(m_db->isOpen());
    EXPECT_NE(m_db->openError().find("TALKMSG"), std::string::npos) << m_db->openError();
    auto aside = m_db->setAsidePath();
    ASSERT_TRUE(aside);
    EXPECT_EQ(rawQuery(*aside, "SELECT A FROM TALKMSG;"), (Rows { { "kept" } }));
    uint64_t before = storeWriteFailures();
    auto msg = makeMsg("a", kMe, 1, "works");
    m_db->AddTalkMsg(&msg);
    EXPECT_EQ(m_db->GetTalkMsg("a", TalkMsgTypeTalk).size(), 1u);
    EXPECT_EQ(storeWriteFailures(), before);
}

// A write that finds the store closed on purpose (between two accounts, at
// the run's end) stores nothing and is counted, so that the message it
// carried is not acknowledged and comes again; but no disk refused it, so
// the user is not told of one. A store that could not open its file is a
// disk's failure and is told.
TEST_F(DBCore, AWriteOnAStoreClosedOnPurposeIsNotStoredAndNoDiskFailure)
{
    std::vector<std::string> told;
    std::mutex toldMutex;
    setStoreWriteFailureObserver([&](const std::string& problem) {
        std::lock_guard lock(toldMutex);
        told.push_back(problem);
    });
    struct Unobserve {
        ~Unobserve() { setStoreWriteFailureObserver({}); }
    } unobserve;

    m_db->CloseSQLite3();
    uint64_t before = storeWriteFailures();
    auto late = makeMsg("13900000001", kMe, 1, "late");
    m_db->AddTalkMsgInSendOrder(&late);
    EXPECT_EQ(storeWriteFailures(), before + 1);
    EXPECT_TRUE(told.empty()) << told.front();

    ASSERT_TRUE(m_db->InitSQLite3());
    EXPECT_FALSE(m_db->IsMsgRepeat(late));
    before = storeWriteFailures();
    m_db->AddTalkMsgInSendOrder(&late);
    EXPECT_TRUE(m_db->IsMsgRepeat(late));
    EXPECT_EQ(storeWriteFailures(), before);
    EXPECT_TRUE(told.empty());

    auto folder = m_dir / "folder.sqlite3";
    std::filesystem::create_directories(folder / "inside");
    DB unusable(DBOptions { folder, kBuild, &m_settings, std::chrono::milliseconds(0) });
    ASSERT_FALSE(unusable.isOpen());
    // Closing a store that never opened leaves it a disk's failure.
    unusable.CloseSQLite3();
    unusable.AddTalkMsgInSendOrder(&late);
    EXPECT_EQ(storeWriteFailures(), before + 1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("no database"), std::string::npos) << told[0];
}

// A write the disk refuses (the file cannot grow) is counted, so that the
// message it carried is not acknowledged; once there is room again the
// same store takes it.
TEST_F(DBCore, WritesTheDiskRefusesAreCountedAndTheStoreRecovers)
{
    auto first = makeMsg("13900000001", kMe, 1, "before");
    m_db->AddTalkMsg(&first);
    uint64_t before = storeWriteFailures();
    auto big = makeMsg("13900000001", kMe, 2, std::string(1000, 'z'));
    {
        FileSizeLimit full(1024);
        for (uint64_t id = 2; id < 40; ++id) {
            big.msgId = id;
            m_db->AddTalkMsgInSendOrder(&big);
        }
    }
    EXPECT_GT(storeWriteFailures(), before);
    big.msgId = 2;
    EXPECT_FALSE(m_db->IsMsgRepeat(big));
    m_db->AddTalkMsgInSendOrder(&big);
    EXPECT_TRUE(m_db->IsMsgRepeat(big));
    m_db.reset();
    EXPECT_EQ(rawQuery(file(), "PRAGMA integrity_check;"), (Rows { { "ok" } }));
}

namespace {

void fillWithMessages(DB& db)
{
    for (uint64_t i = 1; i <= 400; ++i) {
        auto msg = makeMsg("13900000001", kMe, i, std::string(200, 'a' + i % 26));
        db.AddTalkMsg(&msg);
    }
}

// Noise over four pages from `first` (pages count from 1), by default in
// the middle of the messages.
void damagePages(const std::filesystem::path& file, int first = 4)
{
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4096 * (first - 1));
    std::string noise(4096 * 4, '\xA5');
    f.write(noise.data(), static_cast<std::streamsize>(noise.size()));
}

// A run of the application that opens the store and ends without closing
// it (killed, crashed): it leaves no mark of a clean close.
void runThatEndsUncleanly(const std::filesystem::path& file)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        MemoryDBSettings settings;
        auto* db = new DB(DBOptions { file, kBuild, &settings });
        _exit(db->isOpen() && !std::filesystem::exists(storefiles::closedMarkOf(file)) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}

TEST_F(DBCore, DamagedPagesAreFoundAtOpenAfterARunThatEndedUncleanlyAndTheFileIsKeptAside)
{
    fillWithMessages(*m_db);
    m_db.reset(); // checkpoints the log into the file
    ASSERT_TRUE(std::filesystem::exists(storefiles::closedMarkOf(file())));
    runThatEndsUncleanly(file());
    damagePages(file());
    m_db = openStore();
    ASSERT_TRUE(m_db->isOpen());
    EXPECT_TRUE(m_db->setAsidePath());
    EXPECT_FALSE(m_db->openError().empty());
    // What could be read was copied (ADamagedFileGivesTheNewOne... below).
    ASSERT_TRUE(m_db->salvage());
    EXPECT_TRUE(m_db->salvage()->rowsLost);
    EXPECT_LT(m_db->GetTalkMsg("13900000001", TalkMsgTypeTalk).size(), 400u);
}

namespace {

// A page of the file as SQLite's page statistics name it.
int pageOf(const std::filesystem::path& file, const std::string& where)
{
    Rows rows = rawQuery(file, "SELECT pageno FROM dbstat WHERE " + where + " ORDER BY pageno;");
    return rows.empty() ? 0 : std::stoi(rows[rows.size() / 2][0]);
}

int cellsOn(const std::filesystem::path& file, int page)
{
    Rows rows = rawQuery(file, "SELECT ncell FROM dbstat WHERE pageno=" + std::to_string(page) + ";");
    return rows.empty() ? 0 : std::stoi(rows[0][0]);
}

}

// A store damaged on one page gives the new file every row that can still
// be read, table by table, past the damaged page, before anything else is
// stored; the damaged file stays aside as it was.
TEST_F(DBCore, ADamagedFileGivesTheNewOneEveryRowThatCanStillBeRead)
{
    struct Case {
        const char* what;
        // The damaged page, chosen by SQLite's page statistics.
        const char* where;
        bool messagesLostWithThePageOnly; // else every message is lost
        bool otherTablesKept;
    };
    const Case cases[] = {
        { "a leaf of the messages in the middle", "name='TALKMSG' AND pagetype='leaf'", true, true },
        { "the first leaf of the messages", "name='TALKMSG' AND pagetype='leaf' AND pageno=(SELECT min(pageno) FROM dbstat WHERE name='TALKMSG' AND pagetype='leaf')", true, true },
        { "the last leaf of the messages", "name='TALKMSG' AND pagetype='leaf' AND pageno=(SELECT max(pageno) FROM dbstat WHERE name='TALKMSG' AND pagetype='leaf')", true, true },
        { "an index of the messages", "name='TALKMSG_MSGID' AND pagetype='leaf'", true, true },
        { "the root of the messages", "name='TALKMSG' AND pagetype='internal'", false, true },
        { "the schema", "pageno=1", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_db.reset();
        for (const char* suffix : { "", "-wal", "-shm" })
            std::filesystem::remove(file().string() + suffix);
        m_db = openStore();
        fillWithMessages(*m_db);
        ASSERT_TRUE(rawExec(file(),
            "INSERT INTO ROSTERS (USERNAME, SHOWNAME) VALUES ('13900000001', 'Friend');"
            "INSERT INTO CALLREC (PHONE, TICK, SECONDS) VALUES ('13900000001', 100, 42);"));
        m_db.reset(); // checkpoints the log into the file
        const int page = pageOf(file(), c.where);
        ASSERT_GT(page, 0);
        const int lostCells = c.messagesLostWithThePageOnly && std::string(c.where).find("TALKMSG'") != std::string::npos ? cellsOn(file(), page) : 0;
        std::fstream f(file(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(4096) * (page - 1));
        f.write(std::string(4096, '\xA5').data(), 4096);
        f.close();
        std::filesystem::remove(storefiles::closedMarkOf(file())); // as after a crash: every page is read
        const std::string damaged = platform::readFile(file()).value_or("");

        std::vector<storefiles::StoreSalvage> told;
        setStoreSalvageObserver([&](const storefiles::StoreSalvage& salvage) { told.push_back(salvage); });
        m_db = openStore();
        setStoreSalvageObserver({});
        ASSERT_TRUE(m_db->isOpen());
        auto aside = m_db->setAsidePath();
        ASSERT_TRUE(aside);
        auto salvage = m_db->salvage();
        ASSERT_TRUE(salvage);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].setAside, *aside);
        EXPECT_EQ(salvage->file, file());

        auto messages = m_db->GetTalkMsg("13900000001", TalkMsgTypeTalk);
        const size_t expected = c.messagesLostWithThePageOnly ? size_t(400 - lostCells) : 0;
        EXPECT_EQ(messages.size(), expected);
        EXPECT_EQ(salvage->rowsOf("TALKMSG"), int64_t(expected));
        EXPECT_EQ(salvage->rowsLost, lostCells > 0 || !c.messagesLostWithThePageOnly);
        // Each kept message as it was, in its order, with its id.
        for (size_t i = 0; i < messages.size(); ++i) {
            EXPECT_EQ(fixedText(messages[i].body), std::string(200, char('a' + messages[i].msgId % 26))) << messages[i].msgId;
            if (i > 0) {
                EXPECT_LT(messages[i - 1].msgId, messages[i].msgId);
            }
        }
        if (expected == 400u && !messages.empty()) {
            EXPECT_EQ(messages.back().msgId, 400u);
        }
        EXPECT_EQ(raw("SELECT SHOWNAME FROM ROSTERS;").size(), c.otherTablesKept ? 1u : 0u);
        EXPECT_EQ(raw("SELECT SECONDS FROM CALLREC;"), c.otherTablesKept ? (Rows { { "42" } }) : Rows {});
        // The store goes on: a new message after the kept ones.
        auto next = makeMsg("13900000001", kMe, 401, "after");
        m_db->AddTalkMsg(&next);
        EXPECT_EQ(m_db->GetTalkMsg("13900000001", TalkMsgTypeTalk).size(), expected + 1);
        // The damaged file is kept as it was.
        EXPECT_EQ(platform::readFile(*aside), damaged);
        m_db.reset();
        EXPECT_EQ(rawQuery(file(), "PRAGMA integrity_check;"), (Rows { { "ok" } }));
        std::filesystem::remove(*aside);
        for (const char* suffix : { "-wal", "-shm" })
            std::filesystem::remove(aside->string() + suffix);
    }
}

// A file as its clean close left it is read by its header alone, so that
// the open costs the same for any size: damage under an unchanged mark is
// not looked for then. A run that meets the damage leaves no mark, and the
// next open reads every page and keeps the file aside.
TEST_F(DBCore, AFileClosedCleanlyIsCheckedByItsHeaderAndDamageMetLaterIsCheckedInFullNextTime)
{
    fillWithMessages(*m_db);
    m_db.reset();
    damagePages(file());
    storefiles::markClosedCleanly(file()); // as if the close had left it so
    m_db = openStore();
    ASSERT_TRUE(m_db->isOpen());
    EXPECT_FALSE(m_db->setAsidePath()) << "the cheap check read every page";
    EXPECT_FALSE(std::filesystem::exists(storefiles::closedMarkOf(file()))) << "the open takes the mark";
    (void)m_db->GetTalkMsg("13900000001", TalkMsgTypeTalk); // meets the damage
    m_db.reset();
    EXPECT_FALSE(std::filesystem::exists(storefiles::closedMarkOf(file())));
    m_db = openStore();
    ASSERT_TRUE(m_db->isOpen());
    EXPECT_TRUE(m_db->setAsidePath());
    EXPECT_TRUE(m_db->GetTalkMsg("13900000001", TalkMsgTypeTalk).empty());
}

// Damage met by a statement the store runs as a whole text (here the index
// an older build's file lacks, made at open over damaged rows) counts as
// damage met by a query: the run leaves no mark, and the next open reads
// every page and keeps the file aside.
TEST_F(DBCore, DamageMetBySetUpStatementsLeavesNoMark)
{
    m_db.reset();
    // The messages of a file an older build left without the indexes, on
    // pages of their own at the end of the file.
    ASSERT_TRUE(rawExec(file(),
        "DROP INDEX TALKMSG_MSGID; DROP INDEX TALKMSG_FROMUSER; DROP INDEX TALKMSG_TOUSER; DROP INDEX TALKMSG_UNREAD; VACUUM;"));
    const int pages = std::stoi(raw("PRAGMA page_count;")[0][0]);
    ASSERT_TRUE(rawExec(file(),
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
        "INSERT INTO TALKMSG (FROMUSER, TOUSER, MSGID, TICK, STATUS, TYPE, CONTENT) "
        "SELECT '13900000001', '13800000000', i, i, 1, 1, printf('%.200c', char(97 + i % 26)) FROM n;"
        "PRAGMA wal_checkpoint(TRUNCATE);"));
    damagePages(file(), pages + 3);
    storefiles::markClosedCleanly(file()); // damage that came while the file lay closed
    m_db = openStore();
    ASSERT_TRUE(m_db->isOpen()) << m_db->openError();
    EXPECT_FALSE(m_db->setAsidePath()) << "the header check read every page";
    m_db.reset();
    EXPECT_FALSE(std::filesystem::exists(storefiles::closedMarkOf(file()))) << "the indexes met the damage";
    m_db = openStore();
    ASSERT_TRUE(m_db->isOpen());
    EXPECT_TRUE(m_db->setAsidePath());
}

// The header's check: a file cut short of the pages its header counts is
// damaged, even under a mark that names it.
TEST_F(DBCore, AFileCutShortIsKeptAsideByTheHeaderCheck)
{
    fillWithMessages(*m_db);
    m_db.reset();
    std::filesystem::resize_file(file(), std::filesystem::file_size(file()) - 4096);
    storefiles::markClosedCleanly(file());
    m_db = openStore();
    ASSERT_TRUE(m_db->isOpen());
    EXPECT_TRUE(m_db->setAsidePath());
    EXPECT_NE(m_db->openError().find("kept as"), std::string::npos) << m_db->openError();
    // The pages it still holds are read: the messages before the cut.
    ASSERT_TRUE(m_db->salvage());
    EXPECT_GT(m_db->salvage()->rowsOf("TALKMSG"), 300);
}

// The mark holds only for the file exactly as its clean close left it;
// any doubt means the check of every page.
TEST_F(DBCore, TheCleanCloseMarkHoldsOnlyForTheFileItNames)
{
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path& file, const std::filesystem::path& mark)> change;
        bool holds;
    };
    auto editMark = [](const std::filesystem::path& mark, const std::function<void(std::string&)>& edit) {
        std::string text = platform::readFile(mark).value_or("");
        edit(text);
        ASSERT_TRUE(platform::writeFileAtomically(mark, text));
    };
    const std::vector<Case> cases {
        { "a clean close", [](auto&, auto&) {}, true },
        { "no mark (a run that did not close)", [](auto&, auto& mark) { std::filesystem::remove(mark); }, false },
        { "a digit of the mark changed",
            [&](auto&, auto& mark) { editMark(mark, [](std::string& t) { t[t.find("size ") + 5] ^= 1; }); }, false },
        { "the mark cut short", [&](auto&, auto& mark) { editMark(mark, [](std::string& t) { t.resize(t.size() / 2); }); }, false },
        { "the mark empty", [&](auto&, auto& mark) { editMark(mark, [](std::string& t) { t.clear(); }); }, false },
        { "the file written since", [](auto& file, auto&) { std::ofstream(file, std::ios::app) << std::string(4096, '\0'); }, false },
        { "the file replaced by a copy",
            [](auto& file, auto&) {
                auto bytes = platform::readFile(file).value_or("");
                std::filesystem::remove(file);
                ASSERT_TRUE(platform::writeFileAtomically(file, bytes));
            },
            false },
        { "writes left in the log", [](auto& file, auto&) { std::ofstream(file.string() + "-wal") << "frames"; }, false },
    };
    m_db.reset();
    for (const auto& c : cases) {
        std::filesystem::remove(file().string() + "-wal");
        m_db = openStore();
        ASSERT_TRUE(m_db->isOpen()) << c.what;
        m_db.reset();
        const auto mark = storefiles::closedMarkOf(file());
        ASSERT_TRUE(std::filesystem::exists(mark)) << c.what;
        c.change(file(), mark);
        EXPECT_EQ(storefiles::takeClosedMark(file()), c.holds) << c.what;
        EXPECT_FALSE(std::filesystem::exists(mark)) << c.what;
        EXPECT_FALSE(storefiles::takeClosedMark(file())) << c.what << ": a mark is taken once";
    }
    std::filesystem::remove(file().string() + "-wal");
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
    EXPECT_FALSE(db.GetTalkMsgByMsgid("a", kMe, 1));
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

// A burst commits its writes together; each write outside one is committed
// (seen by another connection) before the call returns.
TEST_F(DBCore, BurstsCommitTogetherAndSingleWritesAtOnce)
{
    auto storedIds = [&] { return raw("SELECT MSGID FROM TALKMSG ORDER BY ID;"); };
    auto single = makeMsg("13900000001", kMe, 1, "single");
    m_db->AddTalkMsg(&single);
    EXPECT_EQ(storedIds(), (Rows { { "1" } }));

    struct Case {
        const char* what;
        bool commit;
        Rows after;
    };
    const Case cases[] = {
        { "committed", true, { { "1" }, { "10" }, { "11" }, { "12" } } },
        { "left without commit", false, { { "1" }, { "10" }, { "11" }, { "12" } } },
    };
    uint64_t next = 10;
    for (const auto& c : cases) {
        {
            DB::Burst burst(*m_db);
            for (int i = 0; i < 3; ++i) {
                auto msg = makeMsg("13900000002", kMe, next++, "burst");
                m_db->AddTalkMsg(&msg);
                m_db->AddRecentTalk(msg, 0, true);
                DB::Burst inner(*m_db); // joins the outer burst
                m_db->updateTick("13900000002", 99, msg.msgId);
                EXPECT_TRUE(inner.commit());
            }
            // Nothing of the burst is in the file yet.
            EXPECT_EQ(storedIds().size(), c.commit ? 1u : 4u) << c.what;
            if (c.commit) {
                EXPECT_TRUE(burst.commit());
            }
        }
        EXPECT_EQ(storedIds(), c.after) << c.what;
    }
    EXPECT_EQ(m_db->GetUnReadOfTalkMsgByName("13900000002"), 3);

    // An inner burst left without commit takes back its own writes only.
    {
        DB::Burst burst(*m_db);
        auto kept = makeMsg("13900000004", kMe, 20, "kept");
        m_db->AddTalkMsg(&kept);
        {
            DB::Burst inner(*m_db);
            auto dropped = makeMsg("13900000004", kMe, 21, "dropped");
            m_db->AddTalkMsg(&dropped);
        }
        EXPECT_TRUE(burst.commit());
    }
    EXPECT_EQ(raw("SELECT MSGID FROM TALKMSG WHERE FROMUSER='13900000004';"), (Rows { { "20" } }));
    m_db->DelTalkMsg("13900000004", kMe, 20, TalkMsgTypeTalk);

    // Another thread's write waits for the burst to end.
    std::atomic<bool> written { false };
    std::thread other;
    {
        DB::Burst burst(*m_db);
        other = std::thread([&] {
            auto msg = makeMsg("13900000003", kMe, 100, "other thread");
            m_db->AddTalkMsg(&msg);
            written = true;
        });
        auto msg = makeMsg("13900000002", kMe, 50, "in burst");
        m_db->AddTalkMsg(&msg);
        EXPECT_FALSE(written);
        EXPECT_TRUE(burst.commit());
    }
    other.join();
    EXPECT_EQ(storedIds().size(), 6u);
}

// Rows that cannot be taken over count as lost, as unreadable ones do, so
// the user is never told that every record came back: a table of the
// damaged file whose columns the new store lacks (a file of a newer
// build), and a row the new store refuses.
TEST(StoreSalvageLoss, RowsNotTakenOverCountAsLost)
{
    TempDir dir;
    struct Case {
        const char* name;
        const char* theirs; // the damaged file's schema and rows
        int64_t copied;
    };
    const Case cases[] = {
        { "every row taken", "CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT); INSERT INTO t VALUES(1,'x'),(2,'y');", 2 },
        { "a column that is not ours", "CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT, c TEXT); INSERT INTO t VALUES(1,'x','z');", 0 },
        { "a row the new store refuses", "CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT); INSERT INTO t VALUES(1,'x'),(2,NULL);", 1 },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto damaged = dir / ("old" + std::to_string(n) + ".sqlite3");
        const auto fresh = dir / ("new" + std::to_string(n++) + ".sqlite3");
        sqlite3* old = nullptr;
        ASSERT_EQ(sqlite3_open(damaged.c_str(), &old), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(old, c.theirs, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(old);
        sqlite3* into = nullptr;
        ASSERT_EQ(sqlite3_open(fresh.c_str(), &into), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(into, "CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT NOT NULL);", nullptr, nullptr, nullptr), SQLITE_OK);
        const storefiles::StoreSalvage salvage = storefiles::copyReadableRows(into, damaged);
        sqlite3_close(into);
        EXPECT_EQ(salvage.rowsOf("t"), c.copied);
        EXPECT_EQ(salvage.rowsLost, c.copied != 2);
    }
}
