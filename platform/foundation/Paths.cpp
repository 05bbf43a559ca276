#include "platform/foundation/Paths.h"
#include "platform/foundation/UserFolder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

namespace murrex::platform {

namespace {
std::mutex g_rootMutex;
std::filesystem::path g_root;
std::string g_userFolder;

std::filesystem::path ensured(const std::filesystem::path& p)
{
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    return p;
}

// The data root holds the account and its messages: a root made here is
// open to its owner only (keepPrivate closes one that exists).
std::filesystem::path ensuredPrivate(const std::filesystem::path& p)
{
    std::error_code ec;
    if (std::filesystem::create_directories(p, ec))
        std::filesystem::permissions(p, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
    return p;
}

// Everything under the root is its owner's only, whatever umask the process
// was started with: what the process makes from now on (files and folders of
// every subsystem and library) through the mask, what an earlier build made
// more open by closing it again. Links are left as they are (a mode change
// would reach their target).
void keepPrivate(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    ::umask(077);
    constexpr fs::perms open = fs::perms::group_all | fs::perms::others_all;
    std::error_code ec;
    // The root itself first: a root others may enter or write in would let
    // them take its files away or put their own in place.
    fs::permissions(root, open, fs::perm_options::remove, ec);
    ec.clear();
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code statError;
        fs::file_status status = it->symlink_status(statError);
        if (statError || fs::is_symlink(status))
            continue;
        if ((status.permissions() & open) != fs::perms::none)
            fs::permissions(it->path(), open, fs::perm_options::remove, statError);
    }
}
}

std::filesystem::path defaultDataRoot()
{
    if (const char* home = std::getenv("MURREX_HOME"); home && *home)
        return home;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "murrex";
    return std::filesystem::temp_directory_path() / "murrex";
}

bool setDataRoot(const std::filesystem::path& root)
{
    std::error_code ec;
    ensuredPrivate(root);
    if (!std::filesystem::is_directory(root, ec))
        return false;
    keepPrivate(root);
    std::lock_guard lock(g_rootMutex);
    g_root = std::filesystem::absolute(root, ec);
    g_userFolder.clear(); // a new root has no user yet
    return true;
}

std::filesystem::path dataRootDir()
{
    std::lock_guard lock(g_rootMutex);
    if (g_root.empty()) {
        g_root = ensuredPrivate(defaultDataRoot());
        keepPrivate(g_root);
    }
    return g_root;
}

std::filesystem::path documentsDir()
{
    std::filesystem::path root = dataRootDir();
    std::lock_guard lock(g_rootMutex);
    if (g_userFolder.empty())
        return root;
    return ensuredPrivate(root / g_userFolder);
}

bool isUserFolderName(std::string_view name)
{
    auto confined = confinedPath("", name);
    return confined && confined->string() == name;
}

bool setUserFolder(std::string_view name)
{
    if (!name.empty() && !isUserFolderName(name))
        return false;
    std::filesystem::path root = dataRootDir();
    std::lock_guard lock(g_rootMutex);
    g_userFolder = std::string(name);
    if (!g_userFolder.empty())
        ensuredPrivate(root / g_userFolder);
    return true;
}

std::string userFolder()
{
    std::lock_guard lock(g_rootMutex);
    return g_userFolder;
}

std::filesystem::path cachesDir() { return ensured(documentsDir() / "Library" / "Caches"); }

std::filesystem::path temporaryDir() { return ensured(documentsDir() / "tmp"); }

std::optional<std::filesystem::path> confinedPath(const std::filesystem::path& dir, std::string_view name)
{
    std::string safe;
    safe.reserve(name.size());
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            safe.push_back('_');
        else
            safe.push_back(static_cast<char>(c));
    }
    if (safe.empty() || safe == "." || safe == "..")
        return std::nullopt;
    if (safe.size() > 255)
        safe.resize(255);
    return dir / safe;
}

}
