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
#include "platform/foundation/RunLoop.h"
#include "platform/ui/WebView.h"
#include "tests/platform/net/HttpTestServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/WorkLeftCheck.h"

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

namespace {

// Lets every navigation through and remembers the addresses asked about.
struct LetThrough : platform::ui::WebViewDelegate {
    std::vector<std::string> asked;
    std::string failed;
    bool shouldStartLoad(platform::ui::WebView&, const std::string& url, platform::ui::WebNavigationType) override
    {
        asked.push_back(url);
        return true;
    }
    void webViewDidFailLoad(platform::ui::WebView&, const std::string& error) override { failed = error; }
};

size_t timesAsked(const test::HttpTestServer& server, const std::string& target)
{
    size_t n = 0;
    for (const auto& request : server.requests())
        n += request.target == target;
    return n;
}

}

// A service page redirected, loaded for real by a web view over this cache
// (as the get-more-Zorbit page keeps its pages): a page moved to another
// host leaves nothing kept, neither under the service's address that
// redirected (to be kept long, as the redirection asked) nor under the other
// host's, whether the application's redirect rule refuses the hop (that host
// hears nothing) or, without the rule, the view follows it; so the page
// opened again asks the service again. A page moved within the service's
// hosts is followed and kept only under the final address, which answers
// the next load while the redirection is asked again.
TEST_F(WebCache, ARedirectedPageIsKeptOnlyUnderTheServiceAddressThatAnsweredIt)
{
    using platform::ui::WebView;
    using test::HttpTestServer;
    using test::ServedRequest;
    using test::ServedResponse;
    const std::vector<std::pair<std::string, std::string>> keepLong { { "Content-Type", "text/html" }, { "Cache-Control", "max-age=9999" } };
    HttpTestServer other([&](const ServedRequest&) { return ServedResponse { 200, keepLong, "<title>Elsewhere</title><p>another host</p>" }; });
    const std::string landing = other.url("/landing.html");
    HttpTestServer service([&](const ServedRequest& request) {
        if (request.target == "/index.php")
            return ServedResponse { 302, { { "Location", landing }, { "Cache-Control", "max-age=9999" } }, "" };
        if (request.target == "/moved.php")
            return ServedResponse { 302, { { "Location", "/final.php" }, { "Cache-Control", "max-age=9999" } }, "" };
        return ServedResponse { 200, keepLong, "<title>Final</title><p>the service's page</p>" };
    });
    // The service's pages come from the first server; the second is another
    // host (another port of 127.0.0.1 is another origin).
    std::string origin = service.url("/");
    origin.pop_back();
    setServiceConfigValue("host.web", origin);
    setServiceConfigValue("host.mobile", origin);
    const std::string away = service.url("/index.php"), moved = service.url("/moved.php"), final = service.url("/final.php");
    ASSERT_TRUE(isServiceMediaAddress(away));
    ASSERT_FALSE(isServiceMediaAddress(landing));

    std::shared_ptr<NSWebCache> cache = makeCache();
    platform::URLCache::setShared(cache);
    LetThrough nav;
    auto web = platform::ui::make<WebView>(platform::ui::Rect(0, 0, 320, 480));
    web->setDelegate(&nav);
    auto load = [&](const std::string& url) {
        nav.asked.clear();
        nav.failed.clear();
        web->loadURL(url);
        ASSERT_TRUE(test::awaitBackgroundWork());
        platform::RunLoop::main().drain();
    };
    auto keeps = [&](const std::string& url) { return cache->cachedResponseForRequest(get(url)) != nullptr; };

    // The application's rule: the hop to the other host is refused.
    WebView::setRedirectRule([](const std::string&, const std::string& url) { return isServiceMediaAddress(url); });
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE("refused, time " + std::to_string(time));
        load(away);
        EXPECT_EQ(nav.asked, (std::vector<std::string> { away, landing }));
        EXPECT_FALSE(nav.failed.empty());
        EXPECT_EQ(timesAsked(service, "/index.php"), size_t(time));
        EXPECT_TRUE(other.requests().empty());
        EXPECT_EQ(web->text().find("another host"), std::string::npos);
        EXPECT_FALSE(keeps(away));
        EXPECT_FALSE(keeps(landing));
        EXPECT_EQ(cache->responsesInfoCount(), 0u);
    }

    // Without the rule the delegate alone lets the hop through: the other
    // host's page shows under its own address, and is kept nowhere.
    WebView::setRedirectRule(nullptr);
    load(away);
    EXPECT_EQ(web->currentURL(), landing);
    EXPECT_EQ(web->title(), "Elsewhere");
    EXPECT_EQ(timesAsked(service, "/index.php"), 3u);
    EXPECT_FALSE(keeps(away));
    EXPECT_FALSE(keeps(landing));
    EXPECT_EQ(cache->responsesInfoCount(), 0u);

    // Within the service's hosts: followed, kept under the final address only.
    WebView::setRedirectRule([](const std::string&, const std::string& url) { return isServiceMediaAddress(url); });
    load(moved);
    EXPECT_EQ(nav.asked, (std::vector<std::string> { moved, final }));
    EXPECT_EQ(web->currentURL(), final);
    EXPECT_EQ(web->title(), "Final");
    EXPECT_FALSE(keeps(moved));
    ASSERT_TRUE(keeps(final));
    EXPECT_NE(cache->cachedResponseForRequest(get(final))->data.find("the service's page"), std::string::npos);
    EXPECT_EQ(cache->responsesInfoCount(), 1u);
    load(moved);
    EXPECT_EQ(timesAsked(service, "/moved.php"), 2u);
    EXPECT_EQ(timesAsked(service, "/final.php"), 1u); // answered by the cache
    EXPECT_EQ(web->title(), "Final");

    WebView::setRedirectRule(nullptr);
    web->setDelegate(nullptr);
    platform::URLCache::setShared(nullptr);
    ASSERT_TRUE(platform::flushFileWriter());
}
