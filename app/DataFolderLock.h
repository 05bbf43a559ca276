// One murrex per data folder. Two programs writing the same settings file
// and store would undo each other's changes, so the second one to start is
// refused: it cannot take the lock on "murrex.lock" in the folder, which the
// first holds until it ends (the system drops it even after a crash).
#pragma once

#include <filesystem>
#include <string>

namespace murrex::app {

inline constexpr const char* kDataFolderLockName = "murrex.lock";

class DataFolderLock {
public:
    DataFolderLock() = default;
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Takes the folder's lock; false, with the reason in error, when another
    // program holds it or the lock file cannot be made.
    [[nodiscard]] bool acquire(const std::filesystem::path& folder, std::string& error);
    bool held() const { return m_fd >= 0; }

private:
    int m_fd { -1 };
};

}
