// Inside the store: the connection, its lock, prepared statements with
// bound values, and transactions. Only the store's own sources include this.
#pragma once

#include "Classes/common/FixedText.h"
#include "Classes/common/TalkMsg.h"
#include "Classes/storage/DBOptions.h"
#include "Classes/storage/GlobalDBSettings.h"
#include "Classes/storage/StoreFiles.h"

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace murrex {

// The log area of the store's own messages.
inline constexpr const char* kStorageLogArea = "storage";

// A message id, bound as the decimal text it is stored as.
struct StoredId {
    uint64_t value;
};

// One statement of the connection, prepared once and kept for reuse; the
// wrapper resets it and clears its values when it goes out of scope. With no
// connection or a statement that does not prepare, it is empty: binds do
// nothing, step() yields no row and run() fails.
class SqlStatement {
public:
    SqlStatement(StoreConnection& impl, const char* sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    explicit operator bool() const { return m_stmt != nullptr; }

    // Values by position, from 1. A text is copied.
    SqlStatement& bind(int index, std::string_view text);
    SqlStatement& bind(int index, const char* text) = delete; // say which: fixedText() or a string_view
    SqlStatement& bind(int index, int64_t value);
    SqlStatement& bind(int index, int32_t value) { return bind(index, static_cast<int64_t>(value)); }
    SqlStatement& bind(int index, uint32_t value) { return bind(index, static_cast<int64_t>(value)); }
    SqlStatement& bindNull(int index);
    // A message id as the decimal text it is stored as.
    SqlStatement& bindId(int index, uint64_t id);
    SqlStatement& bind(int index, StoredId id) { return bindId(index, id.value); }

    template<typename... Values>
    SqlStatement& bindAll(const Values&... values)
    {
        int i = 0;
        (bind(++i, values), ...);
        return *this;
    }
    // The same, with each text read where it is, not copied: only for
    // values that outlive this statement (StoreConnection's helpers, whose
    // statement ends before they return).
    template<typename... Values>
    SqlStatement& bindAllInPlace(const Values&... values)
    {
        int i = 0;
        (bindInPlace(++i, values), ...);
        return *this;
    }

    // Next row; false at the end or on an error.
    bool step();
    // Runs a statement that returns no rows; true when it completed.
    bool run();

    bool isNull(int col) const;
    int64_t int64(int col) const;
    int32_t int32(int col) const { return static_cast<int32_t>(int64(col)); }
    std::string_view text(int col) const;
    // A stored decimal message id.
    uint64_t id(int col) const;

private:
    SqlStatement& bindInPlace(int index, std::string_view text);
    template<typename Value>
    SqlStatement& bindInPlace(int index, const Value& value)
    {
        return bind(index, value);
    }

    StoreConnection& m_impl;
    sqlite3_stmt* m_stmt { nullptr };
    // Set while a kept statement is in use here.
    bool* m_busy { nullptr };
    // The digits of the message ids bound, read in place while the
    // statement runs (a statement binds one or two).
    std::array<std::array<char, 24>, 2> m_idDigits {};
    size_t m_idsBound { 0 };
};

// Holds the connection in one transaction until commit(); a scope left
// without commit() rolls back. Transactions nest: the outermost one begins
// and commits; an inner one (a write of several steps inside a burst) is a
// savepoint of the outer one, so that one left without commit() takes back
// its own steps and nothing of the burst's other writes.
class SqlTransaction {
public:
    explicit SqlTransaction(StoreConnection& impl);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;

    bool commit();

private:
    StoreConnection& m_impl;
    bool m_outer { false };
    bool m_savepoint { false };
    bool m_done { false };
};

struct StoreConnection {
    DBOptions options;
    // No file was given: the store is "murrex.sqlite3" of the documents
    // folder, whichever account's that is when the store opens.
    bool followsDocuments { false };
    GlobalDBSettings globalSettings;
    DBSettings* settings { nullptr };

    std::recursive_mutex mutex;
    sqlite3* db { nullptr };
    int transactionDepth { 0 };
    // Statement text (by address: every text is a literal) to its prepared
    // statement; a statement in use by an outer call is prepared afresh.
    struct KeptStatement {
        sqlite3_stmt* statement { nullptr };
        bool busy { false };
    };
    std::unordered_map<const char*, KeptStatement> statements;

    std::string openError;
    // Closed on purpose (between two accounts, at the run's end) and not
    // opened since: a write now is late, not refused by the disk.
    bool closedOnPurpose { false };
    std::optional<std::filesystem::path> setAside;
    // A damaged file set aside whose readable rows the new file takes
    // once its tables are set up, before anything else is stored in it;
    // then what was copied.
    std::optional<std::filesystem::path> salvageFrom;
    std::optional<storefiles::StoreSalvage> salvage;
    // SQLite called the open file damaged since it was opened: its close
    // leaves no mark of a clean close, so the next open checks every page.
    bool sawDamage { false };
    // The CREATE statement of every table, as set-up ran them.
    std::vector<std::string> tableStatements;

    StoreCreateFriendHook createFriend;
    StoreNameAndNumbersHook nameAndNumbers;

    std::mutex repeatMutex;
    std::unordered_map<std::string, std::unordered_set<std::string>> repeatFilter;

    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mutex); }

    // One statement under the store's lock, its values bound in order
    // (texts as string_view, message ids as StoredId).
    //   run: true when it completed;
    //   exists: whether it yields a row;
    //   integer: the first column of the first row, 0 without one;
    //   rows: every row, each read by read(statement, row).
    template<typename... Values>
    bool run(const char* sql, const Values&... values)
    {
        auto guard = lock();
        SqlStatement statement(*this, sql);
        statement.bindAllInPlace(values...);
        return statement.run();
    }
    template<typename... Values>
    bool exists(const char* sql, const Values&... values)
    {
        auto guard = lock();
        SqlStatement statement(*this, sql);
        statement.bindAllInPlace(values...);
        return statement.step();
    }
    template<typename Int = int32_t, typename... Values>
    Int integer(const char* sql, const Values&... values)
    {
        auto guard = lock();
        SqlStatement statement(*this, sql);
        statement.bindAllInPlace(values...);
        return statement.step() ? static_cast<Int>(statement.int64(0)) : Int {};
    }
    template<typename Row, typename Read, typename... Values>
    std::vector<Row> rows(const char* sql, Read read, const Values&... values)
    {
        std::vector<Row> result;
        rowsInto(result, sql, read, values...);
        return result;
    }
    // The same into a list that is emptied first and keeps its room.
    template<typename Row, typename Read, typename... Values>
    void rowsInto(std::vector<Row>& into, const char* sql, Read read, const Values&... values)
    {
        into.clear();
        auto guard = lock();
        SqlStatement statement(*this, sql);
        statement.bindAllInPlace(values...);
        while (statement.step())
            read(statement, into.emplace_back());
    }

    // What SQLite answered a call on the connection (a statement's
    // preparing or step, a text run whole), passed back; every call goes
    // through here, so that damage met on any road of the run keeps its
    // close from leaving the mark of a clean one.
    int noted(int resultCode);
    // Runs statement text with no values (schema, pragmas).
    bool exec(const char* sql, const char* context = nullptr);
    void finalizeStatements();
    bool open();
    // One try at opening the file; the problem, or "" when it opened.
    std::string attemptOpen(bool& damaged);
    // Keeps the file aside and opens a new one in its place.
    bool startAfresh(const std::string& problem);
    // Closes the connection; `clean`: the run is done with the file (not
    // closing it to set it aside), which then gets the mark of a clean
    // close unless SQLite called it damaged meanwhile.
    void close(bool clean = false);
    bool hasColumn(const char* table, std::string_view column);
    // Runs the CREATE statement; a failure closes the connection for the run.
    bool createTable(const char* sql);
    // Adds the listed columns that the table lacks.
    void addMissingColumns(const char* table, std::initializer_list<std::pair<const char*, const char*>> columns);
};

// Row readers shared by the tables.
void readTalkMsgRow(const SqlStatement& row, TalkMsg& msg, bool withTimes);

template<size_t N>
void copyColumn(const SqlStatement& row, int col, char (&field)[N])
{
    setFixedText(field, row.text(col));
}


}
