// Banners, service pages and the share screen against the stand-in service
// on 127.0.0.1: a slot's reply kept and shown at once, 304 keeping it, a
// reply without Last-Modified fetched unconditionally next time, a banner
// made by slot id that waits for forceReloadBannerAD; the service page
// greeting the account its header fields name; the share configuration's
// rows, header and badges, and a share landing in the kit's record.
#include "Classes/common/FixedText.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/settings/CustomBannerAD.h"
#include "Classes/settings/CustomNewWebViewController.h"
#include "Classes/settings/ShareLoginViewController.h"
#include "Classes/settings/ShareViewController.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/MurrexNewIconOperate.h"
#include "Classes/webapi/AccountCredentials.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/share/ShareKit.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"
#include "testing/service/Service.h"
#include "testing/service/WebPageEndpoints.h"
#include "tests/Classes/chat/screens/FakeRouter.h"
#include "tests/support/EndScreens.h"
#include "tests/support/TempDir.h"
#include "tests/support/WorkLeftCheck.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

using namespace platform::ui;

struct BannerEvents final : CustomBannerDelegate {
    int loaded = 0;
    int hidden = 0;
    std::string failed;
    void CustomBannerLoadWebViewFailWithError(WebView&, const std::string& error) override { failed = error; }
    void CustomBannerDidLoad(CustomBannerAD&) override { ++loaded; }
    void CustombannerHide() override { ++hidden; }
};

class WebPagesServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setLogThreshold(platform::LogLevel::Warning);
        platform::setDataRoot(m_dir.path());
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, "13800000001");
        setCredentialsSource([] { return AccountCredentials { "13800000001", "123456" }; });
        resetServiceConfig();
        testing::ServiceOptions options;
        options.hosts = { "127.0.0.1" };
        options.seedDemo = true;
        std::string error;
        ASSERT_TRUE(m_service.start(options, &error)) << error;
        m_base = "http://127.0.0.1:" + std::to_string(m_service.ports().http);
        setServiceConfigValue("host.application", m_base);
        for (const char* slot : { "1012", "1006" })
            platform::UserDefaults::account().remove(slot);
        m_context.router = &m_router;
    }
    void TearDown() override
    {
        murrex::test::endScreens();
        m_service.stop();
        setCredentialsSource({});
        resetServiceConfig();
    }
    bool runUntil(const std::function<bool()>& done)
    {
        return platform::RunLoop::main().runUntil(done, std::chrono::seconds(10));
    }

    test::TempDir m_dir;
    testing::Service m_service;
    std::string m_base;
    test::FakeRouter m_router;
    ScreenContext m_context;
};

TEST_F(WebPagesServiceTest, BannerKeepsItsSlotsReplyAndAsksIfModified)
{
    BannerEvents events;
    auto first = CustomBannerAD::initWithFrame({ 0, 64 }, BannerSlotId::kFriends, 6, &m_router);
    first->setBannerDelegate(&events);
    EXPECT_EQ(first->frame(), Rect(0, 64, 320, 50));
    ASSERT_TRUE(runUntil([&] { return events.loaded == 1; }));
    auto kept = CustomBannerAD::storedReply("1012");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_FALSE(kept[0].empty()); // the reply's Last-Modified
    EXPECT_EQ(CustomBannerAD::adPageAddress(kept[1]), m_base + "/mini/ad_page.php?position=1012");
    EXPECT_NE(first->text().find("广告位 1012"), std::string::npos);

    // A second banner of the slot shows the kept page before its fetch
    // returns; the fetch sends If-Modified-Since and the 304 changes
    // nothing.
    BannerEvents again;
    auto second = CustomBannerAD::initWithFrame({ 0, 0 }, BannerSlotId::kFriends, 6, &m_router);
    second->setBannerDelegate(&again);
    EXPECT_EQ(second->currentRequest().url, m_base + "/mini/ad_page.php?position=1012");
    EXPECT_TRUE(second->isLoading());
    ASSERT_TRUE(runUntil([&] { return again.loaded == 1; }));
    ASSERT_TRUE(runUntil([&] { return second->fetchesHandled() == 1; }));
    EXPECT_EQ(CustomBannerAD::storedReply("1012"), kept);
    EXPECT_EQ(again.loaded, 1); // once until forceReloadBannerAD
    EXPECT_EQ(again.hidden, 0);

    // A reply without Last-Modified is kept with an empty first element.
    second->getBannerDataSeccees({ "", kept[1] }, platform::UserHandle::current());
    EXPECT_EQ(CustomBannerAD::storedReply("1012")[0], "");
    // Not-modified keeps the pair.
    second->getBannerDataSeccees({ "", "" }, platform::UserHandle::current());
    EXPECT_EQ(CustomBannerAD::storedReply("1012")[1], kept[1]);
}

TEST_F(WebPagesServiceTest, BannerBySlotIdWaitsForForceReload)
{
    BannerEvents events;
    auto banner = CustomBannerAD::initWithBannerID(BannerSlotId::kScenePeople, 5, &m_router);
    banner->setBannerDelegate(&events);
    // Only a fetch brings a reply: none started, none can come.
    EXPECT_EQ(banner->fetchCount(), 0);
    EXPECT_TRUE(CustomBannerAD::storedReply("1006").empty());
    banner->forceReloadBannerAD();
    ASSERT_TRUE(runUntil([&] { return events.loaded == 1; }));
    // Fetched again: the reply is not modified, so no page loads, and the
    // next page that does load is reported again.
    auto kept = CustomBannerAD::storedReply("1006");
    banner->forceReloadBannerAD();
    EXPECT_EQ(banner->fetchCount(), 2);
    EXPECT_FALSE(banner->webLoadFirst());
    // Its answer handled, nothing more is loaded.
    ASSERT_TRUE(murrex::test::awaitBackgroundWork());
    EXPECT_EQ(events.loaded, 1);
    EXPECT_EQ(CustomBannerAD::storedReply("1006"), kept);
    banner->reload();
    ASSERT_TRUE(runUntil([&] { return events.loaded == 2; }));
}

// The next run: a banner made for the slot starts empty, the service says
// its kept reply is current, and the kept page shows.
TEST_F(WebPagesServiceTest, ABannerOfANewRunShowsTheKeptPageWhenNothingChanged)
{
    BannerEvents first;
    auto earlier = CustomBannerAD::initWithBannerID(BannerSlotId::kScenePeople, 5, &m_router);
    earlier->setBannerDelegate(&first);
    earlier->forceReloadBannerAD();
    ASSERT_TRUE(runUntil([&] { return first.loaded == 1; }));
    ASSERT_FALSE(CustomBannerAD::storedReply("1006").empty());

    BannerEvents next;
    auto later = CustomBannerAD::initWithBannerID(BannerSlotId::kScenePeople, 5, &m_router);
    later->setBannerDelegate(&next);
    later->forceReloadBannerAD();
    EXPECT_TRUE(runUntil([&] { return next.loaded == 1; })) << "the kept page shows on a not-modified answer";
}

TEST_F(WebPagesServiceTest, BannerPlacements)
{
    auto host = make<View>(Rect(0, 0, 320, 568));
    auto table = make<View>(Rect(0, 64, 320, 455));
    host->addSubview(table);
    auto above = CustomBannerAD::initWithBannerID("1004", 1, &m_router);
    above->CustomBannerShowInView(host.get(), table.get(), 1, false);
    EXPECT_EQ(table->frame(), Rect(0, 114, 320, 405)); // at once, without animation
    EXPECT_EQ(above->alpha(), 1);
    auto along = CustomBannerAD::initWithBannerID("1005", 5, &m_router);
    along->CustomBannerShowInView(host.get(), table.get(), 3, true);
    EXPECT_EQ(along->frame(), Rect(0, 355, 320, 50)); // table height minus 50
    EXPECT_EQ(table->frame(), Rect(0, 114, 320, 355));
    auto nowhere = CustomBannerAD::initWithBannerID("1005", 5, &m_router);
    nowhere->setAlpha(0);
    nowhere->CustomBannerShowInView(host.get(), table.get(), 7, true);
    EXPECT_EQ(nowhere->superview(), host.get());
    EXPECT_EQ(nowhere->alpha(), 0);
    nowhere->CustomBannerShowInView(nullptr, table.get(), 1, false);
}

TEST_F(WebPagesServiceTest, BannerLinksFollowTheBannerRules)
{
    auto recharge = CustomBannerAD::initWithBannerID("1003", 3, &m_router);
    EXPECT_FALSE(recharge->followLink("murrex://ui_recharge")); // in the recharge list: nothing
    EXPECT_TRUE(m_router.shows.empty());
    auto friends = CustomBannerAD::initWithBannerID("1012", 6, &m_router);
    EXPECT_FALSE(friends->followLink("murrex://ui_recharge"));
    EXPECT_EQ(m_router.shows, std::vector<std::string> { "showNewRechargeWay" });
    EXPECT_TRUE(friends->followLink("tel:10086")); // loaded by a banner
}

TEST_F(WebPagesServiceTest, ServicePageGreetsTheAccountItsFieldsName)
{
    auto page = make<CustomNewWebViewController>(m_context);
    page->setLoadUrl(m_base + "/web/home.php");
    page->view();
    ASSERT_TRUE(runUntil([&] { return page->webView()->text().find("已登录：13800000001") != std::string::npos; }));
    EXPECT_EQ(page->customNavigationItem().title(), "Murrex 服务页");
    page->webView()->followLink("second.php");
    ASSERT_TRUE(runUntil([&] { return page->customNavigationItem().title() == "第二页"; }));
    EXPECT_NE(page->webView()->text().find("已登录：13800000001"), std::string::npos);
    EXPECT_EQ(m_service.signedWebPageRequests(), 2);
}

TEST_F(WebPagesServiceTest, ShareScreenRowsFromTheConfigurationAndAShareRecorded)
{
    auto& badges = MurrexNewIconOperate::sharedMurrexNewIconOperate();
    badges.setAllShareType();
    auto screen = make<ShareViewController>(m_context);
    screen->view();
    // The default rows and header first.
    ASSERT_EQ(screen->dataArray().size(), 6u);
    EXPECT_EQ(screen->dataArray()[0].shareName, "微信朋友圈");
    EXPECT_EQ(screen->headerText(), ShareViewController::kDefaultHeader);
    // Its line sits in the middle of the header's 40 points, the default
    // line as the service's one after it.
    auto* header = dynamic_cast<TextView*>(screen->tableView()->tableHeaderView());
    ASSERT_NE(header, nullptr);
    auto lineMiddle = [&] {
        EdgeInsets inset = header->textContainerInset();
        return inset.top + (header->contentSize().height - inset.top - inset.bottom) / 2;
    };
    EXPECT_NEAR(lineMiddle(), 20, 0.5);
    ASSERT_TRUE(runUntil([&] { return screen->headerText() == "邀请好友激活，每位送您20个Zorbit！"; }));
    EXPECT_NEAR(lineMiddle(), 20, 0.5);
    std::vector<std::string> names;
    for (auto& row : screen->dataArray())
        names.push_back(row.shareName);
    EXPECT_EQ(names, (std::vector<std::string> { "微信好友/微信群", "微信朋友圈", "移动QQ", "QQ空间", "新浪微博", "腾讯微博", "短信分享" }));
    EXPECT_EQ(platform::UserDefaults::standard().string("appid"), "wx5c1d8b2a7e9f3604");
    // A fresh configuration marks every kind it offers as new.
    EXPECT_FALSE(badges.getDictValueForKey("shareTypeSina"));
    EXPECT_FALSE(badges.getDictValueForKey("shareTypeMessage"));

    // The SMS row opens the invitation list and never the kit.
    auto& kit = platform::ShareKit::shared();
    auto lines = [&] { return platform::readFile(kit.recordFile()).value_or(""); };
    std::string before = lines();
    screen->didSelectRow(*screen->tableView(), { 0, 6 });
    EXPECT_EQ(m_router.shows, std::vector<std::string> { "ShowFriendRecommendView:" });
    EXPECT_EQ(lines(), before);
    EXPECT_TRUE(badges.getDictValueForKey("shareTypeMessage"));
    // A share row lands in the kit's record with its text and link.
    screen->didSelectRow(*screen->tableView(), { 0, 0 });
    EXPECT_NE(lines().find("\"platform\":\"wxsession\""), std::string::npos);
    EXPECT_NE(lines().find("推荐你用Murrex打免费电话 " + m_base + "/web/home.php"), std::string::npos);
}

TEST_F(WebPagesServiceTest, BindingSwitchesFollowTheKit)
{
    auto& kit = platform::ShareKit::shared();
    kit.unOauth("sina", {});
    kit.unOauth("tencent", {});
    ShareAdapter adapter;
    auto binding = make<ShareLoginViewController>(m_context);
    binding->setDataArray(ShareAdapter::arrayRemoveSNS(adapter.initArrayData()));
    ASSERT_EQ(binding->dataArray().size(), 2u); // the two microblogs
    binding->view();
    binding->snsTableView()->reloadData();
    binding->snsTableView()->layoutIfNeeded();
    auto switchOf = [&](int row) -> Switch* {
        auto* cell = binding->snsTableView()->cellForRow({ 0, row });
        for (auto& sub : cell->contentView()->subviews())
            if (auto* s = dynamic_cast<Switch*>(sub.get()))
                return s;
        return nullptr;
    };
    auto textOf = [&](int row) { return binding->snsTableView()->cellForRow({ 0, row })->textLabel()->text(); };
    EXPECT_EQ(textOf(0), "尚未授权");
    // Each row names its platform under the state.
    EXPECT_EQ(binding->snsTableView()->cellForRow({ 0, 0 })->detailTextLabel()->text(), "新浪微博");
    EXPECT_EQ(binding->snsTableView()->cellForRow({ 0, 1 })->detailTextLabel()->text(), "腾讯微博");
    // A sign-in that fails leaves the switch off.
    kit.setSignInResult(false, "");
    Switch* sina = switchOf(0);
    ASSERT_NE(sina, nullptr);
    sina->setOn(true);
    binding->onSwitchOauth(*sina);
    platform::RunLoop::main().drain();
    EXPECT_FALSE(switchOf(0)->isOn());
    // A granted one with an empty name shows "已授权".
    kit.setSignInResult(true, "");
    switchOf(0)->setOn(true);
    binding->onSwitchOauth(*switchOf(0));
    platform::RunLoop::main().drain();
    EXPECT_TRUE(switchOf(0)->isOn());
    EXPECT_EQ(textOf(0), "已授权");
    // Turning it off asks; cancelling puts it back on without the kit.
    switchOf(0)->setOn(false);
    binding->onSwitchOauth(*switchOf(0));
    ASSERT_NE(binding->unbindSheet(), nullptr);
    binding->actionSheetClickedButtonAtIndex(*binding->unbindSheet(), 1);
    EXPECT_TRUE(switchOf(0)->isOn());
    EXPECT_TRUE(kit.isAuthorized("sina"));
    switchOf(0)->setOn(false);
    binding->onSwitchOauth(*switchOf(0));
    binding->actionSheetClickedButtonAtIndex(*binding->unbindSheet(), 0);
    platform::RunLoop::main().drain();
    EXPECT_FALSE(kit.isAuthorized("sina"));
    EXPECT_EQ(textOf(0), "尚未授权");
    kit.setSignInResult(true, "Murrex用户");
}

}
}
