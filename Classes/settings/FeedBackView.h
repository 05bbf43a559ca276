// The feedback form: a QQ number and a description sent to the service
// with a diagnostic line about the client and the network; a button opens
// the feedback history. Kept by the root for the run; inside a TrueHeart
// call's own stack a fresh one is pushed instead.
#pragma once

#include "Classes/shell/ScreenContext.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/UIPlaceHolderTextView.h"

#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace murrex {

class FeedBackView final : public platform::ui::ViewController {
public:
    explicit FeedBackView(ScreenContext context);

    // The diagnostic text the form sends: the first VoIP server's dotted
    // address (empty when none is known), then the system version and the
    // network word in brackets ("WIFI" or "2G/3G").
    static std::string feedbackDiagnosticText(const std::string& serverIPv4, const std::string& systemVersion, bool wifi);

    void loadView() override;
    void viewDidLoad() override;

    void setGK(std::string gk) { _gk = std::move(gk); }
    const std::string& gk() const { return _gk; }
    void setComFromTrueHeart(bool on) { _comFromTrueHeart = on; }
    bool comFromTrueHeart() const { return _comFromTrueHeart; }

    void InitUI();
    void sendMessageToSever();
    void doSend(const std::string& describe, const std::string& qq);
    // The reply (nullopt: none came), on the main thread.
    void endProcess(const std::optional<std::string>& reply);
    void historyFeedBack();
    void onGoBack();

    UIPlaceHolderTextView* textViewQQ() const { return _textView_QQ.get(); }
    UIPlaceHolderTextView* textViewContent() const { return _textView_Content.get(); }
    // The send guard shared by every form (cleared 3 s after a send).
    static bool sendInProgress();
    static void resetSendGuard();

private:
    void interfaceInit();

    ScreenContext m_context;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    platform::ui::Ref<NavigationBar2> nav2;
    platform::ui::NavigationItem _navItem;
    platform::ui::Ref<UIPlaceHolderTextView> _textView_QQ;
    platform::ui::Ref<UIPlaceHolderTextView> _textView_Content;
    platform::ui::Ref<platform::ui::Button> btnSend;
    std::string _gk;
    bool _comFromTrueHeart { false };
};

}
