#include "Classes/storage/StoreFiles.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cctype>
#include <ctime>
#include <map>
#include <optional>
#include <mutex>
#include <set>

namespace murrex::storefiles {

void setUpLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Before SQLite starts: with no page-cache memory of its own, each
        // connection would take room for twenty pages up front, more than
        // a small store ever reads; its cache now grows with what it reads.
        // Refused (and harmless) when something in the process started
        // SQLite already.
        (void)sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    });
}

void createPrivately(const std::filesystem::path& file)
{
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

FreshFileWrites::FreshFileWrites(sqlite3* const& owner, bool fresh)
    : m_owner(owner)
{
    sqlite3* db = owner;
    if (!db || !fresh)
        return;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA synchronous;", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW
        && sqlite3_exec(db, "PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr) == SQLITE_OK) {
        m_db = db;
        m_level = sqlite3_column_int(stmt, 0);
    }
    sqlite3_finalize(stmt);
}

FreshFileWrites::~FreshFileWrites()
{
    if (!m_db || m_owner != m_db)
        return; // closed meanwhile
    const std::string restore = "PRAGMA synchronous=" + std::to_string(m_level) + ";";
    (void)sqlite3_exec(m_db, restore.c_str(), nullptr, nullptr, nullptr);
}

namespace {

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Table name to its lowered column names.
using Columns = std::map<std::string, std::set<std::string>>;

bool readColumns(sqlite3* db, const std::string& table, std::set<std::string>& columns)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?);", -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (const unsigned char* name = sqlite3_column_text(stmt, 0))
            columns.insert(lowered(reinterpret_cast<const char*>(name)));
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

}

namespace {

// The header and the schema read (a file that is no database, or whose
// first page is damaged, fails here), and the file as long as the pages the
// header counts: a file cut short is damaged. The log is empty here (a
// cleanly closed file), so every page the header counts is in the file.
std::string headerProblem(sqlite3* db, bool& damaged)
{
    auto single = [&](const char* sql, int64_t& value) -> std::string {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(stmt);
        std::string problem;
        if (rc == SQLITE_ROW) {
            value = sqlite3_column_int64(stmt, 0);
        } else {
            problem = sqlite3_errmsg(db);
            damaged = isDamage(sqlite3_extended_errcode(db));
        }
        sqlite3_finalize(stmt);
        return problem.empty() && rc != SQLITE_ROW ? "cannot read the header" : problem;
    };
    int64_t tables = 0, pages = 0, pageSize = 0;
    for (auto [sql, value] : { std::pair { "SELECT count(*) FROM sqlite_schema;", &tables }, std::pair { "PRAGMA page_count;", &pages },
             std::pair { "PRAGMA page_size;", &pageSize } })
        if (std::string problem = single(sql, *value); !problem.empty())
            return problem;
    const char* name = sqlite3_db_filename(db, "main");
    std::error_code ec;
    const auto size = name && *name ? std::filesystem::file_size(name, ec) : 0;
    if (!ec && name && *name && static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) > size) {
        damaged = true;
        return "integrity check: the file is shorter than its " + std::to_string(pages) + " pages";
    }
    return {};
}

// FNV-1a of the mark's lines: a mark changed in any byte fails it.
uint64_t markChecksum(std::string_view text)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text)
        hash = (hash ^ c) * 0x100000001b3ull;
    return hash;
}

// What the mark says of the file as it is now; "" when it cannot be read.
std::string markLines(const std::filesystem::path& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return "murrex store closed cleanly\nsize " + std::to_string(st.st_size) + "\nmodified " + std::to_string(st.st_mtim.tv_sec) + "."
        + std::to_string(st.st_mtim.tv_nsec) + "\nchanged " + std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec)
        + "\ninode " + std::to_string(st.st_ino) + "\n";
}

bool logHoldsWrites(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(file.string() + "-wal", ec);
    return !ec && size > 0;
}

}

std::filesystem::path closedMarkOf(const std::filesystem::path& file) { return file.string() + ".closed"; }

void markClosedCleanly(const std::filesystem::path& file)
{
    if (logHoldsWrites(file))
        return;
    const std::string lines = markLines(file);
    if (lines.empty())
        return;
    // No sync: a mark the disk lost or tore only costs the next start the
    // check of every page.
    (void)platform::writeCacheFileAtomically(closedMarkOf(file), lines + "check " + std::to_string(markChecksum(lines)) + "\n");
}

bool takeClosedMark(const std::filesystem::path& file)
{
    const auto mark = closedMarkOf(file);
    const auto text = platform::readFile(mark);
    std::error_code ec;
    // Gone before anything is stored: a run that ends without closing
    // leaves none behind it.
    if (!text || !std::filesystem::remove(mark, ec) || ec)
        return false;
    const std::string lines = markLines(file);
    return !lines.empty() && !logHoldsWrites(file) && *text == lines + "check " + std::to_string(markChecksum(lines)) + "\n";
}

std::string healthProblem(sqlite3* db, bool& damaged, StoreCheck depth)
{
    if (depth == StoreCheck::Header)
        return headerProblem(db, damaged);
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check;", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        std::string problem = sqlite3_errmsg(db);
        damaged = isDamage(sqlite3_extended_errcode(db));
        sqlite3_finalize(stmt);
        return problem;
    }
    std::string problem;
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        std::string_view result = text ? reinterpret_cast<const char*>(text) : "";
        if (result != "ok") {
            problem = "integrity check: " + std::string(result);
            damaged = true;
        }
    } else {
        problem = sqlite3_errmsg(db);
        damaged = isDamage(sqlite3_extended_errcode(db));
    }
    sqlite3_finalize(stmt);
    return problem;
}

std::string schemaMismatch(sqlite3* db, std::span<const std::string> createStatements)
{
    // The tables as our statements make them, in a database of their own.
    sqlite3* model = nullptr;
    if (sqlite3_open(":memory:", &model) != SQLITE_OK) {
        sqlite3_close(model);
        return {};
    }
    std::string problem;
    for (const auto& sql : createStatements) {
        if (sqlite3_exec(model, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            continue;
    }
    sqlite3_stmt* tables = nullptr;
    sqlite3_prepare_v2(model, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%';", -1, &tables, nullptr);
    while (problem.empty() && tables && sqlite3_step(tables) == SQLITE_ROW) {
        std::string table = reinterpret_cast<const char*>(sqlite3_column_text(tables, 0));
        std::set<std::string> wanted, present;
        if (!readColumns(model, table, wanted) || !readColumns(db, table, present) || present.empty())
            continue;
        for (const auto& column : wanted) {
            if (!present.contains(column)) {
                problem = "table " + table + " has no column " + column;
                break;
            }
        }
    }
    sqlite3_finalize(tables);
    sqlite3_close(model);
    return problem;
}

std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file)
{
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::error_code ec;
    std::filesystem::path target;
    for (int n = 0; n < 1000; ++n) {
        std::string name = file.filename().string() + ".damaged-" + stamp + (n ? "-" + std::to_string(n) : "");
        target = file.parent_path() / name;
        if (!std::filesystem::exists(std::filesystem::symlink_status(target, ec)))
            break;
    }
    std::filesystem::rename(file, target, ec);
    if (ec)
        return std::nullopt;
    for (const char* suffix : { "-wal", "-shm", "-journal" }) {
        std::filesystem::path side = file.string() + suffix;
        if (std::filesystem::exists(side, ec))
            std::filesystem::rename(side, target.string() + suffix, ec);
    }
    return target;
}

int64_t StoreSalvage::rowsOf(std::string_view table) const
{
    for (const auto& [name, rows] : copied) {
        if (name == table)
            return rows;
    }
    return 0;
}

namespace {

std::string sqlName(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

// One prepared statement, finalized with its scope.
struct SalvageStatement {
    SalvageStatement(sqlite3* db, const std::string& sql) { sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr); }
    ~SalvageStatement() { sqlite3_finalize(stmt); }
    SalvageStatement(const SalvageStatement&) = delete;
    SalvageStatement& operator=(const SalvageStatement&) = delete;
    explicit operator bool() const { return stmt != nullptr; }
    sqlite3_stmt* stmt { nullptr };
};

struct SalvageColumn {
    std::string name;
    bool rowIdAlias { false };
};

// The table's columns in the file, empty when it has no such table or its
// schema cannot be read.
std::vector<SalvageColumn> salvageColumnsOf(sqlite3* db, const std::string& table)
{
    std::vector<SalvageColumn> columns;
    SalvageStatement info(db, "SELECT name, upper(type), pk FROM pragma_table_info(?1);");
    if (!info)
        return columns;
    sqlite3_bind_text(info.stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    int keys = 0;
    while (sqlite3_step(info.stmt) == SQLITE_ROW) {
        const char* type = reinterpret_cast<const char*>(sqlite3_column_text(info.stmt, 1));
        const bool key = sqlite3_column_int(info.stmt, 2) > 0;
        keys += key;
        columns.push_back({ reinterpret_cast<const char*>(sqlite3_column_text(info.stmt, 0)),
            key && type && std::string_view(type) == "INTEGER" });
    }
    // Only a primary key of one INTEGER column is the row id itself.
    if (keys != 1) {
        for (auto& column : columns)
            column.rowIdAlias = false;
    }
    return columns;
}

int64_t addSaturated(int64_t value, uint64_t step)
{
    const uint64_t room = uint64_t(INT64_MAX) - uint64_t(value);
    return step >= room ? INT64_MAX : int64_t(uint64_t(value) + step);
}

// Where reading the table can start again after `after`, the last row
// read (or a damaged page met before any): the first row a seek past the
// damage lands on. A seek into the row ids of a damaged page
// meets it and fails, one past them reads, so the probes double their
// step until one reads and then halve back to the first that does. None
// when no row after `after` can be read.
std::optional<int64_t> nextReadable(sqlite3* old, const std::string& table, int64_t after)
{
    SalvageStatement seek(old, "SELECT rowid FROM " + sqlName(table) + " WHERE rowid >= ?1 ORDER BY rowid LIMIT 1;");
    if (!seek)
        return std::nullopt;
    enum class Probe { Row, End, Damaged };
    int64_t landed = 0;
    int64_t firstRow = 0;
    auto probe = [&](int64_t from) {
        sqlite3_reset(seek.stmt);
        sqlite3_bind_int64(seek.stmt, 1, from);
        const int rc = sqlite3_step(seek.stmt);
        if (rc == SQLITE_ROW)
            landed = sqlite3_column_int64(seek.stmt, 0);
        return rc == SQLITE_ROW ? Probe::Row : rc == SQLITE_DONE ? Probe::End : Probe::Damaged;
    };
    int64_t bad = after;
    int64_t good = 0;
    for (uint64_t step = 1;; step *= 2) {
        const int64_t from = addSaturated(after, step);
        const Probe found = probe(from);
        if (found == Probe::End)
            return std::nullopt;
        if (found == Probe::Row) {
            good = from;
            firstRow = landed;
            break;
        }
        bad = from;
        if (from == INT64_MAX || step > uint64_t(INT64_MAX))
            return std::nullopt;
    }
    while (good - bad > 1) {
        const int64_t middle = bad + (good - bad) / 2;
        if (probe(middle) == Probe::Row) {
            good = middle;
            firstRow = landed;
        } else {
            bad = middle;
        }
    }
    return firstRow;
}

// Copies the readable rows of one table; counts them, and notes a damaged
// page met on the way.
int64_t copyReadableTable(sqlite3* old, sqlite3* into, const std::string& table, const std::vector<SalvageColumn>& columns, bool& rowsLost)
{
    bool aliased = false;
    std::string names;
    for (const auto& column : columns) {
        names += (names.empty() ? "" : ", ") + sqlName(column.name);
        aliased = aliased || column.rowIdAlias;
    }
    // The row id goes along (first), unless a column is the row id.
    const std::string read = "SELECT rowid, " + names + " FROM " + sqlName(table) + " WHERE rowid >= ?1 ORDER BY rowid;";
    std::string insert = "INSERT OR IGNORE INTO " + sqlName(table) + " (" + (aliased ? "" : "rowid, ") + names + ") VALUES (";
    const int values = int(columns.size()) + (aliased ? 0 : 1);
    for (int i = 1; i <= values; ++i)
        insert += (i > 1 ? ", ?" : "?") + std::to_string(i);
    insert += ");";
    SalvageStatement rows(old, read);
    SalvageStatement write(into, insert);
    SalvageStatement held(into, "SELECT 1 FROM " + sqlName(table) + " WHERE rowid = ?1;");
    if (!rows || !write || !held) {
        rowsLost = rowsLost || !rows;
        return 0;
    }
    int64_t copied = 0;
    // Our tables' row ids start at 1.
    int64_t from = INT64_MIN;
    for (;;) {
        sqlite3_reset(rows.stmt);
        sqlite3_bind_int64(rows.stmt, 1, from);
        std::optional<int64_t> last;
        int rc;
        while ((rc = sqlite3_step(rows.stmt)) == SQLITE_ROW) {
            last = sqlite3_column_int64(rows.stmt, 0);
            sqlite3_reset(write.stmt);
            for (int i = aliased ? 1 : 0, slot = 1; i <= int(columns.size()); ++i, ++slot)
                sqlite3_bind_value(write.stmt, slot, sqlite3_column_value(rows.stmt, i));
            // A row read but refused by the new store (a constraint the
            // insert ignores) is lost as well; one already copied by an
            // earlier pass is held there and changes nothing.
            if (sqlite3_step(write.stmt) == SQLITE_DONE && sqlite3_changes(into) > 0) {
                ++copied;
            } else {
                sqlite3_reset(held.stmt);
                sqlite3_bind_int64(held.stmt, 1, *last);
                if (sqlite3_step(held.stmt) != SQLITE_ROW)
                    rowsLost = true;
            }
        }
        if (rc == SQLITE_DONE)
            break;
        rowsLost = true;
        if (!isDamage(rc))
            break;
        // A damaged tree may hand rows out of order, and a seek may land
        // below its key: each pass starts past the last, at a row id that
        // is in the file, so the passes end.
        std::optional<int64_t> next = nextReadable(old, table, std::max<int64_t>(last ? std::max(*last, from) : from, 0));
        if (!next || *next <= from)
            break;
        from = *next;
    }
    return copied;
}

}

StoreSalvage copyReadableRows(sqlite3* into, const std::filesystem::path& damaged)
{
    StoreSalvage salvage;
    salvage.setAside = damaged;
    if (const char* name = into ? sqlite3_db_filename(into, "main") : nullptr)
        salvage.file = name;
    sqlite3* old = nullptr;
    if (!into || sqlite3_open_v2(damaged.c_str(), &old, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(old);
        salvage.rowsLost = true;
        return salvage;
    }
    // A file cut short of the pages its header counts is read as far as it
    // goes: SQLite refuses it at the schema otherwise.
    sqlite3_exec(old, "PRAGMA writable_schema=ON;", nullptr, nullptr, nullptr);
    std::vector<std::string> tables;
    {
        SalvageStatement ours(into, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid;");
        while (ours && sqlite3_step(ours.stmt) == SQLITE_ROW)
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(ours.stmt, 0)));
    }
    {
        SalvageStatement schema(old, "SELECT count(*) FROM sqlite_master;");
        if (!schema || sqlite3_step(schema.stmt) != SQLITE_ROW)
            salvage.rowsLost = true; // not even the list of tables reads
    }
    const bool begun = sqlite3_exec(into, "BEGIN;", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const std::string& table : salvage.rowsLost ? std::vector<std::string>() : tables) {
        std::vector<SalvageColumn> theirs = salvageColumnsOf(old, table);
        if (theirs.empty())
            continue;
        std::vector<SalvageColumn> mine = salvageColumnsOf(into, table);
        const bool known = std::all_of(theirs.begin(), theirs.end(), [&](const SalvageColumn& column) {
            return std::any_of(mine.begin(), mine.end(), [&](const SalvageColumn& own) { return sqlite3_stricmp(own.name.c_str(), column.name.c_str()) == 0; });
        });
        if (!known) {
            platform::logWarning("storage", "the damaged file's " + table + " has columns that are not ours; not copied");
            salvage.rowsLost = true;
            continue;
        }
        salvage.copied.emplace_back(table, copyReadableTable(old, into, table, theirs, salvage.rowsLost));
    }
    if (begun && sqlite3_exec(into, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(into, "ROLLBACK;", nullptr, nullptr, nullptr);
        salvage.copied.clear();
        salvage.rowsLost = true;
    }
    sqlite3_close_v2(old);
    std::string said;
    for (const auto& [table, rows] : salvage.copied)
        said += (said.empty() ? "" : ", ") + table + " " + std::to_string(rows);
    platform::logWarning("storage", "copied from " + damaged.filename().string() + " what could be read: " + (said.empty() ? "nothing" : said)
            + (salvage.rowsLost ? "; some rows could not be read" : "; every row read"));
    return salvage;
}

bool isStoreFailure(int resultCode) { return (resultCode & 0xff) != SQLITE_CONSTRAINT; }

bool isDamage(int resultCode)
{
    const int primary = resultCode & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}

namespace murrex {

namespace {
std::atomic<uint64_t> g_storeWriteFailures { 0 };
std::mutex g_storeFailureObserverMutex;
std::function<void(const std::string&)> g_storeFailureObserver;
}

uint64_t storeWriteFailures() { return g_storeWriteFailures.load(); }

void noteStoreWriteFailure(const std::string& problem)
{
    g_storeWriteFailures.fetch_add(1);
    std::function<void(const std::string&)> observer;
    {
        std::lock_guard lock(g_storeFailureObserverMutex);
        observer = g_storeFailureObserver;
    }
    if (observer)
        observer(problem);
}

void noteStoreWriteDropped() { g_storeWriteFailures.fetch_add(1); }

void setStoreWriteFailureObserver(std::function<void(const std::string& problem)> observer)
{
    std::lock_guard lock(g_storeFailureObserverMutex);
    g_storeFailureObserver = std::move(observer);
}

namespace {
std::function<void(const storefiles::StoreSalvage&)> g_storeSalvageObserver;
}

void noteStoreSalvage(const storefiles::StoreSalvage& salvage)
{
    std::function<void(const storefiles::StoreSalvage&)> observer;
    {
        std::lock_guard lock(g_storeFailureObserverMutex);
        observer = g_storeSalvageObserver;
    }
    if (observer)
        observer(salvage);
}

void setStoreSalvageObserver(std::function<void(const storefiles::StoreSalvage& salvage)> observer)
{
    std::lock_guard lock(g_storeFailureObserverMutex);
    g_storeSalvageObserver = std::move(observer);
}

}
