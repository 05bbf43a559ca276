// A vertical list of rows in sections, asking a data source for its rows and
// a delegate for heights and reactions. Only the visible rows have cells;
// cells that scroll away go back to a pool by reuse identifier.
#pragma once

#include "platform/ui/CellReuse.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace murrex::platform::ui {

enum class TableViewStyle { Plain, Grouped };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewRowAnimation { None, Fade, Right, Left, Top, Bottom, Middle, Automatic };
enum class TableViewCellEditingStyle { None, Delete, Insert };
enum class TableViewSeparatorStyle { None, SingleLine };

// Just numberOfRows and cellForRow must be written; the other methods default to one section
// without titles, an index or editable rows. The table is passed to each call, so one source can
// serve several tables and tell them apart.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRows(TableView&, int section) = 0;
    // The row's content has to be set in full here, because a cell taken from dequeueReusableCell
    // may have shown another row before and can still carry that row's text or state.
    virtual Ref<TableViewCell> cellForRow(TableView&, IndexPath indexPath) = 0;
    virtual std::string titleForHeader(TableView&, int section) { (void)section; return {}; }
    virtual std::string titleForFooter(TableView&, int section) { (void)section; return {}; }
    virtual std::vector<std::string> sectionIndexTitles(TableView&) { return {}; }
    // The default pairs strip entry n with section n, so entry 2 leads to section 2. That fits
    // when sectionIndexTitles has one title per section in section order; a strip that skips
    // sections needs an override to map its entries.
    virtual int sectionForSectionIndexTitle(TableView&, const std::string& title, int index) { (void)title; return index; }
    // Editing is opt-in: with this default no row reports itself editable, even though the
    // delegate's editingStyleForRow answers Delete.
    virtual bool canEditRow(TableView&, IndexPath) { return false; }
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath) { }
};

// Deriving from ScrollViewDelegate lets one object serve both roles. Each method has a default, so
// a delegate overrides just what it needs.
class TableViewDelegate : public ScrollViewDelegate {
public:
    // A negative height means "use the table's default".
    virtual double heightForRow(TableView&, IndexPath) { return -1; }
    virtual double heightForHeader(TableView&, int section) { (void)section; return -1; }
    virtual double heightForFooter(TableView&, int section) { (void)section; return -1; }
    virtual Ref<View> viewForHeader(TableView&, int section) { (void)section; return nullptr; }
    virtual Ref<View> viewForFooter(TableView&, int section) { (void)section; return nullptr; }
    // The optional result lets an override answer with a different row, or with nullopt for no row
    // at all. The default hands back the path it was given.
    virtual std::optional<IndexPath> willSelectRow(TableView&, IndexPath indexPath) { return indexPath; }
    virtual void didSelectRow(TableView&, IndexPath) { }
    virtual void didDeselectRow(TableView&, IndexPath) { }
    virtual void willDisplayCell(TableView&, TableViewCell&, IndexPath) { }
    virtual void accessoryButtonTapped(TableView&, IndexPath) { }
    virtual TableViewCellEditingStyle editingStyleForRow(TableView&, IndexPath) { return TableViewCellEditingStyle::Delete; }
    // The default label is Chinese for "Delete"; a table shown in another language needs an
    // override.
    virtual std::string titleForDeleteConfirmationButton(TableView&, IndexPath) { return "删除"; }
    virtual void willBeginEditingRow(TableView&, IndexPath) { }
    virtual void didEndEditingRow(TableView&, IndexPath) { }
};

class TableView : public ScrollView {
public:
    // The style has no setter, so it has to be chosen here.
    explicit TableView(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;
    const char* className() const override { return "TableView"; }

    TableViewStyle style() const { return m_style; }
    TableViewDataSource* dataSource() const { return m_dataSource; }
    // The table keeps a plain pointer and does not own the source, so the source must outlive its
    // use here or be replaced first. No rows are requested inside this call; it marks the content
    // stale and asks for a layout pass.
    void setDataSource(TableViewDataSource* d) { m_dataSource = d; m_needsReload = true; setNeedsLayout(); }
    // Returns the full delegate type, sparing callers a cast from the ScrollViewDelegate role that
    // the same object fills.
    TableViewDelegate* tableDelegate() const { return m_tableDelegate; }
    // The delegate is also the scroll view's delegate.
    void setDelegate(TableViewDelegate* d);

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double h) { m_rowHeight = h; m_needsReload = true; setNeedsLayout(); }
    double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double h) { m_sectionHeaderHeight = h; }
    double sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(double h) { m_sectionFooterHeight = h; }
    TableViewSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(TableViewSeparatorStyle s) { m_separatorStyle = s; m_needsReload = true; setNeedsLayout(); }
    const Color& separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const Color& c) { m_separatorColor = c; m_needsReload = true; setNeedsLayout(); }
    // The separator inset every cell takes; unset, each cell keeps its own.
    std::optional<EdgeInsets> separatorInset() const { return m_separatorInset; }
    // An inset of all zeros still counts as set and is different from unset, since the member is
    // an optional.
    void setSeparatorInset(EdgeInsets inset) { m_separatorInset = inset; m_needsReload = true; setNeedsLayout(); }
    View* tableHeaderView() const { return m_tableHeaderView.get(); }
    void setTableHeaderView(Ref<View> view);
    View* tableFooterView() const { return m_tableFooterView.get(); }
    void setTableFooterView(Ref<View> view);
    View* backgroundView() const { return m_backgroundView.get(); }
    void setBackgroundView(Ref<View> view);
    void setSectionIndexColor(const Color& c) { m_indexColor = c; setNeedsDisplay(); }
    void setAllowsSelection(bool on) { m_allowsSelection = on; }
    void setAllowsSelectionDuringEditing(bool on) { m_allowsSelectionDuringEditing = on; }

    // ---- cells
    // Registers how to make cells for an identifier; dequeue then never fails.
    void registerCell(const std::string& identifier, std::function<Ref<TableViewCell>()> factory);
    // A pooled cell, a new registered one, or nullptr.
    Ref<TableViewCell> dequeueReusableCell(const std::string& identifier);
    void reloadData();
    // These pointers carry no ownership. A cell that scrolls away can be pooled and later stand
    // for another row, so keep an index path rather than a cell pointer across scrolling or a
    // reload.
    std::vector<TableViewCell*> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    TableViewCell* cellForRow(IndexPath indexPath);
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    // point is in the table's content coordinates.
    std::optional<IndexPath> indexPathForRowAtPoint(Point point);
    Rect rectForRow(IndexPath indexPath);
    Rect rectForSection(int section);
    Rect rectForHeaderInSection(int section);
    int numberOfSections();
    int numberOfRows(int section);
    void scrollToRow(IndexPath indexPath, TableViewScrollPosition position, bool animated);

    // ---- selection
    std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }
    void selectRow(std::optional<IndexPath> indexPath, bool animated, TableViewScrollPosition position = TableViewScrollPosition::None);
    void deselectRow(IndexPath indexPath, bool animated);

    // ---- editing
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated = false);
    void beginUpdates();
    void endUpdates();
    // Paths are positions after the insertion. With row 2 selected, inserting rows 2 and 3 moves
    // the selection to row 4.
    void insertRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
    // Paths are positions before the deletion. With row 3 selected, deleting rows 0 and 1 moves
    // the selection to row 1; deleting row 3 itself drops it.
    void deleteRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
    void reloadRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
    void insertSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    void deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    void reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    // The row showing its delete button after a swipe, if any.
    std::optional<IndexPath> rowShowingDeleteConfirmation() const { return m_swiped; }
    // What a left swipe over the row does.
    void swipeToDelete(IndexPath indexPath);

    // The section index strip along the right edge (for the driver and tests).
    std::vector<std::string> sectionIndexTitles() const { return m_indexTitles; }
    // The index counts entries in the strip, not sections; the two differ when the data source
    // maps titles through its own sectionForSectionIndexTitle.
    void tapSectionIndex(int index);

    void layoutSubviews() override;
    void draw(GraphicsContext& context) override;
    void touchesBegan(const Touches&) override;
    void touchesMoved(const Touches&) override;
    void touchesEnded(const Touches&) override;
    void touchesCancelled(const Touches&) override;

private:
    // The measured layout of one section. Entry i of rowTops and entry i of rowHeights describe
    // the same row, so the two vectors must keep equal lengths.
    struct Section {
        double top { 0 };
        double headerHeight { 0 };
        double footerHeight { 0 };
        std::vector<double> rowTops;
        std::vector<double> rowHeights;
        double bottom { 0 };
        std::string headerTitle;
        std::string footerTitle;
    };
    void rebuildGeometry();
    void ensureGeometry();
    void layoutCells();
    void recycle(Ref<TableViewCell> cell);
    void configureCell(TableViewCell& cell, IndexPath indexPath);
    Ref<View> makeHeaderView(int section, bool footer);
    void applyChanges(int expectedDelta, int section);
    // Moves every stored index path (selection, swiped row) past inserted
    // rows (given in their new places) or deleted rows (in their old
    // places); a path whose row was deleted is dropped.
    void shiftStoredPaths(const std::vector<IndexPath>& rows, bool inserted);
    void endSwipe();
    std::string deleteButtonTitle(IndexPath indexPath);
    TableViewCell* cellAtTouch(const Touches& touches);

    TableViewStyle m_style;
    TableViewDataSource* m_dataSource { nullptr };
    TableViewDelegate* m_tableDelegate { nullptr };
    // The fallback when the delegate's heightForRow returns a negative value: -1 gives 44 unless
    // setRowHeight changed it.
    double m_rowHeight { 44 };
    // Negative means no height has been set, whereas 0 is a real height.
    double m_sectionHeaderHeight { -1 };
    double m_sectionFooterHeight { -1 };
    TableViewSeparatorStyle m_separatorStyle { TableViewSeparatorStyle::SingleLine };
    Color m_separatorColor { Color::separator() };
    std::optional<EdgeInsets> m_separatorInset;
    Ref<View> m_tableHeaderView;
    Ref<View> m_tableFooterView;
    Ref<View> m_backgroundView;
    Color m_indexColor { Color::tint() };
    bool m_allowsSelection { true };
    bool m_allowsSelectionDuringEditing { false };
    CellReuse<TableViewCell> m_cells;
    // The key is a section number with a flag, as in makeHeaderView's arguments, so a section's
    // header and footer can both be stored.
    std::map<std::pair<int, bool>, Ref<View>> m_headerViews;
    std::vector<Section> m_sections;
    std::vector<std::string> m_indexTitles;
    Ref<View> m_indexView;
    // Starts true so that a new table counts as not yet loaded, without an explicit reloadData.
    bool m_needsReload { true };
    // Kept as a path rather than a cell because cells are reused for other rows. The price is that
    // inserting or deleting rows must shift it, along with m_swiped.
    std::optional<IndexPath> m_selected;
    std::optional<IndexPath> m_swiped;
    bool m_editing { false };
    int m_updateDepth { 0 };
    bool m_pendingReload { false };
    // Not an owning pointer: it must not be used once the table has given the cell up.
    TableViewCell* m_touchedCell { nullptr };
    Ref<SwipeGestureRecognizer> m_swipe;
    std::unique_ptr<GestureRecognizerDelegate> m_swipeDelegate;
};

}
