/*
 * Opens the store under test on a scratch file and reaches that same file through separate plain
 * sqlite3 connections, so a test can check or change the stored rows without going through DB.
 */
#include "tests/Classes/storage/StorageTestSupport.h"

#include <sqlite3.h>

namespace murrex::test {

Rows rawQuery(const std::filesystem::path& file, const std::string& sql)
{
    Rows rows;
    sqlite3* db = nullptr;
    // Without the create flag a missing file fails the test here, whereas rawExec would create it.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // A failed open can still hand back a handle that needs closing.
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << file;
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    // Only the first statement in sql is compiled and run.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
    } else {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            auto& row = rows.emplace_back();
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const unsigned char* text = sqlite3_column_text(stmt, i);
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "<null>");
            }
        }
    }
    // Finalize must come first: sqlite3_close refuses while a statement is live. Null is fine
    // after a failed prepare.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

bool rawExec(const std::filesystem::path& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK
        && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

TalkMsg makeMsg(std::string_view from, std::string_view to, uint64_t id, std::string_view body, int64_t status, int64_t type)
{
    TalkMsg msg {};
    setFixedText(msg.from, from);
    setFixedText(msg.to, to);
    setFixedText(msg.body, body);
    msg.msgId = id;
    // Ticks follow ids: id 5 gives 1'700'000'005.
    msg.tick = 1'700'000'000 + static_cast<int64_t>(id);
    msg.status = status;
    msg.type = type;
    return msg;
}

void StoreTest::SetUp()
{
    m_settings.setOwnAccount(kMe);
    m_db = openStore();
    ASSERT_TRUE(m_db->isOpen()) << m_db->openError();
}

std::unique_ptr<DB> StoreTest::openStore(const std::string& build)
{
    // DB gets a pointer to m_settings, so stores opened here share one account setting.
    return std::make_unique<DB>(DBOptions { file(), build, &m_settings });
}

}
