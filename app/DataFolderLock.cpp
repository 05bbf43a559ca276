/*
 * Claims a data folder with a non-blocking flock on a file inside it; the open descriptor kept in
 * m_fd is the lock.
 */
#include "app/DataFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace murrex::app {

DataFolderLock::~DataFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool DataFolderLock::acquire(const std::filesystem::path& folder, std::string& error)
{
    if (m_fd >= 0)
        return true;
    std::filesystem::path file = folder / kDataFolderLockName;
    // Without O_CLOEXEC a program executed from this one would inherit the descriptor and could
    // hold the lock after this one ends.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot make " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may overwrite errno.
        int code = errno;
        ::close(fd);
        error = code == EWOULDBLOCK ? "another murrex is running on the data folder " + folder.string()
                                    : "cannot lock " + file.string() + ": " + std::strerror(code);
        return false;
    }
    m_fd = fd;
    return true;
}

}
