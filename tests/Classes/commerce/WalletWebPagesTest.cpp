// The wallet side's web pages: the get-more-Zorbit page's link rules in
// their order (the share page, the "php?" history, "safari:", invitations,
// copied text, the action links, downloads, the in-app page), its history
// going back, titles from "head_title=", the signed start addresses, and
// the exchange centre's network notice and link decision.
#include "Classes/commerce/ExchangeCenterView.h"
#include "Classes/commerce/PayHomeView1.h"
#include "Classes/commerce/SecondPerchaseViewContoller.h"
#include "Classes/commerce/SignAndShareViewController.h"
#include "Classes/webapi/Base64.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/commerce/WalletPages.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/Digest.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLCache.h"
#include "platform/ui/Pasteboard.h"
#include "tests/support/TempDir.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <chrono>

namespace murrex {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;

constexpr const char* kHost = "http://m.test";

// Drives the wallet pages without a network or other screens: the fetcher answers each load with
// the same small page and notes its address in m_loaded, and the page actions note what they were
// asked in m_done. Tests clear a list before a step to see that step alone.
class WalletWebPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setDataRoot(m_dir.path());
        resetServiceConfig();
        setServiceConfigValue("host.mobile", kHost);
        setServiceConfigValue("host.microblogShare", "http://share.blog.test");
        setCredentialsSource([] { return AccountCredentials { "13800000001", "123456" }; });
        // The answer is given before the fetcher returns. m_noStore and m_headers are read at each
        // request, so a test can change them between two loads. A load answered by the page's
        // cache does not come here and leaves m_loaded as it was.
        WebView::setFetcher([this](const WebRequest& request, std::function<void(WebResponse)> done) {
            m_loaded.push_back(request.url);
            WebResponse r;
            r.ok = true;
            r.status = 200;
            r.body = "<html><body>page</body></html>";
            r.mimeType = "text/html";
            r.noStore = m_noStore;
            r.headers = m_headers;
            done(r);
        });
    }
    void TearDown() override
    {
        // The fetcher holds a pointer to this fixture and would outlive it, so it is taken away
        // before the fixture goes; credentials and configuration are cleared for the next test in
        // the same process.
        WebView::setFetcher(nullptr);
        setCredentialsSource({});
        resetServiceConfig();
    }

    Ref<PayHomeView1> payHome()
    {
        PayHomeView1::Actions actions;
        actions.netStatus = [this] { return m_net; };
        actions.showMessage = [this](const std::string& text) { m_done.push_back("message:" + text); };
        // Noted as the name followed at once by the first argument: "ShowSignAndShareView:" with
        // "2" becomes "ShowSignAndShareView:2". Further arguments are not noted.
        actions.show = [this](const std::string& name, const std::vector<std::string>& args) {
            m_done.push_back(args.empty() ? name : name + args[0]);
        };
        actions.showMainTab = [this](int tab) { m_done.push_back("tab" + std::to_string(tab)); };
        actions.openOutside = [this](const std::string& url) { m_done.push_back("outside:" + url); };
        actions.inviteBySms = [this](const std::string& number) { m_done.push_back("invite:" + number); };
        // Notes nothing; the answer alone matters. With 1 the page does not load the download,
        // with the default 2 it lets the link load.
        actions.openCompanionApp = [this](const std::string&) { return m_companionAnswer; };
        actions.goBack = [this] { m_done.push_back("leave"); };
        actions.startUrl = [] { return std::string(kHost) + "/index.php?username=1&pwd=2"; };
        auto page = make<PayHomeView1>(std::move(actions));
        page->ShowMessage();
        return page;
    }

    // Asks the page directly for its decision on a link, as the web view would before a load. True
    // means the link may load; what the page did about it is in m_done.
    bool tap(PayHomeView1& page, const std::string& url, WebNavigationType type = WebNavigationType::LinkClicked)
    {
        return page.shouldStartLoad(*page.webView(), url, type);
    }

    test::TempDir m_dir;
    bool m_net { true };
    bool m_noStore { false };
    // The start page stays as it is for ten minutes.
    std::vector<std::pair<std::string, std::string>> m_headers { { "Cache-Control", "max-age=600" } };
    int m_companionAnswer { 2 };
    std::vector<std::string> m_done;
    std::vector<std::string> m_loaded;
};

// The page installs its own response cache as the shared URL cache: the
// start page's first load goes to the network and is kept, the second is
// answered from the cache while the page's own fields say it is fresh, a
// page marked not to be kept goes to the network each time; the cache goes
// with the page.
TEST_F(WalletWebPagesTest, ThePageInstallsItsResponseCache)
{
    {
        auto page = payHome();
        ASSERT_TRUE(page->webCache());
        EXPECT_EQ(platform::URLCache::shared().get(), page->webCache());
        platform::RunLoop::main().drain();
        const std::string start = std::string(kHost) + "/index.php?username=1&pwd=2";
        EXPECT_EQ(m_loaded, std::vector<std::string> { start });
        EXPECT_EQ(page->webCache()->responsesInfoCount(), 1u);
        page->ShowMessage();
        platform::RunLoop::main().drain();
        EXPECT_EQ(m_loaded.size(), 1u) << "the second load is the cache's";
        EXPECT_NE(page->webView()->text().find("page"), std::string::npos);
        // A page that asks not to be kept is asked again every time.
        m_noStore = true;
        // Two loads of one address add two requests to the first: 1 + 2 = 3. Were the answer kept,
        // the second would not reach the fetcher.
        page->webView()->loadURL(std::string(kHost) + "/exchange/points.php?x=1");
        platform::RunLoop::main().drain();
        page->webView()->loadURL(std::string(kHost) + "/exchange/points.php?x=1");
        platform::RunLoop::main().drain();
        EXPECT_EQ(m_loaded.size(), 3u);
    }
    EXPECT_EQ(platform::URLCache::shared(), nullptr);
}

TEST_F(WalletWebPagesTest, LinkRulesInTheirOrder)
{
    auto page = payHome();
    // loads is the value shouldStartLoad has to return, done the exact actions in order, with an
    // empty list for none. An action link can act and still return true. The address in the first
    // ui_webview case is escaped twice: %253A becomes %3A and then ":", which gives the plain
    // address that done expects.
    struct Case {
        std::string url;
        bool loads;
        std::vector<std::string> done;
    } cases[] = {
        { std::string(kHost) + "/share.php?x=1", false, { "ShowSignAndShareView:2" } },
        { "safari:http://www.example.com/", false, { "outside:http://www.example.com/" } },
        { "murrex://againinvite|13800000002", true, { "invite:13800000002" } },
        { "murrex://ui_openprivilege", true, { "ShowEnableVipView" } },
        { "murrex://ui_recharge", true, { "showNewRechargeWay" } },
        { "murrex://ui_exchange", true, { "ShowExchangeCenterView" } },
        { "murrex://ui_selectmoney", true, { "ShowQueryPointsView" } },
        { "murrex://invite", true, { "ShowFriendRecommendView:1" } },
        { "murrex://shareweixin", true, { "ShowSignAndShareView:2" } },
        { "ui_dial_daquan", true, { "ShowCategoryListViewController" } },
        { "murrex://ui_contact", true, { "tab2" } },
        { "murrex://ui_setting", true, { "tab4" } },
        // Not this page's: let through, nothing done.
        { "murrex://ui_gotoweb", true, {} },
        { "murrex://ui_adwalllist", true, {} },
        { "itms-services://?action=download-manifest;x;y", true, {} },
        { "murrex://ui_webview?url=http%253A%252F%252Fa.test%252Fp", true, { "showCustomWebViewWithUrl:http://a.test/p" } },
        { "murrex://ui_webview?url=a?url=b", true, {} },
    };
    for (const auto& c : cases) {
        m_done.clear();
        EXPECT_EQ(tap(*page, c.url), c.loads) << c.url;
        EXPECT_EQ(m_done, c.done) << c.url;
    }
    // A download the companion applications took is not loaded.
    m_companionAnswer = 1;
    EXPECT_FALSE(tap(*page, "itms-services://?action=download-manifest;x;y"));
    // Other navigation types load without any rule.
    m_done.clear();
    // As a tap this link called showNewRechargeWay in the table; as a reload it loads and calls
    // nothing.
    EXPECT_TRUE(tap(*page, "murrex://ui_recharge", WebNavigationType::Reload));
    EXPECT_TRUE(m_done.empty());
}

TEST_F(WalletWebPagesTest, CopiedTextAndTheNetworkNotice)
{
    auto page = payHome();
    m_net = false;
    EXPECT_TRUE(tap(*page, "murrex://copypast|http%3A%2F%2Fm.test%2Fd%2F%E4%BD%A0.html"));
    // The text after the bar is copied with its escapes undone: the three bytes %E4%BD%A0 become
    // the one character 你.
    EXPECT_EQ(Pasteboard::general().string(), "http://m.test/d/你.html");
    ASSERT_FALSE(m_done.empty());
    EXPECT_EQ(m_done.front(), "message:网络不可用，请检查网络状态");
    // Every request shows it, also those that are not taps.
    m_done.clear();
    EXPECT_TRUE(tap(*page, "http://m.test/a.php?b", WebNavigationType::Other));
    EXPECT_EQ(m_done, (std::vector<std::string> { "message:网络不可用，请检查网络状态" }));
}

TEST_F(WalletWebPagesTest, HistoryTitlesAndGoingBack)
{
    auto page = payHome();
    ASSERT_EQ(page->pageStack().size(), 1u);
    EXPECT_EQ(page->navItem().title(), PayHomeView1::kTitle);
    // The same script with other parameters adds nothing.
    tap(*page, std::string(kHost) + "/index.php?a=2");
    // Pages are told apart by the part before the "?": /index.php is on top already, whatever its
    // parameters.
    EXPECT_EQ(page->pageStack().size(), 1u);
    // Another script adds an entry; its escaped title shows.
    tap(*page, std::string(kHost) + "/zorbit/signin_day.php?u=1&head_title=%E6%AF%8F%E6%97%A5%E7%AD%BE%E5%88%B0&x=1");
    EXPECT_EQ(page->pageStack().size(), 2u);
    EXPECT_EQ(page->navItem().title(), "每日签到");
    // The stack keeps the address as it was tapped, escapes included; only the title is decoded.
    EXPECT_EQ(page->pageStack().top(), std::string(kHost) + "/zorbit/signin_day.php?u=1&head_title=%E6%AF%8F%E6%97%A5%E7%AD%BE%E5%88%B0&x=1");
    // Back returns to the start page with its title and loads it (the
    // page's cache holds it).
    m_loaded.clear();
    page->onGoBack();
    EXPECT_EQ(page->pageStack().size(), 1u);
    EXPECT_EQ(page->navItem().title(), PayHomeView1::kTitle);
    const std::string start = std::string(kHost) + "/index.php?username=1&pwd=2";
    // The wait is on the web view's address and not on m_loaded, since an answer from the cache
    // makes no request. m_loaded was emptied before going back, so its staying empty shows where
    // the page came from.
    platform::RunLoop::main().runUntil([&] { return page->webView()->currentURL() == start; }, murrex::test::kPatience);
    EXPECT_EQ(page->webView()->currentURL(), start);
    EXPECT_TRUE(m_loaded.empty());
    // Back on the start page leaves.
    m_done.clear();
    page->onGoBack();
    EXPECT_EQ(m_done, (std::vector<std::string> { "leave" }));
}

TEST_F(WalletWebPagesTest, ManyPagesNewestFirstAndTheMicroblogSite)
{
    auto page = payHome();
    // Ninety different scripts on top of the start page make 91 entries. pages() runs from newest
    // to oldest, so its back is the start page.
    for (int i = 0; i < 90; ++i)
        tap(*page, std::string(kHost) + "/p" + std::to_string(i) + ".php?x");
    ASSERT_EQ(page->pageStack().size(), 91u);
    EXPECT_EQ(page->pageStack().top(), std::string(kHost) + "/p89.php?x");
    EXPECT_EQ(page->pageStack().pages().back(), std::string(kHost) + "/index.php?username=1&pwd=2");
    // A page of the microblog's share site drops two more going back.
    tap(*page, "http://share.blog.test/share.php?u=1");
    ASSERT_EQ(page->pageStack().size(), 92u);
    page->onGoBack();
    // The tapped address matches the host.microblogShare value set in SetUp. Going back takes off
    // its own entry and two more, p89 and p88: 92 - 3 = 89, which leaves p87 on top.
    EXPECT_EQ(page->pageStack().size(), 89u);
    EXPECT_EQ(page->pageStack().top(), std::string(kHost) + "/p87.php?x");
}

TEST_F(WalletWebPagesTest, TitlesFromAddresses)
{
    // The title runs from "head_title=" to the next "&" or the end and is unescaped. The key
    // matches in either case, and an address without it, or too short to hold it, gives an empty
    // title.
    EXPECT_EQ(titleFromUrl("http://a/b.php?head_title=%E7%AD%BE%E5%88%B0&c=1"), "签到");
    EXPECT_EQ(titleFromUrl("http://a/b.php?HEAD_TITLE=x"), "x");
    EXPECT_EQ(titleFromUrl("http://a/b.php?c=1"), "");
    EXPECT_EQ(titleFromUrl("x"), "");
}

TEST_F(WalletWebPagesTest, SignedStartAddresses)
{
    // The signature is the MD5 hex of account, key and password joined in that order. Account and
    // password are the ones the credentials source in SetUp gives; the second argument is used
    // when the configuration holds no key, as after the reset.
    std::string sig = md5HexString("13800000001" + serviceConfigString("sign.webPage", "w3bp4g#9x") + "123456");
    std::string start = payHomeStartUrl();
    // rfind with position 0 finds a match only at the very start, so this is a prefix test. It
    // stops after "&ver=", leaving the version itself unchecked.
    EXPECT_EQ(start.rfind(std::string(kHost) + "/index.php?username=13800000001&pwd=" + sig + "&ver=", 0), 0u) << start;
    EXPECT_NE(start.find("&perform=iphone&rel=UNPB&link=8&width=auto"), std::string::npos);
    std::string share = signAndSharePageUrl();
    EXPECT_EQ(share.rfind(std::string(kHost) + "/share.php?username=13800000001&pwd=" + sig, 0), 0u);
    EXPECT_NE(share.find("&linkid=8&ad==0&adid=0&head_title="), std::string::npos);
    std::string exchange = exchangeCenterUrl();
    EXPECT_NE(exchange.find("/index.php?username=13800000001&ver="), std::string::npos);
    EXPECT_NE(exchange.find("&perform=iphone&link=dh&rel=iphone&udid="), std::string::npos);
    // The exchange centre gets the MD5 hex of the signature, hashed a second time, where the other
    // two pages get the signature itself.
    EXPECT_NE(exchange.find("&mac=&channel=8&pwd=" + md5HexString(sig)), std::string::npos);
}

TEST_F(WalletWebPagesTest, ExchangeCentreNoticeAndLinkDecision)
{
    std::vector<std::string> done;
    bool net = false;
    ExchangeCenterView::Actions actions;
    // The actions refer to the locals above, which are declared before the page and so outlive it.
    // Changing net therefore changes what the page is told when it next asks.
    actions.netStatus = [&] { return net; };
    actions.showMessage = [&](const std::string& text) { done.push_back(text); };
    actions.interceptLink = [&](const std::string& link) {
        done.push_back("decide:" + link);
        return link.starts_with("murrex://");
    };
    actions.startUrl = [] { return std::string("http://x.test/exchange/index.php"); };
    // The network is up while the view is made, and done is emptied after that, so only the calls
    // below are noted.
    net = true;
    auto page = make<ExchangeCenterView>(std::move(actions));
    (void)page->view();
    net = false;
    done.clear();
    EXPECT_FALSE(page->shouldStartLoad(*page->webView(), "murrex://ui_recharge", WebNavigationType::LinkClicked));
    // The missing network does not stop the decision: the notice comes first, then interceptLink
    // is still asked.
    EXPECT_EQ(done, (std::vector<std::string> { "网络不可用，请检查网络状态", "decide:murrex://ui_recharge" }));
    net = true;
    done.clear();
    EXPECT_TRUE(page->shouldStartLoad(*page->webView(), "http://x.test/a", WebNavigationType::LinkClicked));
    EXPECT_TRUE(page->shouldStartLoad(*page->webView(), "murrex://ui_recharge", WebNavigationType::Reload));
    // The reload left no entry, though interceptLink would have taken its link: only the tap was
    // asked about.
    EXPECT_EQ(done, (std::vector<std::string> { "decide:http://x.test/a" }));
}

TEST_F(WalletWebPagesTest, SharePageHistoryAndWeixinTexts)
{
    std::vector<SignAndShareViewController::WeixinShare> sent;
    int left = 0;
    SignAndShareViewController::Actions actions;
    actions.sendWeixin = [&](const SignAndShareViewController::WeixinShare& share) { sent.push_back(share); };
    actions.goBack = [&] { ++left; };
    actions.startUrl = [] { return std::string(kHost) + "/share.php?u=1"; };
    auto page = make<SignAndShareViewController>(std::move(actions));
    page->set_arg("2");
    (void)page->view();
    EXPECT_EQ(page->navItem().title(), "好友分享");
    // Every request loads; pages of the same script push once.
    EXPECT_TRUE(page->shouldStartLoad(*page->webView(), std::string(kHost) + "/share.php?u=2", WebNavigationType::LinkClicked));
    EXPECT_EQ(page->pageStack().size(), 1u);
    EXPECT_TRUE(page->shouldStartLoad(*page->webView(), std::string(kHost) + "/list.php?u=2", WebNavigationType::LinkClicked));
    EXPECT_TRUE(page->shouldStartLoad(*page->webView(), std::string(kHost) + "/list.php?u=3", WebNavigationType::LinkClicked));
    // list.php with u=2 adds an entry and with u=3 does not, the script being the same: start page
    // and list make two.
    EXPECT_EQ(page->pageStack().size(), 2u);
    // Back from the second page reloads the start page; back again leaves.
    m_loaded.clear();
    page->onGoBack();
    platform::RunLoop::main().runUntil([&] { return !m_loaded.empty(); }, murrex::test::kPatience);
    ASSERT_FALSE(m_loaded.empty());
    EXPECT_EQ(m_loaded.back(), std::string(kHost) + "/share.php?u=1");
    page->onGoBack();
    EXPECT_EQ(left, 1);

    // Without stored share texts: the built-in text with the account in
    // Base64; with them: the stored message and link.
    EXPECT_TRUE(page->shouldStartLoad(*page->webView(), "murrex://shareweixin", WebNavigationType::LinkClicked));
    ASSERT_TRUE(page->weixinSheet());
    // The button's index arrives as the scene, 1 here; the direct call further down passes 0.
    page->weixinSheet()->tapButton(1);
    platform::RunLoop::main().runUntil([&] { return !sent.empty(); }, murrex::test::kPatience);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].scene, 1);
    EXPECT_EQ(sent[0].title, "Murrex免费电话短信");
    EXPECT_NE(sent[0].description.find(std::string(kHost) + "/" + base64EncodeString("13800000001") + ".html"), std::string::npos);
    // The texts are saved for the current user after the page was made, and the next share already
    // uses them, so they take effect without a new page.
    ASSERT_TRUE(saveShareTexts({ { "share_msg", "来用Murrex" }, { "get_link", "http://m.test/get" } }, platform::UserHandle::current()));
    page->sendWeixinShare(0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].scene, 0);
    EXPECT_EQ(sent[1].description, "来用Murrex");
    EXPECT_EQ(sent[1].url, "http://m.test/get");
}

TEST_F(WalletWebPagesTest, ProductLinkPageLoadsItsAddress)
{
    auto page = make<SecondPerchaseViewContoller>(nullptr);
    // The address is set before view(), which starts the load; the fetcher then sees exactly this
    // address.
    page->set_openUrl("http://m.test/more.html");
    (void)page->view();
    platform::RunLoop::main().runUntil([&] { return !m_loaded.empty(); }, murrex::test::kPatience);
    ASSERT_FALSE(m_loaded.empty());
    EXPECT_EQ(m_loaded.back(), "http://m.test/more.html");
}

}
}
