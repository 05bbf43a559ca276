// Every sync SQLite asks of a file, counted, for as long as the object
// lives: a VFS that passes each call on to the default one and stands in
// as the default, so that connections opened meanwhile (by name or not)
// go through it. One at a time.
#pragma once

#include <sqlite3.h>

#include <atomic>

namespace murrex::test {

// Registers a copy of the default VFS whose xOpen wraps each file: SQLite holds our header, and
// its method table forwards to the real file behind it, xSync adding one to the count on the way.
// The VFS entries other than xOpen stay the default's own. SQLite's callbacks are plain function
// pointers, so the base VFS and the count are statics shared by every instance, which is why two
// objects must not overlap. Connections opened through it must be closed before the object goes,
// because the registered VFS is a member of it.
class SyncCountingVfs {
public:
    SyncCountingVfs()
    {
        sqlite3_initialize();
        base() = sqlite3_vfs_find(nullptr);
        m_vfs = *base();
        m_vfs.zName = "murrex-sync-counting";
        // SQLite allocates this many bytes for each file it opens. Room for both parts is needed,
        // or the default VFS's open would write past the end of the block.
        m_vfs.szOsFile = int(sizeof(File)) + base()->szOsFile;
        m_vfs.pNext = nullptr;
        m_vfs.xOpen = open;
        syncs() = 0;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~SyncCountingVfs()
    {
        sqlite3_vfs_unregister(&m_vfs);
        // Registering a VFS that is already registered is allowed; done with 1, it makes the old
        // default the default again.
        sqlite3_vfs_register(base(), 1);
    }
    SyncCountingVfs(const SyncCountingVfs&) = delete;
    SyncCountingVfs& operator=(const SyncCountingVfs&) = delete;

    // Syncs since the object was made or last reset.
    int count() const { return syncs(); }
    void reset() { syncs() = 0; }

private:
    // Our file, with the default VFS's file right behind it.
    struct File {
        // Must stay the first member: SQLite keeps a pointer to this header, and real() casts that
        // same pointer back to File.
        sqlite3_file header;
        sqlite3_file* real;
    };

    static sqlite3_vfs*& base()
    {
        static sqlite3_vfs* vfs = nullptr;
        return vfs;
    }
    // Atomic, since connections on different threads may sync at the same time.
    static std::atomic<int>& syncs()
    {
        static std::atomic<int> n { 0 };
        return n;
    }
    static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        auto* ours = reinterpret_cast<File*>(file);
        // The first byte after File: with two 8-byte pointers in File, the real file starts 16
        // bytes into the block SQLite allocated.
        ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
        ours->header.pMethods = nullptr;
        const int rc = base()->xOpen(base(), name, ours->real, flags, outFlags);
        // SQLite calls xClose after an open, even a failed one, whenever pMethods is set.
        // Following the real file's pMethods makes sure it is closed exactly when it asks to be.
        if (ours->real->pMethods)
            ours->header.pMethods = methods();
        return rc;
    }

    static const sqlite3_io_methods* methods()
    {
        static const sqlite3_io_methods passOn = [] {
            sqlite3_io_methods m {};
            // Version 3 tells SQLite that the shared-memory methods and xFetch/xUnfetch are
            // present, so the real file has to provide them too.
            m.iVersion = 3;
            m.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
            m.xRead = [](sqlite3_file* f, void* out, int n, sqlite3_int64 at) { return real(f)->pMethods->xRead(real(f), out, n, at); };
            m.xWrite = [](sqlite3_file* f, const void* in, int n, sqlite3_int64 at) { return real(f)->pMethods->xWrite(real(f), in, n, at); };
            m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); };
            m.xSync = [](sqlite3_file* f, int flags) {
                // Counted before the call is passed on, so a sync that fails counts as well.
                ++syncs();
                return real(f)->pMethods->xSync(real(f), flags);
            };
            m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); };
            m.xLock = [](sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); };
            m.xUnlock = [](sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); };
            m.xCheckReservedLock = [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); };
            m.xFileControl = [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); };
            m.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
            m.xDeviceCharacteristics = [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
            m.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
                return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
            };
            m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); };
            m.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
            m.xShmUnmap = [](sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); };
            m.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) { return real(f)->pMethods->xFetch(real(f), at, n, out); };
            m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) { return real(f)->pMethods->xUnfetch(real(f), at, p); };
            return m;
        }();
        return &passOn;
    }

    sqlite3_vfs m_vfs {};
};

}
