/*
 * Turns addresses into file paths and keeps loaded images in memory. An address becomes a single
 * file name, which is placed in a "data" folder under either the caches or the temporary
 * directory; web pictures are read from the temporary one. imageForURL asks the memory cache first
 * and goes to the disk only on a miss. Nothing is downloaded here, so a web picture is found only
 * once its file is in place. The mutex guards the image map alone.
 */
#include "Classes/storage/FullyLoaded.h"

#include "Classes/webapi/Digest.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserFolder.h"

#include <algorithm>

namespace murrex {

namespace {

bool isWebAddress(std::string_view address)
{
    return address.starts_with("http://") || address.starts_with("https://") || address.starts_with("ftp://");
}

// Makes the folder at each request, so it is back after removeAllCacheDownloads; the path is
// returned even if that fails.
std::filesystem::path ensured(std::filesystem::path folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

// The address's file in a folder; an address whose name could not stay
// inside it ("..", nothing left) is named by its digest instead.
std::filesystem::path fileIn(const std::filesystem::path& folder, std::string_view address)
{
    std::string name = FullyLoaded::fileNameForResourceAtURL(address);
    if (auto path = platform::confinedPath(folder, name))
        return *path;
    return folder / md5HexString(std::string(address));
}

}

FullyLoaded& FullyLoaded::sharedFullyLoaded()
{
    static FullyLoaded* shared = new FullyLoaded(); // lives for the whole process
    return *shared;
}

std::string FullyLoaded::fileNameForResourceAtURL(std::string_view address)
{
    if (address.starts_with("http://"))
        address.remove_prefix(7);
    else if (address.starts_with("https://"))
        address.remove_prefix(8);
    std::string name;
    name.reserve(address.size() + 8);
    for (char c : address) {
        if (c == '/')
            name += "__";
        else
            name += c;
    }
    return name;
}

std::filesystem::path FullyLoaded::filePathForStorage()
{
    return ensured(platform::cachesDir() / "data");
}

std::filesystem::path FullyLoaded::filePathForTemporaryStorage()
{
    return ensured(platform::temporaryDir() / "data");
}

std::filesystem::path FullyLoaded::filePathForResourceAtURL(std::string_view address)
{
    return fileIn(filePathForStorage(), address);
}

std::filesystem::path FullyLoaded::tmpFilePathForResourceAtURL(std::string_view address)
{
    return fileIn(filePathForTemporaryStorage(), address);
}

bool FullyLoaded::fileExistsForResourceAtURL(std::string_view address)
{
    std::error_code ec;
    return std::filesystem::exists(filePathForResourceAtURL(address), ec);
}

bool FullyLoaded::tmpFileExistsForResourceAtURL(std::string_view address)
{
    std::error_code ec;
    return std::filesystem::exists(tmpFilePathForResourceAtURL(address), ec);
}

std::filesystem::path FullyLoaded::pathForImageURL(std::string_view address) const
{
    if (isWebAddress(address))
        return tmpFilePathForResourceAtURL(address);
    // A local path names a picture of the app's own, inside its data folder;
    // anything else (another folder, a way out through "..", a link that
    // leads outside) names no file.
    std::filesystem::path local(address);
    if (!local.is_absolute())
        return {};
    std::error_code ec;
    std::filesystem::path root = std::filesystem::weakly_canonical(platform::dataRootDir(), ec);
    std::filesystem::path real = std::filesystem::weakly_canonical(local, ec);
    // The second call resets ec, so a failure of the first shows only as an empty root.
    if (ec || root.empty())
        return {};
    // Compares whole path components: with the root "/x/app", "/x/app2/p.png" differs at "app2",
    // where a plain text prefix would match. The root itself is refused too.
    auto [rootEnd, realAt] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    if (rootEnd != root.end() || realAt == real.end())
        return {};
    return real;
}

platform::ui::Image FullyLoaded::imageForURL(std::string_view address)
{
    if (address.empty())
        return {};
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_imageCache.find(address); it != m_imageCache.end())
            return it->second;
    }
    // Read without the lock, so a slow disk does not hold up other threads; two of them may load
    // the same picture, and the later insert stays.
    platform::ui::Image image = platform::ui::Image::fromFile(pathForImageURL(address));
    // A failed load is not remembered, so the next call tries the file again.
    if (!image)
        return {};
    std::lock_guard lock(m_mutex);
    // Checked before the insert, so the map can reach kMaxImages + 1 entries; then all of them go
    // at once, not just the oldest.
    if (m_imageCache.size() > kMaxImages) {
        platform::logDebug("images", "Emptying Cache");
        m_imageCache.clear();
    }
    m_imageCache.insert_or_assign(std::string(address), image);
    return image;
}

void FullyLoaded::emptyCache()
{
    platform::logDebug("images", "Emptying Cache");
    std::lock_guard lock(m_mutex);
    m_imageCache.clear();
}

// Deletes the temporary folder only; files under the caches directory and images in memory stay.
void FullyLoaded::removeAllCacheDownloads()
{
    platform::logDebug("images", "deleting all cache downloads");
    std::error_code ec;
    std::filesystem::remove_all(platform::temporaryDir() / "data", ec);
}

size_t FullyLoaded::imageCount() const
{
    std::lock_guard lock(m_mutex);
    return m_imageCache.size();
}

}
