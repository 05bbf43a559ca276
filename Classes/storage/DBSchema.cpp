// The twelve tables of the main database, set up in a fixed order at every
// start, and their upgrades.
//
// Older builds wrote files whose tables lack columns that later builds
// added. Each start adds the columns a table lacks, whichever build made the
// file and whether or not the build changed since, so every table always has
// all its columns. The default quick replies are written again at every
// start while the running build differs from the build of the settings'
// last web login.
#include "Classes/storage/DBImpl.h"
#include "Classes/storage/StoreFiles.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace murrex {

namespace {

bool equalNoCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

// A file this build made itself holds no warning of an earlier one: it
// counts as version 1 from the start, whether or not the account is known
// yet (a sign-up opens the new account's file before it is the stored one).
// Else every peer's "+MurrexSystemTip+:0" it takes would be turned into the
// app's own warning at a later start.
void markFileOfThisBuild(DB::Impl& d)
{
    auto lock = d.lock();
    if (d.db && d.integer("PRAGMA user_version;") < 1)
        d.exec("PRAGMA user_version=1;", "file version");
}

void adoptEarlierOwnTips(DB::Impl& d)
{
    // Earlier builds stored the fraud warning the chat shows after a
    // peer's message as a read message of the peer's, to this account. Now
    // it is an own record (a peer's text of that form is the peer's text),
    // so those are turned round once, in the file of the account they were
    // written to; the file then counts as version 1 and nothing the peers
    // send later is ever turned. Only the warning those builds wrote
    // ("+MurrexSystemTip+:0") is turned: any other tip text among them was
    // a peer's own.
    auto lock = d.lock();
    const std::string own = d.settings->ownAccount();
    if (!d.db || own.empty() || d.integer("PRAGMA user_version;") >= 1)
        return;
    d.run("UPDATE TALKMSG SET FROMUSER=TOUSER, TOUSER=FROMUSER WHERE TOUSER=?1 AND FROMUSER<>?1 AND STATUS=4 "
          "AND CONTENT='+MurrexSystemTip+:0';",
        std::string_view(own));
    d.exec("PRAGMA user_version=1;", "file version");
}

}

bool DB::Impl::hasColumn(const char* table, std::string_view column)
{
    SqlStatement info(*this, "SELECT name FROM pragma_table_info(?);");
    info.bind(1, std::string_view(table));
    while (info.step()) {
        if (equalNoCase(info.text(0), column))
            return true;
    }
    return false;
}

bool DB::Impl::createTable(const char* sql)
{
    if (std::find(tableStatements.begin(), tableStatements.end(), sql) == tableStatements.end())
        tableStatements.emplace_back(sql);
    if (!db)
        return false;
    if (exec(sql, "table set-up"))
        return true;
    // Without its tables the store cannot work at all; it runs on with no
    // connection rather than half of one.
    openError = "a table could not be set up; running without a database";
    platform::logError(kStorageLogArea, openError);
    close();
    return false;
}

void DB::Impl::addMissingColumns(const char* table, std::initializer_list<std::pair<const char*, const char*>> columns)
{
    for (const auto& [name, definition] : columns) {
        if (!db || hasColumn(table, name))
            continue;
        std::string sql = std::string("ALTER TABLE ") + table + " ADD COLUMN " + definition + ";";
        exec(sql.c_str(), "column upgrade");
    }
}

void DB::setUpTables()
{
    Impl& d = *m_impl;
    auto lock = d.lock();
    const bool newFile = d.db && d.integer("SELECT count(*) FROM sqlite_master;") == 0;
    // A new file's tables and first rows are written without syncs of their
    // own (a table that cannot be made closes the connection: then nothing
    // is set back).
    std::optional<storefiles::FreshFileWrites> fresh;
    fresh.emplace(d.db, newFile);
    // The tables, their columns and indexes are set up in one transaction:
    // a first start writes them to the file at once, not table by table.
    SqlTransaction tables(d);
    // A new file's tables are made with all their columns; an older file's
    // get the columns added since it was made.

    if (d.createTable("CREATE TABLE IF NOT EXISTS ROSTERS (USERNAME TEXT PRIMARY KEY,SHOWNAME TEXT,UID INTEGER,STATUS INTEGER,"
                      "STRANGER INTEGER default 0,SIGNATURE TEXT,FACEURL TEXT,LARGE TEXT,FRIENDSTATUS INTEGER,MEMBERRED TEXT,"
                      "MEMBERBlUE TEXT,SEX TEXT,BIRTHDAY TEXT,ADDRESS TEXT,MARKTEXT1 TEXT,MARKINTEGER1 INTEGER,PHOTO TEXT, "
                      "REMARKNAME TEXT, DESTROY INTEGER,MEMBERYELLOW INTEGER,VIP INTEGER default 0);") && !newFile)
        d.addMissingColumns("ROSTERS", {
            { "SEX", "SEX TEXT" },
            { "BIRTHDAY", "BIRTHDAY TEXT" },
            { "ADDRESS", "ADDRESS TEXT" },
            { "MARKTEXT1", "MARKTEXT1 TEXT" },
            { "MARKINTEGER1", "MARKINTEGER1 INTEGER" },
            { "PHOTO", "PHOTO TEXT" },
            { "REMARKNAME", "REMARKNAME TEXT" },
            { "destroy", "destroy INTEGER default 0" },
            { "MEMBERYELLOW", "MEMBERYELLOW INTEGER default 0" },
            { "VIP", "VIP INTEGER default 0" },
        });

    if (d.createTable("CREATE TABLE IF NOT EXISTS CALLREC (ID INTEGER PRIMARY KEY AUTOINCREMENT, PHONE TEXT, TICK INTEGER, "
                      "SECONDS INTEGER, CALLTYPE INTEGER, CALLDIR INTEGER, GROUPID INTEGER, SESSIONID INTEGER);") && !newFile)
        d.addMissingColumns("CALLREC", { { "SESSIONID", "SESSIONID INTEGER" } });

    if (d.createTable("CREATE TABLE IF NOT EXISTS TALKMSG (ID INTEGER PRIMARY KEY AUTOINCREMENT, FROMUSER TEXT, TOUSER TEXT, "
                      "MSGID TEXT, TICK INTEGER, STATUS INTEGER, TYPE INTEGER, CONTENT TEXT, SCENEID INTEGER,"
                      "TOTALTIME INTEGER DEFAULT 0,REMAININGTIME INTEGER DEFAULT 0);") && !newFile)
        d.addMissingColumns("TALKMSG", {
            { "SCENEID", "SCENEID INTEGER" },
            { "TOTALTIME", "TOTALTIME INTEGER DEFAULT 0" },
            { "REMAININGTIME", "REMAININGTIME INTEGER DEFAULT 0" },
        });
    // Lookups by message id and the reads of one conversation stay fast
    // however many messages the table holds.
    d.exec("CREATE INDEX IF NOT EXISTS TALKMSG_MSGID ON TALKMSG (MSGID);", "index");
    d.exec("CREATE INDEX IF NOT EXISTS TALKMSG_FROMUSER ON TALKMSG (FROMUSER);", "index");
    d.exec("CREATE INDEX IF NOT EXISTS TALKMSG_TOUSER ON TALKMSG (TOUSER);", "index");
    // A sender's unread messages (a chat looks for a gift among them as it
    // opens): a handful of rows, found without walking the whole chat.
    d.exec("CREATE INDEX IF NOT EXISTS TALKMSG_UNREAD ON TALKMSG (FROMUSER) WHERE STATUS=0;", "index");

    if (d.createTable("CREATE TABLE IF NOT EXISTS RECENTTALK (FROMUSER TEXT PRIMARY KEY, UID INTEGER, CONTENT TEXT, MSGID TEXT, "
                      "TICK INTEGER, UNREAD INTEGER default 0, SCENEID INTEGER,TOTALTIME INTEGER DEFAULT 0,"
                      "REMAININGTIME INTEGER DEFAULT 0);") && !newFile)
        d.addMissingColumns("RECENTTALK", {
            { "SCENEID", "SCENEID INTEGER" },
            { "TOTALTIME", "TOTALTIME INTEGER DEFAULT 0" },
            { "REMAININGTIME", "REMAININGTIME INTEGER DEFAULT 0" },
        });

    d.createTable("CREATE TABLE IF NOT EXISTS RECENTSMS (FROMUSER TEXT PRIMARY KEY, UID INTEGER, CONTENT TEXT, MSGID TEXT, "
                  "TICK INTEGER, UNREAD INTEGER default 0);");
    d.createTable("CREATE TABLE IF NOT EXISTS ABRECORD (RCDID INTEGER PRIMARY KEY, NAME TEXT, NUMLIST TEXT, RESERVED1 INTEGER, "
                  "RESERVED2 TEXT);");
    d.createTable("CREATE TABLE IF NOT EXISTS IMHOST (ID INTEGER PRIMARY KEY AUTOINCREMENT, IMIP TEXT, UDPPORT TEXT, "
                  "TCPPORT TEXT, TYPE INTEGER, RESERVED1 INTEGER, RESERVED2 TEXT);");
    d.createTable("CREATE TABLE IF NOT EXISTS NEWFRIEND2 (USERNAME TEXT PRIMARY KEY, NICKNAME TEXT, UID INTEGER, TYPE INTEGER, "
                  "TICK INTEGER, READ INTEGER);");
    d.createTable("CREATE TABLE IF NOT EXISTS QUICKREPLYMESSAGE_TABLE (CONTENTID INTEGER PRIMARY KEY, CONTENTMESSAGE TEXT);");

    if (d.createTable("CREATE TABLE IF NOT EXISTS FRIENDMAPPINGGIFT  (USERNAME TEXT,GIFTID INTEGER , GIFTCOUNT INTEGER, "
                      "GIFTNAME TEXT DEFAULT NULL, GIFTURL TEXT DEFAULT NULL, GIFTPRICE TEXT DEFAULT NULL);") && !newFile)
        d.addMissingColumns("FRIENDMAPPINGGIFT", {
            { "GIFTNAME", "GIFTNAME TEXT DEFAULT NULL" },
            { "GIFTURL", "GIFTURL TEXT DEFAULT NULL" },
            { "GIFTPRICE", "GIFTPRICE TEXT DEFAULT NULL" },
        });

    d.createTable("CREATE TABLE IF NOT EXISTS OFFLINEMSG (ID INTEGER PRIMARY KEY AUTOINCREMENT, FROMUSER TEXT, TOUSER TEXT, "
                  "MSGID TEXT, TICK INTEGER, CLUSTERID INTEGER, TYPE INTEGER, CONTENT TEXT, SCENEID INTEGER);");

    if (d.createTable("CREATE TABLE IF NOT EXISTS FriendInfoExtra (ID INTEGER PRIMARY KEY AUTOINCREMENT, userId TEXT, grownNumber TEXT, "
                      "Stars TEXT, Charm TEXT, Tyrant TEXT, radioChargePrice TEXT, videoChargePrice TEXT);") && !newFile)
        d.addMissingColumns("FriendInfoExtra", {
            { "Stars", "Stars TEXT" },
            { "Charm", "Charm TEXT" },
            { "Tyrant", "Tyrant TEXT" },
            { "radioChargePrice", "radioChargePrice TEXT" },
            { "videoChargePrice", "videoChargePrice TEXT" },
        });

    if (!d.db || !tables.commit())
        return;
    // A file of another program (or a build that is not ours) with tables
    // of our names but other columns would fail every write: it is kept
    // aside like a damaged one, before anything is written to it. A file
    // that had no tables has just been given ours.
    if (std::string mismatch = newFile ? std::string() : storefiles::schemaMismatch(d.db, d.tableStatements); !mismatch.empty()) {
        if (d.startAfresh(mismatch))
            setUpTables();
        return;
    }
    // A file set aside gives its readable rows to the new one before
    // anything else is stored in it, with every sync of a store's write:
    // the history they hold is the user's.
    if (d.salvageFrom) {
        fresh.reset();
        d.salvage = storefiles::copyReadableRows(d.db, *d.salvageFrom);
        d.salvageFrom.reset();
        noteStoreSalvage(*d.salvage);
    }
    // Until the web login of a new build records it in the settings, every
    // start writes the default quick replies again (a fresh installation,
    // with no stored build, on its first start), so an emptied list comes
    // back; the user's own replies, above the defaults, stay.
    if (d.options.appBuild != d.settings->lastBuild())
        initMessageInQuickReplyMessage();
    if (newFile)
        markFileOfThisBuild(d);
    adoptEarlierOwnTips(d);
}

}
