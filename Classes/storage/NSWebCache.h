// The web response cache of the in-app pages: GET requests for addresses of
// the service's own hosts (isServiceMediaAddress) are answered from a memory
// table or from response files in the Caches folder, and what the web views
// loaded whole from those hosts is kept, no more than the media cap of it,
// with its caching fields and arrival time, so that the next load of the
// page needs no network while the kept copy is fresh by those fields (the
// web view applies the HTTP rules, platform/net/HttpCacheRules.h: a copy
// that is not fresh is asked again, with its validators). An address of another
// host is neither kept nor answered: a page that names one gets it only
// through the checked fetch, which refuses it. It keeps the web view's
// own answer rather than fetching the address a second time: a page that
// acts when it is asked (a sign-in, an exchange) must be asked once, and
// such a page says "Cache-Control: no-store", so it is never kept.
//
// The cache belongs to the account in use when it is made: its files are
// written and removed through that account's handle, so that a load that
// ends after a sign-out (the web view's fetch holds the cache) writes
// nothing into the folder the account has left.
//
// Both tables are bounded: the memory table by the memory capacity, the
// response files by the disk capacity (or a default when it is 0); the
// oldest responses leave first. Response files are named by the SHA-1 of
// their address, and an index read from disk can name nothing else.
#pragma once

#include "platform/foundation/UserHandle.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/URLCache.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace murrex {

// textEncodingName: "UTF8" for fetched responses, "" for local ones.
using WebCacheResponse = platform::CachedURLResponse;
using WebCacheResponsePtr = std::shared_ptr<const WebCacheResponse>;

// Installed as the shared URL cache (platform::URLCache::setShared), it
// answers the web views' loads.
class NSWebCache : public platform::URLCache {
public:
    // Bounds used when the given capacity is 0.
    static constexpr uint64_t kDefaultMemoryCapacity = 1 << 20;
    static constexpr uint64_t kDefaultDiskCapacity = 16 << 20;

    // diskPath names the index file in the cache folder (read when present).
    NSWebCache(uint64_t memoryCapacity, uint64_t diskCapacity, std::string_view diskPath);
    NSWebCache(const NSWebCache&) = delete;
    NSWebCache& operator=(const NSWebCache&) = delete;

    // The stored response, or null.
    WebCacheResponsePtr cachedResponseForRequest(const platform::HttpRequest& request) override;
    // Keeps the web view's answer to a GET this cache serves (into a
    // response file and the memory table).
    void storeCachedResponse(const platform::HttpRequest& request, const WebCacheResponse& response) override;
    void removeCachedResponseForRequest(const platform::HttpRequest& request);
    // Deletes every response file and empties the memory table; the index
    // keeps its entries.
    void removeAllCachedResponses();
    // Writes the index (when it has entries) to that file of the cache folder.
    bool saveInfoWithPath(std::string_view name);

    // Addresses on the application's web host that stand for files of the
    // application. No such file ships with this build (it carries no
    // artwork or page files), so such an address is answered from the
    // memory table only, when a load kept it; otherwise it is fetched.
    static std::map<std::string, std::string> substitutionPaths();
    static std::string mimeTypeForPath(std::string_view path);
    WebCacheResponsePtr replaceLocalResource(std::string_view address, const platform::HttpRequest& request);

    // The cache folder of the process: the Caches folder of the data root.
    static std::filesystem::path cacheFolder();

    size_t responsesInfoCount() const;
    size_t cachedResponsesCount() const;

private:
    struct IndexEntry {
        std::string filename;
        std::string mimeType;
        uint64_t size { 0 };
        uint64_t order { 0 };
        platform::HttpHeaders headers; // the caching fields
        int64_t receivedAt { 0 };
    };
    struct MemoryEntry {
        WebCacheResponsePtr response;
        uint64_t order { 0 };
    };

    void loadIndex(const std::filesystem::path& file);
    // Whether the request is one this cache answers (GET, an address of the
    // service's hosts, not a page of the service's own that is never kept).
    static bool serves(const platform::HttpRequest& request);
    void store(const std::string& address, const WebCacheResponse& response);
    void remember(const std::string& address, WebCacheResponsePtr response);
    void trimMemory();
    void trimDisk();
    // Removes a response file through the account's handle.
    void removeFile(const std::string& filename);

    uint64_t m_memoryCapacity;
    uint64_t m_diskCapacity;
    platform::UserHandle m_account;
    std::filesystem::path m_folder;

    mutable std::mutex m_mutex;
    std::map<std::string, MemoryEntry> m_cachedResponses;
    std::map<std::string, IndexEntry> m_responsesInfo;
    uint64_t m_memoryBytes { 0 };
    uint64_t m_nextOrder { 0 };
};

}
