// Table geometry, cell reuse, selection, editing and row updates.
#include "platform/ui/TableView.h"
#include "platform/ui/DrawnText.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableViewCell.h"

#include "platform/foundation/Log.h"

#include <algorithm>

namespace murrex::platform::ui {

namespace {

// Lays out sections and rows from a data source, fetches cells only for rows in sight, and handles
// taps, swipes and row changes. rebuildGeometry() collects counts and heights and stores absolute
// positions in m_sections; layoutCells() uses them to recycle and place cells. Setters that affect
// positions raise m_needsReload, and ensureGeometry() reloads when a query or layout next needs
// them. Row changes end in applyChanges(), which reloads the table instead of moving cells, so the
// selected and swiped paths are shifted beforehand.
constexpr double kIndexWidth = 16;

// Agreeing to every pair lets the row swipe be recognized beside other gestures, such as a scroll
// drag.
class SwipeAlongside final : public GestureRecognizerDelegate {
public:
    bool shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override { return true; }
};

// The section index strip: a tap or drag picks a title.
class SectionIndexView final : public View, public DrawsText {
public:
    explicit SectionIndexView(TableView* table) : m_table(table) { }
    const char* className() const override { return "SectionIndex"; }
    std::vector<std::string> titles;
    Color color;
    std::vector<TextRun> drawnText() const override
    {
        std::vector<TextRun> runs;
        // Each title gets an equal share of the height; the check avoids dividing by zero titles.
        double h = titles.empty() ? 0 : bounds().height() / titles.size();
        for (size_t i = 0; i < titles.size(); ++i)
            runs.push_back({ titles[i], TextStyle { Font::boldSystemFont(11), color, TextAlignment::Center }, Rect(0, i * h, bounds().width(), h) });
        return runs;
    }
    void draw(GraphicsContext& g) override
    {
        for (const TextRun& run : drawnText())
            g.drawText(run.text, run.rect, run.style);
    }
    void pick(const Touches& t)
    {
        if (t.empty() || titles.empty() || !m_table)
            return;
        double y = t.front()->locationIn(this).y;
        // With 26 titles in 364 points each takes 14, so y = 30 picks 2. A drag past the end, at y
        // = 400, would give 28 and is clamped to 25.
        int index = std::clamp(int(y / (bounds().height() / titles.size())), 0, int(titles.size()) - 1);
        m_table->tapSectionIndex(index);
    }
    void touchesBegan(const Touches& t) override { pick(t); }
    void touchesMoved(const Touches& t) override { pick(t); }
    void touchesEnded(const Touches&) override { }
    // Not owned; the table's destructor clears it because this view may be held longer than the
    // table.
    TableView* m_table;
};

}

TableView::TableView(Rect frame, TableViewStyle style)
    : ScrollView(frame)
    , m_style(style)
{
    setAlwaysBounceVertical(true);
    setBackgroundColor(style == TableViewStyle::Grouped ? Color::groupTableBackground() : Color::whiteColor());
    // m_touchedCell is a bare pointer, and a cell back in the pool may be reused for another row,
    // so the touch must let go of it.
    m_cells.setRecycleObserver([this](TableViewCell* cell) {
        if (m_touchedCell == cell)
            m_touchedCell = nullptr;
    });
    m_swipeDelegate = std::make_unique<SwipeAlongside>();
    m_swipe = make<SwipeGestureRecognizer>();
    // Both directions are recognized: left opens the delete button and right closes it.
    m_swipe->setDirection(unsigned(SwipeDirection::Left) | unsigned(SwipeDirection::Right));
    m_swipe->setDelegate(m_swipeDelegate.get());
    m_swipe->addAction([this](GestureRecognizer& g) {
        auto& swipe = static_cast<SwipeGestureRecognizer&>(g);
        if (swipe.state() != GestureState::Ended)
            return;
        if (swipe.recognizedDirection() == SwipeDirection::Right) {
            endSwipe();
            return;
        }
        if (auto ip = indexPathForRowAtPoint(swipe.locationIn(this)))
            swipeToDelete(*ip);
    });
    addGestureRecognizer(m_swipe);
    // Runs last, so a style set there replaces the defaults above.
    Appearance::styleTableView(*this);
}

TableView::~TableView()
{
    if (m_indexView)
        static_cast<SectionIndexView*>(m_indexView.get())->m_table = nullptr;
}

void TableView::setDelegate(TableViewDelegate* d)
{
    m_tableDelegate = d;
    // The scroll view keeps its own delegate pointer, so both must be set together.
    ScrollView::setDelegate(d);
    // Heights and header views come from the delegate, so stored positions are out of date.
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setTableHeaderView(Ref<View> view)
{
    if (m_tableHeaderView)
        m_tableHeaderView->removeFromSuperview();
    m_tableHeaderView = std::move(view);
    if (m_tableHeaderView)
        addSubview(m_tableHeaderView);
    // The header's height moves every section below it. A null view just removes the old one.
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setTableFooterView(Ref<View> view)
{
    if (m_tableFooterView)
        m_tableFooterView->removeFromSuperview();
    m_tableFooterView = std::move(view);
    if (m_tableFooterView)
        addSubview(m_tableFooterView);
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setBackgroundView(Ref<View> view)
{
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    if (m_backgroundView)
        insertSubview(m_backgroundView, 0);
    // Layout is enough here, as the background takes no room among the rows.
    setNeedsLayout();
}

// ---- cells

void TableView::registerCell(const std::string& identifier, std::function<Ref<TableViewCell>()> factory)
{
    m_cells.registerCell(identifier, std::move(factory));
}

Ref<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) { return m_cells.dequeue(identifier); }

void TableView::recycle(Ref<TableViewCell> cell) { m_cells.recycle(std::move(cell)); }

// Returns all shown cells and drops all header views before measuring again. The touched path is
// read first, since indexPathForCell() can find only cells that are still on show.
void TableView::reloadData()
{
    // A finger on a row stays on that row's new cell: a refresh arriving
    // between touch-down and touch-up does not swallow the tap.
    std::optional<IndexPath> touched = m_touchedCell ? indexPathForCell(m_touchedCell) : std::nullopt;
    if (m_touchedCell)
        m_touchedCell->setHighlighted(false);
    m_touchedCell = nullptr;
    m_cells.recycleAllVisible();
    for (auto& [key, v] : m_headerViews)
        v->removeFromSuperview();
    m_headerViews.clear();
    // The delete button went with its cell; applyChanges() keeps a copy of the path to bring it
    // back.
    m_swiped.reset();
    // Cleared before the work below, because queries such as cellForRow() can lead back to
    // ensureGeometry(), which would start another reload.
    m_needsReload = false;
    rebuildGeometry();
    layoutCells();
    // The new data may be shorter. If the row is gone the touch is dropped, and lifting the finger
    // selects nothing.
    if (touched && touched->section < int(m_sections.size()) && touched->row < int(m_sections[touched->section].rowHeights.size())) {
        m_touchedCell = cellForRow(*touched);
        if (m_touchedCell)
            m_touchedCell->setHighlighted(true);
    }
}

int TableView::numberOfSections()
{
    ensureGeometry();
    return int(m_sections.size());
}

int TableView::numberOfRows(int section)
{
    ensureGeometry();
    return section >= 0 && size_t(section) < m_sections.size() ? int(m_sections[section].rowHeights.size()) : 0;
}

void TableView::ensureGeometry()
{
    // Several setters in a row thus cost one reload, made when positions are first needed.
    if (m_needsReload)
        reloadData();
}

// Walks the sections from top to bottom with a running y. In a plain table with one titled section
// and three 44-point rows, the header takes 0 to 22, the rows start at 22, 66 and 110, and the
// section ends at 154.
void TableView::rebuildGeometry()
{
    m_sections.clear();
    double y = 0;
    Rect b = bounds();
    if (m_tableHeaderView) {
        Rect f = m_tableHeaderView->frame();
        m_tableHeaderView->setFrame(Rect(0, 0, b.width(), f.height()));
        y = f.height();
    }
    // No data source, or a negative count, means an empty table.
    int sections = m_dataSource ? std::max(0, m_dataSource->numberOfSections(*this)) : 0;
    bool grouped = m_style == TableViewStyle::Grouped;
    for (int s = 0; s < sections; ++s) {
        Section sec;
        sec.top = y;
        sec.headerTitle = m_dataSource->titleForHeader(*this, s);
        sec.footerTitle = m_dataSource->titleForFooter(*this, s);
        bool headerView = false, footerView = false;
        // A negative height means that the delegate leaves the choice to the table.
        double hh = m_tableDelegate ? m_tableDelegate->heightForHeader(*this, s) : -1;
        // The delegate's header view is shown at the delegate's height too.
        if (m_tableDelegate)
            if (auto v = m_tableDelegate->viewForHeader(*this, s)) {
                // Stored under the section and a footer flag, where makeHeaderView() finds it and
                // builds no label of its own.
                m_headerViews[{ s, false }] = v;
                headerView = true;
            }
        if (hh < 0) {
            // The table-wide height comes first, then the header view's own height, then a default
            // for a title. A grouped section without a title still gets a gap, larger above the
            // first one.
            hh = m_sectionHeaderHeight >= 0 ? m_sectionHeaderHeight
                : headerView ? m_headerViews[{ s, false }]->frame().height()
                : !sec.headerTitle.empty() ? (grouped ? 38 : 22)
                : (grouped ? (s == 0 ? 35 : 17) : 0);
        }
        sec.headerHeight = hh;
        y += hh;
        int rows = std::max(0, m_dataSource->numberOfRows(*this, s));
        for (int r = 0; r < rows; ++r) {
            double h = m_tableDelegate ? m_tableDelegate->heightForRow(*this, { s, r }) : -1;
            if (h < 0)
                h = m_rowHeight;
            // rowTops and rowHeights grow together and share the row as index; rowTops ascends,
            // which the search in layoutCells() needs.
            sec.rowTops.push_back(y);
            sec.rowHeights.push_back(h);
            y += h;
        }
        double fh = m_tableDelegate ? m_tableDelegate->heightForFooter(*this, s) : -1;
        if (m_tableDelegate)
            if (auto v = m_tableDelegate->viewForFooter(*this, s)) {
                m_headerViews[{ s, true }] = v;
                footerView = true;
            }
        if (fh < 0) {
            fh = m_sectionFooterHeight >= 0 ? m_sectionFooterHeight
                : footerView ? m_headerViews[{ s, true }]->frame().height()
                : !sec.footerTitle.empty() ? (grouped ? 30 : 22)
                : (grouped ? 17 : 0);
        }
        sec.footerHeight = fh;
        y += fh;
        sec.bottom = y;
        m_sections.push_back(std::move(sec));
    }
    if (m_tableFooterView) {
        Rect f = m_tableFooterView->frame();
        m_tableFooterView->setFrame(Rect(0, y, b.width(), f.height()));
        y += f.height();
    }
    setContentSize({ b.width(), y });

    m_indexTitles = m_dataSource ? m_dataSource->sectionIndexTitles(*this) : std::vector<std::string> {};
    // An index with no row to jump to would only stand over the empty list.
    bool anyRow = std::any_of(m_sections.begin(), m_sections.end(), [](const Section& sec) { return !sec.rowHeights.empty(); });
    if (!anyRow)
        m_indexTitles.clear();
    // Made on first need and then kept; without titles it is hidden, not removed.
    if (!m_indexTitles.empty() && !m_indexView) {
        m_indexView = make<SectionIndexView>(this);
        addSubview(m_indexView);
    }
    if (m_indexView) {
        auto* iv = static_cast<SectionIndexView*>(m_indexView.get());
        iv->titles = m_indexTitles;
        iv->color = m_indexColor;
        iv->setHidden(m_indexTitles.empty());
        iv->setNeedsDisplay();
    }
    // A search bar heading the list keeps its field clear of the index, as
    // the phone narrows it.
    if (auto* bar = dynamic_cast<SearchBar*>(m_tableHeaderView.get()))
        bar->setTrailingRoom(m_indexTitles.empty() ? 0 : kIndexWidth + 4);
}

// Gives the stored view if there is one, otherwise builds a titled one and stores it until the
// next reload. Null means that there is nothing to show: no title or no height. The section must
// exist.
Ref<View> TableView::makeHeaderView(int section, bool footer)
{
    if (auto it = m_headerViews.find({ section, footer }); it != m_headerViews.end())
        return it->second;
    const Section& sec = m_sections[section];
    const std::string& title = footer ? sec.footerTitle : sec.headerTitle;
    double h = footer ? sec.footerHeight : sec.headerHeight;
    if (title.empty() || h <= 0)
        return nullptr;
    auto v = make<View>(Rect(0, 0, bounds().width(), h));
    bool grouped = m_style == TableViewStyle::Grouped;
    if (!grouped && !footer)
        v->setBackgroundColor(Color::rgb(247, 247, 247));
    // A grouped header's label sits near the bottom: at height 38 it runs from 14 to 34, leaving 4
    // points above the rows.
    auto label = make<Label>(Rect(15, grouped && !footer ? h - 24 : 0, bounds().width() - 30, grouped && !footer ? 20 : h));
    label->setText(title);
    label->setFont(grouped ? Font(13) : Font::boldSystemFont(14));
    label->setTextColor(grouped ? Color::rgb(107, 107, 112) : Color::black());
    label->setNumberOfLines(footer ? 0 : 1);
    v->addSubview(label);
    m_headerViews[{ section, footer }] = v;
    return v;
}

// Runs for each cell about to be shown, since a reused cell still carries the selection, callbacks
// and editing state of its former row.
void TableView::configureCell(TableViewCell& cell, IndexPath ip)
{
    cell.setSelected(m_selected && *m_selected == ip);
    // The last row of a grouped section ends flush; no separators when off.
    bool last = ip.section >= 0 && size_t(ip.section) < m_sections.size() && size_t(ip.row) + 1 == m_sections[ip.section].rowTops.size();
    cell.setSeparatorColor(m_separatorStyle == TableViewSeparatorStyle::None || (last && m_style == TableViewStyle::Grouped) ? Color::clear() : m_separatorColor);
    if (m_separatorInset)
        cell.setSeparatorInset(*m_separatorInset);
    bool editable = m_dataSource && m_dataSource->canEditRow(*this, ip);
    // The callbacks live in the cell, and the table holds the cell, so a strong reference back
    // would keep both alive.
    std::weak_ptr<Responder> weak = weak_from_this();
    TableViewCell* raw = &cell;
    auto commit = [weak, raw] {
        auto me = weak.lock();
        if (!me)
            return;
        auto* table = static_cast<TableView*>(me.get());
        // Looks the row up when the button is pressed, because rows may have moved since the cell
        // was configured.
        if (auto at = table->indexPathForCell(raw)) {
            // The swipe is closed before the data source is told: commitEditingStyle() may change
            // the rows, after which this cell can stand for another one.
            table->m_swiped.reset();
            raw->hideDeleteConfirmation();
            if (table->m_dataSource)
                table->m_dataSource->commitEditingStyle(*table, TableViewCellEditingStyle::Delete, *at);
        }
    };
    // Set to null for a row that can't be edited, which clears a callback left from earlier use.
    cell.onDelete = editable ? std::function<void()>(commit) : nullptr;
    cell.onEditControl = editable ? std::function<void()>([weak, raw] {
        auto me = weak.lock();
        if (!me)
            return;
        auto* table = static_cast<TableView*>(me.get());
        if (auto at = table->indexPathForCell(raw))
            table->swipeToDelete(*at);
    })
                                  : nullptr;
    cell.onAccessoryButton = [weak, raw] {
        auto me = weak.lock();
        if (!me)
            return;
        auto* table = static_cast<TableView*>(me.get());
        if (auto at = table->indexPathForCell(raw); at && table->m_tableDelegate)
            table->m_tableDelegate->accessoryButtonTapped(*table, *at);
    };
    cell.setEditing(m_editing && editable);
}

void TableView::layoutCells()
{
    if (!m_dataSource)
        return;
    // The origin of the bounds follows the scroll offset, so this rectangle can be compared
    // directly with row positions.
    Rect b = bounds();
    Rect visible = b;
    // Cells that left the visible area go back to the pool.
    m_cells.recycleVisibleIf([&](IndexPath ip) {
        // An empty rectangle means that the row no longer exists, or has no height, and its cell
        // is recycled too.
        Rect r = rectForRow(ip);
        if (r.intersects(visible) && !r.isEmpty())
            return false;
        // Scrolling the swiped row out of sight ends its swipe.
        if (m_swiped && *m_swiped == ip)
            m_swiped.reset();
        return true;
    });
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const Section& sec = m_sections[s];
        if (sec.bottom < visible.minY() || sec.top > visible.maxY())
            continue;
        // Rows: binary search for the first visible one.
        auto first = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), visible.minY());
        // upper_bound finds the first row starting below the top edge, so the one before it may
        // still be partly visible. With tops 22, 66 and 110 and an edge at 70 it finds row 2, and
        // the loop starts at row 1. An edge above all rows starts at 0.
        size_t r = first == sec.rowTops.begin() ? 0 : size_t(first - sec.rowTops.begin()) - 1;
        for (; r < sec.rowTops.size() && sec.rowTops[r] < visible.maxY(); ++r) {
            IndexPath ip { s, int(r) };
            Rect frame(0, sec.rowTops[r], b.width(), sec.rowHeights[r]);
            if (TableViewCell* shown = m_cells.cellAt(ip)) {
                // A cell already on show is only moved; it is not fetched or configured again.
                shown->setFrame(frame);
            } else {
                Ref<TableViewCell> cell = m_dataSource->cellForRow(*this, ip);
                if (!cell) {
                    logWarning("ui", "table data source gave no cell");
                    // A blank cell stands in, so that the code below can rely on having one.
                    cell = make<TableViewCell>();
                }
                cell->setFrame(frame);
                configureCell(*cell, ip);
                // Called after configureCell() so that the delegate has the last word on the
                // cell's look.
                if (m_tableDelegate)
                    m_tableDelegate->willDisplayCell(*this, *cell, ip);
                // Cells go in at the bottom, just above the background view, so headers and the
                // index stay over them.
                insertSubview(cell, m_backgroundView ? 1 : 0);
                m_cells.show(ip, cell);
            }
        }
        for (bool footer : { false, true }) {
            double h = footer ? sec.footerHeight : sec.headerHeight;
            if (h <= 0)
                continue;
            auto v = makeHeaderView(s, footer);
            if (!v)
                continue;
            double y = footer ? sec.bottom - h : sec.top;
            // Plain tables keep the current section's header at the top.
            if (!footer && m_style == TableViewStyle::Plain) {
                double stickTop = b.y() + contentInset().top;
                // The header sticks to the top edge until its section runs out and pushes it up.
                // With a 22-point header, a section ending at 500, no footer and the edge at 490,
                // y is min(490, 478) = 478.
                y = std::min(std::max(y, stickTop), sec.bottom - sec.footerHeight - h);
            }
            v->setFrame(Rect(0, y, b.width(), h));
            if (v->superview() != this)
                addSubview(v);
            else
                bringSubviewToFront(v.get());
        }
    }
    if (m_indexView && !m_indexTitles.empty()) {
        // Allows 14 points per title but stays 20 short of the view: 26 titles take 364 points in
        // a view 480 high.
        double h = std::min(b.height() - 20, m_indexTitles.size() * 14.0);
        m_indexView->setFrame(Rect(b.maxX() - kIndexWidth, b.y() + (b.height() - h) / 2, kIndexWidth, h));
        bringSubviewToFront(m_indexView.get());
    }
    if (m_backgroundView)
        m_backgroundView->setFrame(b);
}

void TableView::layoutSubviews()
{
    ensureGeometry();
    layoutCells();
}

std::vector<TableViewCell*> TableView::visibleCells()
{
    // Lays out first, so the answer fits the current offset and data.
    layoutIfNeeded();
    return m_cells.visibleCells();
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows()
{
    layoutIfNeeded();
    return m_cells.visibleIndexPaths();
}

// Null for a row that is out of sight, since only shown rows have a cell.
TableViewCell* TableView::cellForRow(IndexPath ip)
{
    layoutIfNeeded();
    return m_cells.cellAt(ip);
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const { return m_cells.indexPathOf(cell); }

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p)
{
    ensureGeometry();
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const Section& sec = m_sections[s];
        if (p.y < sec.top || p.y >= sec.bottom)
            continue;
        // A row includes its top edge but not its bottom one, so a point on a border belongs to
        // the lower row. A point in a header or footer matches no row.
        for (size_t r = 0; r < sec.rowTops.size(); ++r)
            if (p.y >= sec.rowTops[r] && p.y < sec.rowTops[r] + sec.rowHeights[r])
                return IndexPath { s, int(r) };
    }
    return std::nullopt;
}

// Gives an empty rectangle for a path outside the table, which applyChanges() uses to tell that a
// row is gone.
Rect TableView::rectForRow(IndexPath ip)
{
    ensureGeometry();
    if (ip.section < 0 || size_t(ip.section) >= m_sections.size())
        return {};
    const Section& sec = m_sections[ip.section];
    if (ip.row < 0 || size_t(ip.row) >= sec.rowTops.size())
        return {};
    return { 0, sec.rowTops[ip.row], bounds().width(), sec.rowHeights[ip.row] };
}

Rect TableView::rectForSection(int s)
{
    ensureGeometry();
    if (s < 0 || size_t(s) >= m_sections.size())
        return {};
    return { 0, m_sections[s].top, bounds().width(), m_sections[s].bottom - m_sections[s].top };
}

Rect TableView::rectForHeaderInSection(int s)
{
    ensureGeometry();
    if (s < 0 || size_t(s) >= m_sections.size())
        return {};
    // This is the header's place in the content, not where a plain table pins it while scrolling.
    return { 0, m_sections[s].top, bounds().width(), m_sections[s].headerHeight };
}

void TableView::scrollToRow(IndexPath ip, TableViewScrollPosition position, bool animated)
{
    Rect r = rectForRow(ip);
    // Row 0 of a section without rows is allowed and scrolls to the section's header instead.
    if (r.isEmpty() && !(ip.row == 0 && ip.section >= 0 && size_t(ip.section) < m_sections.size()))
        return;
    if (r.isEmpty())
        r = rectForHeaderInSection(ip.section);
    Rect b = bounds();
    Point o = contentOffset();
    switch (position) {
    case TableViewScrollPosition::Top: o.y = r.minY(); break;
    case TableViewScrollPosition::Middle: o.y = r.midY() - b.height() / 2; break;
    case TableViewScrollPosition::Bottom: o.y = r.maxY() - b.height(); break;
    // Moves no further than needed: in a view 400 high at offset 100, a row from 480 to 524 gives
    // offset 124, and a row fully in view changes nothing.
    case TableViewScrollPosition::None:
        if (r.minY() < o.y)
            o.y = r.minY();
        else if (r.maxY() > o.y + b.height())
            o.y = r.maxY() - b.height();
        break;
    }
    Point lo = minimumOffset(), hi = maximumOffset();
    // Near either end the row can't reach the requested place, so the offset stops at the limit.
    o.y = std::clamp(o.y, lo.y, hi.y);
    setContentOffset(o, animated);
    layoutIfNeeded();
}

void TableView::tapSectionIndex(int index)
{
    if (index < 0 || size_t(index) >= m_indexTitles.size() || !m_dataSource)
        return;
    // The data source does the mapping because titles need not match sections one to one.
    int section = m_dataSource->sectionForSectionIndexTitle(*this, m_indexTitles[index], index);
    if (section < 0 || section >= numberOfSections())
        return;
    Rect r = rectForHeaderInSection(section);
    Point o { contentOffset().x, std::clamp(r.minY(), minimumOffset().y, maximumOffset().y) };
    setContentOffset(o);
    layoutIfNeeded();
}

// ---- selection

void TableView::selectRow(std::optional<IndexPath> ip, bool animated, TableViewScrollPosition position)
{
    if (m_selected)
        if (auto* c = cellForRow(*m_selected))
            c->setSelected(false, animated);
    // Stored before scrolling, so a cell that comes into view on the way is already shown as
    // selected by configureCell(). No delegate call is made here; touchesEnded() does that for
    // taps.
    m_selected = ip;
    if (!ip)
        return;
    if (position != TableViewScrollPosition::None)
        scrollToRow(*ip, position, animated);
    if (auto* c = cellForRow(*ip))
        c->setSelected(true, animated);
}

void TableView::deselectRow(IndexPath ip, bool animated)
{
    if (auto* c = cellForRow(ip))
        c->setSelected(false, animated);
    // Deselecting some other row leaves the stored selection alone.
    if (m_selected && *m_selected == ip)
        m_selected.reset();
}

TableViewCell* TableView::cellAtTouch(const Touches& touches)
{
    if (touches.empty())
        return nullptr;
    auto ip = indexPathForRowAtPoint(touches.front()->locationIn(this));
    return ip ? cellForRow(*ip) : nullptr;
}

void TableView::touchesBegan(const Touches& touches)
{
    m_touchedCell = nullptr;
    if (m_swiped)
        return; // the tap only closes the delete button
    if (!m_allowsSelection || (m_editing && !m_allowsSelectionDuringEditing))
        return;
    if (auto* cell = cellAtTouch(touches)) {
        m_touchedCell = cell;
        cell->setHighlighted(true);
    }
}

void TableView::touchesMoved(const Touches& touches)
{
    // Leaving the row gives up the tap for good; moving back does not highlight it again.
    if (m_touchedCell && cellAtTouch(touches) != m_touchedCell) {
        m_touchedCell->setHighlighted(false);
        m_touchedCell = nullptr;
    }
}

void TableView::touchesEnded(const Touches& touches)
{
    if (m_swiped) {
        endSwipe();
        return;
    }
    TableViewCell* cell = m_touchedCell;
    m_touchedCell = nullptr;
    if (!cell)
        return;
    cell->setHighlighted(false);
    // The cell may have lost its row during the touch, and the finger must lift on the same cell.
    auto ip = indexPathForCell(cell);
    if (!ip || cellAtTouch(touches) != cell)
        return;
    // The delegate can refuse by returning nothing, or name another row to select instead.
    std::optional<IndexPath> target = m_tableDelegate ? m_tableDelegate->willSelectRow(*this, *ip) : ip;
    if (!target)
        return;
    if (m_selected && *m_selected != *target) {
        // Copied because deselectRow() clears m_selected, and didDeselectRow() still needs the
        // path.
        IndexPath old = *m_selected;
        deselectRow(old, false);
        if (m_tableDelegate)
            m_tableDelegate->didDeselectRow(*this, old);
    }
    selectRow(*target, false);
    // Holds the table until the end of the method, as didSelectRow() may drop the last other
    // reference to it.
    auto keep = ref();
    if (m_tableDelegate)
        m_tableDelegate->didSelectRow(*this, *target);
}

void TableView::touchesCancelled(const Touches&)
{
    if (m_touchedCell)
        m_touchedCell->setHighlighted(false);
    m_touchedCell = nullptr;
}

// ---- editing

void TableView::swipeToDelete(IndexPath ip)
{
    if (!m_dataSource || !m_dataSource->canEditRow(*this, ip))
        return;
    if (m_tableDelegate && m_tableDelegate->editingStyleForRow(*this, ip) != TableViewCellEditingStyle::Delete)
        return;
    // Closes any other open row, so at most one shows the button. It clears m_swiped and so must
    // come before the assignment below.
    endSwipe();
    TableViewCell* cell = cellForRow(ip);
    if (!cell)
        return;
    m_swiped = ip;
    if (m_tableDelegate)
        m_tableDelegate->willBeginEditingRow(*this, ip);
    cell->showDeleteConfirmation(deleteButtonTitle(ip));
}

std::string TableView::deleteButtonTitle(IndexPath ip)
{
    return m_tableDelegate ? m_tableDelegate->titleForDeleteConfirmationButton(*this, ip) : "删除";
}

void TableView::endSwipe()
{
    if (!m_swiped)
        return;
    IndexPath ip = *m_swiped;
    // Cleared before the callbacks, so a nested endSwipe() returns at once.
    m_swiped.reset();
    if (auto* cell = cellForRow(ip))
        cell->hideDeleteConfirmation();
    if (m_tableDelegate)
        m_tableDelegate->didEndEditingRow(*this, ip);
}

void TableView::setEditing(bool editing, bool animated)
{
    if (m_editing == editing)
        return;
    endSwipe();
    m_editing = editing;
    // Only cells on show are updated; the others get the editing state from configureCell() when
    // they appear.
    for (const auto& [ip, cell] : m_cells.visible())
        cell->setEditing(editing && m_dataSource && m_dataSource->canEditRow(*this, ip), animated);
}

void TableView::beginUpdates() { ++m_updateDepth; }

void TableView::endUpdates()
{
    // Updates may nest, and only the outermost end reloads, once, if a change was recorded. An
    // extra call at depth 0 does nothing.
    if (m_updateDepth > 0 && --m_updateDepth == 0 && m_pendingReload) {
        m_pendingReload = false;
        applyChanges(0, -1);
    }
}

// Takes the announced change in row count and its section; 0 and -1 skip the comparison. With 3
// rows before, 1 announced and 5 now, it logs a change of 2 and carries on.
void TableView::applyChanges(int expectedDelta, int section)
{
    // A data source whose counts disagree with the announced change is a
    // programming error elsewhere; the table shows what the data source says.
    if (section >= 0 && size_t(section) < m_sections.size() && m_dataSource && expectedDelta != 0) {
        int before = int(m_sections[section].rowHeights.size());
        int now = m_dataSource->numberOfRows(*this, section);
        if (now != before + expectedDelta)
            logWarning("ui", "table rows changed by " + std::to_string(now - before) + ", announced " + std::to_string(expectedDelta));
    }
    // Inside a batch only the need for a reload is noted.
    if (m_updateDepth > 0) {
        m_pendingReload = true;
        return;
    }
    std::optional<IndexPath> selected = m_selected;
    // reloadData() clears m_swiped, so the path is saved here.
    std::optional<IndexPath> swiped = m_swiped;
    reloadData();
    if (selected && rectForRow(*selected).isEmpty())
        m_selected.reset();
    // The row showing its delete button keeps it in its new place.
    if (swiped && !rectForRow(*swiped).isEmpty()) {
        if (auto* cell = cellForRow(*swiped)) {
            m_swiped = swiped;
            cell->showDeleteConfirmation(deleteButtonTitle(*swiped));
        }
    }
    // Keep the offset valid when rows went away.
    Point o = contentOffset();
    Point hi = maximumOffset();
    if (o.y > hi.y)
        setContentOffset({ o.x, hi.y });
    // Lays out once more because the offset may just have changed which rows are in sight.
    layoutCells();
}

namespace {
// Counts per section so several paths in one section are checked together.
std::map<int, int> bySection(const std::vector<IndexPath>& rows)
{
    std::map<int, int> m;
    for (auto& r : rows)
        ++m[r.section];
    return m;
}
}

void TableView::shiftStoredPaths(const std::vector<IndexPath>& rows, bool inserted)
{
    std::vector<IndexPath> sorted = rows;
    // The order matters for inserts: a path at row 3 with inserts at 2 and 4 moves to 4 and then
    // 5, whereas taking 4 first would leave it at 4. binary_search below needs sorted input as
    // well.
    std::sort(sorted.begin(), sorted.end());
    for (std::optional<IndexPath>* stored : { &m_selected, &m_swiped }) {
        if (!*stored)
            continue;
        IndexPath& ip = **stored;
        if (inserted) {
            // New places, ascending: each one at or above the path pushes it down.
            for (const IndexPath& r : sorted)
                if (r.section == ip.section && r.row <= ip.row)
                    ++ip.row;
        } else if (std::binary_search(sorted.begin(), sorted.end(), ip)) {
            // The row itself was deleted, so there is nothing left to point to.
            stored->reset();
        } else {
            // Deleted rows are given by their old places, so all are counted against the unchanged
            // path: deleting 1 and 3 moves row 5 to 3.
            const int before = int(std::count_if(sorted.begin(), sorted.end(),
                [&](const IndexPath& r) { return r.section == ip.section && r.row < ip.row; }));
            ip.row -= before;
        }
    }
}

void TableView::insertRows(const std::vector<IndexPath>& rows, TableViewRowAnimation)
{
    // Shifted before applyChanges(), which restores the swipe and checks the selection at the new
    // paths.
    shiftStoredPaths(rows, true);
    auto counts = bySection(rows);
    // The count can be checked only when all rows lie in one section; otherwise the table reloads
    // without checking.
    if (counts.size() == 1)
        applyChanges(counts.begin()->second, counts.begin()->first);
    else
        applyChanges(0, -1);
}

void TableView::deleteRows(const std::vector<IndexPath>& rows, TableViewRowAnimation)
{
    shiftStoredPaths(rows, false);
    auto counts = bySection(rows);
    if (counts.size() == 1)
        applyChanges(-counts.begin()->second, counts.begin()->first);
    else
        applyChanges(0, -1);
}

void TableView::reloadRows(const std::vector<IndexPath>& rows, TableViewRowAnimation)
{
    // Places don't change, so no stored path is shifted. The cells go back to the pool at once,
    // even in a batch where the reload waits for endUpdates().
    for (auto& r : rows)
        m_cells.recycleAt(r);
    applyChanges(0, -1);
}

void TableView::insertSections(const std::vector<int>&, TableViewRowAnimation) { applyChanges(0, -1); }
void TableView::deleteSections(const std::vector<int>&, TableViewRowAnimation) { applyChanges(0, -1); }
void TableView::reloadSections(const std::vector<int>&, TableViewRowAnimation) { applyChanges(0, -1); }

void TableView::draw(GraphicsContext& g) { ScrollView::draw(g); }

}
