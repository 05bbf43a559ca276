// The screen after a picture was picked or taken: the picture full screen
// in a zooming page, "使用" to send it or back to pick another; for a friend
// in traceless mode a bottom bar instead, with a clock that chooses how many
// seconds (5 to 15, remembered in "WuhenImageShowTimeLong") the receiver may
// look at it. The screen only reports the choice through the two callbacks
// its opener set; the opener reads _pictureShowTime inside the send.
#pragma once

#include "Classes/chat/input/GZZoomingScrollView.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ViewController.h"

#include <any>
#include <functional>
#include <string>
#include <vector>

namespace murrex {

class SendPictureConfirm : public platform::ui::ViewController,
                           public ZoomingPageController,
                           public platform::ui::PickerViewDataSource,
                           public platform::ui::PickerViewDelegate,
                           public platform::ui::ActionSheetDelegate {
public:
    using Callback = std::function<void(std::any object, bool flag)>;

    explicit SendPictureConfirm(platform::ui::Image picture);
    ~SendPictureConfirm() override;

    void loadView() override;
    void viewDidLayoutSubviews() override;
    bool prefersStatusBarHidden() const override { return true; }

    void set_isWuhen(bool on);
    bool isWuhen() const { return _isWuhen; }
    void setCancelCallback(Callback callback) { cancelCallback = std::move(callback); }
    void setSendCallback(Callback callback) { sendCallback = std::move(callback); }

    // The display seconds (0 once sent with the switch off).
    int32_t _pictureShowTime { 10 };
    static const std::vector<std::string>& clockTimeList();
    static std::optional<int32_t> getWuhenImageShowTimeLong();
    static void storeWuhenImageShowTimeLong(int32_t seconds);

    // Actions.
    void onGoBack();
    void saveImageToLocalPhoto();
    void clockShowTimeClick();
    // The time sheet while it is shown.
    platform::ui::ActionSheet* timeSheet() const { return m_sheet.get(); }
    platform::ui::PickerView* timeWheel() const { return m_wheel.get(); }

    // Bar visibility.
    bool areControlsHidden() const;
    void hideControls() { setControlsHidden(true, true, false); }
    void toggleControls() override { setControlsHidden(!areControlsHidden(), true, false); }
    void setControlsHidden(bool hidden, bool animated, bool permanent);

    // Paging layout (one page).
    void reloadData();
    void performLayout();
    void tilePages() { }
    platform::ui::Rect frameForPagingScrollView() const;
    platform::ui::Size contentSizeForPagingScrollView() const;

    GZZoomingScrollView* page() const { return m_page.get(); }
    platform::ui::NavigationBar* navigationBar() const { return m_navBar.get(); }
    platform::ui::View* wuhenSelectView() const { return _wuhenSelectView.get(); }

    // The wheel and the sheet.
    int numberOfRows(platform::ui::PickerView&, int) override;
    std::string titleForRow(platform::ui::PickerView&, int row, int) override;
    void didSelectRow(platform::ui::PickerView&, int row, int) override;
    void actionSheetClickedButtonAtIndex(platform::ui::ActionSheet&, int index) override;

private:
    void addNavationRightButton();
    void applySwitch();

    platform::ui::Image _messageData;
    bool _isWuhen { false };
    Callback cancelCallback;
    Callback sendCallback;
    platform::ui::Ref<platform::ui::View> _uiView;
    platform::ui::Ref<platform::ui::ScrollView> m_paging;
    platform::ui::Ref<GZZoomingScrollView> m_page;
    platform::ui::Ref<platform::ui::NavigationBar> m_navBar;
    platform::ui::NavigationItem m_navItem;
    platform::ui::Ref<platform::ui::View> _wuhenSelectView;
    platform::ui::Ref<platform::ui::ActionSheet> m_sheet;
    platform::ui::Ref<platform::ui::PickerView> m_wheel;
};

}
