// The paged grid of one gift class and its pages.
#include "Classes/games/gifts/GiftScrollView.h"

#include <algorithm>
#include <cmath>

namespace murrex::games {

using namespace platform::ui;

// Shows one gift class as a sideways paging grid with dots below. The scroll view builds a page
// when scrolling comes within one page of it, then keeps it in its slot. The gift list, the page
// total and the tap target must be set before initGiftListView, which loads the first two pages at
// once.
NewPresentViewPanel::NewPresentViewPanel(const Rect& frame, int32_t currentPage, int32_t pageCount)
    : View(frame)
    , m_currentPage(currentPage)
    , m_pageCount(pageCount)
{
}

// Makes a tile for each gift in the list, so the list must be set first. Nothing is removed, so a
// second call would lay a second set on top.
void NewPresentViewPanel::addPresent(PresentButtonTarget target)
{
    for (size_t i = 0; i < m_giftList.size(); ++i) {
        const Gift& gift = m_giftList[i];
        auto tile = make<PresenButtontView>(gift);
        tile->setBackgroundColor(Color::clear());
        // Carries the gift's id to the target with the button; ids have to fit an int.
        tile->button()->setTag(static_cast<int>(gift._giftID));
        tile->button()->addAction(ControlEvent::TouchUpInside, [target](Control& sender) {
            if (target)
                target(static_cast<Button&>(sender));
        });
        // Four to a row: gift 6 goes to column 2, row 1.
        tile->setFrame({ double(i % 4) * PresenButtontView::kTileWidth, double(i / 4) * PresenButtontView::kTileHeight,
            PresenButtontView::kTileWidth, PresenButtontView::kTileHeight });
        addSubview(tile);
    }
}

GiftScrollView::GiftScrollView(const Rect& frame)
    : View(frame)
{
}

void GiftScrollView::initGiftListView()
{
    // A null slot marks a page not built yet.
    m_presentPanels.assign(size_t(std::max<int64_t>(0, m_totalPage)), nullptr);
    // Gifts on a page, not the number of pages; page loading divides by it.
    m_pageCount = kGiftsPerPage;

    const Rect b = bounds();
    m_scrollView = make<ScrollView>(b);
    m_scrollView->setContentSize({ b.width() * double(std::max<int64_t>(0, m_totalPage)), b.height() });
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setBackgroundColor(Color::clear());
    m_scrollView->setDelegate(this);
    m_scrollView->setScrollsToTop(false);
    addSubview(m_scrollView);

    m_pageControl = make<PageControl>(Rect { 0, b.height() - 20, b.width(), 9 });
    m_pageControl->setNumberOfPages(int(std::max<int64_t>(0, m_totalPage)));
    m_pageControl->setCurrentPage(0);
    m_pageControl->setPageIndicatorTintColor(Color::rgb(213, 214, 216));
    m_pageControl->setCurrentPageIndicatorTintColor(Color::rgb(161, 163, 166));
    m_pageControl->setUserInteractionEnabled(false);
    customPageControl();
    addSubview(m_pageControl);

    loadScrollViewWithPage(0);
    loadScrollViewWithPage(1);
}

NewPresentViewPanel* GiftScrollView::pageAt(int64_t page) const
{
    if (page < 0 || page >= int64_t(m_presentPanels.size()))
        return nullptr;
    return m_presentPanels[size_t(page)].get();
}

void GiftScrollView::loadScrollViewWithPage(int64_t page)
{
    // Scrolling asks for neighbours past both ends, so this is a normal way out.
    if (page < 0 || page >= m_totalPage || page >= int64_t(m_presentPanels.size()))
        return;
    Ref<NewPresentViewPanel>& slot = m_presentPanels[size_t(page)];
    if (!slot) {
        slot = make<NewPresentViewPanel>(Rect {}, int32_t(page), int32_t(m_pageCount));
        // Whole pages of eight, then the rest on the last one; nothing past
        // the end of the class's gifts.
        const int64_t count = int64_t(m_giftArray.size());
        const int64_t first = page * m_pageCount;
        // With 19 gifts, pages 0 and 1 take 8 and page 2 takes the remaining 3, starting at 16.
        const int64_t take = page < count / m_pageCount ? m_pageCount : count % m_pageCount;
        if (first < count) {
            const auto begin = m_giftArray.begin() + first;
            slot->setGiftList(std::vector<Gift>(begin, begin + std::min(take, count - first)));
        }
        // Must follow setGiftList, since the tiles come from that list.
        slot->addPresent(m_deleagte);
    }
    if (slot->superview() != m_scrollView.get()) {
        const Rect s = m_scrollView->bounds();
        slot->setFrame({ s.width() * double(page), 0, s.width(), s.height() });
        m_scrollView->addSubview(slot);
    }
}

// The dots are drawn by the page control in the two dot colours, which
// stand for "giftPageControlHL.png" (current page) and "giftPageControl.png".
void GiftScrollView::customPageControl()
{
    m_pageControl->setNeedsDisplay();
}

void GiftScrollView::scrollViewDidScroll(ScrollView& scrollView)
{
    const double w = scrollView.bounds().width();
    if (w <= 0)
        return;
    // Rounds to the nearer page: at width 320, offset 150 gives page 0 and offset 170 gives page
    // 1.
    const int64_t page = int64_t(std::floor((scrollView.contentOffset().x - w / 2) / w)) + 1;
    m_pageControl->setCurrentPage(int(page));
    customPageControl();
    loadScrollViewWithPage(page - 1);
    loadScrollViewWithPage(page);
    loadScrollViewWithPage(page + 1);
}

}
