/*
 * Keeps accounts and undelivered messages in an SQLite database, reached through one connection
 * that the store owns. Opening creates or upgrades the tables first, then switches a database on
 * disk to a write-ahead log and starts a thread that copies the log into the main file over a
 * connection of its own. Passwords are stored only as digests, which are written together and
 * compared by one shared routine. Queries go through a small statement wrapper that turns a failed
 * prepare into an empty result or a failed run.
 */
#include "testing/service/AccountStore.h"

#include "Classes/common/ServiceSender.h"
#include "platform/foundation/Log.h"
#include "testing/service/Digest.h"
#include "testing/service/WireConstants.h"

#include <openssl/crypto.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace murrex::testing {

namespace {

// One prepared statement, finalised on scope exit.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        // A failed prepare leaves a null statement; bind then does nothing, step and run return
        // false, and finalising null is harmless. Callers can therefore chain calls and test only
        // the last one.
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            platform::logError("service", std::string("sql prepare failed: ") + sqlite3_errmsg(db));
            m_stmt = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return m_stmt != nullptr; }
    Statement& bind(int index, std::string_view text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text at once. Callers bind temporaries such as
        // the result of md5Hex, which are gone before the statement is stepped.
        if (m_stmt)
            sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, int64_t value)
    {
        if (m_stmt)
            sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    // False means either no more rows or an error; callers treat both as nothing found.
    bool step() { return m_stmt && sqlite3_step(m_stmt) == SQLITE_ROW; }
    bool run()
    {
        if (!m_stmt)
            return false;
        int rc = sqlite3_step(m_stmt);
        // A returned row also counts as success, though the statements run this way normally end
        // with SQLITE_DONE. Success does not say that a row was changed; see sqlite3_changes in
        // the callers.
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    std::string text(int column) const
    {
        // The text is fetched before its byte count, so that the count belongs to the UTF-8 form.
        // SQL NULL becomes an empty string. Valid only after step has returned true.
        auto p = sqlite3_column_text(m_stmt, column);
        return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(m_stmt, column))) : std::string();
    }
    int64_t integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    sqlite3_stmt* m_stmt { nullptr };
};

// Run at every opening, hence IF NOT EXISTS, which also means that an edit to a table here does
// not reach existing databases; setUp has to add new columns. AUTOINCREMENT keeps the id of a
// deleted message from being given to a later one. The index serves offlineFor, which filters by
// recipient and sorts by id.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS accounts (
    phone TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL UNIQUE,
    nickname TEXT NOT NULL DEFAULT '',
    sex INTEGER NOT NULL DEFAULT 0,
    signature TEXT NOT NULL DEFAULT '',
    im_digest TEXT NOT NULL,
    voip_digest TEXT NOT NULL,
    http_digest TEXT NOT NULL,
    account_key TEXT NOT NULL,
    http_logins INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS offline (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    recipient TEXT NOT NULL,
    sender TEXT NOT NULL,
    sender_id TEXT NOT NULL,
    msg_id TEXT NOT NULL,
    msg_type TEXT NOT NULL,
    time INTEGER NOT NULL,
    mode TEXT NOT NULL,
    mode_tag TEXT NOT NULL,
    message TEXT NOT NULL,
    cmd TEXT NOT NULL,
    cluster_id TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS offline_by_recipient ON offline(recipient, id);
)";

// User ids start high enough to stay clear of the service's short numbers.
constexpr int64_t kFirstUserId = 100001;

// Reads by position, so the indexes must follow kOfflineColumns: 0 is id, 11 is cluster_id.
OfflineMessage readOffline(const Statement& s)
{
    OfflineMessage m;
    m.id = s.integer(0);
    m.recipient = s.text(1);
    m.sender = s.text(2);
    m.senderId = s.text(3);
    m.msgId = s.text(4);
    m.msgType = s.text(5);
    m.time = s.integer(6);
    m.mode = s.text(7);
    m.modeTag = s.text(8);
    m.message = s.text(9);
    m.cmd = s.text(10);
    m.clusterId = s.text(11);
    return m;
}

// Shared by the queries whose rows go to readOffline; a change of order here needs the same change
// there.
constexpr const char* kOfflineColumns
    = "id, recipient, sender, sender_id, msg_id, msg_type, time, mode, mode_tag, message, cmd, cluster_id";

}

// Takes ownership of the handle, which the destructor closes.
AccountStore::AccountStore(sqlite3* db)
    : m_db(db)
{
}

AccountStore::~AccountStore()
{
    // The thread uses the mutex and condition of this object, so it must have ended before they
    // are destroyed. It was never started for a store in memory or one without the log, hence the
    // joinable test.
    if (m_checkpointer.joinable()) {
        m_checkpointer.request_stop();
        m_checkpointWake.notify_all();
        m_checkpointer.join();
    }
    sqlite3_close(m_db);
}

void AccountStore::startCheckpoints(const std::filesystem::path& file)
{
    // The path is captured by value because the thread outlives the caller's argument. The
    // separate connection lets the copying go on beside the store's own queries.
    m_checkpointer = std::jthread([this, file](std::stop_token stop) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            platform::logError("service", "the store's log cannot be copied into " + file.string());
            // SQLite usually hands back a handle even when opening fails, and it still has to be
            // closed; closing null does nothing.
            sqlite3_close(db);
            return;
        }
        sqlite3_busy_timeout(db, 0);
        std::unique_lock lock(m_checkpointMutex);
        while (!stop.stop_requested()) {
            // The predicate is constantly false, so the wait ends only after 500 ms or on a stop
            // request, not on a spurious wake. After a stop the loop body still finishes, which
            // gives one last checkpoint before the thread closes its connection.
            m_checkpointWake.wait_for(lock, stop, std::chrono::milliseconds(500), [] { return false; });
            // Passive: never holds up a writer; what it cannot copy now
            // goes with the next round.
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        }
        sqlite3_close(db);
    });
}

// Returns null when the file, the database or its tables cannot be prepared. Failing to turn on
// the write-ahead log is only logged, and the store is returned without the checkpoint thread.
std::unique_ptr<AccountStore> AccountStore::open(const std::filesystem::path& file)
{
    std::error_code ec;
    // The error code only keeps this from throwing; a directory that could not be made shows up as
    // the failed open below.
    std::filesystem::create_directories(file.parent_path(), ec);
    // Create the file private before SQLite opens it: it holds login digests.
    int fd = ::open(file.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        platform::logError("service", "cannot open accounts file " + file.string());
        return nullptr;
    }
    ::close(fd);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        platform::logError("service", "cannot open accounts database " + file.string());
        sqlite3_close(db);
        return nullptr;
    }
    // From here the store owns the handle, so returning early also closes the database.
    std::unique_ptr<AccountStore> store(new AccountStore(db));
    if (!store->setUp())
        return nullptr;
    char* error = nullptr;
    // Setting wal_autocheckpoint to 0 stops commits on this connection from checkpointing the log
    // themselves. That work then falls to the thread started below, without which the log would
    // keep growing while the store is open.
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0;", nullptr, nullptr, &error)
        != SQLITE_OK) {
        platform::logError("service", std::string("the store keeps no write-ahead log: ") + (error ? error : ""));
        sqlite3_free(error);
    } else {
        store->startCheckpoints(file);
    }
    return store;
}

std::unique_ptr<AccountStore> AccountStore::openInMemory()
{
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<AccountStore> store(new AccountStore(db));
    // No checkpoint thread here: a second connection to ":memory:" would open a different, empty
    // database. The move is needed because the conditional expression builds a new pointer, and a
    // unique_ptr cannot be copied.
    return store->setUp() ? std::move(store) : nullptr;
}

bool AccountStore::setUp()
{
    char* error = nullptr;
    if (sqlite3_exec(m_db, kSchema, nullptr, nullptr, &error) != SQLITE_OK) {
        platform::logError("service", std::string("cannot set up accounts database: ") + (error ? error : ""));
        sqlite3_free(error);
        return false;
    }
    // Stores made before groups lack the group column of offline messages.
    sqlite3_stmt* probe = nullptr;
    // Preparing the query is enough, since SQLite resolves column names then; it is never stepped.
    // With the column missing, prepare fails and probe stays null, which finalize accepts. The
    // table itself exists by now, because the schema ran first.
    bool hasGroupColumn = sqlite3_prepare_v2(m_db, "SELECT cluster_id FROM offline LIMIT 0", -1, &probe, nullptr) == SQLITE_OK;
    sqlite3_finalize(probe);
    if (!hasGroupColumn
        && sqlite3_exec(m_db, "ALTER TABLE offline ADD COLUMN cluster_id TEXT NOT NULL DEFAULT ''", nullptr, nullptr, nullptr) != SQLITE_OK) {
        platform::logError("service", "cannot add the group column to the offline messages");
        return false;
    }
    // A statement that meets another connection's lock retries for up to two seconds before it
    // fails as busy.
    sqlite3_busy_timeout(m_db, 2000);
    return true;
}

std::optional<Account> AccountStore::find(std::string_view phone)
{
    Statement s(m_db, "SELECT phone, user_id, nickname, sex, signature, http_logins FROM accounts WHERE phone = ?");
    s.bind(1, phone);
    if (!s.step())
        return std::nullopt;
    return Account { s.text(0), s.integer(1), s.text(2), static_cast<int>(s.integer(3)), s.text(4),
        static_cast<int>(s.integer(5)) };
}

// Looks up only the phone and leaves the rest to find, so the columns of an Account are read in
// one place.
std::optional<Account> AccountStore::findByUserId(int64_t userId)
{
    Statement s(m_db, "SELECT phone FROM accounts WHERE user_id = ?");
    s.bind(1, userId);
    if (!s.step())
        return std::nullopt;
    return find(s.text(0));
}

std::optional<Account> AccountStore::create(std::string_view phone, std::string_view password, std::string_view nickname)
{
    // An empty or already registered phone gives nullopt, the same result as a failed insert.
    if (phone.empty() || find(phone))
        return std::nullopt;
    int64_t userId = kFirstUserId;
    {
        // MAX over an empty table still returns a row, holding NULL, which reads as 0; the first
        // account thus gets 100001. With a highest id of 100007 the next one is 100008. The inner
        // scope finalises this query before the insert.
        Statement s(m_db, "SELECT MAX(user_id) FROM accounts");
        if (s.step() && s.integer(0) >= kFirstUserId)
            userId = s.integer(0) + 1;
    }
    Statement s(m_db,
        "INSERT INTO accounts (phone, user_id, nickname, im_digest, voip_digest, http_digest, account_key) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, phone).bind(2, userId).bind(3, nickname);
    // The IM and VoIP digests depend on the password alone, while the HTTP digest and the account
    // key also mix in the phone. setPassword must derive all four in the same way, or some
    // sign-ins would stop matching.
    s.bind(4, imPasswordDigest(password)).bind(5, voipPasswordDigest(password));
    s.bind(6, httpLoginDigest(phone, password)).bind(7, md5Hex(std::string(phone) + std::string(password)));
    // The primary key and the UNIQUE user id make the insert fail, rather than duplicate an
    // account, if another connection took either value since the checks above.
    if (!s.run())
        return std::nullopt;
    return find(phone);
}

// One UPDATE replaces the four digests, so a failure cannot leave some belonging to the old
// password and some to the new.
bool AccountStore::setPassword(std::string_view phone, std::string_view password)
{
    Statement s(m_db,
        "UPDATE accounts SET im_digest = ?, voip_digest = ?, http_digest = ?, account_key = ? WHERE phone = ?");
    s.bind(1, imPasswordDigest(password)).bind(2, voipPasswordDigest(password));
    s.bind(3, httpLoginDigest(phone, password)).bind(4, md5Hex(std::string(phone) + std::string(password)));
    s.bind(5, phone);
    // An UPDATE that matches no row also runs without error; the change count is what tells an
    // unknown phone from success. Writing values equal to the old ones still counts as one change.
    return s.run() && sqlite3_changes(m_db) == 1;
}

bool AccountStore::checkPassword(std::string_view phone, std::string_view password)
{
    // The account key is MD5 over phone and password joined, so the password given can be checked
    // by deriving it again.
    return checkDigest("account_key", phone, md5Hex(std::string(phone) + std::string(password)));
}

bool AccountStore::updateProfile(std::string_view phone, std::string_view nickname, int sex)
{
    Statement s(m_db, "UPDATE accounts SET nickname = ?, sex = ? WHERE phone = ?");
    s.bind(1, nickname).bind(2, int64_t(sex)).bind(3, phone);
    return s.run() && sqlite3_changes(m_db) == 1;
}

bool AccountStore::setSignature(std::string_view phone, std::string_view signature)
{
    Statement s(m_db, "UPDATE accounts SET signature = ? WHERE phone = ?");
    s.bind(1, signature).bind(2, phone);
    return s.run() && sqlite3_changes(m_db) == 1;
}

bool AccountStore::checkDigest(const char* column, std::string_view phone, std::string_view digest)
{
    // A column name cannot be a bound parameter, so it is pasted into the SQL. Pass only fixed
    // names, as the callers here do, never request text.
    std::string sql = std::string("SELECT ") + column + " FROM accounts WHERE phone = ?";
    Statement s(m_db, sql.c_str());
    s.bind(1, phone);
    if (!s.step())
        return false;
    std::string stored = s.text(0);
    // CRYPTO_memcmp takes time independent of where the digests differ, but needs equal lengths,
    // hence the size test first.
    return stored.size() == digest.size() && CRYPTO_memcmp(stored.data(), digest.data(), stored.size()) == 0;
}

// Takes a digest already made from the password, as the next two checks do; checkPassword is the
// one that takes plain text.
bool AccountStore::checkImPassword(std::string_view phone, std::string_view digest)
{
    return checkDigest("im_digest", phone, digest);
}

bool AccountStore::checkVoipPassword(std::string_view phone, std::string_view digest)
{
    return checkDigest("voip_digest", phone, digest);
}

bool AccountStore::checkHttpLogin(std::string_view phone, std::string_view digest)
{
    return checkDigest("http_digest", phone, digest);
}

std::optional<std::string> AccountStore::accountKey(std::string_view phone)
{
    Statement s(m_db, "SELECT account_key FROM accounts WHERE phone = ?");
    s.bind(1, phone);
    if (!s.step())
        return std::nullopt;
    return s.text(0);
}

// Returns the count from before this login, so the first login gives 0. An unknown phone gives 0
// as well.
int AccountStore::noteHttpLogin(std::string_view phone)
{
    auto account = find(phone);
    if (!account)
        return 0;
    Statement s(m_db, "UPDATE accounts SET http_logins = http_logins + 1 WHERE phone = ?");
    s.bind(1, phone);
    s.run();
    return account->httpLogins;
}

// The id in the message is ignored; SQLite assigns one, which is returned. Ids start at 1, so 0
// can stand for failure.
int64_t AccountStore::storeOffline(const OfflineMessage& m)
{
    Statement s(m_db,
        "INSERT INTO offline (recipient, sender, sender_id, msg_id, msg_type, time, mode, mode_tag, message, cmd, cluster_id) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, m.recipient).bind(2, m.sender).bind(3, m.senderId).bind(4, m.msgId).bind(5, m.msgType);
    s.bind(6, m.time).bind(7, m.mode).bind(8, m.modeTag).bind(9, m.message).bind(10, m.cmd).bind(11, m.clusterId);
    if (!s.run())
        return 0;
    return sqlite3_last_insert_rowid(m_db);
}

std::vector<OfflineMessage> AccountStore::offlineFor(std::string_view recipient)
{
    // Ids grow with each insert, so ordering by them gives the messages in the order they were
    // stored. Reading does not delete them; that takes removeOffline.
    std::string sql = std::string("SELECT ") + kOfflineColumns + " FROM offline WHERE recipient = ? ORDER BY id";
    Statement s(m_db, sql.c_str());
    s.bind(1, recipient);
    std::vector<OfflineMessage> out;
    while (s.step())
        out.push_back(readOffline(s));
    return out;
}

std::optional<OfflineMessage> AccountStore::offline(int64_t id, std::string_view recipient)
{
    // The recipient must match too, so an id alone does not reach a message stored for someone
    // else.
    std::string sql = std::string("SELECT ") + kOfflineColumns + " FROM offline WHERE id = ? AND recipient = ?";
    Statement s(m_db, sql.c_str());
    s.bind(1, id).bind(2, recipient);
    if (!s.step())
        return std::nullopt;
    return readOffline(s);
}

bool AccountStore::removeOffline(int64_t id, std::string_view recipient)
{
    Statement s(m_db, "DELETE FROM offline WHERE id = ? AND recipient = ?");
    s.bind(1, id).bind(2, recipient);
    // False when no such message is waiting for this recipient, for instance when it was already
    // removed.
    return s.run() && sqlite3_changes(m_db) > 0;
}

// The result is the text of the refusal; nullopt means the number may be registered.
std::optional<std::string> refusedUserNumber(std::string_view number)
{
    // Besides checking the format, this guarantees that number[0] below exists.
    if (number.size() < 5 || number.size() > 20 || number.find_first_not_of("0123456789") != std::string_view::npos)
        return "手机号码格式错误";
    // Given the lower bound above, the first test concerns exactly five digits: "81234" is
    // reserved, while "812345" goes on to the system sender test.
    if ((number.size() <= 5 && number[0] == '8') || isServiceSystemSender(number))
        return "该号码为系统保留号码，不能注册";
    return std::nullopt;
}

}
