/*
 * Keeps web responses of the service's hosts in two tiers: bodies in files named after the hash of
 * their address, described by an index, and whole responses in memory. A lookup tries memory
 * first, then the file, and remembers what it read. Storing writes the file before it touches the
 * index and the memory tier. One rising counter numbers the entries of both tiers, and a tier over
 * its capacity drops the lowest numbers first. The constructor loads the index and
 * saveInfoWithPath writes it back.
 */
#include "Classes/storage/NSWebCache.h"

#include "Classes/webapi/Digest.h"
#include "Classes/webapi/ServiceHosts.h"
#include "Classes/webapi/SigningConstants.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>

namespace murrex {

namespace {

constexpr const char* kWebCacheLogArea = "webcache";

// Response files carry the 40-digit SHA-1 of their address and nothing else.
bool isResponseFileName(std::string_view name)
{
    // The name is read from the index file and joined to the cache folder, so a separator or ".."
    // must not pass; upper-case digits do not pass either.
    return name.size() == 40 && std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The service's own pages (one per user) are never served from here.
bool isNeverCached(std::string_view address)
{
    std::string base = hostBaseAddress(HostKind::Application);
    size_t scheme = base.find("://");
    std::string host = scheme == std::string::npos ? base : base.substr(scheme + 3);
    return address.find("http://" + host + "/index.php?user=") != std::string_view::npos;
}

}

// A capacity of 0 selects the default. The account is taken once, here, and later file writes and
// removals go through it even if the current user changes. When confinedPath gives no path for the
// index, the cache starts empty.
NSWebCache::NSWebCache(uint64_t memoryCapacity, uint64_t diskCapacity, std::string_view diskPath)
    : m_memoryCapacity(memoryCapacity ? memoryCapacity : kDefaultMemoryCapacity)
    , m_diskCapacity(diskCapacity ? diskCapacity : kDefaultDiskCapacity)
    , m_account(platform::UserHandle::current())
    , m_folder(cacheFolder())
{
    if (auto file = platform::confinedPath(m_folder, diskPath))
        loadIndex(*file);
}

std::filesystem::path NSWebCache::cacheFolder()
{
    return platform::cachesDir();
}

size_t NSWebCache::responsesInfoCount() const
{
    std::lock_guard lock(m_mutex);
    return m_responsesInfo.size();
}

size_t NSWebCache::cachedResponsesCount() const
{
    std::lock_guard lock(m_mutex);
    return m_cachedResponses.size();
}

// Takes no lock, since the constructor calls it before another thread can know the object. A
// malformed entry is skipped and the others still load. Bodies are not read here, just their
// sizes; a body is read when its address is first asked for.
void NSWebCache::loadIndex(const std::filesystem::path& file)
{
    auto plist = platform::readPropertyListFile(file);
    if (!plist || !plist->dictionary())
        return;
    for (const auto& [address, value] : *plist->dictionary()) {
        const auto* entry = value.dictionary();
        if (!entry)
            continue;
        auto name = entry->find("filename");
        auto mime = entry->find("MIMEType");
        if (name == entry->end() || !name->second.string() || !isResponseFileName(*name->second.string()))
            continue;
        IndexEntry info;
        info.filename = *name->second.string();
        if (mime != entry->end() && mime->second.string())
            info.mimeType = *mime->second.string();
        // The caching fields, "Name: value" each; an entry without them is
        // never fresh, so it is asked again before it is used.
        if (auto fields = entry->find("headers"); fields != entry->end() && fields->second.array())
            for (const auto& field : *fields->second.array()) {
                const std::string* line = field.string();
                // A field that is not text gives npos, which also keeps the next condition from
                // reaching through a null pointer.
                size_t colon = line ? line->find(": ") : std::string::npos;
                // Splits at the first separator: in "ETag: abc" the colon is at 4, so the name is
                // the first 4 characters and the value starts at 6. An empty name is dropped.
                if (colon != std::string::npos && colon > 0 && line->size() < 4096)
                    info.headers.emplace_back(line->substr(0, colon), line->substr(colon + 2));
            }
        if (auto received = entry->find("receivedAt"); received != entry->end() && received->second.integer())
            info.receivedAt = *received->second.integer();
        // The size is measured on disk, as the saved index does not carry it. A failed measurement
        // counts as 0 bytes and the entry stays.
        long long size = platform::fileSize(m_folder / info.filename);
        info.size = size > 0 ? static_cast<uint64_t>(size) : 0;
        // Numbers follow the walk through the dictionary, so the order in which an earlier run
        // stored the entries is not restored.
        info.order = m_nextOrder++;
        m_responsesInfo.emplace(address, std::move(info));
    }
}

bool NSWebCache::serves(const platform::HttpRequest& request)
{
    // A page answered from here skips the checked fetch of its resources:
    // only what the service's own hosts serve is kept or given back, so an
    // address of another host always goes to that fetch (and is refused).
    return request.method == "GET" && isServiceMediaAddress(request.url) && !isNeverCached(request.url);
}

// Returns what it finds without judging its age; the headers and the time of receipt go along for
// the caller to decide.
WebCacheResponsePtr NSWebCache::cachedResponseForRequest(const platform::HttpRequest& request)
{
    if (request.method == "GET")
        platform::logDebug(kWebCacheLogArea, "absoluteString22:" + std::string(platform::addressForLog(request.url)));
    if (!serves(request))
        return nullptr;
    const std::string& address = request.url;
    std::lock_guard lock(m_mutex);
    // A hit does not renew the entry's number: memory drops what was remembered earliest, not what
    // was used least recently.
    if (auto it = m_cachedResponses.find(address); it != m_cachedResponses.end())
        return it->second.response;
    if (auto it = m_responsesInfo.find(address); it != m_responsesInfo.end()) {
        std::filesystem::path path = m_folder / it->second.filename;
        platform::logDebug(kWebCacheLogArea, "path:" + path.string());
        // A response file grown past the media cap is not read: the page
        // fetches the address again, under the cap.
        const long long size = platform::fileSize(path);
        if (size < 0 || uint64_t(size) > kServiceMediaMaxBytes)
            return nullptr;
        if (auto data = platform::readFile(path)) {
            auto response = std::make_shared<WebCacheResponse>(
                WebCacheResponse { address, it->second.mimeType, std::move(*data), "UTF8", it->second.headers, it->second.receivedAt });
            // May leave a body larger than the memory capacity out of the table; the caller still
            // gets it through the local pointer.
            remember(address, response);
            return response;
        }
    }
    return nullptr;
}

void NSWebCache::storeCachedResponse(const platform::HttpRequest& request, const WebCacheResponse& response)
{
    if (!serves(request) || response.data.empty())
        return;
    store(request.url, response);
}

// Writes the file outside the mutex and returns on failure, leaving the index and memory as they
// were. The same address hashes to the same name, so a newer response replaces the earlier file.
void NSWebCache::store(const std::string& address, const WebCacheResponse& given)
{
    std::string name = sha1HexString(address.c_str());
    uint64_t size = given.data.size();
    // A body over the whole disk capacity is refused at the start: trimDisk would otherwise drop
    // every older entry and then this one as well.
    if (size > m_diskCapacity || size > kServiceMediaMaxBytes
        || !m_account.write("a web response kept", [&] { return platform::writeCacheFileAtomically(m_folder / name, given.data); }))
        return;
    auto response = std::make_shared<WebCacheResponse>(given);
    response->textEncodingName = "UTF8";
    std::lock_guard lock(m_mutex);
    // Replacing an entry also gives it the highest number, so the trim that follows takes it last.
    m_responsesInfo[address] = IndexEntry { name, given.mimeType, size, m_nextOrder++, given.headers, given.receivedAt };
    trimDisk();
    remember(address, std::move(response));
}

// Expects m_mutex to be held. The earlier copy goes first, even if the new body proves too large,
// so memory cannot go on answering with the replaced response.
void NSWebCache::remember(const std::string& address, WebCacheResponsePtr response)
{
    if (auto old = m_cachedResponses.find(address); old != m_cachedResponses.end()) {
        m_memoryBytes -= old->second.response->data.size();
        m_cachedResponses.erase(old);
    }
    if (response->data.size() > m_memoryCapacity)
        return; // served from its file instead
    // Must be counted before the next line, which moves the pointer away.
    m_memoryBytes += response->data.size();
    m_cachedResponses[address] = MemoryEntry { std::move(response), m_nextOrder++ };
    trimMemory();
}

// Expects m_mutex to be held and m_memoryBytes to equal the sum of the bodies in the table, so
// whoever erases an entry subtracts its size first. A dropped response keeps its file and index
// entry, and lives on for callers that still hold its pointer.
void NSWebCache::trimMemory()
{
    while (m_memoryBytes > m_memoryCapacity && !m_cachedResponses.empty()) {
        auto oldest = std::min_element(m_cachedResponses.begin(), m_cachedResponses.end(),
            [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
        m_memoryBytes -= oldest->second.response->data.size();
        m_cachedResponses.erase(oldest);
    }
}

// Expects m_mutex to be held. Adds up the index sizes afresh, then drops the oldest entries until
// the rest fits: with a capacity of 100 and sizes 40, 30 and 50 in order of age, the total of 120
// falls to 80 after the first.
void NSWebCache::trimDisk()
{
    uint64_t total = 0;
    for (const auto& [address, entry] : m_responsesInfo)
        total += entry.size;
    while (total > m_diskCapacity && !m_responsesInfo.empty()) {
        auto oldest = std::min_element(m_responsesInfo.begin(), m_responsesInfo.end(),
            [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
        removeFile(oldest->second.filename);
        total -= oldest->second.size;
        // The memory copy goes too, or the address would still be answered after its file and
        // index entry are gone.
        if (auto mem = m_cachedResponses.find(oldest->first); mem != m_cachedResponses.end()) {
            m_memoryBytes -= mem->second.response->data.size();
            m_cachedResponses.erase(mem);
        }
        // Erased last, because the lines above still read the address, name and size through this
        // iterator.
        m_responsesInfo.erase(oldest);
    }
}

void NSWebCache::removeCachedResponseForRequest(const platform::HttpRequest& request)
{
    const std::string& address = request.url;
    platform::logDebug(kWebCacheLogArea, "removeCachedResponseForRequest:" + std::string(platform::addressForLog(address)));
    std::lock_guard lock(m_mutex);
    // The index entry stays with size 0 and no longer weighs in trimDisk. Once the file is gone a
    // lookup gives null, until a new store fills the entry again.
    if (auto it = m_responsesInfo.find(address); it != m_responsesInfo.end()) {
        removeFile(it->second.filename);
        it->second.size = 0;
    }
    if (auto mem = m_cachedResponses.find(address); mem != m_cachedResponses.end()) {
        m_memoryBytes -= mem->second.response->data.size();
        m_cachedResponses.erase(mem);
    }
}

void NSWebCache::removeFile(const std::string& filename)
{
    const std::filesystem::path path = m_folder / filename;
    m_account.write("a web response let go", [&] {
        std::error_code ec;
        // remove() also returns false when there was no file; only a set error code is logged.
        if (!std::filesystem::remove(path, ec) && ec)
            platform::logDebug(kWebCacheLogArea, "failed to remove file at :" + path.string());
        return true;
    });
}

// Empties both tiers but keeps the addresses in the index, so responsesInfoCount does not fall and
// a later save still lists them.
void NSWebCache::removeAllCachedResponses()
{
    std::lock_guard lock(m_mutex);
    for (auto& [address, entry] : m_responsesInfo) {
        removeFile(entry.filename);
        entry.size = 0;
    }
    m_cachedResponses.clear();
    m_memoryBytes = 0;
}

// Builds the list under the lock and writes it after release, so lookups do not wait for the disk.
// A refused name or an empty index returns false before anything is written. Sizes and order
// numbers are left out; loadIndex works them out again.
bool NSWebCache::saveInfoWithPath(std::string_view name)
{
    auto file = platform::confinedPath(m_folder, name);
    if (!file)
        return false;
    platform::PlistValue::Dictionary index;
    {
        std::lock_guard lock(m_mutex);
        if (m_responsesInfo.empty())
            return false;
        for (const auto& [address, entry] : m_responsesInfo)
        {
            platform::PlistValue::Array fields;
            for (const auto& [field, value] : entry.headers)
                fields.emplace_back(field + ": " + value);
            index[address] = platform::PlistValue::Dictionary { { "filename", entry.filename }, { "MIMEType", entry.mimeType },
                { "headers", std::move(fields) }, { "receivedAt", entry.receivedAt } };
        }
    }
    return m_account.writePropertyList(*file, platform::PlistValue(std::move(index)));
}

// The keys are whole addresses on the present application host and are matched exactly, so one
// with a query added finds nothing.
std::map<std::string, std::string> NSWebCache::substitutionPaths()
{
    std::string base = hostBaseAddress(HostKind::Application);
    return {
        { base + "/oauth2/css/oauthMobile/common.css", "common.css" },
        { base + "/oauth2/js/oauth2.js", "sinaoauth2.js" },
        { base + "/oauth2/images/oauthMobile/logo.png", "logosina.png" },
    };
}

std::string NSWebCache::mimeTypeForPath(std::string_view)
{
    return "image/png";
}

WebCacheResponsePtr NSWebCache::replaceLocalResource(std::string_view address, const platform::HttpRequest& request)
{
    auto paths = substitutionPaths();
    auto it = paths.find(std::string(address));
    if (it == paths.end())
        return nullptr;
    (void)request;
    // Only memory is asked: a listed address whose response was trimmed from there gives null,
    // even while its file remains.
    std::lock_guard lock(m_mutex);
    if (auto mem = m_cachedResponses.find(it->first); mem != m_cachedResponses.end())
        return mem->second.response;
    return nullptr;
}

}
