// The in-app web pages on pages served by a fake fetcher: the service page's
// header fields (first load, a link or a form issued again once, other
// hosts without them, the close link in any case, link actions, back on the
// start page and on a later one, the load bar), the plain pages (the public
// page's link text, the titled page), and the older page's own rules.
#include "Classes/settings/ClerkWebViewController.h"
#include "Classes/settings/CustomNewWebViewController.h"
#include "Classes/settings/PublicWebShowView.h"
#include "Classes/settings/WebController.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/ServicePageHeaders.h"

#include "platform/device/Application.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

#include "tests/Classes/chat/screens/FakeRouter.h"

#include "tests/support/EndScreens.h"

#include <gtest/gtest.h>

#include <map>

namespace murrex {
namespace {

using namespace platform::ui;

// Set as host.application, so addresses under it count as the service's own. The name is never
// resolved, because the fake fetcher answers each load.
constexpr const char* kHost = "http://svc.test";

// Pages here load through a fake fetcher that records each request in m_fetched and answers from
// m_pages, so a test can check both what a page shows and exactly which requests left it, in
// order.
class WebPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first, since the service configuration is shared by the whole process
        // and the values set below would otherwise be cleared again.
        resetServiceConfig();
        setServiceConfigValue("host.application", kHost);
        setServiceConfigValue("host.mobile", "http://mobile.test");
        // The same pair is signed in token(); change one without the other and the X-API-TOKEN
        // check fails.
        setCredentialsSource([] { return AccountCredentials { "13800000001", "123456" }; });
        m_context.router = &m_router;
        // The fetcher is set for the WebView class as a whole and captures this fixture, which is
        // why TearDown has to take it out again. The request is recorded before the lookup, so a
        // load answered with 404 still counts.
        WebView::setFetcher([this](const WebRequest& request, std::function<void(WebResponse)> done) {
            m_fetched.push_back(request);
            // The lookup needs the exact address: a missing trailing slash or an added query gives
            // the 404 answer.
            auto it = m_pages.find(request.url);
            if (it == m_pages.end())
                done({ false, 404, "", "HTTP 404", "" });
            else
                done({ true, 200, it->second, "", "" });
        });
        // The link is relative, so following it from /web/home.php has to resolve to
        // /web/second.php, the next key.
        m_pages[std::string(kHost) + "/web/home.php"] = "<title>首页</title><a href='second.php'>下一页</a>";
        m_pages[std::string(kHost) + "/web/second.php"] = "<title>第二页</title>";
        m_pages[std::string(kHost) + "/web/form.php"] = "<title>已提交</title>";
        m_pages["http://elsewhere.test/"] = "<title>别处</title>";
    }
    void TearDown() override
    {
        // Screens end first, while the fetcher, the credentials and the router they were given are
        // still in place.
        murrex::test::endScreens();
        WebView::setFetcher(nullptr);
        setCredentialsSource({});
        resetServiceConfig();
    }

    // The address has to be set before view(). Draining the main run loop lets the queued load
    // finish, so on return the request is recorded and the title can be read.
    Ref<CustomNewWebViewController> openServicePage(const std::string& url)
    {
        auto page = make<CustomNewWebViewController>(m_context);
        page->setLoadUrl(url);
        page->view();
        platform::RunLoop::main().drain();
        return page;
    }
    // Works out the expected X-API-TOKEN from the account and password directly, apart from the
    // page's own path to it.
    std::string token() const { return signDoubleDigest(SignFamily::Count, { "13800000001", "123456" }); }

    // m_context keeps a pointer to the router, so the router is declared first and is destroyed
    // after it.
    test::FakeRouter m_router;
    ScreenContext m_context;
    std::map<std::string, std::string> m_pages;
    std::vector<WebRequest> m_fetched;
};

TEST_F(WebPagesTest, ServicePageCarriesTheHeaderFieldsOnEveryLoad)
{
    auto page = openServicePage(std::string(kHost) + "/web/home.php");
    ASSERT_EQ(m_fetched.size(), 1u);
    ASSERT_TRUE(carriesServiceHeaderFields(m_fetched[0]));
    EXPECT_EQ(*m_fetched[0].header("X-API-USERID"), "13800000001");
    EXPECT_EQ(*m_fetched[0].header("X-API-TOKEN"), token());
    EXPECT_EQ(token().size(), 32u);
    EXPECT_EQ(page->customNavigationItem().title(), "首页");
    EXPECT_DOUBLE_EQ(page->progressView()->progress(), 1.0);

    // A link is stopped and issued again with the fields, once.
    EXPECT_FALSE(page->webView()->followLink("second.php"));
    platform::RunLoop::main().drain();
    // Exactly two requests: the stopped load never reached the fetcher, and the one issued again
    // was not stopped a second time.
    ASSERT_EQ(m_fetched.size(), 2u);
    EXPECT_EQ(m_fetched[1].url, std::string(kHost) + "/web/second.php");
    EXPECT_TRUE(carriesServiceHeaderFields(m_fetched[1]));
    EXPECT_EQ(page->customNavigationItem().title(), "第二页");
    EXPECT_EQ(page->lastRequestAddress(), std::string(kHost) + "/web/second.php");

    // A post without the fields keeps its method and body when issued again.
    WebRequest post(std::string(kHost) + "/web/form.php");
    // Loading a request built by hand stands for a submitted form; it starts without the header
    // fields, as a link does.
    post.method = "POST";
    post.body = "note=hi";
    page->webView()->loadRequest(post);
    platform::RunLoop::main().drain();
    ASSERT_EQ(m_fetched.size(), 3u);
    EXPECT_EQ(m_fetched[2].method, "POST");
    EXPECT_EQ(m_fetched[2].body, "note=hi");
    EXPECT_TRUE(carriesServiceHeaderFields(m_fetched[2]));

    // Another host gets no fields.
    EXPECT_TRUE(page->webView()->followLink("http://elsewhere.test/"));
    platform::RunLoop::main().drain();
    ASSERT_EQ(m_fetched.size(), 4u);
    // followLink returned true above, so the load went on as it was and the account and its token
    // stay with the service's host.
    EXPECT_TRUE(m_fetched[3].headers.empty());
    EXPECT_EQ(page->customNavigationItem().title(), "别处");
}

TEST_F(WebPagesTest, ServicePageLinksCloseOrActOrLoad)
{
    auto page = openServicePage(std::string(kHost) + "/web/home.php");
    // The close link in capitals inside a longer link closes the page.
    EXPECT_FALSE(page->webView()->followLink("murrex://x?MURREX://CLOSEPAGE"));
    // The fake router only notes the call, so the page object stays usable for the links that
    // follow.
    EXPECT_EQ(m_router.hides, std::vector<std::string> { "hideCustomWebView" });
    // A link action runs and the page stays where it is.
    EXPECT_FALSE(page->webView()->followLink("murrex://ui_recharge"));
    EXPECT_EQ(m_router.shows, std::vector<std::string> { "showNewRechargeWay" });
    platform::RunLoop::main().drain();
    EXPECT_EQ(page->customNavigationItem().title(), "首页");
    // An unknown word is not taken over: the view tries to load it (and
    // fails, it is no web address), without fields.
    size_t before = m_fetched.size();
    EXPECT_TRUE(page->webView()->followLink("murrex://ui_unknown"));
    platform::RunLoop::main().drain();
    EXPECT_EQ(m_fetched.size(), before); // nothing was fetched
    // The one entry is still the recharge screen from before; the unknown word opened nothing.
    EXPECT_EQ(m_router.shows.size(), 1u);
}

TEST_F(WebPagesTest, ServicePageBackWalksItsPagesThenLeaves)
{
    auto page = openServicePage(std::string(kHost) + "/web/home.php");
    page->backWasClicked(); // on the start page: leaves
    EXPECT_EQ(m_router.hides, std::vector<std::string> { "hideCustomWebView" });
    page->webView()->followLink("second.php");
    platform::RunLoop::main().drain();
    EXPECT_TRUE(page->webView()->canGoBack());
    page->backWasClicked(); // on a later page: one page back
    platform::RunLoop::main().drain();
    EXPECT_EQ(page->customNavigationItem().title(), "首页");
    // The count is unchanged, so stepping back inside the page did not also close it.
    EXPECT_EQ(m_router.hides.size(), 1u);
    EXPECT_TRUE(carriesServiceHeaderFields(m_fetched.back()));
    // The view is on its start page again, so this second press leaves and the count goes from 1
    // to 2.
    page->backWasClicked();
    EXPECT_EQ(m_router.hides.size(), 2u);
}

// Traces two loads through the callback. The first reports 0.1 and, when the marker address is
// refused, 1.0; the ordinary address before it is let through and adds no step. The second reports
// 0.1, then 0.5 and 1.0 as it fails, so a failed load also ends with a full bar.
TEST_F(WebPagesTest, ProgressTrackerRefusesItsMarkerAndCompletes)
{
    WebViewProgress tracker;
    std::vector<double> seen;
    tracker.progressChanged = [&](double p) { seen.push_back(p); };
    tracker.willLoad(true);
    tracker.didStartLoad();
    EXPECT_DOUBLE_EQ(tracker.progress(), WebViewProgress::kInitialProgress);
    EXPECT_TRUE(tracker.shouldStartLoad("http://a.test/"));
    EXPECT_FALSE(tracker.shouldStartLoad(WebViewProgress::kCompleteAddress));
    EXPECT_DOUBLE_EQ(tracker.progress(), 1.0);
    tracker.willLoad(true);
    tracker.didStartLoad();
    tracker.didFailLoad();
    EXPECT_DOUBLE_EQ(tracker.progress(), 1.0);
    EXPECT_EQ(seen, (std::vector<double> { 0.1, 1.0, 0.1, 0.5, 1.0 }));
}

TEST_F(WebPagesTest, PublicPageReadsTitleAndAddressFromTheLink)
{
    m_pages["http://m.test/notice"] = "<title>公告页</title>";
    // The page the last two cases fall back to: host.mobile is set without a slash, and the
    // address loaded ends in one.
    m_pages["http://mobile.test/"] = "<title>手机站</title>";
    // The link is split at "|" into word, title and address. In the encoded case one decoding
    // turns %7C into "|" and %253A into %3A, and a second turns that into ":", so the address
    // survives being encoded twice. With no address nothing loads, while one that is not a web
    // address, such as file: or otherapp:, is replaced by the mobile host.
    struct Case {
        const char* link;
        const char* title;
        const char* loaded; // "" for none
    } cases[] = {
        { "murrex://ui_gotoweb|公告|http://m.test/notice", "公告", "http://m.test/notice" },
        { "murrex://ui_gotoweb%7C%E5%85%AC%E5%91%8A%7Chttp%253A%252F%252Fm.test%252Fnotice", "公告", "http://m.test/notice" },
        { "murrex://ui_gotoweb", "", "" },
        { "murrex://ui_gotoweb|只有标题", "只有标题", "" },
        { "murrex://ui_gotoweb|本地|file:///etc/passwd", "本地", "http://mobile.test/" },
        { "murrex://ui_gotoweb|应用|otherapp://open", "应用", "http://mobile.test/" },
    };
    for (auto& c : cases) {
        // Each case checks the first request and the count, so requests from the case before must
        // not remain.
        m_fetched.clear();
        auto page = make<PublicWebShowView>(m_context);
        page->setAbUrl(c.link);
        page->view();
        platform::RunLoop::main().drain();
        EXPECT_EQ(page->navItem().title(), c.title) << c.link;
        if (*c.loaded) {
            ASSERT_EQ(m_fetched.size(), 1u) << c.link;
            EXPECT_EQ(m_fetched[0].url, c.loaded) << c.link;
            EXPECT_TRUE(m_fetched[0].headers.empty()) << c.link;
        } else {
            EXPECT_TRUE(m_fetched.empty()) << c.link;
        }
    }
}

TEST_F(WebPagesTest, TitledPageLoadsPlainlyAndHandsLinksToTheActions)
{
    auto page = make<ClerkWebViewController>(m_context);
    page->set_url(std::string(kHost) + "/web/home.php");
    page->set_titled("小秘书");
    page->view();
    platform::RunLoop::main().drain();
    // The title given to the page wins over the "首页" in the loaded document.
    EXPECT_EQ(page->navItem().title(), "小秘书");
    ASSERT_EQ(m_fetched.size(), 1u);
    // The address is on the service's host, yet this kind of page sends no header fields.
    EXPECT_TRUE(m_fetched[0].headers.empty());
    EXPECT_FALSE(page->webView()->followLink("murrex://ui_dating"));
    EXPECT_FALSE(page->webView()->followLink("tel:10086"));
    // An ordinary link is let through at once, not stopped and issued again as on the service
    // page.
    EXPECT_TRUE(page->webView()->followLink("second.php"));
    EXPECT_EQ(m_router.shows.size(), 0u); // the tab switch is no Show
}

TEST_F(WebPagesTest, OlderPageOpensInvitationsAndTheBrowserAndLoadsAnyway)
{
    auto page = make<WebController>(m_context);
    page->openUrl(std::string(kHost) + "/web/home.php");
    platform::RunLoop::main().drain();
    auto& app = platform::Application::shared();
    // The application object is shared, so addresses opened earlier may already be listed; only
    // the growth from here is compared.
    size_t opened = app.openedExternalURLs().size();
    // The invitation screen opens and followLink still returns true, unlike the service page,
    // which stops a link it acts on.
    EXPECT_TRUE(page->webView()->followLink("murrex://invite"));
    EXPECT_EQ(m_router.shows, std::vector<std::string> { "ShowFriendRecommendView:" });
    EXPECT_TRUE(page->webView()->followLink("SAFARI:http://elsewhere.test/"));
    EXPECT_TRUE(page->webView()->followLink("safari:file:///etc/passwd"));
    auto urls = app.openedExternalURLs();
    // Two safari: links were followed but one address was added: the prefix matches in capitals
    // too and is cut off, and the file: address behind the second is not handed to the browser.
    ASSERT_EQ(urls.size(), opened + 1);
    EXPECT_EQ(urls.back(), "http://elsewhere.test/");
}

}
}
