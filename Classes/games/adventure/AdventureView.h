// The Adventure game's panel over the call screen: its own navigation bar
// (back, "送礼物") and the service's question page. The page plays the game;
// the panel loads it for the player's role, takes the page's commands
// ("objc:setTitle:<text>", "objc:startQuestion:<degrees>", several joined
// by "||"; such addresses are never loaded), spins the wheel, hands the
// peer's question numbers to the page ("getAdvenQuestion(n)"), tells it
// when the wheel stopped ("showQuestions()") and offers a reload after a
// failed load. One panel per call screen, slid in at every opening. Main
// thread only.
#pragma once

#include "Classes/games/adventure/WheelView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <functional>
#include <memory>
#include <string>

namespace murrex {

inline constexpr const char* kStopWheelAnimation = "Stop_wheel_animation";

// What the panel asks of its call screen. Each left empty is skipped.
struct AdventureViewHost {
    // The question page's address for role 1 or 2 (empty: nothing loads).
    std::function<std::string(int role)> pageAddress;
    // The wheel and hand pictures (none while not cached).
    std::function<platform::ui::Image()> wheelPicture, handPicture;
    std::function<void()> showGiftList;     // the gift pages for the peer
    std::function<void()> showPurchaseList; // the recharge list over the call screen
    // The call screen keeps no gift view for the panel to take away: its
    // gift pages are a screen presented over it, which closes itself, so
    // leaving the panel or dragging its page removes nothing.
};

class AdventureView final : public platform::ui::View,
                            public platform::ui::WebViewDelegate,
                            public UIWheelViewAnimationDelegate {
public:
    static constexpr double kErrorDelaySeconds = 3.0;

    // Page type 1 asks, 2 answers, 3 loads nothing. The panel takes the
    // screen's size and waits just right of the screen.
    AdventureView(int type, AdventureViewHost host);
    ~AdventureView() override;
    const char* className() const override { return "AdventureView"; }

    void showInView(platform::ui::View& parent);
    void hide();
    void questionFromTheOther(int question);
    void wheelShow(int angle);
    void wheelViewAnimationDidEnd() override;
    void stopWheelAnimatonAndHide();
    void excuteByJSString(const std::string& text);
    void setNavigationBarTitle(const std::string& title);
    void onGoBack();
    void ShowGiftList();
    void perchaseForZorbit();
    void refreshWebView();

    // ---- web view
    bool shouldStartLoad(platform::ui::WebView& view, const std::string& url, platform::ui::WebNavigationType type) override;
    void webViewDidStartLoad(platform::ui::WebView& view) override;
    void webViewDidFinishLoad(platform::ui::WebView& view) override;
    void webViewDidFailLoad(platform::ui::WebView& view, const std::string& error) override;

    platform::ui::WebView* webView() const { return m_webView.get(); }
    int askFirst() const { return m_askFirst; }
    platform::ui::NavigationItem& navItem() { return m_navItem; }
    const std::string& currentFailUrl() const { return m_currentFailUrl; }
    WheelView* wheelView() const { return m_wheelView.get(); }
    platform::ui::View* refreshView() const { return m_refreshView.get(); }
    platform::ui::Button* refreshButton() const { return m_refreshButton.get(); }
    bool webViewFinishLoad() const { return m_webViewFinishLoad; }
    bool shown() const;

private:
    void initElement();
    void initWebView();
    void showError();

    int m_askFirst { 3 };
    AdventureViewHost m_host;
    platform::ui::NavigationItem m_navItem;
    platform::ui::Ref<platform::ui::WebView> m_webView;
    platform::ui::Ref<WheelView> m_wheelView;
    platform::ui::Ref<platform::ui::View> m_refreshView;
    platform::ui::Ref<platform::ui::Button> m_refreshButton;
    std::string m_currentFailUrl;
    bool m_webViewFinishLoad { false };
    platform::ScopedTimer m_errorTimer;
    platform::ObserverScope m_observers;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
