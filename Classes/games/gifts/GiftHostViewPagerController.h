// The gift pages: the catalogue's classes as tabs, each a grid of its gifts,
// a bottom bar with the Zorbit balance and the recharge button. A gift
// tapped is confirmed on the sheet and sent through the chat's gift
// operations; the screen stays open for more.
//
// Three ways in, kept as the transition type, decide the way out:
// 0 pushed on the root's view stack (chat, friend page), 1 presented over
// the call screen, 2 a child of the video screen.
#pragma once

#include "Classes/common/Gift.h"
#include "Classes/discover/PagedTabViewController.h"
#include "Classes/games/gifts/GiftContentViewController.h"
#include "Classes/games/gifts/GiftManager.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace murrex::games {

class GiftHostViewPagerController final : public PagedTabViewController,
                                          public GiftContentViewControllerDelegate,
                                          public platform::ui::ActionSheetDelegate {
public:
    static constexpr int kSheetTag = 102;
    static constexpr int kTabTitleTag = 3666;
    static constexpr double kBottomBarHeight = 50;

    GiftHostViewPagerController();
    ~GiftHostViewPagerController() override;
    const char* className() const { return "GiftHostViewPagerController"; }

    void setReceiveGiftUserId(std::string user) { m_receiveGiftUserId = std::move(user); }
    const std::string& receiveGiftUserId() const { return m_receiveGiftUserId; }
    void setTransitonType(int64_t type) { m_transitonType = type; }
    int64_t transitonType() const { return m_transitonType; }

    // Closing a root-pushed screen (transition type 0): the root's Hide.
    std::function<void()> onHide;
    // The recharge-ways screen.
    std::function<void()> onRecharge;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // ---- the paged tab view's questions
    int numberOfTabs() override;
    platform::ui::Ref<platform::ui::View> viewForTab(int index) override;
    platform::ui::Ref<platform::ui::ViewController> contentViewControllerForTab(int index) override;
    Options options() const override;
    Colors colors() const override;
    void didChangeTab(int from, int to) override;

    void giftContentViewSendGift(const Gift& gift) override;
    void actionSheetClickedButtonAtIndex(platform::ui::ActionSheet& sheet, int index) override;
    void goBackAction();
    void chargeAction();
    void giftListRefreshNotification();
    void giftSendSucces();
    void updateZorbitLabel();
    static platform::ui::Image generateStrenchImageByColor(const platform::ui::Color& color);

    // What the screen shows (tests).
    const std::vector<std::string>& giftKeyArray() const { return _giftKeyArray; }
    int64_t zorBitNumber() const { return _zorBitNumber; }
    const std::optional<Gift>& willSendGift() const { return _willSendGift; }
    platform::ui::Label* zorBitLabel() const { return _zorBitLabel.get(); }
    platform::ui::View* bottomBar() const { return m_bottomBar.get(); }
    platform::ui::ActionSheet* sheet() const { return m_sheet.get(); }

private:
    void initBottomButton();
    void requestWallet();
    void fillScreen();
    void restoreStatusBar();

    std::mutex m_keysLock;
    std::vector<std::string> _giftKeyArray;
    std::mutex m_giftsLock;
    GiftCatalogue _allGiftsDic;
    std::optional<Gift> _willSendGift;
    bool _parentViewStatusHidden { false };
    platform::ui::Ref<platform::ui::Label> _zorBitLabel;
    int64_t _zorBitNumber { 0 };
    std::string m_receiveGiftUserId;
    int64_t m_transitonType { 0 };
    platform::ui::Ref<platform::ui::View> m_bottomBar;
    platform::ui::Ref<platform::ui::ActionSheet> m_sheet;
    platform::ObserverScope m_observers;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
