// The settings screens on their view trees with a recording root: the More
// tab's services refresh and game-centre answer, its row taps and badges,
// the settings lists' network gate and update notice, the help page's
// questions, the notification settings' ad-message answers and the
// feedback form's checks.
#include "Classes/settings/CommenModifyView.h"
#include "Classes/settings/FeedBackView.h"
#include "Classes/settings/HelpForSoftware.h"
#include "Classes/settings/MessageNotify.h"
#include "Classes/settings/MoreCell.h"
#include "Classes/settings/MoreHomeView.h"
#include "Classes/settings/MoreRows.h"
#include "Classes/settings/SettingsHooks.h"
#include "Classes/settings/SettingsScreens.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/MurrexNewIconOperate.h"
#include "Classes/storage/HeadImageFiles.h"
#include "tests/Classes/chat/screens/FakeRouter.h"

#include "platform/device/Application.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "tests/support/EndScreens.h"
#include "tests/support/WorkLeftCheck.h"
#include "tests/support/ImagePixels.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace murrex {
namespace {

using namespace platform::ui;

// Builds the settings screens on their view trees and drives them by calling the handlers that a
// tap or a reply would reach. A recording router collects the screens opened and the messages
// shown, while hooks answer show-me and update questions from the fixture's members, so a test
// changes a member and has the page read it again. The account and its flags sit in g_settings,
// shared with the screens and guarded by globalSettingsMutex. TearDown lets background work
// finish, ends the screens and then clears the hooks.
class SettingsScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::RunLoop::main();
        platform::setDataRoot(m_root.path());
        {
            // The inner block releases the lock before any page is built. The account is set after
            // the defaults so that they cannot overwrite it.
            std::lock_guard lock(globalSettingsMutex());
            setGlobalSettingsDefaults(g_settings);
            setFixedText(g_settings.account, "13800000001");
            setFixedText(g_settings.password, "123456");
            g_settings.isMale = 0;
        }
        // The hooks capture this fixture, which is gone after the test, so TearDown must clear
        // them.
        settingsHooks().GetShowMe = [this] { return m_showMe; };
        settingsHooks().GetUpdateFlag = [this] { return m_update; };
        settingsHooks().GetUpdateMsg = [] { return std::string("新版本"); };
        m_context.router = &m_router;
        // The run's badge store exists before any page, as at start-up.
        MurrexNewIconOperate::sharedMurrexNewIconOperate();
    }
    void TearDown() override
    {
        // What a test's taps started (a request's worker) ends first.
        EXPECT_TRUE(murrex::test::awaitBackgroundWork());
        murrex::test::endScreens();
        // Cleared after the screens have ended, so that a page on its way out does not meet an
        // empty hook.
        settingsHooks() = {};
    }

    test::TempDir m_root;
    test::FakeRouter m_router;
    ScreenContext m_context;
    // With 1 and the sex flag clear, a More page starts with the full five sections. A test that
    // wants the short form sets 0.
    int32_t m_showMe { 1 };
    int32_t m_update { 0 };
};

// The text is the server address, the system version and the network word. An unknown server
// simply leaves the front empty, and any connection other than Wi-Fi is written as 2G/3G.
TEST(FeedBackText, ServerSystemVersionAndNetworkWord)
{
    EXPECT_EQ(FeedBackView::feedbackDiagnosticText("", "7.1", true), "(7.1)(WIFI)");
    EXPECT_EQ(FeedBackView::feedbackDiagnosticText("10.0.0.8", "8.0", false), "10.0.0.8(8.0)(2G/3G)");
}

TEST_F(SettingsScreens, MoreTabTakesTheServicesReplyIntoTheSettings)
{
    auto page = make<MoreHomeView>(m_context);
    page->view();
    // Head, money, points, share and feedback: the points section is there because SetUp clears
    // the sex flag.
    ASSERT_EQ(page->moreDataDic().size(), 5u);
    // A service with expired="0" is active, so vip and red are set and blue is not. The balance is
    // kept in tenths without the fraction: 12.345 becomes 123. A receive of 0 switches the ad
    // messages off.
    page->getGoldSucess("<root><retVal>0</retVal><msg>12.345</msg><servicelist><service name=\"vip\" expired=\"0\"/>"
                        "<service name=\"red\" expired=\"0\"/><service name=\"blue\" expired=\"1\"/></servicelist>"
                        "<gold>7.5</gold><growup>30</growup><receive>0</receive></root>",
        platform::UserHandle::current());
    // Locked after the handler has returned, so the test does not hold the mutex while the page
    // stores the reply.
    std::lock_guard lock(globalSettingsMutex());
    EXPECT_EQ(g_settings.vipFlag, 1);
    EXPECT_EQ(fixedString(g_settings.redMark), "1");
    EXPECT_EQ(fixedString(g_settings.blueMark), "0");
    EXPECT_EQ(g_settings.pushOn, 0);
    EXPECT_EQ(fixedString(g_settings.zorbitBalance), "123");
    EXPECT_EQ(fixedString(g_settings.growthValue), "30");
}

// The More tab shown before the account's profile came (right after a
// sign-in) shows it as it comes: the name with the own profile, the
// Murrex number with the login's answer.
TEST_F(SettingsScreens, MoreTabHeadRowFollowsTheProfileAndTheLogin)
{
    {
        std::lock_guard lock(globalSettingsMutex());
        setFixedText(g_settings.account, "13800000001");
        setFixedText(g_settings.nickName, "");
        g_settings.userId = 0;
    }
    auto page = make<MoreHomeView>(m_context);
    page->view()->setFrame(platform::ui::Rect(0, 0, 320, 519));
    page->beginAppearanceTransition(true, false);
    page->endAppearanceTransition();
    // Lays the page out before reading, so the text is what the row shows now. A missing cell
    // gives "no head row", which fails the comparison readably instead of dereferencing null.
    auto head = [&] {
        page->view()->layoutIfNeeded();
        auto* cell = dynamic_cast<MoreSpecialCell*>(page->tableView()->cellForRow(platform::ui::IndexPath { 0, 0 }));
        return cell ? cell->nameLabel()->text() + " " + cell->muRrexNumberLabel()->text() : std::string("no head row");
    };
    // Without a nickname the account number stands in as the name, and the user id is still 0.
    EXPECT_EQ(head(), "13800000001 Murrex号：0");
    struct Case {
        const char* posted;
        const char* name;
        uint32_t userId;
        const char* shown;
    };
    // Each step changes one value and posts one notification, so a failure names the notification
    // that did not refresh the row.
    for (const Case& c : { Case { "refreshPhoneNameController", "小明", 0, "小明 Murrex号：0" },
             Case { "LoginSuccess", "小明", 100001, "小明 Murrex号：100001" } }) {
        {
            std::lock_guard lock(globalSettingsMutex());
            setFixedText(g_settings.nickName, c.name);
            g_settings.userId = c.userId;
        }
        platform::NotificationCenter::defaultCenter().post(c.posted);
        // Runs what the notification has queued on the main loop before the row is read.
        platform::RunLoop::main().drain();
        EXPECT_EQ(head(), c.shown) << c.posted;
    }
    // The rows that hang on the own sex follow the profile too: built for
    // the default (a man) before it came, a woman's points row once it did.
    auto hasPoints = [&] {
        for (auto& section : page->moreDataDic())
            for (auto& title : section)
                if (title == "积分兑换")
                    return true;
        return false;
    };
    {
        // The page was built with the flag clear, so the test first takes the points row away. Its
        // return can then come only from the notification posted below.
        std::lock_guard lock(globalSettingsMutex());
        g_settings.isMale = 1;
    }
    page->NF_RefreshShowMeFlag();
    EXPECT_FALSE(hasPoints());
    {
        std::lock_guard lock(globalSettingsMutex());
        g_settings.isMale = 0;
    }
    platform::NotificationCenter::defaultCenter().post("refreshPhoneNameController");
    platform::RunLoop::main().drain();
    EXPECT_TRUE(hasPoints());
}

TEST_F(SettingsScreens, MoreTabIgnoresARefusedServicesReply)
{
    auto page = make<MoreHomeView>(m_context);
    page->view();
    // The reply carries a gold value of 99 next to a refusal code. The verdict has to be read
    // first, so the balance stays empty.
    page->getGoldSucess("<root><retVal>100</retVal><msg>签名验证失败</msg><gold>99</gold></root>", platform::UserHandle::current());
    std::lock_guard lock(globalSettingsMutex());
    EXPECT_EQ(fixedString(g_settings.goldBalance), "");
}

TEST_F(SettingsScreens, GameCentreAnswerRenamesTheFreeRowAndKeepsItsTime)
{
    auto page = make<MoreHomeView>(m_context);
    page->view();
    auto& defaults = platform::UserDefaults::standard();
    // Without the application fields nothing is renamed; "2" keeps no time.
    page->gameCenterAnswered("<earntitle>疯狂赚Zorbit</earntitle><newsoftware>2</newsoftware><scheme>x://</scheme>");
    // Section 3 is the share section of the full layout and its second row is the free Zorbit one.
    EXPECT_EQ(page->moreDataDic()[3][1], "免费获取Zorbit");
    EXPECT_EQ(defaults.string("gameCenterNewestRequestTime"), "");
    page->gameCenterAnswered("<earntitle>疯狂赚Zorbit</earntitle><newsoftware>1</newsoftware><scheme>partner://</scheme>"
                             "<itunesurl>123</itunesurl><appurl>http://d/app</appurl>");
    EXPECT_EQ(page->moreDataDic()[3][1], "疯狂赚Zorbit");
    // The answer is kept as text under this key, and the partner-application row reads its scheme
    // and addresses from there.
    EXPECT_NE(defaults.string("murrexOpenNewAppCache").find("<scheme>partner://</scheme>"), std::string::npos);
    // Just the length is checked, as the stored time differs from run to run.
    EXPECT_EQ(defaults.string("gameCenterNewestRequestTime").size(), 19u);
    // A rebuild with show-me 1 brings the title back.
    page->NF_RefreshShowMeFlag();
    EXPECT_EQ(page->moreDataDic()[3][1], "免费获取Zorbit");
}

// The partner-application row keeps the rules of every companion road:
// only a listed companion opens, and only a web address or the store's page
// of an application id is offered as its download.
TEST_F(SettingsScreens, PartnerApplicationRowOpensOnlyListedCompanionsAndWebDownloads)
{
    auto page = make<MoreHomeView>(m_context);
    page->view();
    auto& app = platform::Application::shared();
    // "other" is installed as well, so when it does not open, the reason is that it is no listed
    // companion and not that the application is missing.
    app.setInstalledSchemes({ "murrexqiye", "other", "itms-apps" });
    const struct {
        const char* scheme;
        const char* appOrStore;
        const char* itunes;
        const char* appUrl;
        const char* opened;   // "" when nothing opens at once
        const char* offered;  // the download the alert offers, "" for no alert
    } cases[] = {
        { "murrexqiye://", "1", "123", "http://d/app", "murrexqiye://", "" },
        { "other://", "1", "123", "http://d/app", "", "http://d/app" },
        { "tel:10086", "1", "123", "sms:10086", "", "" },
        { "other://", "1", "123", "itms-services://?action=download-manifest&url=http://d/m.plist", "", "" },
        { "other://", "1", "123", "tel:10086", "", "" },
        { "other://", "0", "123", "http://d/app", "", "itms-apps://store/app/id123" },
        { "other://", "0", "12/../x", "http://d/app", "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + " " + c.appUrl);
        // Alerts left by the previous case are closed without animation, so whatever is visible
        // later belongs to this one.
        for (auto* alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        // Writes the stored answer directly, in the form gameCenterAnswered would have left it, so
        // each case controls the fields by itself.
        platform::UserDefaults::standard().set("murrexOpenNewAppCache",
            platform::PlistValue(std::string("<opendefault>1</opendefault><scheme>") + c.scheme + "</scheme><apporappstore>" + c.appOrStore
                + "</apporappstore><itunesurl>" + c.itunes + "</itunesurl><appurl>" + c.appUrl + "</appurl><downloadtips>下载</downloadtips>"));
        // The list of opened addresses grows over the whole run, so a case compares against its
        // length from before the tap.
        size_t before = app.openedExternalURLs().size();
        page->partnerApplicationSteps(IndexPath::forRow(1, 3));
        auto opened = app.openedExternalURLs();
        if (*c.opened) {
            ASSERT_EQ(opened.size(), before + 1);
            EXPECT_EQ(opened.back(), c.opened);
        } else {
            EXPECT_EQ(opened.size(), before);
        }
        auto alerts = AlertView::visibleAlerts();
        EXPECT_EQ(alerts.empty(), !*c.offered);
        if (*c.offered && !alerts.empty()) {
            // Button 1 accepts the download and button 0 closes the alert. The address must be
            // opened by this tap and not earlier, which the count above has already checked.
            alerts.back()->tapButton(1);
            opened = app.openedExternalURLs();
            ASSERT_FALSE(opened.empty());
            EXPECT_EQ(opened.back(), c.offered);
        }
    }
    for (auto* alert : AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
    // The application object is shared by the whole process, so the installed schemes must not
    // reach the next test.
    app.setInstalledSchemes({});
}

TEST_F(SettingsScreens, MoreTabRowTapsAndBadges)
{
    auto page = make<MoreHomeView>(m_context);
    page->view();
    auto& marks = MurrexNewIconOperate::sharedMurrexNewIconOperate();
    // Set to false first, so that the true read afterwards can come only from the tap.
    marks.setDictValue(false, "coupon");
    page->tapRow("我的优惠券", IndexPath::forRow(1, 1));
    EXPECT_TRUE(marks.getDictValueForKey("coupon"));
    page->tapRow("设置", IndexPath::forRow(1, 4));
    page->tapRow("分享Murrex", IndexPath::forRow(0, 3));
    ASSERT_EQ(m_router.shows, (std::vector<std::string> { "ShowCouponView", "ShowCommenModifyView", "ShowSignAndShareView:" }));
    // The third screen opened is the share page, and its first argument is "2".
    EXPECT_EQ(m_router.showArgs[2].text(0), "2");
    // A show-me of 0 is the short form whatever the sex flag.
    m_showMe = 0;
    page->NF_RefreshShowMeFlag();
    EXPECT_EQ(page->moreDataDic().size(), 5u); // a flag other than 1 changes nothing
    // Builds the rows anew whatever the flag, unlike the refresh above, and arrives at the two
    // sections of the short form: head and short rows.
    page->initTableViewElement();
    EXPECT_EQ(page->moreDataDic().size(), 2u);
}

// The tab lives across a switch of account and reuses its head row: the
// next account's row starts from the default picture and no badges, while
// the same account's update without an address leaves its picture as it
// was.
TEST_F(SettingsScreens, MoreTabHeadRowStartsAfreshForTheNextAccount)
{
    const std::string address = "http://127.0.0.1:1/head/13800000001.png";
    const Image head = Image::filled(Size(55, 55), Color::red());
    // Puts the picture where the loader's cache looks for this address, so the row can show it
    // without a download.
    ASSERT_TRUE(head.writePNG(cachedImageFilePath(address, "loader")));
    {
        std::lock_guard lock(globalSettingsMutex());
        setFixedText(g_settings.largeHeadImage, address);
        setFixedText(g_settings.nickName, "小明");
        setFixedText(g_settings.redMark, "1");
        g_settings.userId = 100001;
    }
    auto page = make<MoreHomeView>(m_context);
    page->view()->setFrame(Rect(0, 0, 320, 519));
    TableView& table = *page->tableView();
    // Reloads and lays out the table so that the row is filled again from the current settings.
    // The pointer it returns is compared later to prove that the cell was reused, without which
    // the test would show nothing about leftovers.
    auto headCell = [&] {
        table.reloadData();
        table.layoutIfNeeded();
        auto* cell = dynamic_cast<MoreSpecialCell*>(table.cellForRow(IndexPath::forRow(0, 0)));
        EXPECT_TRUE(cell);
        return cell;
    };
    // The badges carry consecutive tags from kBadgeTag on, and the count is 5 when each of the
    // five is present.
    auto badges = [](MoreSpecialCell& cell) {
        int n = 0;
        for (int i = 0; i < 5; ++i)
            n += cell.contentView()->viewWithTag(MoreSpecialCell::kBadgeTag + i) != nullptr;
        return n;
    };
    // Pictures are compared by their pixels, as equal images need not be the same object.
    const auto defaultPicture = test::pixelsOf(Image::named("head_murrex_normal.png"));
    MoreSpecialCell* first = headCell();
    ASSERT_TRUE(first);
    EXPECT_EQ(test::pixelsOf(first->headImageView()->image()), test::pixelsOf(head));
    EXPECT_EQ(badges(*first), 5);

    // The same account's record without an address: its picture stays.
    {
        std::lock_guard lock(globalSettingsMutex());
        // The address is emptied while the account stays, so the row must not fall back to the
        // default picture.
        setFixedText(g_settings.largeHeadImage, "");
    }
    MoreSpecialCell* same = headCell();
    ASSERT_EQ(same, first) << "the row is reused";
    EXPECT_EQ(test::pixelsOf(same->headImageView()->image()), test::pixelsOf(head));

    // Another account without a head, on a service that shows no badges.
    {
        std::lock_guard lock(globalSettingsMutex());
        // Now the account itself changes and the address is still empty. The same missing address
        // must this time bring the default picture, so the row has to notice whose picture it
        // holds.
        setFixedText(g_settings.account, "13800000002");
        setFixedText(g_settings.nickName, "小红");
        g_settings.userId = 100002;
    }
    // The row asks for show-me when it is filled, so a reload is enough to drop the badges and the
    // sections need not be rebuilt.
    m_showMe = 0;
    MoreSpecialCell* next = headCell();
    ASSERT_EQ(next, first) << "the row is reused";
    EXPECT_EQ(next->nameLabel()->text(), "小红");
    EXPECT_EQ(next->muRrexNumberLabel()->text(), "Murrex号：100002");
    EXPECT_EQ(test::pixelsOf(next->headImageView()->image()), defaultPicture) << "the last account's head is gone";
    EXPECT_EQ(badges(*next), 0) << "the last account's badges are gone";
}

TEST_F(SettingsScreens, SettingsListGatesRowsOnTheNetwork)
{
    auto list = make<CommenModifyView>(m_context);
    list->view();
    m_router.online = false;
    // Row 0 of section 1 is the introduction, which needs the network: offline it gives the
    // message and opens nothing. Row 2 of section 0 is the password row and opens all the same.
    list->didSelectRow(*list->tableView(), IndexPath::forRow(0, 1));
    list->didSelectRow(*list->tableView(), IndexPath::forRow(2, 0));
    EXPECT_EQ(m_router.messages, (std::vector<std::string> { "网络暂时不可用，请检查网络." }));
    EXPECT_EQ(m_router.shows, (std::vector<std::string> { "ShowModifyPwdView" }));
    m_router.online = true;
    list->didSelectRow(*list->tableView(), IndexPath::forRow(0, 1));
    EXPECT_EQ(m_router.shows.back(), "ShowSystemHelpView");
}

TEST_F(SettingsScreens, EveryRowOfAListShowsAnIconOfItsOwn)
{
    auto& art = ArtworkTable::shared();
    // The artwork is registered before Image::named is called, since a picture without artwork
    // could come back as a placeholder.
    art.install();
    registerSettingsArtwork(art);
    std::vector<std::vector<std::string>> lists { aboutMurrexRows(1, false) };
    for (const auto& section : commenModifySections(1, false))
        lists.push_back(section);
    for (const auto& rows : lists) {
        // Keyed by the pixels, so two files with the same drawing count as equal. The map starts
        // afresh for each list, which lets two lists share an icon.
        std::map<std::vector<uint32_t>, std::string> seen;
        for (const std::string& row : rows) {
            const char* icon = settingsRowIcon(row);
            if (!icon)
                continue;
            Image picture = Image::named(icon);
            ASSERT_FALSE(picture.isNull()) << row;
            EXPECT_FALSE(picture.isPlaceholder()) << row;
            auto [it, added] = seen.emplace(test::pixelsOf(picture), row);
            EXPECT_TRUE(added) << row << " shows the icon of " << it->second;
            // Drawn to the list's size and centred like its neighbours: a
            // picture that fills its whole square reads as a blob.
            int left = picture.pixelWidth(), right = -1, top = picture.pixelHeight(), bottom = -1;
            for (int y = 0; y < picture.pixelHeight(); ++y)
                for (int x = 0; x < picture.pixelWidth(); ++x)
                    if ((picture.pixel(x, y) >> 24) > 0x40) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            ASSERT_GE(right, 0) << row << " draws nothing";
            // For a picture 60 pixels wide the drawing may span at most 40.
            EXPECT_LE(right - left + 1, picture.pixelWidth() * 2 / 3) << row;
            EXPECT_LE(bottom - top + 1, picture.pixelHeight() * 2 / 3) << row;
            // For a centred drawing, left + right + 1 equals the width: columns 10 to 49 of 60
            // give 10 + 49 + 1 = 60. A difference of 3 means the drawing stands one and a half
            // pixels off.
            EXPECT_LE(std::abs(left + right + 1 - picture.pixelWidth()), 3) << row << " stands off the centre";
            EXPECT_LE(std::abs(top + bottom + 1 - picture.pixelHeight()), 3) << row << " stands off the centre";
        }
    }
}

TEST_F(SettingsScreens, UpdateNoticeOnlyOnTheUpgradeRow)
{
    m_update = 1;
    auto list = make<AboutMurrexView>(m_context);
    list->view();
    // Asks for a new cell at each call and counts the labels with the notice text. This shows that
    // the flag is read when the cell is filled, so no reload of the list is needed after it
    // changes.
    auto notices = [&](IndexPath path) {
        int n = 0;
        auto cell = list->cellForRow(*list->tableView(), path);
        for (auto& child : cell->contentView()->subviews())
            if (auto* label = dynamic_cast<Label*>(child.get()); label && label->text() == AboutMurrexView::kNewVersionText)
                ++n;
        return n;
    };
    EXPECT_EQ(notices(IndexPath::forRow(0, 0)), 1);
    EXPECT_EQ(notices(IndexPath::forRow(1, 0)), 0);
    m_update = 0;
    EXPECT_EQ(notices(IndexPath::forRow(0, 0)), 0);
    // With no update waiting, the check answers with a message that the version is current.
    list->onCheckOut();
    EXPECT_EQ(m_router.messages, (std::vector<std::string> { "恭喜您，您的Murrex已是最新版本" }));
}

TEST_F(SettingsScreens, HelpQuestionsOpenOneAtATime)
{
    auto help = make<HelpForSoftware>(m_context);
    help->view();
    // A failure before any list has arrived leaves firstLogin() false; it turns true with the
    // first list.
    help->downloadFinished(std::nullopt);
    EXPECT_FALSE(help->firstLogin());
    help->downloadFinished(std::vector<HelpContentObject> { { "A?", "a" }, { "B?", "b" }, { "C?", "c" } });
    EXPECT_TRUE(help->firstLogin());
    // The value is -2 while no question has been opened yet and -1 once an open one has been
    // closed again. Neither matches a section, so each answer has a height of 0.
    EXPECT_EQ(help->currentSection(), -2);
    EXPECT_EQ(help->heightOfContentInSection(0).height, 0);
    help->clickSection(1);
    EXPECT_EQ(help->currentSection(), 1);
    EXPECT_GT(help->heightOfContentInSection(1).height, 0);
    EXPECT_EQ(help->heightOfContentInSection(0).height, 0);
    // Opening one question closes the one before it, and a second tap on the open question closes
    // that too.
    help->clickSection(2);
    EXPECT_EQ(help->heightOfContentInSection(1).height, 0);
    help->clickSection(2);
    EXPECT_EQ(help->currentSection(), -1);
    // After a success a failed refresh keeps the list.
    help->downloadFinished(std::nullopt);
    ASSERT_TRUE(help->contentArray());
    EXPECT_EQ(help->contentArray()->size(), 3u);
    // A long title gets the taller header.
    help->downloadFinished(std::vector<HelpContentObject> { { "短", "" }, { std::string(60, 'W'), "" } });
    // A title that fits on one line gets a header of 44, while sixty wide letters get 60.
    EXPECT_EQ(help->headerHeight(0), 44);
    EXPECT_EQ(help->headerHeight(1), 60);
}

TEST_F(SettingsScreens, AdMessageSwitchStoresOnlyWhatTheServiceTook)
{
    auto screen = make<MessageNotify>(m_context);
    screen->view();
    // The switch is made together with its row, so the cell has to be asked for before
    // switchPush() can be used.
    screen->cellForRow(*screen->tableView(), IndexPath::forRow(0, 2));
    ASSERT_TRUE(screen->switchPush());
    EXPECT_FALSE(screen->switchPush()->isOn()); // the default receives ads
    // The switch means the opposite of the setting: on refuses ads, while a pushOn of 1 receives
    // them. Setting it here stands for the user's tap, and a reply other than 0 must turn it back
    // and leave pushOn as it was.
    screen->switchPush()->setOn(true);
    screen->onPustRequestSuccess("<retVal>200</retVal>", platform::UserHandle::current());
    EXPECT_FALSE(screen->switchPush()->isOn());
    EXPECT_EQ(g_settings.pushOn, 1);
    // A finished reply without a verdict (a 404 or proxy page) is a failure
    // and keeps the old choice.
    screen->switchPush()->setOn(true);
    screen->onPustRequestSuccess("<html>404 not found</html>", platform::UserHandle::current());
    EXPECT_FALSE(screen->switchPush()->isOn());
    EXPECT_EQ(g_settings.pushOn, 1);
    screen->switchPush()->setOn(true);
    // A verdict of 0 confirms the change: the switch stays on and pushOn becomes 0.
    screen->onPustRequestSuccess("<retVal>0</retVal>", platform::UserHandle::current());
    EXPECT_TRUE(screen->switchPush()->isOn());
    EXPECT_EQ(g_settings.pushOn, 0);
    // The playback route is stored at once.
    screen->didSelectRow(*screen->tableView(), IndexPath::forRow(1, 1));
    EXPECT_EQ(g_settings.voiceRoute, 1);
}

TEST_F(SettingsScreens, FeedbackChecksAndTheSendGuard)
{
    // The guard is shared by all forms and not held by one, so it is reset before the test and
    // again at its end.
    FeedBackView::resetSendGuard();
    auto form = make<FeedBackView>(m_context);
    form->view();
    // Blanks count as no number. The description is filled in, so the message can come only from
    // the number check.
    form->textViewQQ()->setText("   ");
    form->textViewContent()->setText("无法通话");
    form->sendMessageToSever();
    // Within 3 s a second tap is ignored.
    form->sendMessageToSever();
    // One message after two taps proves that the second tap was ignored. The guard is set even
    // though the form was refused, so it has to be reset before the next attempt.
    EXPECT_EQ(m_router.messages, (std::vector<std::string> { "请输入您的qq号" }));
    EXPECT_TRUE(FeedBackView::sendInProgress());
    FeedBackView::resetSendGuard();
    form->textViewQQ()->setText("12345");
    // A description of blanks and line breaks counts as empty too. The number is valid now, so the
    // check gets as far as the description.
    form->textViewContent()->setText(" \n");
    form->sendMessageToSever();
    EXPECT_EQ(m_router.messages.back(), "请详细描述您所遇到的问题");
    // The first opening marked the feedback row seen.
    EXPECT_TRUE(platform::UserDefaults::account().boolean("feedBacknew"));
    FeedBackView::resetSendGuard();
}

}
}
