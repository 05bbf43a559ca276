// The gift catalogue: its reply reader (class runs, skipped elements), the
// display order of the classes, the cache file and its last_time rule, and
// what a reply does to the file and the memory copy.
#include "Classes/games/gifts/GiftHostViewPagerController.h"
#include "Classes/games/gifts/GiftManager.h"
#include "Classes/games/gifts/GiftScreens.h"
#include "Classes/games/gifts/GiftsHooks.h"
#include "Classes/games/gifts/TalkViewGifts.h"
#include "Classes/shell/Artwork.h"
#include "Classes/storage/HeadImageFiles.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "tests/support/EndScreens.h"
#include "tests/support/WorkLeftCheck.h"
#include "tests/support/TempDir.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace murrex::games {
namespace {

std::string giftElement(int id, const std::string& className, int money = 10)
{
    return "<gift id=\"" + std::to_string(id) + "\" money=\"" + std::to_string(money) + "\" image=\"http://img/" +
        std::to_string(id) + ".png\" class=\"" + className + "\" name=\"g" + std::to_string(id) + "\"/>";
}

// Wraps the elements in a single root, since an XML text may have only one.
std::string reply(const std::string& body) { return "<?xml version=\"1.0\"?><result>" + body + "</result>"; }

// Reduces gifts to their ids in order, so one comparison covers the number, the order and the
// identity of the gifts.
std::vector<int64_t> idsOf(const std::vector<Gift>& gifts)
{
    std::vector<int64_t> ids;
    for (const Gift& gift : gifts)
        ids.push_back(gift._giftID);
    return ids;
}

// A class is recorded each time it differs from the one before, and its gifts are those of its
// latest run. With gift 1 in A, 2 in B and 3 in A again, the key path reads A, B, A, while A holds
// only gift 3. Whatever was read before the text turned malformed is kept.
TEST(NewGiftXmlParser, ClassRunsDecideOrderAndReplacement)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> keyPath;
        // The expected ids of each class. The number of classes is compared as well, so a class
        // the row does not name makes it fail.
        std::map<std::string, std::vector<int64_t>> ids;
    };
    const Case cases[] = {
        { "one run per class", reply(giftElement(1, "A") + giftElement(2, "A") + giftElement(3, "B")), { "A", "B" },
            { { "A", { 1, 2 } }, { "B", { 3 } } } },
        { "a class that comes back replaces its gifts", reply(giftElement(1, "A") + giftElement(2, "B") + giftElement(3, "A")),
            { "A", "B", "A" }, { { "A", { 3 } }, { "B", { 2 } } } },
        { "an element missing an attribute is skipped but sets the class",
            reply(giftElement(1, "A") + "<gift id=\"2\" money=\"5\" class=\"B\" name=\"x\"/>" + giftElement(3, "B")),
            { "A", "B" }, { { "A", { 1 } }, { "B", { 3 } } } },
        { "other elements are ignored", reply("<item id=\"9\"/>" + giftElement(4, "C")), { "C" }, { { "C", { 4 } } } },
        { "no gift element", reply("<nothing/>"), {}, {} },
        { "not xml", "garbage <<", {}, {} },
        { "malformed after a gift keeps that gift", "<result>" + giftElement(5, "D") + "<gift id=", { "D" },
            { { "D", { 5 } } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewGiftXmlParser parser;
        parser.BSInitParser(c.text);
        GiftCatalogue catalogue = parser.getAllServerArray();
        EXPECT_EQ(catalogue.keyPath, c.keyPath);
        EXPECT_EQ(catalogue.gifts.size(), c.ids.size());
        for (const auto& [name, ids] : c.ids)
            EXPECT_EQ(idsOf(catalogue.giftsOfClass(name)), ids) << name;
        // The read time is set only when a class was found, so a reply that yields nothing does
        // not pass for a fresh catalogue.
        EXPECT_EQ(catalogue.updateTime.has_value(), !c.keyPath.empty());
    }
}

// One parser takes two replies in a row. The second names the same class as the first, so a class
// or gift list left over from the first would show up in its result.
TEST(NewGiftXmlParser, ReadsAllFieldsAndStartsCleanEachReply)
{
    NewGiftXmlParser parser;
    parser.BSInitParser(reply("<gift id=\"25\" money=\"300\" image=\"http://x/rose.png\" class=\"花\" name=\"玫瑰\"/>"));
    GiftCatalogue first = parser.getAllServerArray();
    ASSERT_EQ(first.giftsOfClass("花").size(), 1u);
    const Gift& rose = first.giftsOfClass("花")[0];
    EXPECT_EQ(rose._giftID, 25);
    EXPECT_EQ(rose._giftPrice, 300);
    EXPECT_EQ(rose._giftName, "玫瑰");
    EXPECT_EQ(rose._giftImageName, "http://x/rose.png");
    // The reply has no attribute for a count, so a gift just read starts at 0.
    EXPECT_EQ(rose._giftCount, 0);

    // The same single class again: the previous class does not carry over.
    parser.BSInitParser(reply(giftElement(7, "花")));
    GiftCatalogue second = parser.getAllServerArray();
    EXPECT_EQ(second.keyPath, std::vector<std::string>({ "花" }));
    EXPECT_EQ(idsOf(second.giftsOfClass("花")), std::vector<int64_t>({ 7 }));
}

// Two classes are deliberately named like the archive's bookkeeping entries, the class order and
// the read time. Gifts filed under such a name have to come back without disturbing the order or
// the time stored beside them.
TEST(GiftArchive, RoundTripDropsTheCount)
{
    GiftCatalogue catalogue;
    catalogue.keyPath = { "A", "keyPath", "updateTime" };
    // A whole second, since dates in an XML property list carry no fraction and a finer time would
    // not come back equal.
    catalogue.updateTime = platform::WallTime(std::chrono::seconds(1'700'000'000));
    Gift gift { ._giftID = 3, ._giftCount = 9, ._giftName = "n", ._giftImageName = "http://i", ._giftPrice = 4 };
    catalogue.gifts["A"] = { gift };
    catalogue.gifts["keyPath"] = { gift };

    // Goes through the XML text and back, so writing and parsing are covered along with the
    // conversion, as they are for the real cache file.
    GiftCatalogue back = unarchiveGiftCatalogue(*platform::parsePropertyList(platform::propertyListXml(archiveGiftCatalogue(catalogue))));
    EXPECT_EQ(back.keyPath, catalogue.keyPath);
    EXPECT_EQ(back.updateTime, catalogue.updateTime);
    ASSERT_EQ(back.giftsOfClass("A").size(), 1u);
    EXPECT_EQ(back.giftsOfClass("A")[0]._giftCount, 0);
    EXPECT_EQ(back.giftsOfClass("A")[0]._giftPrice, 4);
    EXPECT_EQ(back.giftsOfClass("keyPath").size(), 1u);

    // A property list of the wrong kind gives an empty catalogue, the same as having no cache.
    EXPECT_TRUE(unarchiveGiftCatalogue(platform::PlistValue("not a catalogue")).empty());
}

// The text is read as far as it is a number: leading blanks are skipped, reading stops at the
// first other character, and no digits at all give 0. A value beyond the range of 64 bits stops at
// the largest one and does not wrap round.
TEST(GiftWalletText, BalanceIsTheTextsIntegerValue)
{
    const std::pair<const char*, int64_t> cases[] = {
        { "20", 20 }, { "0", 0 }, { "-10", -10 }, { " 7", 7 }, { "12abc", 12 }, { "abc", 0 }, { "", 0 },
        { "99999999999999999999", INT64_MAX },
    };
    for (const auto& [text, zorbit] : cases)
        EXPECT_EQ(zorbitOfWalletText(text), zorbit) << text;
}

// The manager is one shared object that keeps its catalogue in memory, so each test gives it an
// empty data root and a fixed time and makes it forget what it held. A test that writes the cache
// file after the manager has read one must reset it again.
class GiftManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The request's last_time is written out as a date and time, and the rule behind it turns
        // on the change of day; both depend on the zone. tzset makes the C library take up the new
        // value.
        setenv("TZ", "UTC", 1);
        tzset();
        platform::setDataRoot(m_dir.path());
        platform::setClock(&m_clock);
        m_clock.setWall(kNoon);
        // Comes after the new root and clock are in place, so whatever is read next belongs to
        // this test.
        GiftManager::sharedInstance().resetForNewDataRoot();
    }
    void TearDown() override
    {
        // The pages' fetches (their pictures) end first.
        EXPECT_TRUE(murrex::test::awaitBackgroundWork());
        murrex::test::endScreens();
        // The clock is a member and is destroyed after TearDown, so the process must let go of it
        // here.
        platform::setClock(nullptr);
        GiftManager::sharedInstance().resetForNewDataRoot();
    }
    // Puts a catalogue on disk only; a manager that has already read its cache does not see it
    // until it is reset. The directory is made first because a new data root has none. A failing
    // ASSERT leaves this helper but not the test that called it.
    void writeCache(const GiftCatalogue& catalogue)
    {
        std::filesystem::create_directories(GiftManager::cacheFilePath().parent_path());
        ASSERT_TRUE(platform::writePropertyListFile(GiftManager::cacheFilePath(), archiveGiftCatalogue(catalogue)));
    }

    // 2023-11-14 12:00:00 UTC.
    static constexpr platform::WallTime kNoon { std::chrono::seconds(1'699'963'200) };
    test::TempDir m_dir;
    platform::ManualClock m_clock;
};

// The time of the cache is sent only when the cache dates from an earlier day. A cache read today,
// one without a time and no cache at all lead to the fixed first value.
TEST_F(GiftManagerTest, LastTimeFollowsTheCacheDay)
{
    GiftManager& manager = GiftManager::sharedInstance();
    // No file at all.
    EXPECT_EQ(manager.lastTimeForRequest(), kGiftListFirstLastTime);

    struct Case {
        const char* what;
        std::optional<platform::WallTime> readAt;
        std::string lastTime;
    };
    // The clock stands at noon, so three hours back is still the same day, and 24 hours back is
    // the day before at the same hour: 2023-11-13 12:00:00.
    const Case cases[] = {
        { "read earlier today", kNoon - std::chrono::hours(3), kGiftListFirstLastTime },
        { "read yesterday", kNoon - std::chrono::hours(24), "2023-11-13 12:00:00" },
        { "a cache without a time", std::nullopt, kGiftListFirstLastTime },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GiftCatalogue cached;
        cached.keyPath = { "A" };
        cached.updateTime = c.readAt;
        writeCache(cached);
        // Without this the manager would go on with the catalogue of the row before.
        manager.resetForNewDataRoot();
        EXPECT_EQ(manager.lastTimeForRequest(), c.lastTime);
        std::optional<platform::WallTime> out;
        // An update is due when an older time is sent or when the cache has no time. Earlier today
        // gives false or false, so none is due; yesterday gives true by the first half, and the
        // cache without a time gives true by the second.
        EXPECT_EQ(manager.isNeedUpdateCache(out), c.lastTime != kGiftListFirstLastTime || !c.readAt);
    }
    const std::string url = manager.giftListRequestUrl();
    EXPECT_NE(url.find("sns/gift_list.php?username="), std::string::npos) << url;
    EXPECT_NE(url.find("&network=wifi&platform=ios&ver="), std::string::npos) << url;
}

// The names are filtered as they are handed out: the file holds four entries, and the two usable
// ones keep their order.
TEST_F(GiftManagerTest, KeyArrayDropsEmptyAndBookkeepingNames)
{
    GiftCatalogue cached;
    cached.keyPath = { "A", "", "updateTime", "B" };
    writeCache(cached);
    EXPECT_EQ(GiftManager::sharedInstance().getAllGiftKeyArray(), std::vector<std::string>({ "A", "B" }));
}

TEST_F(GiftManagerTest, ReplyReplacesFileAndMemoryAndNotifies)
{
    GiftManager& manager = GiftManager::sharedInstance();
    GiftCatalogue old;
    old.keyPath = { "Old" };
    old.gifts["Old"] = { Gift { ._giftID = 1 } };
    writeCache(old);
    // Besides checking the file, this read brings the old catalogue into memory, so the reply
    // below has both copies to replace.
    ASSERT_EQ(manager.getAllGiftKeyArray(), std::vector<std::string>({ "Old" }));

    int notified = 0;
    platform::ObserverScope observer;
    // The callback writes to a local, so the observer is declared after the counter and goes away
    // before it.
    observer.observe(kGiftListRefreshSuccessNotification, [&](const platform::Notification&) { ++notified; });

    // The reply as the service gives it: gift elements and nothing else.
    manager.giftSuccess(reply(giftElement(8, "New") + giftElement(9, "New")), platform::UserHandle::current());
    EXPECT_EQ(notified, 0); // posted on the main run loop, not in the reply handler
    platform::RunLoop::main().runUntil([&] { return notified > 0; }, murrex::test::kPatience);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(manager.getAllGiftKeyArray(), std::vector<std::string>({ "New" }));
    EXPECT_EQ(manager.giftWithID(9)->_giftName, "g9");

    // Forgets the copy in memory, so the next read shows what the reply left in the file.
    manager.resetForNewDataRoot();
    EXPECT_EQ(idsOf(manager.getAllGift().giftsOfClass("New")), std::vector<int64_t>({ 8, 9 }));

    // A reply that holds no gift or refuses keeps the catalogue, in memory
    // and in its file, and tells nobody of a change.
    const std::string keeping[] = {
        "<result/>",
        "",
        "<html><body>502 Bad Gateway</body></html>",
        reply("<retVal>0</retVal>"),
        reply("<retVal>100</retVal>" + giftElement(3, "Forged")),
        reply("<gift id=\"4\" class=\"X\"/>"),
        reply("<retVal></retVal>" + giftElement(3, "Forged")),
        reply(giftElement(3, "Forged") + "<retVal>-1</retVal>"),
    };
    for (const auto& body : keeping) {
        EXPECT_FALSE(manager.giftSuccess(body, platform::UserHandle::current())) << body;
        // Gives a notification posted by mistake the chance to arrive before the count is checked.
        platform::RunLoop::main().drain();
        EXPECT_EQ(notified, 1) << body;
        EXPECT_EQ(idsOf(manager.getAllGift().giftsOfClass("New")), std::vector<int64_t>({ 8, 9 })) << body;
        // The first comparison looked at the memory copy; after this reset the same comparison
        // looks at the file.
        manager.resetForNewDataRoot();
        EXPECT_EQ(idsOf(manager.getAllGift().giftsOfClass("New")), std::vector<int64_t>({ 8, 9 })) << body;
    }
    EXPECT_TRUE(manager.giftSuccess(reply("<retVal>0</retVal>" + giftElement(10, "Newer")), platform::UserHandle::current()));
    EXPECT_EQ(manager.giftWithID(10)->_giftName, "g10");
}

// The gift pages open on an empty catalogue and fill from the service's
// reply of gift elements alone.
TEST_F(GiftManagerTest, PagesFillFromAReplyOfGiftsAlone)
{
    giftsHooks().getWalletWithBlock = [](std::function<void(GiftWalletAnswer)>) { };
    auto pages = platform::ui::make<GiftHostViewPagerController>();
    (void)pages->view();
    EXPECT_TRUE(pages->giftKeyArray().empty());

    ASSERT_TRUE(GiftManager::sharedInstance().giftSuccess(reply(giftElement(1, "Flowers") + giftElement(2, "Flowers") + giftElement(3, "Cars")), platform::UserHandle::current()));
    // The manager announces the new catalogue through the main run loop, so the open pages fill
    // only once that loop has run.
    platform::RunLoop::main().runUntil([&] { return !pages->giftKeyArray().empty(); }, murrex::test::kPatience);
    EXPECT_EQ(pages->giftKeyArray(), std::vector<std::string>({ "Flowers", "Cars" }));
    EXPECT_EQ(pages->numberOfTabs(), 2);
    // The hooks are shared by the whole process and are emptied for the tests that follow.
    giftsHooks() = {};
}

// A damaged cache file is treated like a missing one: the manager gives an empty catalogue, and
// the next good reply can fill it.
TEST_F(GiftManagerTest, UnreadableCacheIsAnEmptyCatalogue)
{
    std::filesystem::create_directories(GiftManager::cacheFilePath().parent_path());
    std::FILE* f = std::fopen(GiftManager::cacheFilePath().c_str(), "w");
    std::fputs("\x01\x02 not a plist", f);
    std::fclose(f);
    EXPECT_TRUE(GiftManager::sharedInstance().getAllGift().empty());
}

// The two getters differ in what they do without a picture: one returns a null image and leaves
// the choice to the caller, the other puts the placeholder in its place. A gift with an address
// whose picture is not in the cache also gives null straight away.
TEST_F(GiftManagerTest, PicturesNeverDownloadAndFallBackToThePlaceholder)
{
    GiftManager& manager = GiftManager::sharedInstance();
    Gift noPicture { ._giftID = 1 };
    EXPECT_TRUE(manager.getGiftImageMayBeNullByGift(noPicture).isNull());
    EXPECT_FALSE(manager.getGiftImageMustNotNullByGift(noPicture).isNull());
    Gift uncached { ._giftID = 2, ._giftImageName = "http://127.0.0.1:1/none.png" };
    EXPECT_TRUE(manager.getGiftImageMayBeNullByGift(uncached).isNull());
}

// A gift's picture in a 48-point tile: while it has not come, the gift
// mark (a small icon) stands at its own size, since blown up to the tile
// it would blur; a picture that is here fits the tile whole, also in a
// tile that showed the mark before.
TEST_F(GiftManagerTest, TheMarkWaitsAtItsOwnSizeAndAPictureFitsTheTile)
{
    using namespace platform::ui;
    // The placeholder is looked up by name, so the gift artwork has to be in the table before its
    // size can be compared.
    registerGiftArtwork(ArtworkTable::shared());
    GiftManager& manager = GiftManager::sharedInstance();
    auto tile = make<ImageView>(Rect { 0, 0, 48, 48 });
    // Works out where the picture would be drawn from the tile's current mode, image and bounds.
    // The checks thus concern the size on screen and do not depend on which content mode was
    // picked.
    auto drawnSize = [&tile] { return ImageView::contentRect(tile->contentMode(), tile->image().size(), tile->bounds()).size; };
    // Both ways of having no picture: a gift without an address, and one whose picture has not
    // been fetched.
    for (const Gift& waiting : { Gift { ._giftID = 1 }, Gift { ._giftID = 2, ._giftImageName = "http://127.0.0.1:1/none.png" } }) {
        manager.loadGiftImage(tile, waiting);
        EXPECT_EQ(tile->image().name(), kGiftPlaceholderImage) << waiting._giftID;
        EXPECT_EQ(drawnSize(), tile->image().size()) << waiting._giftID;
        EXPECT_LT(tile->image().size().width, 48) << waiting._giftID;
    }

    const std::string address = "http://127.0.0.1:1/rose.png";
    // The file is placed where the loader looks for this address, so the picture counts as already
    // here and no request is needed.
    auto path = cachedImageFilePath(address, "loader");
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(Image::drawn({ 96, 64 }, [](GraphicsContext& g) { g.fillRect({ 0, 0, 96, 64 }, Color::rgb(200, 30, 60)); }).writePNG(path));
    manager.loadGiftImage(tile, Gift { ._giftID = 3, ._giftImageName = address });
    // 96 by 64 in a tile of 48: the width allows a scale of 0.5 and the height 0.75, so the
    // smaller one applies and gives 48 by 32. The tile showed the mark just before, so this also
    // proves that the mode set for the mark was changed back.
    EXPECT_EQ(drawnSize(), (Size { 48, 32 }));
}

}
}

namespace murrex::games {
namespace {

// The balance bar of the gift pages reads the wallet that start-up installs:
// the kept wallet at once, then a fresh read, and again after a gift was
// sent; an answer without a wallet leaves what is shown.
TEST_F(GiftManagerTest, PagesShowTheWalletsBalanceOnlyFromAGoodAnswer)
{
    struct Case {
        const char* what;
        // No value stands for an answer without a wallet, which is not the same as a balance of
        // "0": the first leaves the shown number alone, the second replaces it.
        std::optional<std::string> kept;
        std::optional<std::string> fresh;
        int64_t shown;
    };
    const Case cases[] = {
        { "no wallet at all", std::nullopt, std::nullopt, 0 },
        { "the kept wallet while the read fails", "30", std::nullopt, 30 },
        { "the fresh wallet over the kept one", "30", "25", 25 },
        { "a fresh balance of 0", "30", "0", 0 },
        { "a balance text read as its integer value", std::nullopt, "12abc", 12 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int reads = 0;
        // A copy that the hook reads at the time of each call, so the row can change the balance
        // between the first read and the second.
        std::optional<std::string> fresh = c.fresh;
        giftsHooks().getLocalWallet = [&] { return GiftWalletAnswer { c.kept }; };
        giftsHooks().getWalletWithBlock = [&](std::function<void(GiftWalletAnswer)> done) {
            ++reads;
            // Answers before returning, so the balance can be checked without running the main
            // loop.
            done(GiftWalletAnswer { fresh });
        };
        auto pages = platform::ui::make<GiftHostViewPagerController>();
        (void)pages->view();
        // The kept wallet does not take the place of a fresh read: one is asked for even when
        // there was something to show at once.
        EXPECT_EQ(reads, 1);
        EXPECT_EQ(pages->zorBitNumber(), c.shown);
        ASSERT_TRUE(pages->zorBitLabel()->attributedText());
        EXPECT_EQ(pages->zorBitLabel()->attributedText()->string(), "Zorbit余额：" + std::to_string(c.shown));

        // A gift sent: the wallet is read again.
        fresh = "3";
        // Observers run inside this call, so the second read is over by the next line.
        platform::NotificationCenter::defaultCenter().post(kGiftSendSuccessNotification);
        EXPECT_EQ(reads, 2);
        EXPECT_EQ(pages->zorBitNumber(), 3);
    }
    giftsHooks() = {};
}


// The video screen hides the status bar: its gift pages bring it back while
// they stand (their bar is laid under it) and hide it again as they go.
TEST_F(GiftManagerTest, PagesOverTheVideoShowTheStatusBarWhileTheyStand)
{
    using namespace platform::ui;
    giftsHooks().getWalletWithBlock = [](std::function<void(GiftWalletAnswer)>) { };
    auto video = make<ViewController>();
    video->view()->setFrame(Screen::main().bounds());
    // The state the video screen would leave. The status bar is shared, and the last lines make it
    // visible again for later tests.
    StatusBar::shared().setHidden(true);
    openGiftPagesInVideo(*video, "13800000002");
    ASSERT_EQ(video->childViewControllers().size(), 1u);
    // The pages come wrapped in a navigation controller, and it is this wrapper that becomes the
    // child of the video screen.
    auto* nav = dynamic_cast<NavigationController*>(video->childViewControllers()[0].get());
    ASSERT_NE(nav, nullptr);
    auto* pages = dynamic_cast<GiftHostViewPagerController*>(nav->topViewController());
    ASSERT_NE(pages, nullptr);
    EXPECT_FALSE(StatusBar::shared().isHidden());
    // The bar's frame is settled only by a layout pass, so one is forced before it is read.
    nav->view()->layoutIfNeeded();
    EXPECT_EQ(nav->navigationBar()->frame().maxY(), 64);

    // Going back has to undo both effects of opening: the child leaves the video screen and the
    // status bar is hidden again.
    pages->goBackAction();
    EXPECT_TRUE(StatusBar::shared().isHidden());
    EXPECT_TRUE(video->childViewControllers().empty());
    StatusBar::shared().setHidden(false);
    giftsHooks() = {};
}
}
}
