// The present panel on a real catalogue: tabs by class and their widths,
// switching tabs, pages of eight built lazily as the grid scrolls, the
// tile's price strip, the built-in gifts' page and its hidden tiles, and
// taps on tiles that change nothing.
#include "Classes/chat/messages/TalkViewWarnMessage.h"
#include "Classes/games/gifts/GiftManager.h"
#include "Classes/games/gifts/PresentView.h"

#include "platform/foundation/FileWriter.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Screen.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace murrex::games {
namespace {

using namespace platform::ui;

// Writes a catalogue reply with the given number of gifts per class. Ids run on across classes and
// the price is ten times the id, so two classes of three give ids 1 to 6 and prices 10 to 60. The
// picture address stays empty.
std::string catalogueReply(const std::vector<std::pair<std::string, int>>& classes)
{
    std::string body;
    int id = 1;
    for (const auto& [name, count] : classes) {
        for (int i = 0; i < count; ++i, ++id) {
            body += "<gift id=\"" + std::to_string(id) + "\" money=\"" + std::to_string(id * 10) + "\" image=\"\" class=\"" + name +
                "\" name=\"g" + std::to_string(id) + "\"/>";
        }
    }
    return "<?xml version=\"1.0\"?><result>" + body + "</result>";
}

// Fixture for panels built on a catalogue of the test's choice. The gift manager is shared by the
// whole process, so it is reset before and after each test.
class PresentPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setDataRoot(m_dir.path());
        // Comes after the new root is set, so the manager doesn't carry the previous folder's
        // catalogue into this test.
        GiftManager::sharedInstance().resetForNewDataRoot();
    }
    // Runs while the temp folder still exists, as m_dir is destroyed after TearDown.
    void TearDown() override { GiftManager::sharedInstance().resetForNewDataRoot(); }
    // Starts from no catalogue, in memory or on disk, then feeds in the given classes and builds
    // the panel. An empty list skips the reply, which leaves a panel without classes.
    Ref<PresentView> panelFor(const std::vector<std::pair<std::string, int>>& classes)
    {
        // A cache write still queued from an earlier call could otherwise put the file back after
        // it is removed.
        platform::flushFileWriter();
        std::filesystem::remove(GiftManager::cacheFilePath());
        GiftManager::sharedInstance().resetForNewDataRoot();
        if (!classes.empty())
            GiftManager::sharedInstance().giftSuccess(catalogueReply(classes), platform::UserHandle::current());
        // Made last, because the panel takes its tabs from the catalogue as it stands at that
        // moment. The height of 274 is a grid of 234 with a strip of 40 below it.
        return make<PresentView>(Rect { 0, 0, 320, 274 }, nullptr);
    }
    // Gives null when no button has that tag, so callers check the result before using it.
    static Button* tab(PresentView& panel, int i) { return dynamic_cast<Button*>(panel.btnView()->viewWithTag(PresentView::kTabTagBase + i)); }

    test::TempDir m_dir;
};

// Checks three classes, one class and none. The empty case also has to leave the current tab and
// the front grid unset.
TEST_F(PresentPanelTest, OneTabAndOneGridPerClassTheFirstInFront)
{
    struct Case {
        std::vector<std::pair<std::string, int>> classes;
        std::vector<double> tabX;
        double tabWidth;
    };
    // Tabs share the 320 points in whole numbers: three get 106 each and start at 0, 106 and 212,
    // which leaves 2 points over at the right. A single tab takes the full width.
    const Case cases[] = {
        { { { "热门", 3 }, { "浪漫", 3 }, { "奢华", 3 } }, { 0, 106, 212 }, 106 },
        { { { "热门", 3 } }, { 0 }, 320 },
        { {}, {}, 0 },
    };
    for (const Case& c : cases) {
        auto panel = panelFor(c.classes);
        SCOPED_TRACE(c.classes.size());
        EXPECT_EQ(panel->btnView()->frame(), Rect(0, 234, 320, 40));
        for (size_t i = 0; i < c.tabX.size(); ++i) {
            Button* t = tab(*panel, int(i));
            ASSERT_TRUE(t);
            EXPECT_EQ(t->frame(), Rect(c.tabX[i], 0, c.tabWidth, 40));
            EXPECT_EQ(t->title(ControlState::Normal), c.classes[i].first);
            EXPECT_EQ(t->isSelected(), i == 0);
            EXPECT_EQ(t->titleEdgeInsets().left, i == 0 ? -85 : 0);
            auto* grid = dynamic_cast<GiftScrollView*>(panel->viewWithTag(PresentView::kGridTagBase + int(i)));
            ASSERT_TRUE(grid);
            EXPECT_EQ(grid->frame(), Rect(0, 0, 320, 234));
        }
        EXPECT_EQ(panel->currentSelectBtn(), c.tabX.empty() ? nullptr : tab(*panel, 0));
        if (c.tabX.empty()) {
            EXPECT_FALSE(panel->frontGrid()) << "no class: the strip and its line only";
            // The one subview left is the strip's line; a tab would make it two.
            EXPECT_EQ(panel->btnView()->subviews().size(), 1u);
        } else {
            EXPECT_EQ(panel->frontGrid()->tag(), PresentView::kGridTagBase) << "the first class shows first";
        }
    }
}

TEST_F(PresentPanelTest, ATabBringsItsGridToTheFrontAndKeepsItsPage)
{
    // Twenty gifts make three pages, so the first grid has a second page to scroll to. The page it
    // is left on is what must survive the change of tab.
    auto panel = panelFor({ { "热门", 20 }, { "浪漫", 3 } });
    Button* first = tab(*panel, 0);
    Button* second = tab(*panel, 1);
    GiftScrollView* hot = panel->frontGrid();
    hot->scrollView()->setContentOffset({ 320, 0 });
    EXPECT_EQ(hot->pageControl()->currentPage(), 1);

    // Tabs react when the finger goes down, not when it lifts, so the test sends TouchDown.
    second->sendActions(ControlEvent::TouchDown);
    EXPECT_TRUE(second->isSelected());
    EXPECT_EQ(second->titleEdgeInsets().left, -85);
    EXPECT_FALSE(second->image(ControlState::Normal).isNull());
    EXPECT_FALSE(first->isSelected());
    EXPECT_EQ(first->titleEdgeInsets(), EdgeInsets {});
    EXPECT_TRUE(first->image(ControlState::Normal).isNull());
    // Grid tags count up from 200, so 201 is the grid of the second class.
    EXPECT_EQ(panel->frontGrid()->tag(), 201);
    EXPECT_EQ(panel->currentSelectBtn(), second);

    second->sendActions(ControlEvent::TouchDown);
    EXPECT_TRUE(second->isSelected()) << "the current tab tapped again stays as it is";
    EXPECT_EQ(panel->frontGrid()->tag(), 201);

    first->sendActions(ControlEvent::TouchDown);
    // The same object comes back to the front, not an equal one, and that is why its page is still
    // the second.
    EXPECT_EQ(panel->frontGrid(), hot);
    EXPECT_EQ(hot->pageControl()->currentPage(), 1) << "grids are never rebuilt";
}

TEST_F(PresentPanelTest, PagesOfEightBuiltAsTheGridScrolls)
{
    struct Case {
        int gifts;
        int64_t pages;
        size_t lastPageTiles;
    };
    // Page counts round up: 9 gifts need a second page for a single tile, and 17 need a third.
    // Exact multiples such as 8 and 16 add no empty page.
    const Case cases[] = { { 8, 1, 8 }, { 9, 2, 1 }, { 16, 2, 8 }, { 17, 3, 1 }, { 0, 0, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gifts);
        EXPECT_EQ(GiftScrollView::pagesForGiftCount(c.gifts), c.pages);
        if (!c.gifts) {
            // A catalogue without gifts has no class and so no grid in the panel. The grid is
            // therefore made directly for the empty case.
            auto empty = make<GiftScrollView>(Rect { 0, 0, 320, 234 });
            empty->initGiftListView();
            EXPECT_EQ(empty->scrollView()->contentSize().width, 0);
            EXPECT_EQ(empty->pageControl()->numberOfPages(), 0);
            EXPECT_FALSE(empty->pageAt(0));
            continue;
        }
        auto panel = panelFor({ { "热门", c.gifts } });
        GiftScrollView* grid = panel->frontGrid();
        EXPECT_EQ(grid->totalPage(), c.pages);
        EXPECT_EQ(grid->scrollView()->contentSize().width, 320.0 * double(c.pages));
        EXPECT_TRUE(grid->pageAt(0));
        EXPECT_EQ(bool(grid->pageAt(1)), c.pages > 1) << "the first two pages at once";
        // The third page isn't built yet even when there are 17 gifts. Scrolling to it below is
        // what builds it.
        EXPECT_FALSE(grid->pageAt(2));
        // Moves to the start of the last page; with 17 gifts that is 640. The offset change alone
        // must build the page and move the page dots.
        grid->scrollView()->setContentOffset({ 320.0 * double(c.pages - 1), 0 });
        NewPresentViewPanel* last = grid->pageAt(c.pages - 1);
        ASSERT_TRUE(last);
        EXPECT_EQ(last->giftList().size(), c.lastPageTiles);
        EXPECT_EQ(last->frame(), Rect(320.0 * double(c.pages - 1), 0, 320, 234));
        EXPECT_EQ(last->subviews()[0]->frame(), Rect(0, 0, 80, 107)) << "the last page starts at the top left";
        if (c.lastPageTiles == 8) {
            // Tiles are 80 by 107, four to a row, so the eighth is at column 3 of row 1: 3 * 80 =
            // 240 across and 107 down.
            EXPECT_EQ(last->subviews()[7]->frame(), Rect(240, 107, 80, 107));
        }
        EXPECT_EQ(grid->pageControl()->currentPage(), int(c.pages - 1));
        // Page numbers just outside the range, before the first and after the last, must be
        // ignored and build nothing.
        grid->loadScrollViewWithPage(-1);
        grid->loadScrollViewWithPage(c.pages);
        EXPECT_FALSE(grid->pageAt(c.pages));
    }
}

TEST_F(PresentPanelTest, TileTapsChangeNothing)
{
    // Records any gift the panel reports as chosen. Declared before the panel, so it is destroyed
    // after it and the panel's pointer to it stays valid.
    struct Recorder : PresentViewDelegate {
        void presentView(PresentView&, int32_t id) override { chosen.push_back(id); }
        std::vector<int32_t> chosen;
    } recorder;
    auto panel = panelFor({ { "热门", 3 } });
    panel->setDeleagte(&recorder);
    NewPresentViewPanel* page = panel->frontGrid()->pageAt(0);
    ASSERT_TRUE(page);
    auto* tile = dynamic_cast<PresenButtontView*>(page->subviews()[1].get());
    ASSERT_TRUE(tile);
    // The second tile on the page is the gift with id 2, and its button carries that id as the
    // tag.
    EXPECT_EQ(tile->button()->tag(), 2);
    const size_t views = panel->subviews().size();
    tile->button()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_TRUE(recorder.chosen.empty());
    EXPECT_EQ(panel->subviews().size(), views);
    EXPECT_EQ(panel->frontGrid()->tag(), 200);
}

TEST(PresenButtontView, PictureNameAndCentredPrice)
{
    // A one-digit and a five-digit price give labels of very different widths, so centring that
    // held for just one width would fail.
    for (int64_t price : { int64_t(5), int64_t(99999) }) {
        SCOPED_TRACE(price);
        auto tile = make<PresenButtontView>(Gift { ._giftID = 3, ._giftName = "玫瑰", ._giftPrice = price });
        EXPECT_EQ(tile->frame(), Rect());
        EXPECT_EQ(tile->button()->frame(), Rect(5.5, 15, 69, 70));
        EXPECT_EQ(tile->picture()->frame(), Rect(12, 3, 45, 45));
        EXPECT_FALSE(tile->picture()->image().isNull()) << "the placeholder until a picture comes";
        EXPECT_EQ(tile->nameLabel()->text(), "玫瑰");
        EXPECT_EQ(tile->giftPrice()->frame(), Rect(5.5, 87, 69, 19));
        EXPECT_EQ(tile->priceLabel()->text(), std::to_string(price));
        const Rect coin = tile->coin()->frame();
        const Rect label = tile->priceLabel()->frame();
        EXPECT_EQ(coin.minY(), 4);
        EXPECT_DOUBLE_EQ(label.minX(), coin.maxX() + 3);
        // The gap left of the coin must equal the gap right of the label in the strip, which is 69
        // wide.
        EXPECT_NEAR(coin.minX(), 69 - label.maxX(), 0.001) << "the pair is centred in the strip";
        EXPECT_NEAR(label.midY(), 19 / 2.0, 0.001);
        // A left inset of 4 replaces the default 5.5 for both the button and the price strip.
        // Their heights on the tile, 15 and 87, stay as they were.
        tile->setFrame({ 80, 107, 80, 107 }, EdgeInsets { 1, 4, 1, 1 });
        EXPECT_EQ(tile->button()->frame(), Rect(4, 15, 69, 70));
        EXPECT_EQ(tile->giftPrice()->frame(), Rect(4, 87, 69, 19));
    }
}

TEST(PresentViewPanel, BuiltInPagesAndTheirHiddenTiles)
{
    // The built-in list ends with the six membership gifts, from index 56:
    // 1003, 1005, 1002, 1006, 1000 and 1001.
    struct Case {
        int32_t showMe;
        std::vector<bool> hidden;
    };
    // With showMe at 0 all six membership tiles are hidden. At 1 or 2 just the last two, 1000 and
    // 1001, are.
    const Case cases[] = {
        { 0, { true, true, true, true, true, true } },
        { 1, { false, false, false, false, true, true } },
        { 2, { false, false, false, false, true, true } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.showMe);
        // Page 7 with eight to a page starts at index 56, where six gifts are left.
        auto page = make<PresentViewPanel>(Rect { 0, 0, 320, 214 }, 7, 8);
        // Set before addPresent, as the tiles are checked straight after that call.
        page->showMe = [&c] { return c.showMe; };
        page->addPresent({});
        ASSERT_EQ(page->subviews().size(), 6u) << "the last page holds only what is left";
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(page->subviews()[i]->isHidden(), c.hidden[i]) << i;
        // The sixth tile is at column 1 of row 1, so 80 across and 107 down, as if the tiles
        // before it were all showing.
        EXPECT_EQ(page->subviews()[5]->frame(), Rect(80, 107, 80, 107)) << "a hidden tile keeps its place";
    }

    std::vector<int> tapped;
    auto second = make<PresentViewPanel>(Rect { 0, 0, 320, 214 }, 1, 8);
    second->addPresent([&tapped](Button& button) { tapped.push_back(button.tag()); });
    ASSERT_EQ(second->subviews().size(), 8u);
    std::vector<double> buttonX;
    for (auto& view : second->subviews()) {
        auto* tile = static_cast<PresenButtontView*>(view.get());
        buttonX.push_back(tile->frame().minX() + tile->button()->frame().minX());
    }
    // Each button is 69 wide with a gap of 9, so they are 78 apart although the tiles are 80
    // apart. The last ends at 242 + 69 = 311, which leaves 9 of the 320.
    EXPECT_EQ(buttonX, std::vector<double>({ 8, 86, 164, 242, 8, 86, 164, 242 })) << "9 points apart, 9 from the right";
    auto* ninth = static_cast<PresenButtontView*>(second->subviews()[0].get());
    ninth->button()->sendActions(ControlEvent::TouchUpInside);
    ASSERT_EQ(tapped.size(), 1u);
    EXPECT_EQ(tapped[0], int(TalkViewWarnMessage::sharedInstance().getGiftByIndex(8)->_giftID)) << "page 1 starts at gift 8";

    // Page 8 would start at index 64, but the list ends after 62 gifts, so no tile is made and
    // nothing is read past the end.
    auto beyond = make<PresentViewPanel>(Rect { 0, 0, 320, 214 }, 8, 8);
    beyond->addPresent({});
    EXPECT_TRUE(beyond->subviews().empty());
}

}
}
