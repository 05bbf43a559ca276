// The web response cache: what it keeps of the web views' loads and how
// it answers them again.
#include "Classes/storage/NSWebCache.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/ServiceHosts.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/FileWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace murrex;

namespace {

platform::HttpRequest get(std::string url, std::string method = "GET")
{
    platform::HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    return request;
}

}

class WebCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::setDataRoot(m_dir.path()));
        // The service's pages come from example.com here, plain and secure.
        resetServiceConfig();
        setServiceConfigValue("host.web", "http://example.com");
        setServiceConfigValue("host.mobile", "https://example.com");
        m_cache = makeCache();
    }
    void TearDown() override { resetServiceConfig(); }

    std::unique_ptr<NSWebCache> makeCache(uint64_t memory = 1 << 20, uint64_t disk = 0)
    {
        return std::make_unique<NSWebCache>(memory, disk, "payhomecache.plist");
    }

    // The web view's whole answer to a GET, offered to the cache.
    void loaded(NSWebCache& cache, const std::string& url)
    {
        cache.storeCachedResponse(get(url), WebCacheResponse { url, "text/html", m_bodyPrefix + url, "UTF8" });
    }

    test::TempDir m_dir;
    std::string m_bodyPrefix = "body of ";
    std::unique_ptr<NSWebCache> m_cache;
};

TEST_F(WebCache, OnlyGetRequestsForWebAddressesAreCached)
{
    for (auto request : { get("http://example.com/a", "POST"), get("file:///etc/passwd"), get("http://api.murrex.com/index.php?user=138") }) {
        m_cache->storeCachedResponse(request, WebCacheResponse { request.url, "text/html", "page", "UTF8" });
        EXPECT_EQ(m_cache->cachedResponseForRequest(request), nullptr) << request.method << " " << request.url;
    }
    EXPECT_EQ(m_cache->responsesInfoCount(), 0u);
}

// A page answered from the cache skips the checked fetch of a page's
// resources, so the cache holds to the same rules: only the service's own
// hosts, never more than the media cap, also for what an index on disk
// names.
TEST_F(WebCache, KeepsAndAnswersOnlyTheServicesOwnAddressesUnderTheCap)
{
    m_cache = makeCache(1 << 20, 4 * kServiceMediaMaxBytes);
    const std::string overCap(kServiceMediaMaxBytes + 1, 'x');
    struct Row {
        const char* what;
        std::string url;
        std::string body;
    } rows[] = {
        { "another host", "http://elsewhere.example/p.png", "picture" },
        { "another port of the service's host", "http://example.com:8080/p.png", "picture" },
        { "the service's host behind a user part", "http://example.com@elsewhere.example/p.png", "picture" },
        { "a response over the cap", "http://example.com/huge.png", overCap },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m_cache->storeCachedResponse(get(row.url), WebCacheResponse { row.url, "image/png", row.body, "UTF8" });
        EXPECT_EQ(m_cache->cachedResponseForRequest(get(row.url)), nullptr);
        EXPECT_FALSE(platform::fileExists(NSWebCache::cacheFolder() / sha1HexString(row.url.c_str())));
    }
    EXPECT_EQ(m_cache->responsesInfoCount(), 0u);

    // An index on disk naming another host's response, and a response file
    // of the service's grown past the cap: neither is answered.
    const std::string stranger = "http://elsewhere.example/kept.png";
    const std::string grown = "http://example.com/grown.png";
    ASSERT_TRUE(platform::writeFileAtomically(NSWebCache::cacheFolder() / sha1HexString(stranger.c_str()), "picture"));
    ASSERT_TRUE(platform::writeFileAtomically(NSWebCache::cacheFolder() / sha1HexString(grown.c_str()), overCap));
    platform::PlistValue::Dictionary index;
    for (const std::string& url : { stranger, grown })
        index[url] = platform::PlistValue::Dictionary { { "filename", sha1HexString(url.c_str()) }, { "MIMEType", "image/png" } };
    // An older index written as another program would: the saved one lands first.
    ASSERT_TRUE(platform::flushFileWriter());
    ASSERT_TRUE(platform::writePropertyListFile(NSWebCache::cacheFolder() / "payhomecache.plist", platform::PlistValue(index)));
    m_cache = makeCache(1 << 20, 4 * kServiceMediaMaxBytes);
    EXPECT_EQ(m_cache->cachedResponseForRequest(get(stranger)), nullptr) << "another host's response from the index";
    EXPECT_EQ(m_cache->cachedResponseForRequest(get(grown)), nullptr) << "a response file over the cap";

    // The service's own page under the cap is kept as before.
    loaded(*m_cache, "http://example.com/page");
    EXPECT_TRUE(m_cache->cachedResponseForRequest(get("http://example.com/page")));
}

TEST_F(WebCache, ALoadedPageIsServedWithoutNetworkAfterwards)
{
    const std::string url = "https://example.com/page?x=1";
    EXPECT_EQ(m_cache->cachedResponseForRequest(get(url)), nullptr) << "a miss asks nobody: the web view loads";
    EXPECT_EQ(m_cache->responsesInfoCount(), 0u);
    loaded(*m_cache, url);

    auto response = m_cache->cachedResponseForRequest(get(url));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->data, "body of " + url);
    EXPECT_EQ(response->mimeType, "text/html");
    EXPECT_EQ(response->textEncodingName, "UTF8");
    std::string name = sha1HexString(url.c_str());
    EXPECT_EQ(name.size(), 40u);
    EXPECT_TRUE(platform::fileExists(NSWebCache::cacheFolder() / name));

    // Saved index: a new cache finds the response in its file.
    EXPECT_TRUE(m_cache->saveInfoWithPath("payhomecache.plist"));
    m_cache = makeCache();
    EXPECT_EQ(m_cache->responsesInfoCount(), 1u);
    response = m_cache->cachedResponseForRequest(get(url));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->data, "body of " + url);

    // Removing the files keeps the index; the next load goes to the network.
    m_cache->removeAllCachedResponses();
    EXPECT_FALSE(platform::fileExists(NSWebCache::cacheFolder() / name));
    EXPECT_EQ(m_cache->cachedResponseForRequest(get(url)), nullptr);
}

// What the HTTP rules read of a kept response (its caching fields and when
// it came) stays with it, in memory and through the saved index; an index
// entry without them, or with lines that are no fields, gives none.
TEST_F(WebCache, TheCachingFieldsStayWithTheResponse)
{
    const std::string url = "http://example.com/records.php?x=1";
    const platform::HttpHeaders fields { { "Cache-Control", "no-cache" }, { "ETag", "\"a1\"" } };
    m_cache->storeCachedResponse(get(url), WebCacheResponse { url, "text/html", "余额：20 Zorbit", "UTF8", fields, 1'700'000'000 });
    auto response = m_cache->cachedResponseForRequest(get(url));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->headers, fields);
    EXPECT_EQ(response->receivedAt, 1'700'000'000);
    ASSERT_TRUE(m_cache->saveInfoWithPath("payhomecache.plist"));
    m_cache = makeCache();
    response = m_cache->cachedResponseForRequest(get(url));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->data, "余额：20 Zorbit");
    EXPECT_EQ(response->headers, fields);
    EXPECT_EQ(response->receivedAt, 1'700'000'000);

    platform::PlistValue::Dictionary index;
    index[url] = platform::PlistValue::Dictionary { { "filename", sha1HexString(url.c_str()) }, { "MIMEType", "text/html" },
        { "headers", platform::PlistValue::Array { std::string("ETag: \"a1\""), std::string("no field"), std::string(": x"), int64_t(3) } },
        { "receivedAt", std::string("yesterday") } };
    // An older index written as another program would: the saved one lands first.
    ASSERT_TRUE(platform::flushFileWriter());
    ASSERT_TRUE(platform::writePropertyListFile(NSWebCache::cacheFolder() / "payhomecache.plist", platform::PlistValue(index)));
    m_cache = makeCache();
    response = m_cache->cachedResponseForRequest(get(url));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->headers, (platform::HttpHeaders { { "ETag", "\"a1\"" } }));
    EXPECT_EQ(response->receivedAt, 0);
}

TEST_F(WebCache, EmptyAnswersAreNotKept)
{
    m_cache->storeCachedResponse(get("http://example.com/x"), WebCacheResponse { "http://example.com/x", "text/html", "", "UTF8" });
    EXPECT_EQ(m_cache->responsesInfoCount(), 0u);
    EXPECT_FALSE(m_cache->saveInfoWithPath("payhomecache.plist")); // empty index: nothing written
    EXPECT_FALSE(platform::fileExists(NSWebCache::cacheFolder() / "payhomecache.plist"));
}

TEST_F(WebCache, AnIndexCanOnlyNameResponseFilesInsideTheFolder)
{
    std::filesystem::path victim = m_dir / "victim.txt";
    ASSERT_TRUE(platform::writeFileAtomically(victim, "keep me"));
    platform::PlistValue::Dictionary index {
        { "http://example.com/evil", platform::PlistValue::Dictionary { { "filename", "../../victim.txt" }, { "MIMEType", "text/plain" } } },
    };
    // An older index written as another program would: the saved one lands first.
    ASSERT_TRUE(platform::flushFileWriter());
    ASSERT_TRUE(platform::writePropertyListFile(NSWebCache::cacheFolder() / "payhomecache.plist", platform::PlistValue(index)));
    m_cache = makeCache();
    EXPECT_EQ(m_cache->responsesInfoCount(), 0u);
    m_cache->removeAllCachedResponses();
    EXPECT_EQ(platform::readFile(victim), "keep me");
    EXPECT_FALSE(m_cache->saveInfoWithPath("../outside.plist") && platform::fileExists(m_dir / "outside.plist"));
}

TEST_F(WebCache, MemoryAndFilesStayWithinTheirBounds)
{
    m_bodyPrefix = std::string(400, 'x');
    m_cache = makeCache(1000, 1500);
    for (int i = 0; i < 6; ++i)
        loaded(*m_cache, "http://example.com/" + std::to_string(i));
    EXPECT_LE(m_cache->cachedResponsesCount(), 2u);
    EXPECT_LE(m_cache->responsesInfoCount(), 3u);
    size_t files = 0;
    for (auto& entry : std::filesystem::directory_iterator(NSWebCache::cacheFolder()))
        files += entry.path().filename().string().size() == 40;
    EXPECT_EQ(files, m_cache->responsesInfoCount());
    // The newest stays.
    EXPECT_TRUE(m_cache->cachedResponseForRequest(get("http://example.com/5")));
}

TEST_F(WebCache, BundleSubstitutions)
{
    EXPECT_EQ(NSWebCache::mimeTypeForPath("common.css"), "image/png");
    auto paths = NSWebCache::substitutionPaths();
    ASSERT_EQ(paths.size(), 3u);
    std::string css = "http://api.murrex.com/oauth2/css/oauthMobile/common.css";
    EXPECT_EQ(paths[css], "common.css");
    EXPECT_EQ(m_cache->replaceLocalResource(css, get(css)), nullptr); // no file ships, nothing kept yet
    loaded(*m_cache, css);
    auto response = m_cache->replaceLocalResource(css, get(css));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->data, m_bodyPrefix + css);
    EXPECT_EQ(m_cache->replaceLocalResource("http://example.com/other", get("http://example.com/other")), nullptr);
}

// A cache belongs to the account in use when it was made: a load that ends
// after another account's folder came into use keeps nothing, in neither
// folder.
TEST_F(WebCache, ALoadEndingAfterASignOutKeepsNothing)
{
    ASSERT_TRUE(platform::switchUserFolder("13800000001"));
    auto cache = makeCache();
    const std::string page = "http://example.com/page";
    loaded(*cache, "http://example.com/kept");
    ASSERT_TRUE(platform::switchUserFolder("13800000002"));
    loaded(*cache, page);
    EXPECT_EQ(cache->cachedResponseForRequest(get(page)), nullptr);
    EXPECT_FALSE(cache->saveInfoWithPath("payhomecache.plist"));
    for (const auto* account : { "13800000001", "13800000002" })
        EXPECT_FALSE(platform::fileExists(m_dir.path() / account / "Library" / "Caches" / sha1HexString(page.c_str()))) << account;
    EXPECT_TRUE(platform::fileExists(m_dir.path() / "13800000001" / "Library" / "Caches" / sha1HexString("http://example.com/kept")));
    ASSERT_TRUE(platform::switchUserFolder(""));
}

// The log names the addresses it serves without their queries, which may
// carry a password's digest.
TEST_F(WebCache, TheLogLeavesOutAnAddressQuery)
{
    platform::setLogThreshold(platform::LogLevel::Debug);
    ::testing::internal::CaptureStderr();
    const std::string page = "http://example.com/index.php?user=13800000001&pwd=0123456789abcdef";
    loaded(*m_cache, page);
    m_cache->cachedResponseForRequest(get(page));
    m_cache->removeCachedResponseForRequest(get(page));
    const std::string log = ::testing::internal::GetCapturedStderr();
    platform::setLogThreshold(platform::LogLevel::Warning);
    EXPECT_NE(log.find("http://example.com/index.php"), std::string::npos) << log;
    EXPECT_EQ(log.find("pwd="), std::string::npos) << log;
    EXPECT_EQ(log.find("0123456789abcdef"), std::string::npos) << log;
}
