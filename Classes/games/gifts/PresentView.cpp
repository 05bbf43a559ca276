// The gift panel: tabs by class over paged grids.
#include "Classes/games/gifts/PresentView.h"

#include "Classes/games/gifts/GiftManager.h"

#include "platform/ui/Screen.h"

namespace murrex::games {

using namespace platform::ui;

namespace {

// Builds a strip of class tabs along the bottom and, for each class, a paged grid filling the
// space above it. The grids are all made up front and stacked in the same place, so changing tab
// just brings another one to the front. Tab and grid are paired by tag, and m_currentSelectBtn
// remembers which tab to reset when the next is pressed. Tile taps come back to
// presentButtonClick.
Color panelGround() { return Color::rgb(243, 244, 246, 0.96); }
constexpr const char* kTabMark = "Scence_Shake_tip_btn_click";

}

// Builds nothing by itself; the constructor that takes a containing view goes on to call
// initPresentView.
PresentView::PresentView(const Rect& frame)
    : View(frame)
    , m_giftManager(&GiftManager::sharedInstance())
{
}

PresentView::PresentView(const Rect& frame, View* containView)
    : PresentView(frame)
{
    m_containView = containView;
    m_isTrueHeart = false;
    initPresentView();
}

void PresentView::initPresentView()
{
    const double h = bounds().height();
    GiftManager& manager = m_giftManager ? *m_giftManager : GiftManager::sharedInstance();
    const std::vector<std::string> classes = manager.getAllGiftKeyArray();
    const GiftCatalogue& catalogue = manager.getAllGift();

    m_btnView = make<View>(Rect { 0, h - kStripHeight, 320, kStripHeight });
    m_btnView->setBackgroundColor(panelGround());
    addSubview(m_btnView);

    const int n = int(classes.size());
    // Whole-number division keeps tab edges on whole points: three classes get 106 each and cover
    // 318 of the 320. With no classes the width is 0 and the division is skipped.
    const double w = n > 0 ? double(320 / n) : 0;
    for (int i = 0; i < n; ++i) {
        auto tab = make<Button>(ButtonType::Custom);
        tab->setImage(Image::named(kTabMark), ControlState::Selected);
        tab->setImage(Image::named(kTabMark), ControlState::Highlighted);
        tab->setTitle(classes[size_t(i)], ControlState::Normal);
        tab->setTag(kTabTagBase + i);
        tab->setTitleColor(Color::rgb(107, 107, 107), ControlState::Normal);
        tab->setTitleColor(Color::rgb(0, 115, 157), ControlState::Highlighted);
        tab->setTitleColor(Color::rgb(0, 115, 157), ControlState::Selected);
        tab->setFrame({ w * i, 0, w, kStripHeight });
        tab->titleLabel()->setFont(Font::systemFont(14));
        tab->setBackgroundColor(Color::clear());
        m_btnView->addSubview(tab);
        // The button owns this action, so a Ref captured in it would make the button keep itself
        // alive.
        Button* raw = tab.get();
        tab->addAction(ControlEvent::TouchDown, [this, raw](Control&) { changeGiftTab(*raw); });

        const std::vector<Gift>& gifts = catalogue.giftsOfClass(classes[size_t(i)]);
        auto grid = make<GiftScrollView>(Rect { 0, 0, 320, h - kStripHeight });
        grid->setDeleagte([this](Button& button) { presentButtonClick(button); });
        grid->setTotalPage(GiftScrollView::pagesForGiftCount(int64_t(gifts.size())));
        grid->setGiftArray(gifts);
        grid->initGiftListView();
        grid->setBackgroundColor(panelGround());
        grid->setTag(kGridTagBase + i);
        // Each grid goes in behind those before it, so the first class ends up in front, matching
        // the tab selected below, and the strip stays above them all.
        insertSubview(grid, 0);

        if (i == 0) {
            m_currentSelectBtn = raw;
            raw->setSelected(true);
            raw->setTitleEdgeInsets({ 0, kSelectedTitleInset, 0, 0 });
        } else {
            raw->setSelected(false);
        }
    }

    // Added after the tabs so that it is drawn over their top edge.
    auto line = make<View>(Rect { 0, 0, Screen::main().bounds().width(), 0.5 });
    line->setBackgroundColor(Color::rgb(216, 218, 218));
    m_btnView->addSubview(line);
    setBackgroundColor(panelGround());
}

void PresentView::changeGiftTab(Button& tab)
{
    if (&tab == m_currentSelectBtn) {
        tab.setImage(Image::named(kTabMark), ControlState::Normal);
    } else {
        tab.setSelected(true);
        // The old tab must be reset before the pointer moves on, since nothing else records which
        // one carries the mark and the shifted title.
        if (m_currentSelectBtn) {
            m_currentSelectBtn->setTitleEdgeInsets({});
            m_currentSelectBtn->setImage(Image(), ControlState::Normal);
            m_currentSelectBtn->setSelected(false);
        }
        m_currentSelectBtn = &tab;
        tab.setImage(Image::named(kTabMark), ControlState::Normal);
        tab.setTitleEdgeInsets({ 0, kSelectedTitleInset, 0, 0 });
    }
    // Finds the grid only while kGridTagBase is kTabTagBase + 100. Grids end where the strip
    // begins, so the raised one does not cover the tabs.
    if (View* grid = viewWithTag(tab.tag() + 100))
        bringSubviewToFront(grid);
}

// A tile's tap: the panel reports no gift, confirms nothing, sends nothing.
void PresentView::presentButtonClick(Button&) { }

// Later subviews lie in front, so the search runs from the end; the cast skips the strip. Null
// when no grid has been built.
GiftScrollView* PresentView::frontGrid() const
{
    const auto& views = subviews();
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        if (auto* grid = dynamic_cast<GiftScrollView*>(it->get()))
            return grid;
    }
    return nullptr;
}

}
