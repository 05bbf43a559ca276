// What every SQLite store of the application shares: a new file made
// private, the check at open (damage, and tables whose columns are not
// ours), a file that cannot be used kept aside under a dated name, and the
// count of failed writes.
//
// The count decides whether a received message may be acknowledged: the
// IM client notes it before it hands a message on and writes the receipt
// only when no store write failed meanwhile, so that the service keeps a
// message the disk could not take and hands it on again later.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace murrex::storefiles {

// SQLite's settings for the whole process, once, before the first
// connection opens.
void setUpLibrary();

// Creates the file readable by its owner only when it does not exist.
void createPrivately(const std::filesystem::path& file);

// While it lives, a file that holds no table yet (`fresh`) is written
// without syncs: a new file's first writes (its journal mode, its tables)
// reach the disk with the store's next synced write (with a write-ahead log,
// its first checkpoint) instead of syncing ten times on a first start. A
// process that dies meanwhile loses nothing; a power loss may take the new
// tables and what was stored since, as the store's sync level lets it take
// the last writes of any file, and the next open finds the file empty or
// damaged and makes it afresh. The sync level it found comes back at the end
// of its scope, on the connection its owner still holds: `db` is the owner's
// handle, and a connection closed meanwhile is left alone.
class FreshFileWrites {
public:
    FreshFileWrites(sqlite3* const& db, bool fresh);
    ~FreshFileWrites();
    FreshFileWrites(const FreshFileWrites&) = delete;
    FreshFileWrites& operator=(const FreshFileWrites&) = delete;

private:
    sqlite3* const& m_owner;
    sqlite3* m_db { nullptr };
    int m_level { -1 };
};

// How deep the check at open looks. `EveryPage` reads the whole file
// (SQLite's quick_check: every page, every index's order), which costs as
// much as the file is large; `Header` reads the header and the schema and
// checks that the file holds every page the header counts, which costs
// the same for any size. A file its last connection closed cleanly (see
// takeClosedMark) is checked by its header; any other by every page.
enum class StoreCheck { EveryPage, Header };

// Why the open connection cannot be used, or "" when it can. damaged is set
// when SQLite calls the file itself broken (no database, damaged pages), as
// opposed to a file it cannot reach now or that another process holds.
std::string healthProblem(sqlite3* db, bool& damaged, StoreCheck depth = StoreCheck::EveryPage);

// The mark a clean close leaves beside a store ("<file>.closed"): the
// file's size, times of change and inode as the close left them, and a
// checksum of those lines. Written after the last connection closed with
// nothing pending (no write-ahead log left), and only then.
std::filesystem::path closedMarkOf(const std::filesystem::path& file);
void markClosedCleanly(const std::filesystem::path& file);
// Removes the mark and says whether it held: present, whole, and naming
// the file exactly as it is now, with no write-ahead log beside it. A
// process that ends without closing the store (a crash, a kill, a power
// loss) leaves no mark, since the open took it; a file written, replaced
// or cut since its close no longer matches its mark; a garbled mark fails
// its checksum. Each of these is a reason for the check of every page.
bool takeClosedMark(const std::filesystem::path& file);

// The first table that lacks a column its CREATE statement gives, as a
// problem text ("" when every table has all of them). A table missing
// altogether is no mismatch: the statement makes it.
std::string schemaMismatch(sqlite3* db, std::span<const std::string> createStatements);

// Renames the file and its journal files to "<name>.damaged-<time>[-n]"
// beside it (a folder in the file's place too). Returns the new path.
std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file);

// What a file set aside as damaged gave to the new file in its place: the
// rows each table could still be read, copied with their row ids (so their
// order and ids stay) before anything else is stored in the new file.
struct StoreSalvage {
    // The new file and where the damaged one is kept.
    std::filesystem::path file;
    std::filesystem::path setAside;
    // Rows copied, by table, in the new file's table order.
    std::vector<std::pair<std::string, int64_t>> copied;
    // Some rows could not be read (damaged pages), or the file held no
    // schema that could be read at all.
    bool rowsLost { false };

    int64_t rowsOf(std::string_view table) const;
};

// Copies every row of `damaged` that can still be read into the tables of
// the same name `into` already has: table by table in order of row id,
// and past a damaged page on to the next row that reads. A table whose
// columns are not all the new table's (a file of another program) is left
// out; one of an older build with fewer columns is copied into those it
// has. The damaged file is opened read-only and left as it is.
StoreSalvage copyReadableRows(sqlite3* into, const std::filesystem::path& damaged);

// Whether an SQLite result code of a write means the store could not take
// it (full disk, read-only file, I/O error, no usable table), as opposed
// to a constraint the write itself broke.
bool isStoreFailure(int resultCode);

// Whether an SQLite result code calls the file itself broken (damaged
// pages, no database), as opposed to a file it cannot reach now.
bool isDamage(int resultCode);

}

namespace murrex {

// Writes of every store of the process that stored nothing since it
// started: refused by the disk, or late on a store closed on purpose.
uint64_t storeWriteFailures();
// Counts one and tells the observer (on the failing thread).
void noteStoreWriteFailure(const std::string& problem);
// Counts one that no disk refused (a write after its store was closed on
// purpose): what it held is not stored, and the observer is not told.
void noteStoreWriteDropped();
// The application's way of telling the user; empty: none.
void setStoreWriteFailureObserver(std::function<void(const std::string& problem)> observer);

// A store set aside as damaged and started afresh with what could be read:
// the store tells the observer (on the thread that opened it), which tells
// the user what was kept.
void noteStoreSalvage(const storefiles::StoreSalvage& salvage);
void setStoreSalvageObserver(std::function<void(const storefiles::StoreSalvage& salvage)> observer);

}
