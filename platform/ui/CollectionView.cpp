// Flow-layout grid with cell reuse.
#include "platform/ui/CollectionView.h"

#include "platform/foundation/Log.h"

#include <algorithm>

namespace murrex::platform::ui {

// Lays items out in rows that wrap, and keeps cells just for the items in view. rebuild() asks the
// data source and delegate for counts and sizes and stores a frame for each item; layoutCells()
// compares those frames with the bounds, recycles cells that left and asks for cells that came in.
// Queries that need frames reload first when m_needsReload is set. Selection is held by index path
// in the grid, not in the cells, so it lasts while a cell is away in the pool.
CollectionViewCell::CollectionViewCell()
{
    m_contentView = make<View>();
    addSubview(m_contentView);
}

void CollectionViewCell::setSelected(bool selected)
{
    m_selected = selected;
    updateSelection();
}

void CollectionViewCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    updateSelection();
}

void CollectionViewCell::setSelectedBackgroundView(Ref<View> view)
{
    // The old view must leave the hierarchy before its reference is replaced, or it would stay
    // behind as a subview.
    if (m_selectedBackground)
        m_selectedBackground->removeFromSuperview();
    m_selectedBackground = std::move(view);
    updateSelection();
}

void CollectionViewCell::updateSelection()
{
    if (!m_selectedBackground)
        return;
    bool on = m_selected || m_highlighted;
    // Index 0 puts the background behind the content view. The superview test avoids inserting it
    // again when highlight turns into selection.
    if (on && m_selectedBackground->superview() != this)
        insertSubview(m_selectedBackground, 0);
    else if (!on)
        m_selectedBackground->removeFromSuperview();
    setNeedsLayout();
}

// Clears the state but keeps the background view, so a pooled cell can show it again.
void CollectionViewCell::prepareForReuse()
{
    m_selected = m_highlighted = false;
    updateSelection();
}

void CollectionViewCell::layoutSubviews()
{
    m_contentView->setFrame(bounds());
    if (m_selectedBackground)
        m_selectedBackground->setFrame(bounds());
}

CollectionView::CollectionView(Rect frame, FlowLayout layout)
    : ScrollView(frame)
    , m_layout(layout)
{
    setAlwaysBounceVertical(true);
    // m_touched is a plain pointer. Clearing it when its cell is recycled keeps a touch in
    // progress from acting on a cell that now waits in the pool or shows another item.
    m_cells.setRecycleObserver([this](CollectionViewCell* cell) {
        if (m_touched == cell)
            m_touched = nullptr;
    });
}

void CollectionView::setDelegate(CollectionViewDelegate* d)
{
    m_collectionDelegate = d;
    ScrollView::setDelegate(d);
    // The delegate supplies item sizes, so a new one makes the stored frames stale.
    m_needsReload = true;
    setNeedsLayout();
}

void CollectionView::registerCell(const std::string& identifier, std::function<Ref<CollectionViewCell>()> factory)
{
    m_cells.registerCell(identifier, std::move(factory));
}

// An identifier without a factory or a pooled cell gets a plain cell, so the result is not null.
Ref<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& identifier, IndexPath)
{
    Ref<CollectionViewCell> cell = m_cells.dequeue(identifier);
    if (!cell)
        cell = make<CollectionViewCell>();
    // Stamped on each cell, for recycle() files a cell under this name and would drop one whose
    // name is empty.
    cell->m_reuseIdentifier = identifier;
    return cell;
}

// Recycles first, so the cells are back in the pool when layoutCells() asks for new ones. The flag
// is cleared before the data source and delegate are called, so a query they make on the grid does
// not start another reload. m_selected is kept.
void CollectionView::reloadData()
{
    m_cells.recycleAllVisible();
    m_touched = nullptr;
    m_needsReload = false;
    rebuild();
    layoutCells();
}

void CollectionView::rebuild()
{
    m_frames.clear();
    m_counts.clear();
    double width = bounds().width();
    double y = 0;
    int sections = m_dataSource ? std::max(0, m_dataSource->numberOfSections(*this)) : 0;
    for (int s = 0; s < sections; ++s) {
        int n = std::max(0, m_dataSource->numberOfItems(*this, s));
        m_counts.push_back(n);
        const EdgeInsets& in = m_layout.sectionInset;
        y += in.top;
        double x = in.left, rowHeight = 0;
        // In a width of 100 with side insets of 10, items 25 wide and 2 apart start at 10, 37 and
        // 64; the third ends at 89. The next would run from 91 to 116, past 90, so it wraps to 10.
        // The 0.001 forgives rounding in rows that fit exactly. The first item of a row never
        // wraps, so one wider than the row leaves no empty row above it.
        for (int i = 0; i < n; ++i) {
            Size size = m_layout.itemSize;
            if (m_collectionDelegate)
                if (auto s2 = m_collectionDelegate->sizeForItem(*this, { s, i }))
                    size = *s2;
            // Wrap when the item would pass the right inset.
            if (x > in.left && x + size.width > width - in.right + 0.001) {
                x = in.left;
                y += rowHeight + m_layout.minimumLineSpacing;
                rowHeight = 0;
            }
            m_frames[{ s, i }] = Rect(x, y, size.width, size.height);
            x += size.width + m_layout.minimumInteritemSpacing;
            // The tallest item sets the row height; shorter ones stay at the top of the row.
            rowHeight = std::max(rowHeight, size.height);
        }
        // Adds the last row without line spacing. A section with no items still takes its top and
        // bottom insets.
        y += rowHeight + in.bottom;
    }
    setContentSize({ width, y });
}

void CollectionView::layoutCells()
{
    if (!m_dataSource)
        return;
    Rect visible = bounds();
    // Leaving cells go first, so that cellForItem() below can dequeue them for the items coming
    // in. Index paths without a frame are dropped as well.
    m_cells.recycleVisibleIf([&](IndexPath ip) {
        auto f = m_frames.find(ip);
        return f == m_frames.end() || !f->second.intersects(visible);
    });
    for (auto& [ip, frame] : m_frames) {
        if (!frame.intersects(visible) || m_cells.isShown(ip))
            continue;
        auto cell = m_dataSource->cellForItem(*this, ip);
        if (!cell) {
            logWarning("ui", "collection data source gave no cell");
            // The item is not marked as shown, so the next layout asks for its cell again.
            continue;
        }
        cell->setFrame(frame);
        // Set from the grid's own record, since a reused cell has had its selection cleared.
        cell->setSelected(m_selected && *m_selected == ip);
        addSubview(cell);
        m_cells.show(ip, cell);
    }
}

void CollectionView::layoutSubviews()
{
    if (m_needsReload)
        reloadData();
    else
        layoutCells();
}

std::vector<CollectionViewCell*> CollectionView::visibleCells()
{
    layoutIfNeeded();
    return m_cells.visibleCells();
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems()
{
    layoutIfNeeded();
    return m_cells.visibleIndexPaths();
}

CollectionViewCell* CollectionView::cellForItem(IndexPath ip)
{
    layoutIfNeeded();
    return m_cells.cellAt(ip);
}

// Searches the stored frames rather than the cells, so items out of view are found too. A point in
// the spacing between items gives nullopt.
std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p)
{
    if (m_needsReload)
        reloadData();
    for (auto& [ip, f] : m_frames)
        if (f.contains(p))
            return ip;
    return std::nullopt;
}

Rect CollectionView::frameForItem(IndexPath ip)
{
    if (m_needsReload)
        reloadData();
    auto it = m_frames.find(ip);
    return it == m_frames.end() ? Rect {} : it->second;
}

int CollectionView::numberOfItems(int section)
{
    if (m_needsReload)
        reloadData();
    return section >= 0 && size_t(section) < m_counts.size() ? m_counts[section] : 0;
}

// Passing nullopt clears the selection. Items out of view have no cell to update; layoutCells()
// gives them the right state when they come in.
void CollectionView::selectItem(std::optional<IndexPath> ip)
{
    if (m_selected)
        if (auto* c = cellForItem(*m_selected))
            c->setSelected(false);
    m_selected = ip;
    if (ip)
        if (auto* c = cellForItem(*ip))
            c->setSelected(true);
}

void CollectionView::scrollToItem(IndexPath ip, bool animated)
{
    Rect f = frameForItem(ip);
    // An unknown index path has an empty frame and does not scroll.
    if (!f.isEmpty())
        scrollRectToVisible(f, animated);
}

void CollectionView::touchesBegan(const Touches& t)
{
    m_touched = nullptr;
    if (t.empty())
        return;
    if (auto ip = indexPathForItemAtPoint(t.front()->locationIn(this)))
        if (auto* c = cellForItem(*ip)) {
            m_touched = c;
            c->setHighlighted(true);
        }
}

void CollectionView::touchesEnded(const Touches& t)
{
    // Copied and cleared at once, so the touch is over whichever way this returns.
    CollectionViewCell* c = m_touched;
    m_touched = nullptr;
    if (!c || t.empty())
        return;
    c->setHighlighted(false);
    auto ip = indexPathForItemAtPoint(t.front()->locationIn(this));
    // The finger must lift on the cell it went down on; sliding to another item selects nothing.
    if (!ip || cellForItem(*ip) != c)
        return;
    // A refusal leaves the earlier selection as it was.
    if (m_collectionDelegate && !m_collectionDelegate->shouldSelectItem(*this, *ip))
        return;
    selectItem(*ip);
    // Holds a reference to the grid while the delegate runs, since didSelectItem() may close the
    // screen that owns it.
    auto keep = ref();
    if (m_collectionDelegate)
        m_collectionDelegate->didSelectItem(*this, *ip);
}

void CollectionView::touchesCancelled(const Touches&)
{
    if (m_touched)
        m_touched->setHighlighted(false);
    m_touched = nullptr;
}

}
