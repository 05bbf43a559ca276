// The discovery rows and widgets on their view trees: ranking row badges,
// ages and heights, the random-chat highlight, the charm strip, the scene
// grid's slots and the person row's badge slots; the ad banners of the
// scene list and of a scene's people.
#include "Classes/common/FixedText.h"
#include "Classes/discover/DiscoverHooks.h"
#include "Classes/discover/RankItemTableViewCell.h"
#include "Classes/discover/SceneFriendInfoListXmlParser.h"
#include "Classes/discover/ScenePersonalsFriendListViewController2.h"
#include "Classes/discover/ScenePersonalsViewController.h"
#include "Classes/discover/ScenePositionStore.h"
#include "Classes/discover/ShakeView.h"
#include "Classes/widgets/CharmTyrantView.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/WidgetHooks.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "tests/Classes/im/ImTestSupport.h"
#include "tests/support/FakeAdBanner.h"
#include "tests/support/TempDir.h"
#include "tests/support/EndScreens.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace murrex {
namespace {

using namespace platform::ui;

// Each test gets a fresh fixture object, so the data root points at a temporary folder before any
// cell or screen is made, and the clock is the test support's manual one. Cells are filled and
// asked for their labels and frames directly; screens get replies through onReloadUI or through
// fake actions. Hooks and static members are not reset here: a test that sets
// widgetHooks().makeAdBanner, discoverHooks().positionRefused or lastDailyFetch() has to put it
// back itself, or the next test in the process inherits it.
class DiscoverWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setDataRoot(m_dir.path()); }
    test::TempDir m_dir;
    im::test::ManualClockScope m_time;
};

// The user id, last login and rank value are the same for each person, so rows differ by what the
// caller passes. memberVip and photo keep the entity's defaults until a test sets them.
RankItemEntity person(const std::string& name, int64_t sex, int64_t age, const std::string& sign = {})
{
    RankItemEntity e;
    e.userId = "1";
    e.showName = name;
    e.sex = sex;
    e.age = age;
    e.sign = sign;
    e.lastlogin = "5分钟前";
    e.rankValue = "魅力 100";
    return e;
}

TEST_F(DiscoverWidgetsTest, RankingRowBadgesAgesAndValue)
{
    auto cell = make<RankItemTableViewCell>();
    cell->setFrame(Rect(0, 0, 320, 100));
    // hidden and place are the arguments; shown and image are what must come out of them.
    struct Badge {
        bool hidden;
        int64_t place;
        bool shown;
        const char* image;
    };
    // The places sit at the limits: 1 and 3 have a numbered picture, 4 and 10 share the plain one,
    // 11 has none. The last case shows the hidden flag winning over place 1. One cell runs through
    // them all, so each call must also undo the one before.
    for (const Badge& b : { Badge { false, 1, true, "zk_rankings_bg_1.png" }, Badge { false, 3, true, "zk_rankings_bg_3.png" },
             Badge { false, 4, true, "zk_rankings_bg.png" }, Badge { false, 10, true, "zk_rankings_bg.png" }, Badge { false, 11, false, "" },
             Badge { true, 1, false, "" } }) {
        cell->setOrderIconHidden(b.hidden, b.place);
        EXPECT_EQ(!cell->orderButton()->isHidden(), b.shown) << b.place;
        // Picture and title are compared for a shown badge alone; what a hidden button still holds
        // is left open.
        if (b.shown) {
            EXPECT_EQ(cell->orderBadgeName(), b.image);
            EXPECT_EQ(cell->orderButton()->title(), std::to_string(b.place));
        }
    }

    // 99 is the highest age that still shows; the 100 further down is the other side of that
    // limit.
    RankItemEntity vip = person("林小雨", 0, 99);
    vip.memberVip = 1;
    vip.photo = 1;
    cell->setRankItemEntity(vip);
    EXPECT_EQ(cell->nameLabel()->textColor(), Color::hex(0xeb0000));
    EXPECT_EQ(cell->sexBadgeName(), "zk_profile_woman_bg.png");
    EXPECT_EQ(cell->ageAndSexButton()->title(), "99");
    EXPECT_FALSE(cell->photoImageView()->isHidden());
    // The value follows the last visible item of its line with a gap of 4 points: the photo icon
    // here, the age button in the second half, where the icon is hidden.
    EXPECT_DOUBLE_EQ(cell->rankValueLabel()->frame().minX(), cell->photoImageView()->frame().maxX() + 4);
    EXPECT_DOUBLE_EQ(cell->rightLabel()->frame().maxX(), 320 - 16);

    // A reused row must not keep the age before: 100 shows none.
    RankItemEntity old = person("陈子轩", -1, 100);
    // memberVip 2 leaves the name black, so the red above hangs on the value 1 and not on being
    // non-zero. Sex -1 still gets the man badge.
    old.memberVip = 2;
    cell->setRankItemEntity(old);
    EXPECT_EQ(cell->nameLabel()->textColor(), Color::black());
    EXPECT_EQ(cell->sexBadgeName(), "zk_profile_man_bg.png");
    EXPECT_EQ(cell->ageAndSexButton()->title(), "");
    EXPECT_TRUE(cell->photoImageView()->isHidden());
    EXPECT_DOUBLE_EQ(cell->rankValueLabel()->frame().minX(), cell->ageAndSexButton()->frame().maxX() + 4);
}

TEST_F(DiscoverWidgetsTest, RankingRowHeight)
{
    auto cell = make<RankItemTableViewCell>();
    // The name's height is measured on the cell's own label, so the sums below hold whatever line
    // height its font has.
    double nameHeight = [&] {
        cell->nameLabel()->setText("名字");
        cell->nameLabel()->sizeToFit();
        return cell->nameLabel()->frame().height();
    }();
    // Without a sign the row is 57 + 20 points plus the name's height.
    EXPECT_DOUBLE_EQ(cell->rankItemTableViewCellHeightWithEntity(person("名字", 1, 20)), 57 + 20 + nameHeight);
    // Ninety letters need more than the 20 points an empty sign takes. The exact height depends on
    // the font, so the test asks for more than 57 + 40 plus the name and no fixed figure.
    std::string longSign(90, 'x');
    double tall = cell->rankItemTableViewCellHeightWithEntity(person("名字", 1, 20, longSign));
    EXPECT_GT(tall, 57 + 40 + nameHeight);
    EXPECT_LE(cell->signTextLabel()->frame().width(), RankItemTableViewCell::kSignWidth);
}

TEST_F(DiscoverWidgetsTest, RandomChatHighlightStaysInsideTheText)
{
    auto cell = make<RandomChatViewCell>();
    // "a{num}b" with "36" becomes "a36b": units 1 and 2 carry the highlight and unit 3, the "b",
    // is back in the plain grey.
    cell->setRandomChatWithDesc("a{num}b", "36", "随机聊天");
    const auto& text = cell->subTitleLabel()->attributedText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), "a36b");
    EXPECT_EQ(text->attributesAt(1).color, Color::rgb(230, 6, 57));
    EXPECT_EQ(text->attributesAt(2).color, Color::rgb(230, 6, 57));
    EXPECT_EQ(text->attributesAt(3).color, Color::rgb(107, 107, 107));
    // The count is highlighted where it stands, wherever that is.
    struct Case {
        const char* desc;
        size_t from, to; // highlighted UTF-16 units [from, to)
    };
    // Offsets count from the start of the finished text. "有人在{num}" has three units before the
    // count, so "12" covers [3, 5); with the placeholder first it covers [0, 2). Each Chinese
    // character used here is one UTF-16 unit.
    for (const Case& c : { Case { "有人在{num}", 3, 5 }, Case { "{num}人在线", 0, 2 }, Case { "现在有{num}人在聊", 3, 5 } }) {
        SCOPED_TRACE(c.desc);
        cell->setRandomChatWithDesc(c.desc, "12", "t");
        const auto& shown = *cell->subTitleLabel()->attributedText();
        // Checking each unit both ways catches a highlight that is shifted or too long as well as
        // one that is missing.
        for (size_t i = 0; i < shown.length(); ++i)
            EXPECT_EQ(shown.attributesAt(i).color == Color::rgb(230, 6, 57), i >= c.from && i < c.to) << i;
    }
    // No placeholder: nothing is highlighted.
    cell->setRandomChatWithDesc("随便聊聊", "12", "t");
    // Unit 1 was red in "a36b", so a colour tied to a fixed position would show up here.
    EXPECT_EQ(cell->subTitleLabel()->attributedText()->attributesAt(1).color, Color::rgb(107, 107, 107));
    // Too short for the range: clamped, no crash.
    cell->setRandomChatWithDesc("{num}", "123", "t");
    EXPECT_EQ(cell->subTitleLabel()->attributedText()->string(), "123");
    // Pressing a row and letting it go must leave its picture moving, so the animation is checked
    // after both calls.
    cell->setHighlighted(true, false);
    cell->setHighlighted(false, false);
    EXPECT_TRUE(cell->animateImageView()->isAnimating());
}

TEST_F(DiscoverWidgetsTest, CharmStripCentresBothColumns)
{
    // A strip 320 wide has two columns of 160, which puts their centres at 80 and 240.
    auto strip = make<CharmTyrantView>(Rect(0, 0, 320, 44));
    strip->setCharm("1280", "56");
    // The frames are read straight away, so the layout has to be forced after each change of the
    // texts.
    strip->layoutIfNeeded();
    double top = strip->charmValueLabel()->frame().minY();
    EXPECT_DOUBLE_EQ(top, strip->tyrantValueLabel()->frame().minY());
    // Twice the top margin plus both label heights fills the 44 points, which means the blank
    // above the value equals the blank below the caption.
    EXPECT_NEAR(top * 2 + strip->charmValueLabel()->frame().height() + strip->charmDescLabel()->frame().height(), 44, 0.001);
    EXPECT_NEAR(strip->charmValueLabel()->frame().midX(), 80, 0.001);
    EXPECT_NEAR(strip->tyrantDescLabel()->frame().midX(), 240, 0.001);
    EXPECT_DOUBLE_EQ(strip->charmDescLabel()->frame().minY(), strip->charmValueLabel()->frame().maxY());
    // Kept for the empty value below: the caption's width must not depend on the value above it.
    double captionWidth = strip->charmDescLabel()->frame().width();
    // An empty value: both columns start at (H - caption) / 2.
    strip->setCharm("", "9");
    strip->layoutIfNeeded();
    EXPECT_NEAR(strip->charmDescLabel()->frame().minY(), (44 - strip->charmDescLabel()->frame().height()) / 2, 0.001);
    EXPECT_DOUBLE_EQ(strip->charmDescLabel()->frame().width(), captionWidth);
}

TEST_F(DiscoverWidgetsTest, SceneGridHidesSlotsPastTheEnd)
{
    ScenePersonalsViewController::Actions actions;
    actions.fetchSceneList = [](std::map<std::string, std::string>& result, const platform::UserHandle&) {
        result["retVal"] = "0";
        std::vector<SceneListEntry> scenes;
        // Seven scenes at three to a row make rows of 3, 3 and 1, so the last row has two slots to
        // hide.
        for (int i = 1; i <= 7; ++i)
            scenes.push_back({ { "id", std::to_string(i) }, { "name", "场景" + std::to_string(i) } });
        return std::optional(scenes);
    };
    auto screen = make<ScenePersonalsViewController>(actions);
    screen->view();
    std::map<std::string, std::string> result;
    // The test calls the fetch itself and hands the reply over, so the list is there without
    // waiting for a background request.
    screen->onReloadUI({ { "retVal", "0" } }, actions.fetchSceneList(result, platform::UserHandle::current()));
    TableView& table = *screen->tableView();
    EXPECT_EQ(screen->numberOfRows(table, 0), 3);
    // Row 0 is filled first, with its third slot showing, so the hidden slots of the last row must
    // come from filling that row.
    auto full = std::static_pointer_cast<ScenePersonalsCell>(screen->cellForRow(table, IndexPath(0, 0)));
    EXPECT_FALSE(full->_sceneButton[2]->isHidden());
    // The same cell reused for the last row: one slot shows.
    auto last = std::static_pointer_cast<ScenePersonalsCell>(screen->cellForRow(table, IndexPath(0, 2)));
    EXPECT_FALSE(last->_sceneButton[0]->isHidden());
    EXPECT_TRUE(last->_sceneButton[1]->isHidden());
    EXPECT_TRUE(last->_uiLabel[2]->isHidden());
    // A slot shows scene row * 3 + slot: row 2, slot 0 is index 6, the seventh scene.
    EXPECT_EQ(last->_uiLabel[0]->text(), "场景7");
}

// The list is asked for once a day; a scene screen made after that (the
// next account's, or one made again for an account that came back) still
// has no list of its own, and asks, whatever its account kept.
TEST_F(DiscoverWidgetsTest, ASceneScreenMadeAfterTodaysFetchAsksForItsList)
{
    // This stamp says that today's fetch is already done, which is the state that could keep a new
    // screen from asking.
    ScenePersonalsViewController::lastDailyFetch() = platform::unixSeconds();
    // The kept reply has a good code but no scene in it, so the row awaited below has to come from
    // a fresh request.
    platform::UserDefaults::account().set("ScenePersonalsViewControllerCache", platform::PlistValue(std::string("<retVal>0</retVal>")));
    // The count is atomic and shared because the fetch may run on another thread and the action
    // holds its own reference to it.
    auto asks = std::make_shared<std::atomic<int>>(0);
    ScenePersonalsViewController::Actions actions;
    actions.fetchSceneList = [asks](std::map<std::string, std::string>& result, const platform::UserHandle&) {
        ++*asks;
        result["retVal"] = "0";
        return std::optional(std::vector<SceneListEntry> { { { "id", "17" }, { "name", "交友广场" } } });
    };
    auto screen = make<ScenePersonalsViewController>(actions);
    screen->view();
    screen->viewWillAppear(false);
    TableView& table = *screen->tableView();
    // The main loop has to run for the reply to reach the table. Ten seconds is a ceiling; the
    // wait ends as soon as the row is there.
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return screen->numberOfRows(table, 0) == 1; }, std::chrono::seconds(10)))
        << "the screen shows no scene";
    EXPECT_EQ(asks->load(), 1);
    // The stamp is static and outlives the screen, so it is cleared for the tests that follow.
    ScenePersonalsViewController::lastDailyFetch() = 0;
    test::endScreens();
}

// A scene chosen from the rows the screen kept, while their refresh is
// still asked for, leaves no waiting box behind over what it opens (the
// TrueHeart notice, a scene's people): the refresh still lands in the list.
TEST_F(DiscoverWidgetsTest, ASceneChosenWhileTheListRefreshesTakesTheWaitingBoxAway)
{
    // Holds the fetch open until the test lets it go, so the refresh is surely still under way
    // when the scene is chosen. The fetch has to run off the main thread for this: on the test's
    // own thread the loop would wait for ever.
    auto release = std::make_shared<std::atomic<bool>>(false);
    ScenePersonalsViewController::Actions actions;
    actions.fetchSceneList = [release](std::map<std::string, std::string>& result, const platform::UserHandle&) {
        while (!release->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        result["retVal"] = "0";
        // Two scenes against the one already kept: the size of the list tells whether the refresh
        // has landed.
        return std::optional(std::vector<SceneListEntry> { { { "id", "17" }, { "name", "交友广场" } }, { { "id", "18" }, { "name", "同城" } } });
    };
    int opened = 0;
    // Capturing opened by reference is enough, as the click calls this before it returns; the
    // count is checked on the next line.
    actions.showPeople = [&](int32_t, const std::string&, const platform::PlistValue::Dictionary&) { ++opened; };
    auto screen = make<ScenePersonalsViewController>(actions);
    screen->view();
    // Gives the screen a scene to tap before the refresh begins.
    screen->onReloadUI({ { "retVal", "0" } }, std::vector<SceneListEntry> { { { "id", "17" }, { "name", "交友广场" } } });
    screen->getSceneList();
    // The box must be up at this point, or finding it gone after the click would prove nothing.
    ASSERT_TRUE(QHProgressHUD::shareInstance().isShowing());
    screen->clickButton(0);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(QHProgressHUD::shareInstance().isShowing()) << "the list's waiting box stays over the scene opened";
    // The fetch may finish only now. Left closed, the wait below would run out its ten seconds.
    release->store(true);
    TableView& table = *screen->tableView();
    // One scene and two scenes both fit a single row, so the row count alone could not show the
    // new list; the scene count does.
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return screen->scenes().size() == 2 && screen->numberOfRows(table, 0) == 1; },
        std::chrono::seconds(10)));
    test::endScreens();
}

TEST_F(DiscoverWidgetsTest, SceneScreensPlaceTheirBannersOnceLoaded)
{
    // The maker notes its banners in the order they are made: index 0 is the scene list's, 1 and 2
    // belong to the two people lists. The test plays the page load by calling loaded().
    test::FakeAdBannerMaker banners;
    // The scene list: slot 1005 along the table's bottom, animated, once.
    ScenePersonalsViewController::Actions actions;
    actions.makeAdBanner = banners.maker();
    auto scenes = make<ScenePersonalsViewController>(actions);
    scenes->view();
    ASSERT_EQ(banners.made.size(), 1u);
    auto& list = *banners.made[0];
    EXPECT_EQ(list.spec.slot, "1005");
    EXPECT_EQ(list.spec.callType, 5);
    EXPECT_TRUE(list.placements.empty()); // not before its page loaded
    list.loaded();
    // A page can report its load again; the banner must not be placed a second time.
    list.loaded();
    ASSERT_EQ(list.placements.size(), 1u);
    EXPECT_EQ(list.placements[0].view, scenes->view());
    EXPECT_EQ(list.placements[0].table, scenes->tableView());
    EXPECT_EQ(list.placements[0].position, AdBanner::AlongTableBottom);
    EXPECT_TRUE(list.placements[0].animated);

    // A scene's people: slot 1006 above the table at the view's top; only
    // the first banner of the run slides in.
    widgetHooks().makeAdBanner = banners.maker();
    // Both lists stay alive here until the clear at the end, where their banners must come down.
    std::vector<Ref<ScenePersonalsFriendListViewController2>> lists;
    for (int i = 0; i < 2; ++i) {
        ScenePeopleActions peopleActions;
        // The text passes through unchanged, as this test is not about ciphered names.
        peopleActions.decipher = [](std::string_view hex) { return std::string(hex); };
        lists.push_back(make<ScenePersonalsFriendListViewController2>(17, "交友广场", platform::PlistValue::Dictionary {}, peopleActions));
        // Set before view(), so that what the list asks for while it loads goes nowhere.
        lists.back()->sendOverride = [](const std::string&, const std::string&) {};
        lists.back()->view();
    }
    // The hook is global, so it is cleared as soon as both lists have made their banners.
    widgetHooks().makeAdBanner = nullptr;
    ASSERT_EQ(banners.made.size(), 3u);
    // Banner i belongs to lists[i - 1], because banner 0 is the scene list's.
    for (int i = 1; i <= 2; ++i) {
        auto& people = *banners.made[size_t(i)];
        EXPECT_EQ(people.spec.slot, "1006");
        EXPECT_EQ(people.spec.callType, 4);
        EXPECT_EQ(people.spec.origin, (Point { 0, 0 }));
        people.loaded();
        ASSERT_EQ(people.placements.size(), 1u);
        EXPECT_EQ(people.placements[0].table, lists[size_t(i - 1)]->tableView());
        EXPECT_EQ(people.placements[0].position, AdBanner::AboveTable);
    }
    // The second list's banner is the one that can be checked for certain: whether the first
    // slides depends on what was placed earlier in the same run.
    EXPECT_FALSE(banners.made[2]->placements[0].animated);

    // Dropping the last references destroys the screens, and each must take its banner down with
    // it.
    scenes = nullptr;
    lists.clear();
    EXPECT_TRUE(list.takenDown);
    EXPECT_TRUE(banners.made[1]->takenDown);
}

TEST_F(DiscoverWidgetsTest, ScenePlaceTextAndAFailedPositionTellTheTrueHeartSetUp)
{
    int refused = 0;
    // The hook holds a reference to a local count, so it must be cleared before the test returns.
    discoverHooks().positionRefused = [&refused] { ++refused; };
    auto screen = make<ScenePersonalsViewController>(ScenePersonalsViewController::Actions {});
    screen->view();
    ASSERT_NE(screen->positionSource(), nullptr);
    EXPECT_EQ(ScenePersonalsViewController::current(), screen.get());

    // No stored place: no text. A stored one is named "state-city".
    EXPECT_EQ(screen->getGPSLocation(), "");
    // Longitude comes first, then latitude: 114.0579 could not be a latitude.
    ScenePosition::storeFix(114.0579, 22.5431);
    auto& defaults = platform::UserDefaults::standard();
    defaults.set(ScenePosition::kLocationInfo, platform::PlistValue(platform::PlistValue::Dictionary { { "State", "广东省" }, { "City", "深圳市" } }));
    EXPECT_EQ(screen->getGPSLocation(), "广东省-深圳市");

    // A fix keeps it and tells nobody; any failure code forgets both and
    // tells the set-up screen.
    auto& source = const_cast<GPSManager&>(*screen->positionSource());
    screen->gpsManager(source, 114.0579, 22.5431, GPSManager::kFix);
    EXPECT_EQ(refused, 0);
    // The bare 2 stands beside the two named codes to show that failing does not depend on being
    // one of them.
    for (int code : { GPSManager::kTimeOut, GPSManager::kRefused, 2 }) {
        // Both the fix and the place name are stored again for each code. The turn before has
        // forgotten them, and without this the later codes would pass on empty storage.
        ScenePosition::storeFix(114.0579, 22.5431);
        defaults.set(ScenePosition::kLocationInfo, platform::PlistValue(platform::PlistValue::Dictionary { { "State", "广东省" }, { "City", "深圳市" } }));
        screen->gpsManager(source, 0, 0, code);
        EXPECT_FALSE(ScenePosition::gpsInfo()) << code;
        EXPECT_EQ(screen->getGPSLocation(), "") << code;
    }
    EXPECT_EQ(refused, 3);
    discoverHooks().positionRefused = nullptr;
    // Destroying the screen must also clear current(), or it would point at a dead object.
    screen = nullptr;
    EXPECT_EQ(ScenePersonalsViewController::current(), nullptr);
}

TEST_F(DiscoverWidgetsTest, PeopleFilterSheetFitsItsRows)
{
    struct Case {
        const char* what;
        int64_t gpsScene;
        int visibleRows; // caption and boxes
    };
    // GPSScene alone differs: 1 removes the city row, so one caption is left where the plain scene
    // has two.
    for (Case c : { Case { "city and sex", 0, 2 }, Case { "a location scene: sex only", 1, 1 } }) {
        SCOPED_TRACE(c.what);
        ScenePeopleActions actions;
        actions.decipher = [](std::string_view hex) { return std::string(hex); };
        auto list = make<ScenePersonalsFriendListViewController2>(8, "附近的人",
            platform::PlistValue::Dictionary { { "GPSScene", platform::PlistValue(c.gpsScene) } }, actions);
        list->sendOverride = [](const std::string&, const std::string&) {};
        list->view();
        list->filterScenePersonals();
        // A borrowed pointer: cancelling makes the list drop its sheet, so it must not be used
        // after the tap at the end of the loop.
        ActionSheet* sheet = list->filterSheet();
        ASSERT_NE(sheet, nullptr);
        sheet->layoutIfNeeded();
        View& content = *sheet->contentView();
        // The start values lie outside any real frame, so the first visible subview replaces both.
        double top = 1e9, bottom = 0;
        int captions = 0;
        // Hidden rows are left out, since counting them would stretch the measured area and hide a
        // blank gap. Each visible row has one Label, its caption, so the labels give the number of
        // rows.
        for (const auto& sub : content.subviews()) {
            if (sub->isHidden())
                continue;
            top = std::min(top, sub->frame().minY());
            bottom = std::max(bottom, sub->frame().maxY());
            captions += dynamic_cast<Label*>(sub.get()) ? 1 : 0;
        }
        EXPECT_EQ(captions, c.visibleRows);
        Button* confirm = nullptr;
        // The button is looked up by its title, so the test does not depend on the order of the
        // buttons.
        for (int i = 0; i < sheet->numberOfButtons(); ++i)
            if (sheet->buttonAtIndex(i)->title() == "确定")
                confirm = sheet->buttonAtIndex(i);
        ASSERT_NE(confirm, nullptr);
        // No more than a small margin of blank above the first row and
        // under the last one.
        EXPECT_LE(content.frame().minY() + top, 24);
        // Rows are placed within the content view, so its own top is added before comparing with
        // the button. With the content at 40, the last row ending at 80 and the button at 136, the
        // gap is 136 - 120 = 16, within the 8 to 24 allowed.
        EXPECT_LE(confirm->frame().minY() - (content.frame().minY() + bottom), 24);
        EXPECT_GE(confirm->frame().minY() - (content.frame().minY() + bottom), 8);
        sheet->tapButton(sheet->cancelButtonIndex());
        EXPECT_EQ(list->filterSheet(), nullptr);
    }
}

TEST_F(DiscoverWidgetsTest, SceneTapRouting)
{
    // Each action adds one line of text, so a single comparison checks which action ran, with what
    // arguments, in what order, and that nothing else did.
    std::vector<std::string> opened;
    ScenePersonalsViewController::Actions actions;
    actions.showMessage = [&](const std::string& text) { opened.push_back("message " + text); };
    actions.showPeople = [&](int32_t id, const std::string& title, const platform::PlistValue::Dictionary& info) {
        // at() throws for a missing key, so the screen has to pass GPSScene for a plain scene too,
        // where it is 0.
        opened.push_back("people " + std::to_string(id) + " " + title + " " + std::to_string(*info.at("GPSScene").toInteger()));
    };
    actions.showWebPage = [&](const std::string& url) { opened.push_back("web " + url); };
    // The added suffix shows in the expected line that a web page is opened by its signed address.
    actions.signedPageAddress = [](const std::string& url) { return url + "?signed"; };
    actions.showShake = [&](const std::string& name) { opened.push_back("shake " + name); };
    actions.showGoldTrueHeart = [&] { opened.push_back("gold"); };
    actions.openApplication = [&](const std::string& d, const std::string& s, const std::string& a) { opened.push_back("app " + d + s + a); };
    auto screen = make<ScenePersonalsViewController>(actions);
    screen->view();
    // Eight scenes give six lines: the webview without a url and the app whose url has no
    // semicolon open nothing. Id 23 goes to the shake screen even with a webview href, whereas for
    // id 22 the webview comes first.
    std::vector<SceneListEntry> scenes {
        { { "id", "1" }, { "name", "同城" } },
        { { "id", "8" }, { "name", "附近" }, { "href", "ui_nearby" } },
        { { "id", "30" }, { "name", "页" }, { "href", "webview" } },                                // no url: nothing
        { { "id", "22" }, { "name", "金" }, { "href", "webview" }, { "url", "http://x/p" } }, // webview wins over 22
        { { "id", "22" }, { "name", "金" } },
        { { "id", "23" }, { "name", "摇一摇" }, { "href", "webview" }, { "url", "http://x" } },
        { { "id", "26" }, { "name", "应用" }, { "href", "app://" }, { "url", "nosemicolon" } },
        { { "id", "26" }, { "name", "应用" }, { "href", "app://" }, { "url", "http://d;下载" } },
    };
    screen->onReloadUI({ { "retVal", "0" } }, scenes);
    for (int i = 0; i < int(scenes.size()); ++i)
        screen->clickButton(i);
    EXPECT_EQ(opened, (std::vector<std::string> { "people 1 同城 0", "people 8 附近 1", "web http://x/p?signed", "gold", "shake 摇一摇",
                          "app http://dapp://下载" }));
    opened.clear();
    // With a code other than 0 a tap gives the reply's message, although the same scenes came with
    // it.
    screen->onReloadUI({ { "retVal", "403" }, { "msg", "请完善资料" } }, scenes);
    screen->clickButton(0);
    EXPECT_EQ(opened, (std::vector<std::string> { "message 请完善资料" }));
}

TEST_F(DiscoverWidgetsTest, PersonRowSexPicture)
{
    struct Case {
        const char* sex;
        const char* picture; // "" for none
    };
    for (const Case& c : { Case { "0", "icon_girl.png" }, Case { "1", "icon_boy.png" }, Case { "", "" }, Case { "-1", "" } }) {
        SCOPED_TRACE(c.sex);
        // A new cell for each case, so no picture can be left over from the one before.
        auto cell = make<ScenePersonalsLisCell>();
        FriendInfo info {};
        setFixedText(info.username, "13900000001");
        setFixedText(info.nickName, "名字");
        setFixedText(info.sex, c.sex);
        cell->fill(info, Image());
        // A null image is turned into an empty name, so that "no picture" compares with the "" of
        // the table.
        EXPECT_EQ(cell->sexImage()->image().isNull() ? std::string() : cell->sexImage()->image().name(), c.picture);
    }
}

TEST_F(DiscoverWidgetsTest, PersonRowBadgeSlots)
{
    auto cell = make<ScenePersonalsLisCell>();
    FriendInfo info {};
    setFixedText(info.username, "13900000001");
    setFixedText(info.nickName, "短名");
    setFixedText(info.photo, "1");
    setFixedText(info.memberBlue, "1");
    info.vip = 1;
    setFixedText(info.birthday, "9");
    setFixedText(info.markText1, "白羊座");
    cell->fill(info, Image());
    // Badges fill from the right edge in steps of 15: photo at 300, blue at 285, vip at 270. The
    // red one is off and takes no slot.
    EXPECT_DOUBLE_EQ(cell->photoImageView()->frame().minX(), 300);
    EXPECT_DOUBLE_EQ(cell->blueDioamd()->frame().minX(), 285);
    EXPECT_DOUBLE_EQ(cell->vipDioamd()->frame().minX(), 270);
    EXPECT_TRUE(cell->redDioamd()->isHidden());
    EXPECT_EQ(cell->nameLabel()->textColor(), Color::hex(0xeb0000));
    // A birthday of "9" shows no age, and the text after it moves up to 92; with "80" below, the
    // age shows and that text starts at 130.
    EXPECT_EQ(cell->ageLabel()->text(), "");
    EXPECT_DOUBLE_EQ(cell->constellationLabel()->frame().minX(), 92);
    EXPECT_FALSE(cell->sexImage()->isHidden()); // three badges never hide it

    // The same info is filled again, so photo, blue and vip are still on and the yellow one makes
    // four badges.
    setFixedText(info.birthday, "80");
    setFixedText(info.listNote, "350m");
    info.memberYellow = 1;
    setFixedText(info.nickName, "一个非常非常非常长的名字");
    cell->fill(info, Image());
    EXPECT_EQ(cell->ageLabel()->text(), "80岁");
    // The note takes the place of the constellation, which is still set in markText1.
    EXPECT_EQ(cell->constellationLabel()->text(), "350m");
    EXPECT_DOUBLE_EQ(cell->constellationLabel()->frame().minX(), 130);
    // The long name is cut to the room the four badges leave, so its width has both a lower and an
    // upper bound.
    EXPECT_GT(cell->nameLabel()->frame().width(), 140);
    EXPECT_LE(cell->nameLabel()->frame().width(), 157);
    EXPECT_TRUE(cell->sexImage()->isHidden()); // four badges and a long name
}

TEST_F(DiscoverWidgetsTest, ShakeViewText)
{
    auto shake = make<ShakeView>(Rect(0, 0, 320, 568));
    shake->initUI(); // no item or bar yet: nothing to style
    // Put in by hand, since the text goes to this view and the test builds no other part of the
    // shake screen.
    shake->shakeViewTextView = make<TextView>();
    // Each "##" starts a new line; a text without the mark is shown as it stands.
    shake->showShakeText("a##b##c");
    EXPECT_EQ(shake->shakeViewTextView->text(), "a\nb\nc");
    shake->showShakeText("plain");
    EXPECT_EQ(shake->shakeViewTextView->text(), "plain");
    // There is still no item or bar at this point, so what counts is that the call gets through
    // without them.
    shake->showShake(false);
}

}
}
