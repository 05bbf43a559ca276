#include "UiFixture.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventDispatcher.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

using namespace murrex::platform::ui;
using murrex::test::UiTest;

namespace {

// Two sections of contacts; rows can be deleted.
class Contacts : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<std::vector<std::string>> sections { {}, {} };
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
            cell = make<TableViewCell>(TableViewCellStyle::Subtitle, "contact");
        }
        cell->textLabel()->setText(sections[ip.section][ip.row]);
        return cell;
    }
    std::string titleForHeader(TableView&, int s) override { return s == 0 ? "好友" : "同事"; }
    std::vector<std::string> sectionIndexTitles(TableView&) override { return { "H", "T" }; }
    double heightForRow(TableView&, IndexPath ip) override { return ip.section == 1 ? 60 : 44; }
    void didSelectRow(TableView&, IndexPath ip) override { selected.push_back(ip); }
    bool canEditRow(TableView&, IndexPath ip) override { return ip.section == 0; }
    void commitEditingStyle(TableView& table, TableViewCellEditingStyle style, IndexPath ip) override
    {
        ASSERT_EQ(style, TableViewCellEditingStyle::Delete);
        committed.push_back(ip);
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
        window->layoutIfNeeded();
    }
    void TearDown() override
    {
        table->setDataSource(nullptr);
        table->setDelegate(nullptr);
        UiTest::TearDown();
    }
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
    EXPECT_EQ(data.cellsMade, 11);
    EXPECT_EQ(table->contentSize().height, 22 + 30 * 44 + 22 + 5 * 60);

    table->setContentOffset({ 0, 44 * 20 });
    table->layoutIfNeeded();
    EXPECT_EQ(data.cellsMade, 11); // every cell came back from the pool
    EXPECT_EQ(table->cellForRow({ 0, 0 }), nullptr);
    ASSERT_NE(table->cellForRow({ 0, 25 }), nullptr);
    EXPECT_EQ(table->cellForRow({ 0, 25 })->textLabel()->text(), "好友25");

    auto at = table->indexPathForRowAtPoint({ 10, 22 + 30 * 44 + 22 + 61 });
    ASSERT_TRUE(at);
    EXPECT_EQ(*at, (IndexPath { 1, 1 }));
    EXPECT_EQ(table->rectForRow({ 1, 1 }), Rect(0, 22 + 30 * 44 + 22 + 60, 320, 60));
}

TEST_F(Tables, TapSelectsScrollToRowAndSectionIndex)
{
    tap({ 100, 22 + 44 * 2 + 10 });
    ASSERT_EQ(data.selected.size(), 1u);
    EXPECT_EQ(data.selected[0], (IndexPath { 0, 2 }));
    EXPECT_TRUE(table->cellForRow({ 0, 2 })->isSelected());
    table->deselectRow({ 0, 2 }, false);
    EXPECT_FALSE(table->indexPathForSelectedRow());

    table->scrollToRow({ 0, 29 }, TableViewScrollPosition::Bottom, false);
    EXPECT_EQ(table->contentOffset().y, 22 + 30 * 44 - 480);
    EXPECT_NE(table->cellForRow({ 0, 29 }), nullptr);

    table->tapSectionIndex(1);
    EXPECT_EQ(table->contentOffset().y, table->maximumOffset().y); // section 1 is near the end
    table->tapSectionIndex(0);
    EXPECT_EQ(table->contentOffset().y, 0);
}

TEST_F(Tables, SwipeToDeleteShowsTheButtonAndCommits)
{
    auto& d = EventDispatcher::shared();
    double y = 22 + 44 * 3 + 20;
    d.touchDown({ 250, y });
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

    window->layoutIfNeeded();
    Rect button = cell->deleteButton()->convertRect(cell->deleteButton()->bounds(), nullptr);
    tap(button.center());
    ASSERT_EQ(data.committed.size(), 1u);
    EXPECT_EQ(data.committed[0], (IndexPath { 0, 3 }));
    EXPECT_EQ(table->numberOfRows(0), 29);
    EXPECT_EQ(table->cellForRow({ 0, 3 })->textLabel()->text(), "好友4");

    // Rows the data source cannot edit do not offer the button.
    table->swipeToDelete({ 1, 0 });
    EXPECT_FALSE(table->rowShowingDeleteConfirmation());
}

TEST_F(Tables, EditModeAndTheStylingHook)
{
    table->setEditing(true);
    auto* cell = table->cellForRow({ 0, 0 });
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->isEditing());
    table->swipeToDelete({ 0, 0 });
    cell->deleteButton()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(data.committed.size(), 1u);
    table->setEditing(false);
    EXPECT_FALSE(table->cellForRow({ 0, 0 })->isEditing());

    Appearance::addTableViewHook([](TableView& t) { t.setSeparatorColor(Color::red()); });
    auto styled = make<TableView>();
    EXPECT_EQ(styled->separatorColor(), Color::red());
    Appearance::clearHooks();
}
