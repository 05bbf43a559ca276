// The gift panel: along its bottom a
// strip of tabs, one per class of the catalogue, and above it one paged grid
// per class; a tab brings its class's grid to the front. Built once from the
// catalogue in memory at creation; a refresh later does not reach it.
// Tapping a tile reports nothing: the delegate is declared for a chosen gift
// but never told. No screen of the app holds one (the input bars' and call
// screens' gift slots stay empty); PresentPanelPreview hosts it.
#pragma once

#include "Classes/games/gifts/GiftScrollView.h"

#include "platform/ui/Button.h"

#include <cstdint>

namespace murrex::games {

class GiftManager;
class PresentView;

class PresentViewDelegate {
public:
    virtual ~PresentViewDelegate() = default;
    virtual void presentView(PresentView&, int32_t clickPresentByPresentID) { (void)clickPresentByPresentID; }
};

class PresentView final : public platform::ui::View {
public:
    static constexpr int kTabTagBase = 100;
    static constexpr int kGridTagBase = 200;
    static constexpr double kStripHeight = 40;
    static constexpr double kSelectedTitleInset = -85;

    // A plain panel with the shared catalogue manager and no content.
    explicit PresentView(const platform::ui::Rect& frame);
    // The panel for a host view, built at once.
    PresentView(const platform::ui::Rect& frame, platform::ui::View* containView);
    const char* className() const override { return "PresentView"; }

    void initPresentView();
    void changeGiftTab(platform::ui::Button& tab);
    void presentButtonClick(platform::ui::Button& button);

    platform::ui::View* containView() const { return m_containView; }
    void setContainView(platform::ui::View* view) { m_containView = view; }
    bool isTrueHeart() const { return m_isTrueHeart; }
    void setIsTrueHeart(bool on) { m_isTrueHeart = on; }
    PresentViewDelegate* deleagte() const { return m_deleagte; }
    void setDeleagte(PresentViewDelegate* delegate) { m_deleagte = delegate; }
    GiftManager* giftManager() const { return m_giftManager; }
    void setGiftManager(GiftManager* manager) { m_giftManager = manager; }

    platform::ui::Button* currentSelectBtn() const { return m_currentSelectBtn; }
    platform::ui::View* btnView() const { return m_btnView.get(); }
    // The grid now in front (the uppermost of the grids), or null.
    GiftScrollView* frontGrid() const;

private:
    platform::ui::View* m_containView { nullptr };
    bool m_isTrueHeart { false };
    PresentViewDelegate* m_deleagte { nullptr };
    platform::ui::Button* m_currentSelectBtn { nullptr };
    platform::ui::Ref<platform::ui::View> m_btnView;
    GiftManager* m_giftManager { nullptr };
};

}
