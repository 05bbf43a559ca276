// A grid of items in sections (a flow layout: rows of fixed-size items that
// wrap), with cells reused by identifier like the table's.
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

// Lays out items from a data source in a scrolling grid and shows them through cells that are
// pooled by identifier. The data source supplies counts and cells, the delegate supplies sizes and
// has a say in selection, and FlowLayout supplies the spacing. A new layout or an item change goes
// straight to reloadData(), while a new data source only marks the content stale and asks for a
// layout pass. Frames and counts are kept in the view between reloads.
class CollectionViewCell : public View {
public:
    CollectionViewCell();
    const char* className() const override { return "CollectionViewCell"; }
    View* contentView() const { return m_contentView.get(); }
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    void setSelectedBackgroundView(Ref<View> view);
    virtual void prepareForReuse();
    void layoutSubviews() override;

private:
    // m_reuseIdentifier has no public setter, so the collection view needs friendship to reach it.
    friend class CollectionView;
    void updateSelection();
    Ref<View> m_contentView;
    Ref<View> m_selectedBackground;
    std::string m_reuseIdentifier;
    bool m_selected { false };
    bool m_highlighted { false };
};

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    // A source with one section can leave this alone; the item count and the cells have no
    // default.
    virtual int numberOfSections(CollectionView&) { return 1; }
    virtual int numberOfItems(CollectionView&, int section) = 0;
    virtual Ref<CollectionViewCell> cellForItem(CollectionView&, IndexPath indexPath) = 0;
};

// Extends the scroll view's delegate so that one object can answer both scrolling and item
// callbacks.
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    // Empty: the layout's item size.
    virtual std::optional<Size> sizeForItem(CollectionView&, IndexPath) { return std::nullopt; }
    virtual void didSelectItem(CollectionView&, IndexPath) { }
    virtual bool shouldSelectItem(CollectionView&, IndexPath) { return true; }
};

struct FlowLayout {
    Size itemSize { 50, 50 };
    double minimumLineSpacing { 10 };
    // A lower bound for the gap: five default items need 5 * 50 + 4 * 10 = 290 across, a sixth
    // would need 350.
    double minimumInteritemSpacing { 10 };
    EdgeInsets sectionInset;
};

class CollectionView : public ScrollView {
public:
    explicit CollectionView(Rect frame = {}, FlowLayout layout = {});
    const char* className() const override { return "CollectionView"; }

    const FlowLayout& layout() const { return m_layout; }
    void setLayout(FlowLayout layout) { m_layout = layout; reloadData(); }
    // Keeps a raw pointer, so the source must stay alive for as long as the view may ask it.
    void setDataSource(CollectionViewDataSource* d) { m_dataSource = d; m_needsReload = true; setNeedsLayout(); }
    void setDelegate(CollectionViewDelegate* d);

    void registerCell(const std::string& identifier, std::function<Ref<CollectionViewCell>()> factory);
    // A pooled or newly made cell; registered identifiers never fail.
    Ref<CollectionViewCell> dequeueReusableCell(const std::string& identifier, IndexPath indexPath);
    void reloadData();
    // The paths are ignored here and in the two methods below: each reloads through reloadData(),
    // so the source must already hold the new items when it is next asked.
    void reloadItems(const std::vector<IndexPath>& items) { (void)items; reloadData(); }
    void insertItems(const std::vector<IndexPath>& items) { (void)items; reloadData(); }
    void deleteItems(const std::vector<IndexPath>& items) { (void)items; reloadData(); }

    std::vector<CollectionViewCell*> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleItems();
    CollectionViewCell* cellForItem(IndexPath indexPath);
    std::optional<IndexPath> indexPathForItemAtPoint(Point point);
    Rect frameForItem(IndexPath indexPath);
    int numberOfItems(int section);
    void selectItem(std::optional<IndexPath> indexPath);
    std::optional<IndexPath> selectedItem() const { return m_selected; }
    void scrollToItem(IndexPath indexPath, bool animated);

    void layoutSubviews() override;
    void touchesBegan(const Touches&) override;
    void touchesEnded(const Touches&) override;
    void touchesCancelled(const Touches&) override;

private:
    void rebuild();
    void layoutCells();

    FlowLayout m_layout;
    CollectionViewDataSource* m_dataSource { nullptr };
    CollectionViewDelegate* m_collectionDelegate { nullptr };
    CellReuse<CollectionViewCell> m_cells;
    // Ordered by IndexPath, so walking the map visits the items in path order.
    std::map<IndexPath, Rect> m_frames;
    std::vector<int> m_counts;
    // Starts true, so the content counts as stale before a source is set.
    bool m_needsReload { true };
    // Holds one path at most, so selection is single; empty means that nothing is selected.
    std::optional<IndexPath> m_selected;
    // Does not own the cell, so it must not be followed once the cell is freed.
    CollectionViewCell* m_touched { nullptr };
};

}
