// Pictures of web addresses: each address has a file under a fixed folder
// ("host__folder__file.jpg"), and the pictures read from those files stay
// in a memory table that is emptied whenever it grows past 100.
//
// The image downloader writes to pathForImageURL() and then asks
// imageForURL(). A file name made from an address is always one name inside
// its folder.
#pragma once

#include "platform/ui/Image.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace murrex {

class FullyLoaded {
public:
    static constexpr size_t kMaxImages = 100;

    static FullyLoaded& sharedFullyLoaded();
    FullyLoaded(const FullyLoaded&) = delete;
    FullyLoaded& operator=(const FullyLoaded&) = delete;

    // Null for an empty or refused address or a missing or undecodable file.
    platform::ui::Image imageForURL(std::string_view address);
    // A web address: its file in the temporary folder. An absolute path
    // inside the data folder: that file. Anything else: an empty path (text
    // from a peer or the service never names another local file).
    std::filesystem::path pathForImageURL(std::string_view address) const;
    void emptyCache();
    void removeAllCacheDownloads();
    size_t imageCount() const;

    static std::string fileNameForResourceAtURL(std::string_view address);
    // "Library/Caches/data" and "tmp/data" of the data root, made on demand.
    static std::filesystem::path filePathForStorage();
    static std::filesystem::path filePathForTemporaryStorage();
    static std::filesystem::path filePathForResourceAtURL(std::string_view address);
    static std::filesystem::path tmpFilePathForResourceAtURL(std::string_view address);
    static bool fileExistsForResourceAtURL(std::string_view address);
    static bool tmpFileExistsForResourceAtURL(std::string_view address);

private:
    FullyLoaded() = default;

    mutable std::mutex m_mutex;
    std::map<std::string, platform::ui::Image, std::less<>> m_imageCache;
};

}
