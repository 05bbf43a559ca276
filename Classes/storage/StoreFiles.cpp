#include "Classes/storage/StoreFiles.h"

#include "platform/foundation/Log.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <ctime>
#include <map>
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

bool isDamage(int code)
{
    int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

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

std::string healthProblem(sqlite3* db, bool& damaged)
{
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

bool isStoreFailure(int resultCode) { return (resultCode & 0xff) != SQLITE_CONSTRAINT; }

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

void setStoreWriteFailureObserver(std::function<void(const std::string& problem)> observer)
{
    std::lock_guard lock(g_storeFailureObserverMutex);
    g_storeFailureObserver = std::move(observer);
}

}
