// The store's connection: opening (and keeping a damaged file aside),
// statements, transactions and the instance of the run.
#include "Classes/storage/DBImpl.h"

#include "Classes/common/AppVersion.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <ctime>

namespace murrex {

namespace {

std::atomic<DB*> g_shared { nullptr };

// Renames the file and its journal files to "<name>.damaged-<time>[-n]".
// Returns the new path of the main file.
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
        if (!std::filesystem::exists(target, ec))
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

// Why the open connection cannot be used, or "" when it can; damaged is
// set when SQLite reports the file itself as broken (no database, damaged
// pages), as opposed to a file it cannot reach or that another process
// holds.
std::string healthProblem(sqlite3* db, bool& damaged)
{
    auto isDamage = [](int code) {
        int primary = code & 0xff;
        return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
    };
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

// The store holds messages and the account: a new file is made readable by
// its owner only (its journal files take the same mode from it).
void createPrivately(const std::filesystem::path& file)
{
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

}

// --- statements -------------------------------------------------------------

SqlStatement::SqlStatement(DB::Impl& impl, const char* sql)
    : m_impl(impl)
{
    if (!impl.db)
        return;
    auto it = impl.statements.find(sql);
    if (it != impl.statements.end() && !impl.busy.contains(it->second)) {
        m_stmt = it->second;
        m_cached = true;
    } else {
        bool keep = it == impl.statements.end();
        if (sqlite3_prepare_v3(impl.db, sql, -1, keep ? SQLITE_PREPARE_PERSISTENT : 0, &m_stmt, nullptr) != SQLITE_OK) {
            platform::logWarning(kStorageLogArea, std::string("statement did not prepare: ") + sqlite3_errmsg(impl.db));
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            return;
        }
        if (keep) {
            impl.statements.emplace(sql, m_stmt);
            m_cached = true;
        }
    }
    if (m_cached)
        impl.busy.insert(m_stmt);
}

SqlStatement::~SqlStatement()
{
    if (!m_stmt)
        return;
    if (m_cached) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        m_impl.busy.erase(m_stmt);
    } else {
        sqlite3_finalize(m_stmt);
    }
}

SqlStatement& SqlStatement::bind(int index, std::string_view text)
{
    if (m_stmt)
        sqlite3_bind_text64(m_stmt, index, text.data() ? text.data() : "", text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

SqlStatement& SqlStatement::bind(int index, int64_t value)
{
    if (m_stmt)
        sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

SqlStatement& SqlStatement::bindNull(int index)
{
    if (m_stmt)
        sqlite3_bind_null(m_stmt, index);
    return *this;
}

SqlStatement& SqlStatement::bindId(int index, uint64_t id)
{
    return bind(index, std::string_view(std::to_string(id)));
}

bool SqlStatement::step()
{
    if (!m_stmt)
        return false;
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        platform::logWarning(kStorageLogArea, std::string("query failed: ") + sqlite3_errmsg(m_impl.db));
    return false;
}

bool SqlStatement::run()
{
    if (!m_stmt)
        return false;
    int rc;
    while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) { }
    if (rc != SQLITE_DONE) {
        platform::logWarning(kStorageLogArea, std::string("statement failed: ") + sqlite3_errmsg(m_impl.db));
        return false;
    }
    return true;
}

bool SqlStatement::isNull(int col) const
{
    return !m_stmt || sqlite3_column_type(m_stmt, col) == SQLITE_NULL;
}

int64_t SqlStatement::int64(int col) const
{
    return m_stmt ? sqlite3_column_int64(m_stmt, col) : 0;
}

std::string_view SqlStatement::text(int col) const
{
    if (!m_stmt)
        return {};
    const unsigned char* text = sqlite3_column_text(m_stmt, col);
    if (!text)
        return {};
    return std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(m_stmt, col)));
}

uint64_t SqlStatement::id(int col) const
{
    std::string_view digits = text(col);
    uint64_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

// --- transactions -----------------------------------------------------------

SqlTransaction::SqlTransaction(DB::Impl& impl)
    : m_impl(impl)
{
    if (!impl.db)
        return;
    if (impl.transactionDepth++ == 0)
        m_outer = impl.exec("BEGIN TRANSACTION;", "begin");
    else
        m_savepoint = impl.exec("SAVEPOINT inner;", "savepoint");
}

SqlTransaction::~SqlTransaction()
{
    if (!m_impl.db || m_done)
        return;
    --m_impl.transactionDepth;
    if (m_outer)
        m_impl.exec("ROLLBACK TRANSACTION;", "rollback");
    else if (m_savepoint)
        m_impl.exec("ROLLBACK TO inner; RELEASE inner;", "rollback to savepoint");
}

bool SqlTransaction::commit()
{
    if (!m_impl.db || m_done)
        return false;
    m_done = true;
    --m_impl.transactionDepth;
    if (m_savepoint)
        return m_impl.exec("RELEASE inner;", "release");
    if (!m_outer)
        return true;
    if (m_impl.exec("COMMIT TRANSACTION;", "commit"))
        return true;
    m_impl.exec("ROLLBACK TRANSACTION;", "rollback");
    return false;
}

// --- bursts -----------------------------------------------------------------

DB::Burst::Burst(DB& db)
    : m_lock(db.m_impl->mutex)
    , m_transaction(std::make_unique<SqlTransaction>(*db.m_impl))
{
}

DB::Burst::~Burst() = default;

bool DB::Burst::commit() { return m_transaction->commit(); }

// --- connection -------------------------------------------------------------

bool DB::Impl::exec(const char* sql, const char* context)
{
    if (!db)
        return false;
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    platform::logWarning(kStorageLogArea, std::string(context ? context : "statement") + " failed: " + (error ? error : "?"));
    sqlite3_free(error);
    return false;
}

void DB::Impl::finalizeStatements()
{
    for (auto& [sql, stmt] : statements)
        sqlite3_finalize(stmt);
    statements.clear();
    busy.clear();
}

void DB::Impl::close()
{
    if (!db)
        return;
    finalizeStatements();
    sqlite3_close_v2(db);
    db = nullptr;
    transactionDepth = 0;
}

bool DB::Impl::open()
{
    const std::filesystem::path& file = options.file;
    bool damaged = false;
    auto attempt = [&]() -> std::string {
        damaged = false;
        createPrivately(file);
        int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            std::string problem = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            damaged = (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
            sqlite3_close_v2(db);
            db = nullptr;
            return problem.empty() ? "cannot open" : problem;
        }
        sqlite3_busy_timeout(db, static_cast<int>(options.busyTimeout.count()));
        sqlite3_extended_result_codes(db, 1);
        std::string problem = healthProblem(db, damaged);
        // The write-ahead log keeps every committed transaction across a
        // crash of the process, and lets a write cost one append. A file
        // that another process holds fails here too.
        if (problem.empty() && !exec("PRAGMA journal_mode=WAL;", "journal mode"))
            problem = sqlite3_errmsg(db);
        if (!problem.empty()) {
            sqlite3_close_v2(db);
            db = nullptr;
            return problem;
        }
        exec("PRAGMA synchronous=NORMAL;", "synchronous");
        return {};
    };

    std::string problem = attempt();
    if (problem.empty())
        return true;

    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        openError = "cannot create " + file.string() + ": " + problem;
        platform::logError(kStorageLogArea, openError);
        return false;
    }
    // Only a file SQLite calls damaged is moved aside; one that is locked
    // by another process or cannot be read now stays as it is, with the
    // user's history in it, and this run goes without a store.
    if (!damaged) {
        openError = file.string() + " cannot be used now (" + problem + "); left as it is, running without a database";
        platform::logError(kStorageLogArea, openError);
        return false;
    }
    setAside = moveAside(file);
    if (!setAside) {
        openError = file.string() + " cannot be used (" + problem + ") nor moved aside; running without a database";
        platform::logError(kStorageLogArea, openError);
        return false;
    }
    openError = file.string() + " cannot be used (" + problem + "); kept as " + setAside->filename().string()
        + ", starting with a new database";
    platform::logError(kStorageLogArea, openError);
    std::string again = attempt();
    if (!again.empty()) {
        openError += "; the new database failed too: " + again;
        platform::logError(kStorageLogArea, openError);
        return false;
    }
    return true;
}

// --- the instance -----------------------------------------------------------

DB::DB(DBOptions options)
    : m_impl(std::make_unique<Impl>())
{
    if (options.file.empty())
        options.file = platform::documentsDir() / kMainDatabaseFileName;
    if (options.appBuild.empty())
        options.appBuild = appVersion();
    m_impl->options = std::move(options);
    m_impl->settings = m_impl->options.settings ? m_impl->options.settings : &m_impl->globalSettings;
    InitSQLite3();
    setUpTables();
    DB* none = nullptr;
    g_shared.compare_exchange_strong(none, this);
}

DB::~DB()
{
    DB* self = this;
    g_shared.compare_exchange_strong(self, nullptr);
    CloseSQLite3();
}

DB* DB::shared() { return g_shared.load(); }

std::filesystem::path DB::dataFilePath() const { return m_impl->options.file; }

bool DB::isOpen() const
{
    auto lock = m_impl->lock();
    return m_impl->db != nullptr;
}

std::string DB::openError() const
{
    auto lock = m_impl->lock();
    return m_impl->openError;
}

std::optional<std::filesystem::path> DB::setAsidePath() const
{
    auto lock = m_impl->lock();
    return m_impl->setAside;
}

bool DB::InitSQLite3()
{
    auto lock = m_impl->lock();
    if (m_impl->db)
        return false;
    return m_impl->open();
}

void DB::CloseSQLite3()
{
    auto lock = m_impl->lock();
    m_impl->close();
}

void DB::setCreateFriendHook(CreateFriendHook hook)
{
    auto lock = m_impl->lock();
    m_impl->createFriend = std::move(hook);
}

void DB::setNameAndNumbersHook(NameAndNumbersHook hook)
{
    auto lock = m_impl->lock();
    m_impl->nameAndNumbers = std::move(hook);
}

std::vector<std::string> splitJoined(std::string_view text, std::string_view separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

}
