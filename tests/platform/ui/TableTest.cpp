/*
 * Tests the table view against an invented list of contacts, and the cell pool it shares with the
 * collection view on its own. Contacts answers the table's questions and records its calls; the
 * Tables fixture shows it in a 320 by 480 table at the window's origin. A test changes the rows in
 * Contacts first and then calls reloadData, insertRows or deleteRows, so that the table's
 * questions meet the new rows. Expected positions are sums of 22-point headers, 44-point rows in
 * the first section and 60-point rows in the second.
 */
#include "UiFixture.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/CellReuse.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/EventDispatcher.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

using namespace murrex::platform::ui;
using murrex::test::UiTest;

namespace {

// Two sections of contacts; rows can be deleted.
class Contacts : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<std::vector<std::string>> sections { {}, {} };
    // Grows only when the pool had no cell to give, so a steady count means cells were reused.
    int cellsMade = 0;
    std::vector<IndexPath> asked;
    std::vector<IndexPath> selected;
    std::vector<IndexPath> committed;

    Contacts()
    {
        for (int i = 0; i < 30; ++i)
            sections[0].push_back("好友" + std::to_string(i));
        for (int i = 0; i < 5; ++i)
            sections[1].push_back("同事" + std::to_string(i));
    }
    int numberOfSections(TableView&) override { return int(sections.size()); }
    int numberOfRows(TableView&, int s) override { return int(sections[s].size()); }
    Ref<TableViewCell> cellForRow(TableView& table, IndexPath ip) override
    {
        asked.push_back(ip);
        auto cell = table.dequeueReusableCell("contact");
        if (!cell) {
            ++cellsMade;
            // Carries the identifier asked for above; under another one the cell would not be
            // found again in the pool.
            cell = make<TableViewCell>(TableViewCellStyle::Subtitle, "contact");
        }
        // Set on every call, since a reused cell may still show the text of its earlier row.
        cell->textLabel()->setText(sections[ip.section][ip.row]);
        return cell;
    }
    std::string titleForHeader(TableView&, int s) override { return s == 0 ? "好友" : "同事"; }
    std::vector<std::string> sectionIndexTitles(TableView&) override { return { "H", "T" }; }
    // Two heights make a position in the second section a real sum, not a row number times one
    // height.
    double heightForRow(TableView&, IndexPath ip) override { return ip.section == 1 ? 60 : 44; }
    void didSelectRow(TableView&, IndexPath ip) override { selected.push_back(ip); }
    bool canEditRow(TableView&, IndexPath ip) override { return ip.section == 0; }
    void commitEditingStyle(TableView& table, TableViewCellEditingStyle style, IndexPath ip) override
    {
        // A failed ASSERT returns from this method, so nothing is deleted for another style.
        ASSERT_EQ(style, TableViewCellEditingStyle::Delete);
        committed.push_back(ip);
        // The row leaves the data before the table is told, so numberOfRows already gives the new
        // count when the table asks.
        sections[ip.section].erase(sections[ip.section].begin() + ip.row);
        table.deleteRows({ ip }, TableViewRowAnimation::Automatic);
    }
};

class Tables : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        window = make<Window>();
        window->makeKeyAndVisible();
        table = make<TableView>(Rect(0, 0, 320, 480));
        table->setDataSource(&data);
        table->setDelegate(&data);
        window->addSubview(table);
        // Lays the table out now, so that each test starts with its first cells on screen.
        window->layoutIfNeeded();
    }
    void TearDown() override
    {
        // The table holds plain pointers to data; they are cleared before the base class tears
        // down the rest.
        table->setDataSource(nullptr);
        table->setDelegate(nullptr);
        UiTest::TearDown();
    }
    // Takes window coordinates. They equal content coordinates here only while the table is not
    // scrolled, because its frame starts at (0, 0).
    void tap(Point p)
    {
        EventDispatcher::shared().touchDown(p);
        EventDispatcher::shared().touchUp(p);
    }
    Contacts data;
    Ref<Window> window;
    Ref<TableView> table;
};

}

TEST_F(Tables, OnlyVisibleRowsGetCellsAndScrolledOutCellsAreReused)
{
    // 22-point header, then 44-point rows: rows 0..10 reach into 480 points.
    auto visible = table->indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(visible.front(), (IndexPath { 0, 0 }));
    EXPECT_EQ(visible.back(), (IndexPath { 0, 10 }));
    // Row 10 starts at 22 + 440 = 462 and row 11 only at 506, past the 480-point edge, which makes
    // eleven cells.
    EXPECT_EQ(data.cellsMade, 11);
    EXPECT_EQ(table->contentSize().height, 22 + 30 * 44 + 22 + 5 * 60);

    // Offset 880 shows content from 880 to 1360: rows 19 to 29 and part of the second header,
    // which starts at 1342. That is eleven rows again, so the eleven cells already made are just
    // enough.
    table->setContentOffset({ 0, 44 * 20 });
    table->layoutIfNeeded();
    EXPECT_EQ(data.cellsMade, 11); // every cell came back from the pool
    // Only rows on screen have a cell; others give null.
    EXPECT_EQ(table->cellForRow({ 0, 0 }), nullptr);
    ASSERT_NE(table->cellForRow({ 0, 25 }), nullptr);
    EXPECT_EQ(table->cellForRow({ 0, 25 })->textLabel()->text(), "好友25");

    // The second section's rows start at 1364 and are 60 high, so 61 points further down is one
    // point into its row 1.
    auto at = table->indexPathForRowAtPoint({ 10, 22 + 30 * 44 + 22 + 61 });
    ASSERT_TRUE(at);
    EXPECT_EQ(*at, (IndexPath { 1, 1 }));
    EXPECT_EQ(table->rectForRow({ 1, 1 }), Rect(0, 22 + 30 * 44 + 22 + 60, 320, 60));
}

TEST_F(Tables, TapSelectsScrollToRowAndSectionIndex)
{
    // Row 2 covers 110 to 154, and the tap lands at 120.
    tap({ 100, 22 + 44 * 2 + 10 });
    ASSERT_EQ(data.selected.size(), 1u);
    EXPECT_EQ(data.selected[0], (IndexPath { 0, 2 }));
    EXPECT_TRUE(table->cellForRow({ 0, 2 })->isSelected());
    table->deselectRow({ 0, 2 }, false);
    EXPECT_FALSE(table->indexPathForSelectedRow());

    table->scrollToRow({ 0, 29 }, TableViewScrollPosition::Bottom, false);
    // Row 29 ends at 1342; placing that end at the bottom of the 480-point table gives 862.
    EXPECT_EQ(table->contentOffset().y, 22 + 30 * 44 - 480);
    EXPECT_NE(table->cellForRow({ 0, 29 }), nullptr);

    table->tapSectionIndex(1);
    // The section's header is at 1342, but the 1664 points of content cannot scroll beyond 1664 -
    // 480 = 1184, so the jump stops there.
    EXPECT_EQ(table->contentOffset().y, table->maximumOffset().y); // section 1 is near the end
    table->tapSectionIndex(0);
    EXPECT_EQ(table->contentOffset().y, 0);
}

TEST_F(Tables, ASearchBarHeadingTheListKeepsItsFieldClearOfTheIndex)
{
    auto bar = make<SearchBar>(Rect(0, 0, 320, 44));
    table->setTableHeaderView(bar);
    table->reloadData();
    window->layoutIfNeeded();
    double field = bar->textField()->frame().maxX();
    EXPECT_LE(field, 320 - 16); // the index's column is 16 points wide

    // Without an index the field reaches the bar's margin again.
    table->setDataSource(nullptr);
    table->reloadData();
    window->layoutIfNeeded();
    // Compared with the earlier edge instead of a fixed number, so the test does not depend on the
    // bar's margin.
    EXPECT_GT(bar->textField()->frame().maxX(), field);
}

TEST_F(Tables, AnEmptyListShowsNoIndex)
{
    auto bar = make<SearchBar>(Rect(0, 0, 320, 44));
    table->setTableHeaderView(bar);
    table->reloadData();
    window->layoutIfNeeded();
    double withIndex = bar->textField()->frame().maxX();

    // Every row gone: the index has nothing to jump to and goes too.
    for (auto& section : data.sections)
        section.clear();
    table->reloadData();
    window->layoutIfNeeded();
    // The data source still returns its two index titles; the field widens only because there are
    // no rows left.
    EXPECT_GT(bar->textField()->frame().maxX(), withIndex);
    // The index view may remain among the subviews as long as it is hidden.
    for (auto& sub : table->subviews())
        EXPECT_TRUE(sub->isHidden() || std::string(sub->className()) != "SectionIndex");
}

TEST_F(Tables, ATapSurvivesAReloadBetweenTouchDownAndTouchUp)
{
    // A refresh from the network reloads the table while the finger is down.
    Point p { 100, 22 + 44 * 3 + 10 };
    // Row 3 covers 154 to 198, and the touch is at 164.
    EventDispatcher::shared().touchDown(p);
    table->reloadData();
    // The cell is looked up again because the reload may give the row another one; the highlight
    // must be on whichever cell shows it now.
    EXPECT_TRUE(table->cellForRow({ 0, 3 })->isHighlighted());
    EventDispatcher::shared().touchUp(p);
    ASSERT_EQ(data.selected.size(), 1u);
    EXPECT_EQ(data.selected[0], (IndexPath { 0, 3 }));

    // The reload took the touched row away: no selection.
    data.selected.clear();
    table->deselectRow({ 0, 3 }, false);
    EventDispatcher::shared().touchDown(p);
    // With two rows left, the second section's first row covers 132 to 192 and now lies under the
    // finger at 164. Lifting the finger must not select that row either.
    data.sections[0].resize(2);
    table->reloadData();
    EventDispatcher::shared().touchUp(p);
    EXPECT_TRUE(data.selected.empty());
}

TEST_F(Tables, SwipeToDeleteShowsTheButtonAndCommits)
{
    auto& d = EventDispatcher::shared();
    double y = 22 + 44 * 3 + 20;
    d.touchDown({ 250, y });
    // Five moves of 25 points go 125 points left with no change in y, which makes the drag a swipe
    // and not a scroll.
    for (int i = 1; i <= 5; ++i) {
        advance(0.02);
        d.touchMove({ 250.0 - i * 25, y });
    }
    d.touchUp({ 125, y });
    ASSERT_TRUE(table->rowShowingDeleteConfirmation());
    EXPECT_EQ(*table->rowShowingDeleteConfirmation(), (IndexPath { 0, 3 }));
    TableViewCell* cell = table->cellForRow({ 0, 3 });
    ASSERT_TRUE(cell && cell->isShowingDeleteConfirmation());
    EXPECT_EQ(cell->deleteButton()->currentTitle(), "删除");
    EXPECT_TRUE(data.selected.empty()); // the swipe selected nothing

    // The button needs its final frame before its centre can be tapped.
    window->layoutIfNeeded();
    // Converting to nullptr gives window coordinates, which tap expects.
    Rect button = cell->deleteButton()->convertRect(cell->deleteButton()->bounds(), nullptr);
    tap(button.center());
    ASSERT_EQ(data.committed.size(), 1u);
    EXPECT_EQ(data.committed[0], (IndexPath { 0, 3 }));
    EXPECT_EQ(table->numberOfRows(0), 29);
    // The row after the deleted one has moved up into its place.
    EXPECT_EQ(table->cellForRow({ 0, 3 })->textLabel()->text(), "好友4");

    // Rows the data source cannot edit do not offer the button.
    table->swipeToDelete({ 1, 0 });
    // canEditRow refuses the second section.
    EXPECT_FALSE(table->rowShowingDeleteConfirmation());
}

TEST_F(Tables, EditModeAndTheStylingHook)
{
    table->setEditing(true);
    auto* cell = table->cellForRow({ 0, 0 });
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->isEditing());
    table->swipeToDelete({ 0, 0 });
    // Fires the button's action without a touch. This runs commitEditingStyle and removes the row,
    // so the cell pointer is not used after it; the check below looks up row 0 anew.
    cell->deleteButton()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(data.committed.size(), 1u);
    table->setEditing(false);
    EXPECT_FALSE(table->cellForRow({ 0, 0 })->isEditing());

    Appearance::addTableViewHook([](TableView& t) { t.setSeparatorColor(Color::red()); });
    auto styled = make<TableView>();
    EXPECT_EQ(styled->separatorColor(), Color::red());
    // Hooks are shared by the whole process; left in place, this one would also colour the tables
    // of later tests.
    Appearance::clearHooks();
}

// Inserted rows are named in their new places, deleted ones in their old:
// the selection moves with its row before any cell is drawn again.
TEST_F(Tables, SelectionFollowsItsRowThroughInsertsAndDeletes)
{
    // One change to the rows and where the selection should be afterwards; an empty after means
    // that nothing stays selected. The rows are handed to the table in the order written here,
    // sorted or not.
    struct Case {
        const char* what;
        IndexPath selected;
        bool insert;
        std::vector<IndexPath> rows;
        std::optional<IndexPath> after;
    } cases[] = {
        { "insert above", { 0, 3 }, true, { { 0, 1 } }, IndexPath { 0, 4 } },
        { "insert at its place", { 0, 3 }, true, { { 0, 3 } }, IndexPath { 0, 4 } },
        { "insert below", { 0, 3 }, true, { { 0, 4 } }, IndexPath { 0, 3 } },
        { "two inserts, given out of order", { 0, 3 }, true, { { 0, 5 }, { 0, 0 } }, IndexPath { 0, 4 } },
        { "two inserts, both above", { 0, 3 }, true, { { 0, 4 }, { 0, 0 } }, IndexPath { 0, 5 } },
        { "insert in another section", { 0, 3 }, true, { { 1, 0 } }, IndexPath { 0, 3 } },
        { "delete above", { 0, 3 }, false, { { 0, 1 } }, IndexPath { 0, 2 } },
        { "delete below", { 0, 3 }, false, { { 0, 5 } }, IndexPath { 0, 3 } },
        { "delete two above", { 0, 3 }, false, { { 0, 2 }, { 0, 0 } }, IndexPath { 0, 1 } },
        { "delete the selected row", { 0, 3 }, false, { { 0, 3 } }, std::nullopt },
        { "delete in another section", { 0, 3 }, false, { { 1, 0 } }, IndexPath { 0, 3 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigns new contents to the same object, so the table's pointers to it stay valid and
        // each case starts from the full list.
        data = Contacts();
        table->reloadData();
        table->selectRow(c.selected, false);
        auto sorted = c.rows;
        std::sort(sorted.begin(), sorted.end());
        if (c.insert) {
            // Going upwards makes each row number a final place. With rows 0 and 4, the first
            // insert moves the selected row from 3 to 4, and the second, at 4, pushes it on to 5.
            for (const auto& r : sorted)
                data.sections[r.section].insert(data.sections[r.section].begin() + r.row, "新" + std::to_string(r.row));
            table->insertRows(c.rows, TableViewRowAnimation::Automatic);
        } else {
            // Going downwards keeps the old row numbers true: erasing row 2 before row 0 shifts
            // nothing that is still to be erased.
            for (auto r = sorted.rbegin(); r != sorted.rend(); ++r)
                data.sections[r->section].erase(data.sections[r->section].begin() + r->row);
            table->deleteRows(c.rows, TableViewRowAnimation::Automatic);
        }
        window->layoutIfNeeded();
        EXPECT_EQ(table->indexPathForSelectedRow(), c.after);
        // The row drawn selected is the same row as before.
        std::vector<std::string> drawnSelected;
        for (auto* cell : table->visibleCells())
            if (cell->isSelected())
                drawnSelected.push_back(cell->textLabel()->text());
        if (c.after) {
            // The name comes from the place before the change, since a contact keeps its name when
            // it moves: selected at row 3 and pushed to row 4, it still reads 好友3.
            const std::string name = (c.selected.section == 0 ? "好友" : "同事") + std::to_string(c.selected.row);
            EXPECT_EQ(drawnSelected, std::vector<std::string> { name });
        } else {
            EXPECT_TRUE(drawnSelected.empty());
        }
    }
}

TEST_F(Tables, TheSwipedRowKeepsItsDeleteButtonWhenRowsAreInsertedAbove)
{
    table->swipeToDelete({ 0, 2 });
    ASSERT_EQ(table->rowShowingDeleteConfirmation(), (IndexPath { 0, 2 }));
    data.sections[0].insert(data.sections[0].begin(), "新");
    table->insertRows({ { 0, 0 } }, TableViewRowAnimation::Automatic);
    window->layoutIfNeeded();
    ASSERT_EQ(table->rowShowingDeleteConfirmation(), (IndexPath { 0, 3 }));
    EXPECT_EQ(table->cellForRow({ 0, 3 })->textLabel()->text(), "好友2");
    EXPECT_TRUE(table->cellForRow({ 0, 3 })->isShowingDeleteConfirmation());
    // The old place now belongs to the contact that was at row 1, and it must not inherit the
    // button.
    EXPECT_FALSE(table->cellForRow({ 0, 2 })->isShowingDeleteConfirmation());

    // The swiped contact itself is removed, at its new place 3.
    data.sections[0].erase(data.sections[0].begin() + 3);
    table->deleteRows({ { 0, 3 } }, TableViewRowAnimation::Automatic);
    EXPECT_EQ(table->rowShowingDeleteConfirmation(), std::nullopt) << "its row is gone";
}

// The cell pools and the cells on screen that tables and grids share.
template <class Cell>
class CellReuseTest : public UiTest { };
using CellKinds = ::testing::Types<TableViewCell, CollectionViewCell>;
// Runs the test below once for each cell type. The two differ in that the table cell is made with
// an identifier and the collection cell without one, which decides whether a recycled cell is
// pooled.
TYPED_TEST_SUITE(CellReuseTest, CellKinds);

TYPED_TEST(CellReuseTest, PoolsByIdentifierAndRecyclesWhatLeavesTheScreen)
{
    using Cell = TypeParam;
    CellReuse<Cell> cells;
    int made = 0;
    cells.registerCell("row", [&] {
        ++made;
        Ref<Cell> cell;
        // Must be decided at compile time: the branch for the other type assigns a cell of the
        // wrong class and would not compile.
        if constexpr (std::is_same_v<Cell, TableViewCell>)
            cell = make<TableViewCell>(TableViewCellStyle::Default, "row");
        else
            cell = make<CollectionViewCell>();
        return cell;
    });
    EXPECT_EQ(cells.dequeue("other"), nullptr) << "no factory, nothing pooled";
    auto host = make<View>();
    std::vector<Cell*> recycled;
    // Told of each cell that leaves the screen, pooled or not.
    cells.setRecycleObserver([&](Cell* c) { recycled.push_back(c); });
    for (int r = 0; r < 4; ++r) {
        auto cell = cells.dequeue("row");
        ASSERT_TRUE(cell);
        host->addSubview(cell);
        // Records which cell stands at the path; adding it to a parent view is the caller's part,
        // done just before.
        cells.show({ 0, r }, cell);
    }
    EXPECT_EQ(made, 4);
    ASSERT_NE(cells.cellAt({ 0, 2 }), nullptr);
    EXPECT_EQ(cells.indexPathOf(cells.cellAt({ 0, 2 })), (IndexPath { 0, 2 }));
    // Held here: a cell that is not pooled goes when it is recycled.
    Ref<View> second = cells.cellAt({ 0, 1 })->ref();

    // Takes rows 0 and 1 off the screen and leaves 2 and 3 at their paths.
    cells.recycleVisibleIf([](IndexPath ip) { return ip.row < 2; });
    EXPECT_EQ(cells.visibleIndexPaths(), (std::vector<IndexPath> { { 0, 2 }, { 0, 3 } }));
    EXPECT_EQ(recycled.size(), 2u);
    EXPECT_EQ(second->superview(), nullptr) << "off the screen";
    if constexpr (std::is_same_v<Cell, TableViewCell>) {
        EXPECT_EQ(cells.pooled("row"), 2u);
        // Two cells were pooled and one is taken out, so one remains and the factory is not
        // called.
        auto again = cells.dequeue("row");
        EXPECT_EQ(made, 4) << "a pooled cell comes back before a new one is made";
        EXPECT_EQ(cells.pooled("row"), 1u);
    } else {
        EXPECT_EQ(cells.pooled(""), 0u) << "a cell without an identifier is not kept";
    }
    cells.recycleAt({ 0, 3 });
    cells.recycleAllVisible();
    EXPECT_TRUE(cells.visibleCells().empty());
    // Two cells went through recycleVisibleIf, one through recycleAt and the last through
    // recycleAllVisible; each was reported once.
    EXPECT_EQ(recycled.size(), 4u);
}
