// The store's connection: opening (and keeping a damaged file aside),
// statements, transactions and the instance of the run.
#include "Classes/storage/DBImpl.h"

#include "Classes/common/AppVersion.h"
#include "Classes/storage/StoreFiles.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <atomic>
#include <charconv>

namespace murrex {

namespace {

std::atomic<DB*> g_shared { nullptr };

}

// --- statements -------------------------------------------------------------

SqlStatement::SqlStatement(DB::Impl& impl, const char* sql)
    : m_impl(impl)
{
    if (!impl.db)
        return;
    auto it = impl.statements.find(sql);
    if (it != impl.statements.end() && !it->second.busy) {
        m_stmt = it->second.statement;
        m_busy = &it->second.busy;
    } else {
        bool keep = it == impl.statements.end();
        if (impl.noted(sqlite3_prepare_v3(impl.db, sql, -1, keep ? SQLITE_PREPARE_PERSISTENT : 0, &m_stmt, nullptr)) != SQLITE_OK) {
            platform::logWarning(kStorageLogArea, std::string("statement did not prepare: ") + sqlite3_errmsg(impl.db));
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            return;
        }
        if (keep)
            m_busy = &impl.statements.emplace(sql, DB::Impl::KeptStatement { m_stmt }).first->second.busy;
    }
    if (m_busy)
        *m_busy = true;
}

SqlStatement::~SqlStatement()
{
    if (!m_stmt)
        return;
    if (m_busy) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        *m_busy = false;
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

SqlStatement& SqlStatement::bindInPlace(int index, std::string_view text)
{
    if (m_stmt)
        sqlite3_bind_text64(m_stmt, index, text.data() ? text.data() : "", text.size(), SQLITE_STATIC, SQLITE_UTF8);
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
    char spare[24];
    char* digits = m_idsBound < m_idDigits.size() ? m_idDigits[m_idsBound++].data() : spare;
    const auto end = std::to_chars(digits, digits + sizeof spare, id).ptr;
    const std::string_view text(digits, static_cast<size_t>(end - digits));
    return digits == spare ? bind(index, text) : bindInPlace(index, text);
}

bool SqlStatement::step()
{
    if (!m_stmt)
        return false;
    int rc = m_impl.noted(sqlite3_step(m_stmt));
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        platform::logWarning(kStorageLogArea, std::string("query failed: ") + sqlite3_errmsg(m_impl.db));
    return false;
}

bool SqlStatement::run()
{
    if (!m_stmt) {
        // A store closed between two accounts or at the run's end: a late
        // write, which the disk never saw. What it held is not stored (a
        // message is not acknowledged and comes again), and nobody is told
        // the disk refused.
        if (!m_impl.db && m_impl.closedOnPurpose) {
            platform::logWarning(kStorageLogArea, "a write came after the store was closed (a change of account or the end); dropped");
            noteStoreWriteDropped();
            return false;
        }
        // No connection, or a table that is not ours: the write is lost.
        noteStoreWriteFailure(m_impl.db ? "a statement did not prepare" : "no database (" + m_impl.openError + ")");
        return false;
    }
    int rc;
    while ((rc = m_impl.noted(sqlite3_step(m_stmt))) == SQLITE_ROW) { }
    if (rc != SQLITE_DONE) {
        std::string problem = sqlite3_errmsg(m_impl.db);
        platform::logWarning(kStorageLogArea, "statement failed: " + problem);
        if (storefiles::isStoreFailure(rc))
            noteStoreWriteFailure(problem);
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
    noteStoreWriteFailure(std::string("commit failed: ") + sqlite3_errmsg(m_impl.db));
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

int DB::Impl::noted(int resultCode)
{
    if (storefiles::isDamage(resultCode))
        sawDamage = true;
    return resultCode;
}

bool DB::Impl::exec(const char* sql, const char* context)
{
    if (!db)
        return false;
    char* error = nullptr;
    if (noted(sqlite3_exec(db, sql, nullptr, nullptr, &error)) == SQLITE_OK)
        return true;
    platform::logWarning(kStorageLogArea, std::string(context ? context : "statement") + " failed: " + (error ? error : "?"));
    sqlite3_free(error);
    return false;
}

void DB::Impl::finalizeStatements()
{
    for (auto& [sql, kept] : statements)
        sqlite3_finalize(kept.statement);
    statements.clear();
}

void DB::Impl::close(bool clean)
{
    if (!db)
        return;
    finalizeStatements();
    // Every statement finalized, the last connection's close copies the
    // log into the file and removes it: the mark then names the file as
    // it stays until the next open.
    const bool closed = sqlite3_close(db) == SQLITE_OK;
    if (!closed)
        sqlite3_close_v2(db);
    db = nullptr;
    transactionDepth = 0;
    if (clean && closed && !sawDamage)
        storefiles::markClosedCleanly(options.file);
    sawDamage = false;
}

std::string DB::Impl::attemptOpen(bool& damaged)
{
    const std::filesystem::path& file = options.file;
    damaged = false;
    storefiles::setUpLibrary();
    storefiles::createPrivately(file);
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        std::string problem = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        damaged = storefiles::isDamage(rc);
        sqlite3_close_v2(db);
        db = nullptr;
        return problem.empty() ? "cannot open" : problem;
    }
    sqlite3_busy_timeout(db, static_cast<int>(options.busyTimeout.count()));
    sqlite3_extended_result_codes(db, 1);
    // Every page is read after a run that did not close the file (a
    // crash, a kill, a power loss: pages half written, a disk that lied)
    // and for a file changed since; a file as its clean close left it is
    // read by its header, so that a start costs the same however much
    // history the file holds.
    const bool closedCleanly = storefiles::takeClosedMark(file);
    std::string problem = storefiles::healthProblem(db, damaged, closedCleanly ? storefiles::StoreCheck::Header : storefiles::StoreCheck::EveryPage);
    // The write-ahead log keeps every committed transaction across a
    // crash of the process, and lets a write cost one append. A file
    // that another process holds fails here too. A new file's header is
    // written without syncs.
    if (problem.empty()) {
        storefiles::FreshFileWrites fresh(db, integer("PRAGMA page_count;") == 0);
        if (!exec("PRAGMA journal_mode=WAL;", "journal mode"))
            problem = sqlite3_errmsg(db);
    }
    if (!problem.empty()) {
        close(); // with the statements kept meanwhile
        return problem;
    }
    exec("PRAGMA synchronous=NORMAL;", "synchronous");
    return {};
}

bool DB::Impl::open()
{
    const std::filesystem::path& file = options.file;
    bool damaged = false;
    std::string problem = attemptOpen(damaged);
    if (problem.empty())
        return true;

    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
        openError = "cannot create " + file.string() + ": " + problem;
        platform::logError(kStorageLogArea, openError);
        return false;
    }
    // Only a file SQLite calls damaged is moved aside; one that is locked
    // by another process or cannot be read now (a folder in its place)
    // stays as it is, with the user's history in it, and this run goes
    // without a store: nothing received is acknowledged.
    if (!damaged) {
        openError = file.string() + " cannot be used now (" + problem + "); left as it is, running without a database";
        platform::logError(kStorageLogArea, openError);
        return false;
    }
    return startAfresh(problem);
}

bool DB::Impl::startAfresh(const std::string& problem)
{
    const std::filesystem::path& file = options.file;
    close();
    setAside = storefiles::moveAside(file);
    if (!setAside) {
        openError = file.string() + " cannot be used (" + problem + ") nor moved aside; running without a database";
        platform::logError(kStorageLogArea, openError);
        return false;
    }
    openError = file.string() + " cannot be used (" + problem + "); kept as " + setAside->filename().string()
        + ", starting with a new database";
    platform::logError(kStorageLogArea, openError);
    bool damaged = false;
    std::string again = attemptOpen(damaged);
    if (!again.empty()) {
        openError += "; the new database failed too: " + again;
        platform::logError(kStorageLogArea, openError);
        return false;
    }
    salvageFrom = setAside;
    return true;
}

// --- the instance -----------------------------------------------------------

DB::DB(DBOptions options)
    : m_impl(std::make_unique<Impl>())
{
    bool followsDocuments = options.file.empty();
    if (followsDocuments)
        options.file = platform::documentsDir() / kMainDatabaseFileName;
    if (options.appBuild.empty())
        options.appBuild = appVersion();
    m_impl->options = std::move(options);
    m_impl->followsDocuments = followsDocuments;
    m_impl->settings = m_impl->options.settings ? m_impl->options.settings : &m_impl->globalSettings;
    {
        auto lock = m_impl->lock();
        m_impl->open();
    }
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

std::optional<storefiles::StoreSalvage> DB::salvage() const
{
    auto lock = m_impl->lock();
    return m_impl->salvage;
}

bool DB::InitSQLite3()
{
    auto lock = m_impl->lock();
    if (m_impl->db)
        return false;
    m_impl->closedOnPurpose = false;
    // Another account's documents folder since the store was last open:
    // its own file, with its tables set up as at construction.
    std::filesystem::path file = platform::documentsDir() / kMainDatabaseFileName;
    if (m_impl->followsDocuments && file != m_impl->options.file) {
        m_impl->options.file = file;
        m_impl->openError.clear();
        m_impl->setAside.reset();
        m_impl->salvage.reset();
        bool opened = m_impl->open();
        setUpTables();
        return opened;
    }
    // The same file again: one found damaged now is set aside and its
    // place needs the tables, and what could be read, at once.
    bool opened = m_impl->open();
    if (opened && m_impl->salvageFrom)
        setUpTables();
    return opened;
}

void DB::CloseSQLite3()
{
    auto lock = m_impl->lock();
    if (m_impl->db)
        m_impl->closedOnPurpose = true;
    m_impl->close(true);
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

}
