// The paged grid of one gift class: eight present tiles a page (two rows of
// four), pages built when they come near the one in view and kept, and page
// dots under them.
#pragma once

#include "Classes/common/Gift.h"
#include "Classes/games/gifts/PresenButtontView.h"

#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"

#include <cstdint>
#include <vector>

namespace murrex::games {

// One page of present tiles: at most eight gifts, tile i at
// (i mod 4 x 80, i div 4 x 107).
class NewPresentViewPanel final : public platform::ui::View {
public:
    NewPresentViewPanel(const platform::ui::Rect& frame, int32_t currentPage, int32_t pageCount);
    const char* className() const override { return "NewPresentViewPanel"; }

    const std::vector<Gift>& giftList() const { return m_giftList; }
    void setGiftList(std::vector<Gift> gifts) { m_giftList = std::move(gifts); }
    void addPresent(PresentButtonTarget target);

    int32_t currentPage() const { return m_currentPage; }

private:
    std::vector<Gift> m_giftList;
    int32_t m_currentPage { 0 };
    int32_t m_pageCount { 0 };
};

class GiftScrollView final : public platform::ui::View, public platform::ui::ScrollViewDelegate {
public:
    static constexpr int64_t kGiftsPerPage = 8;

    explicit GiftScrollView(const platform::ui::Rect& frame);
    const char* className() const override { return "GiftScrollView"; }

    // The owner sets the target, the page count and the gifts, then builds.
    void setDeleagte(PresentButtonTarget target) { m_deleagte = std::move(target); }
    void setTotalPage(int64_t pages) { m_totalPage = pages; }
    int64_t totalPage() const { return m_totalPage; }
    void setGiftArray(std::vector<Gift> gifts) { m_giftArray = std::move(gifts); }
    const std::vector<Gift>& giftArray() const { return m_giftArray; }
    void initGiftListView();

    // Builds page p once and puts it in the scroll view; indices outside
    // 0 ..< totalPage are ignored.
    void loadScrollViewWithPage(int64_t page);
    void customPageControl();

    void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;

    // Pages for a number of gifts: one per eight, and one for the rest.
    static int64_t pagesForGiftCount(int64_t count) { return count / kGiftsPerPage + (count % kGiftsPerPage ? 1 : 0); }

    platform::ui::ScrollView* scrollView() const { return m_scrollView.get(); }
    platform::ui::PageControl* pageControl() const { return m_pageControl.get(); }
    // The built page in slot p, or null while it is still a placeholder.
    NewPresentViewPanel* pageAt(int64_t page) const;

private:
    platform::ui::Ref<platform::ui::ScrollView> m_scrollView;
    platform::ui::Ref<platform::ui::PageControl> m_pageControl;
    std::vector<platform::ui::Ref<NewPresentViewPanel>> m_presentPanels;
    int64_t m_pageCount { kGiftsPerPage };
    std::vector<Gift> m_giftArray;
    int64_t m_totalPage { 0 };
    PresentButtonTarget m_deleagte;
};

}
