// Fuzz target for the copy of what can still be read of a damaged store:
// the input is the damaged file, read row by row past its damaged pages
// into a new store with two of our tables. It must end (each pass past a
// damaged page moves on), crash on nothing, and copy only whole rows.
//
// Built against libFuzzer when its runtime is installed; CTest runs it for
// a bounded number of inputs from the seed corpus in
// tests/data/store-salvage-fuzz (small stores with 512-byte pages, whole
// and damaged).
#include "Classes/storage/StoreFiles.h"
#include "platform/foundation/Log.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

using namespace murrex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::filesystem::path damaged = [] {
        platform::setLogThreshold(platform::LogLevel::Error);
        return std::filesystem::temp_directory_path() / ("murrex-salvage-fuzz-" + std::to_string(::getpid()) + ".sqlite3");
    }();
    for (const char* suffix : { "", "-wal", "-shm", "-journal" })
        std::filesystem::remove(damaged.string() + suffix);
    if (FILE* f = std::fopen(damaged.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    sqlite3* into = nullptr;
    sqlite3_open(":memory:", &into);
    sqlite3_exec(into,
        "CREATE TABLE TALKMSG (ID INTEGER PRIMARY KEY AUTOINCREMENT, FROMUSER TEXT, TOUSER TEXT, MSGID TEXT, TICK INTEGER, "
        "STATUS INTEGER, TYPE INTEGER, CONTENT TEXT);"
        "CREATE TABLE ROSTERS (USERNAME TEXT PRIMARY KEY, SHOWNAME TEXT, UID INTEGER);",
        nullptr, nullptr, nullptr);
    storefiles::StoreSalvage salvage = storefiles::copyReadableRows(into, damaged);
    (void)salvage.rowsOf("TALKMSG");
    sqlite3_close(into);
    for (const char* suffix : { "", "-wal", "-shm", "-journal" })
        std::filesystem::remove(damaged.string() + suffix);
    return 0;
}
