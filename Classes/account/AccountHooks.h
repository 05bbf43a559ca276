// What the sign-in screens ask of the root controller and of the screens
// that come later in the application: the root's message and waiting
// alerts, its login road and view stack, the first-run preview and the
// sign-up screens.
//
// The root fills these at start-up. An empty root operation falls back to
// what the screens can do alone (their own alerts; nothing for the view
// stack), so every screen also works, and is tested, by itself.
#pragma once

#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace murrex {

struct AccountHooks {
    // ---- root controller
    std::function<bool()> getNetStatus;                  // empty: a network is there
    std::function<void(const std::string&)> ShowMessage; // empty: "Murrex提示您" alert of our own
    std::function<void(const std::string&)> ShowWaitting;
    std::function<void()> HideWaitting;
    std::function<void()> loginClick;                    // starts the login of the stored account
    std::function<void(bool goBack)> ShowLoginView;
    std::function<void()> HideStatementView;
    std::function<void()> HideModifyPwdView;
    std::function<void()> HideBindView;
    std::function<void()> HideEntryView;
    std::function<void()> HideRegistView;
    std::function<void(bool)> ShowProvideNameView;
    // Profile completion: step 2 with the TrueHeart flag, the Hide
    // operations, and popping the root's top screen without animation.
    std::function<void(bool comeFromTrueHeart)> showCompleteInfoView2;
    std::function<void()> HideCompleteInfoView1;
    std::function<void()> HideCompleteInfoView2;
    std::function<void()> PopView;
    std::function<void()> HideProvideNameView;
    std::function<void()> setFromRegisterView;
    std::function<void(const std::string& text, bool refetch)> uploadABMain;
    // The shell's loginKind: 1 a login the user started, 2 a relogin.
    std::function<void(int32_t)> setLoginKind;

    // ---- the IM client; empty: the run's IMProtocol
    std::function<bool()> imIsServerInit;
    std::function<bool()> imStart;
    std::function<void(const std::string& account, const std::string& password)> imLogin;

    // ---- the first-run preview pages (shell): a controller whose view
    // covers the entry screen, calling onFinished when it ends. Empty: no
    // preview is shown (and none is counted as shown).
    std::function<platform::ui::Ref<platform::ui::ViewController>(std::function<void()> onFinished)> makePreviewController;
    // The preview's swipe handling for touches that reach the entry screen.
    std::function<void(platform::ui::ViewController&, platform::ui::Point)> previewTouchBegan;
    std::function<void(platform::ui::ViewController&, platform::ui::Point)> previewTouchMoved;
    std::function<void(platform::ui::ViewController&)> previewTouchEnded;

    // ---- the sign-up screens the entry screen opens
    std::function<platform::ui::Ref<platform::ui::ViewController>(const std::vector<std::string>& registTypes)>
        makeRegisterFirstStep;
    std::function<platform::ui::Ref<platform::ui::ViewController>(const std::string& number, const std::string& stepTag)>
        makeSmsVerification;
};

// The process's hooks (main thread only).
AccountHooks& accountHooks();

// The root operations with their fall-backs.
namespace AccountRoot {
bool getNetStatus();
void ShowMessage(const std::string& text);
void ShowWaitting(const std::string& title);
void HideWaitting();
void loginClick();
void setLoginKind(int32_t kind);
bool imIsServerInit();
// IMProtocol::start with 0; false when the transport did not start.
bool imStart();
// IMProtocol::Login with protocol "102", not in the background.
void imLogin(const std::string& account, const std::string& password);
}

// The user-default keys that make a login screen sign in once.
inline constexpr const char* kRegisterSuccessToLogin = "RegisterSuccessToLogin";
inline constexpr const char* kResetPasswordSuccessedToLogin = "ResetPasswordSuccessedToLogin";
// Posted by the binding screen when the account's number is proven.
inline constexpr const char* kBindUpdateNotification = "nfbindupdate";
// Posted by a touch on a sign-in background: close the keyboards.
inline constexpr const char* kBackgroundTouchNotification = "nfJFjkej";
// Posted by the root to the login screens.
inline constexpr const char* kFailedShowLoginMaskNotification = "failedshowloginmaskview";
inline constexpr const char* kFailedLoginNoNetNotification = "failedloginnonet";

}
