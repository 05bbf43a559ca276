// The charge-settings frame and its row's layout; the points-exchange page
// (every request carries the service's header fields, the title stays, no
// link is taken over, back on the home page leaves even with history);
// the coupon page (signed address, link actions taken over, ordinary links
// loaded, the no-network message, one request for a kept screen), and the
// stand-in service's coupon page refusing a wrong signature.
#include "Classes/commerce/ChargeSettingViewCell.h"
#include "Classes/commerce/ChargeSettingViewController.h"
#include "Classes/commerce/CouponView.h"
#include "Classes/commerce/IntegralExchangeViewController.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/ServicePageHeaders.h"
#include "Classes/webapi/WebApiCommerce.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"

#include "testing/service/Service.h"
#include "tests/Classes/chat/screens/FakeRouter.h"
#include "tests/support/EndScreens.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>

namespace murrex {
namespace {

using namespace platform::ui;
using namespace std::chrono_literals;

// The way out is a callback handed to the constructor, so a plain counter shows that one onGoBack
// calls it exactly once.
TEST(ChargeSetting, FrameHasItsTitleAndNoRowsAndBackCloses)
{
    int closed = 0;
    auto screen = make<ChargeSettingViewController>([&] { ++closed; });
    // Called for its effect alone: the result is dropped, and the title and the table are read
    // from the screen only afterwards.
    screen->view();
    EXPECT_EQ(screen->customNavigationItem().title(), "收费设置");
    ASSERT_TRUE(screen->tableView());
    EXPECT_EQ(screen->tableView()->visibleCells().size(), 0u);
    screen->onGoBack();
    EXPECT_EQ(closed, 1);
}

// All positions are worked out for a row 320 wide and 50 high. The picture starts at 280 and is 20
// wide, so it ends 20 before the right edge; the value starts at 250, which is 30 before the
// picture.
TEST(ChargeSetting, RowCentresItsViewsAtTheirEdges)
{
    auto cell = make<ChargeSettingViewCell>();
    cell->setFrame(Rect(0, 0, 320, 50));
    cell->setChargeWithTitle("通话收费", "1 Zorbit/分钟");
    cell->setChargeCellShowType(2);
    // Layout has to run after the frame and the texts are set, because the expected places depend
    // on the row's size and on each label's own height.
    cell->layoutIfNeeded();
    const Rect title = cell->titleLabel()->frame();
    const Rect value = cell->subTitleLabel()->frame();
    const Rect picture = cell->chargeImageView()->frame();
    // An empty label would still pass the centring checks below (height 0 gives y 25), so the
    // title must first prove that it has a size.
    EXPECT_GT(title.width(), 0);
    EXPECT_GT(title.height(), 0);
    EXPECT_DOUBLE_EQ(title.x(), 12);
    EXPECT_DOUBLE_EQ(title.y(), (50 - title.height()) / 2);
    EXPECT_DOUBLE_EQ(value.x(), 320 - 70);
    EXPECT_DOUBLE_EQ(value.y(), (50 - value.height()) / 2);
    EXPECT_DOUBLE_EQ(picture.x(), 320 - 40);
    // 15 leaves the same space above and below a picture 20 high in a row of 50: (50 - 20) / 2.
    EXPECT_DOUBLE_EQ(picture.y(), 15);
    EXPECT_DOUBLE_EQ(picture.width(), 20);
    EXPECT_EQ(cell->chargeCellShowType(), 2);
}

constexpr const char* kWeb = "http://web.test";

// Runs the pages without a network: the web view's fetcher is replaced by one that answers from
// m_pages and records each request in m_fetched. Tests change pages through followLink or
// backWasClicked, drain the main run loop so that the load can settle, and then look at the
// recorded requests and at what the router was told.
class CommercePagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetServiceConfig();
        setServiceConfigValue("host.web", kWeb);
        setServiceConfigValue("host.pay", "https://pay.test");
        setCredentialsSource([] { return AccountCredentials { "13800000001", "123456" }; });
        m_context.router = &m_router;
        // The fetcher captures the fixture, so it must not outlive it; TearDown takes it out
        // again.
        WebView::setFetcher([this](const WebRequest& request, std::function<void(WebResponse)> done) {
            // Recorded before the lookup and with its query, so a test can check the full address,
            // and a request for an unknown page counts too.
            m_fetched.push_back(request);
            std::string url = request.url.substr(0, request.url.find('?'));
            auto it = m_pages.find(url);
            if (it == m_pages.end())
                done({ false, 404, "", "HTTP 404", "" });
            else
                done({ true, 200, it->second, "", "" });
        });
        // The two points pages link to each other by relative addresses, which lets a test build
        // up history. Their titles differ from the screen's own "积分兑换", so a page title taken over
        // by mistake would show.
        m_pages[std::string(kWeb) + "/web/points.php"] = "<title>积分商城</title><a href='points_goods.php?id=1'>10 Zorbit</a>";
        m_pages[std::string(kWeb) + "/web/points_goods.php"] = "<title>10 Zorbit</title><a href='points.php'>回到积分首页</a>";
        m_pages["https://pay.test/pay/myhb.php"] = "<title>我的优惠券</title><a href='murrex://ui_recharge'>去充值</a>";
        m_pages["https://pay.test/pay/hb_rules.php"] = "<title>优惠券使用规则</title>";
    }
    // Screens end first, while the fetcher and the router they may use still exist. The fetcher,
    // the credentials source and the configuration are set outside the fixture, so they are put
    // back for the tests that follow.
    void TearDown() override
    {
        murrex::test::endScreens();
        WebView::setFetcher(nullptr);
        setCredentialsSource({});
        resetServiceConfig();
    }
    std::string home() const { return std::string(kWeb) + "/web/points.php"; }

    // m_context points at this router, which is declared before it and is therefore destroyed
    // after it.
    test::FakeRouter m_router;
    ScreenContext m_context;
    std::map<std::string, std::string> m_pages;
    std::vector<WebRequest> m_fetched;
};

TEST_F(CommercePagesTest, PointsPageSendsTheFieldsOnEveryRequestAndKeepsItsTitle)
{
    auto page = make<IntegralExchangeViewController>(m_context);
    page->view();
    platform::RunLoop::main().drain();
    ASSERT_EQ(m_fetched.size(), 1u);
    EXPECT_EQ(m_fetched[0].url, home());
    EXPECT_EQ(*m_fetched[0].header("X-API-USERID"), "13800000001");
    // The expected token comes from the same signing function, so this pins the sign family and
    // the account used, not the digest's value.
    EXPECT_EQ(*m_fetched[0].header("X-API-TOKEN"), signDoubleDigest(SignFamily::Count, { "13800000001", "123456" }));
    EXPECT_EQ(page->customNavigationItem().title(), "积分兑换");

    // A link without the fields is refused and issued again with them.
    EXPECT_FALSE(page->webView()->followLink("points_goods.php?id=1"));
    platform::RunLoop::main().drain();
    ASSERT_EQ(m_fetched.size(), 2u);
    EXPECT_TRUE(carriesServiceHeaderFields(m_fetched[1]));
    EXPECT_EQ(page->customNavigationItem().title(), "积分兑换");

    // A request that carries them loads unchanged.
    WebRequest carried(home());
    addServiceHeaderFields(carried);
    // Letting such a request through is what ends the cycle; if it were refused as well, each
    // newly issued request would be stopped and issued again without end.
    EXPECT_TRUE(page->shouldStartLoadWithRequest(*page->webView(), carried, WebNavigationType::LinkClicked));

    // No link of the site is the application's: a link action stays a page
    // request (issued with the fields) and no screen opens.
    WebRequest action("murrex://ui_recharge");
    // The decisions themselves are not checked here, only that the router stays untouched. The
    // coupon page treats the same ui_recharge address as an action and opens a screen for it.
    page->shouldStartLoadWithRequest(*page->webView(), action, WebNavigationType::LinkClicked);
    page->shouldStartLoadWithRequest(*page->webView(), WebRequest("murrex://closepage"), WebNavigationType::LinkClicked);
    EXPECT_TRUE(m_router.shows.empty());
    EXPECT_TRUE(m_router.hides.empty());
}

TEST_F(CommercePagesTest, PointsBackLeavesFromTheHomePageEvenWithHistory)
{
    auto page = make<IntegralExchangeViewController>(m_context);
    page->view();
    platform::RunLoop::main().drain();
    page->webView()->followLink("points_goods.php?id=1");
    platform::RunLoop::main().drain();
    page->backWasClicked(); // on a goods page: one page back
    platform::RunLoop::main().drain();
    EXPECT_TRUE(m_router.hides.empty());
    // The address tells the two cases of the back button apart: here it has gone from the goods
    // page to the home page, and the screen is still open.
    EXPECT_EQ(page->lastRequestAddress(), home());

    page->webView()->followLink("points_goods.php?id=1");
    platform::RunLoop::main().drain();
    page->webView()->followLink("points.php"); // home again, by a link
    platform::RunLoop::main().drain();
    // Makes sure there is history to go back through. Without it, leaving would prove nothing, as
    // the page would have nowhere else to go.
    ASSERT_TRUE(page->webView()->canGoBack());
    page->backWasClicked();
    EXPECT_EQ(m_router.hides, std::vector<std::string> { "hideIntegralViewController" });
}

TEST_F(CommercePagesTest, CouponPageIsSignedAndHandsItsLinkActionsOver)
{
    auto page = make<CouponView>(m_context);
    page->view();
    platform::RunLoop::main().drain();
    ASSERT_EQ(m_fetched.size(), 1u);
    const AccountCredentials who { "13800000001", "123456" };
    // The whole address is compared: the account goes in as plain text, while pwd carries the
    // signature made from account and password, not the password.
    EXPECT_EQ(m_fetched[0].url,
        "https://pay.test/pay/myhb.php?username=13800000001&pwd=" + signDoubleDigest(SignFamily::CouponPage, who));
    EXPECT_EQ(page->navItem().title(), "我的优惠券");
    EXPECT_TRUE(page->activity()->isHidden());

    // An action link opens the recharge list and the page stays.
    EXPECT_FALSE(page->webView()->followLink("murrex://ui_recharge"));
    EXPECT_EQ(m_router.shows, std::vector<std::string> { "showNewRechargeWay" });
    // Still the one request from opening the page: the action was handed to the router and nothing
    // was loaded for it.
    EXPECT_EQ(m_fetched.size(), 1u);
    // An ordinary link loads.
    EXPECT_TRUE(page->webView()->followLink("hb_rules.php"));
    platform::RunLoop::main().drain();
    EXPECT_EQ(m_fetched.size(), 2u);

    // Offline, each request says so and is still decided as usual.
    m_router.online = false;
    // Asks for the decision directly, without a load. The ordinary address is allowed and the
    // action refused just as when online, and each of the two calls adds its own message.
    EXPECT_TRUE(page->shouldStartLoad(*page->webView(), "https://pay.test/pay/hb_rules.php", WebNavigationType::Other));
    EXPECT_FALSE(page->shouldStartLoad(*page->webView(), "murrex://ui_recharge", WebNavigationType::LinkClicked));
    EXPECT_EQ(m_router.messages, (std::vector<std::string> { "网络不可用，请检查网络状态", "网络不可用，请检查网络状态" }));

    page->onGoBack();
    EXPECT_EQ(m_router.hides, std::vector<std::string> { "hideCouponView" });
}

// Runs against a real service on the loopback address, first with the right signature over TLS,
// then with a wrong password, then over plain HTTP, so that each refusal differs from the accepted
// request in one respect.
TEST(CouponService, PageNeedsTheAccountsSignatureAndTls)
{
    test::TempDir dir;
    platform::setLogThreshold(platform::LogLevel::Warning);
    platform::setDataRoot(dir.path());
    resetServiceConfig();
    setHttpReplyPause(0ms);
    testing::Service service;
    testing::ServiceOptions options;
    options.hosts = { "127.0.0.1" };
    options.seedDemo = true;
    options.caFile = dir / "service-ca.pem";
    std::string error;
    ASSERT_TRUE(service.start(options, &error)) << error;
    // The ports are asked for once the service has started, and the configured host is built from
    // the TLS one.
    const std::string secure = "https://127.0.0.1:" + std::to_string(service.ports().https);
    setServiceConfigValue("host.pay", secure);
    // The service's certificate comes from its own authority, so the client has to be told of it
    // before the first https request.
    platform::HttpClient::setExtraCaFile(service.caFile());

    setCredentialsSource([] { return AccountCredentials { "13800000001", "123456" }; });
    auto page = httpGetSync(buildCouponPageUrl());
    ASSERT_TRUE(page);
    EXPECT_NE(page->find("13800000001 的优惠券"), std::string::npos);
    EXPECT_NE(page->find("murrex://ui_recharge"), std::string::npos);

    // The page view trusts the service's authority as the other clients do.
    struct Loaded final : WebViewDelegate {
        // Success and failure are counted apart: the wait below ends on either one, and the check
        // after it demands a success.
        int finished { 0 }, failed { 0 };
        void webViewDidFinishLoad(WebView&) override { ++finished; }
        void webViewDidFailLoad(WebView&, const std::string&) override { ++failed; }
    } loaded;
    auto web = make<WebView>(Rect(0, 0, 320, 480));
    web->setDelegate(&loaded);
    web->loadURL(buildCouponPageUrl());
    platform::RunLoop::main().runUntil([&] { return loaded.finished + loaded.failed > 0; }, 10s);
    EXPECT_EQ(loaded.finished, 1);
    EXPECT_EQ(web->evaluateJavaScript("document.title"), "我的优惠券");
    // The delegate is a local object of this test, so the view lets go of it as soon as the load
    // has been judged.
    web->setDelegate(nullptr);

    // The address is built anew from the current credentials, so changing the source is enough to
    // get a different signature for the same account.
    setCredentialsSource([] { return AccountCredentials { "13800000001", "wrong" }; });
    EXPECT_FALSE(httpGetSync(buildCouponPageUrl())) << "a wrong signature gets no page";
    // Over plain HTTP the same address is refused.
    setCredentialsSource([] { return AccountCredentials { "13800000001", "123456" }; });
    std::string plain = buildCouponPageUrl();
    // Replaces just the scheme, host and port at the front. The path and the correctly signed
    // query stay, so the refusal can only come from the missing TLS.
    plain.replace(0, secure.size(), "http://127.0.0.1:" + std::to_string(service.ports().http));
    EXPECT_FALSE(httpGetSync(plain));

    service.stop();
    platform::HttpClient::setExtraCaFile({});
    setCredentialsSource({});
    setHttpReplyPause(1000ms);
    resetServiceConfig();
}

}
}
