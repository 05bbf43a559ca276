/*
 * Gives the sign-in screens one set of root operations, whether or not a root controller is there.
 * An operation looks up its hook in the shared accountHooks() record at the time of the call and
 * hands over to it if it is filled. Otherwise it uses its own alert, asks the shared IMProtocol,
 * or does nothing. The fall-back's waiting alert is the one piece of state kept besides the hooks.
 */
#include "Classes/account/AccountHooks.h"

#include "Classes/im/IMProtocol.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"

namespace murrex {

using namespace platform::ui;

AccountHooks& accountHooks()
{
    // Made at the first call, with its hooks empty until someone fills them.
    static AccountHooks hooks;
    return hooks;
}

namespace {

// The waiting alert of the fall-back: one at a time.
Ref<AlertView>& waitingAlert()
{
    static Ref<AlertView> alert;
    return alert;
}

}

namespace AccountRoot {

bool getNetStatus()
{
    auto& hooks = accountHooks();
    return hooks.getNetStatus ? hooks.getNetStatus() : true;
}

void ShowMessage(const std::string& text)
{
    auto& hooks = accountHooks();
    if (hooks.ShowMessage)
        return hooks.ShowMessage(text);
    auto alert = make<AlertView>("Murrex提示您", text, nullptr, "确定");
    alert->show();
}

void ShowWaitting(const std::string& title)
{
    auto& hooks = accountHooks();
    if (hooks.ShowWaitting)
        return hooks.ShowWaitting(title);
    // Takes down an earlier waiting alert first, since the slot holds just one. Fill both waiting
    // hooks or neither: the alert made here is dismissed by the fall-back of HideWaitting, which a
    // filled hook bypasses.
    HideWaitting();
    auto alert = make<AlertView>(title, "");
    auto spinner = make<ActivityIndicatorView>(ActivityIndicatorView::Style::WhiteLarge);
    spinner->setFrame(Rect(0, 0, 40, 40));
    spinner->startAnimating();
    alert->setContentView(spinner);
    alert->show();
    waitingAlert() = alert;
}

void HideWaitting()
{
    auto& hooks = accountHooks();
    if (hooks.HideWaitting)
        return hooks.HideWaitting();
    // Without a waiting alert this does nothing, so an extra call does no harm.
    if (auto alert = std::move(waitingAlert()))
        alert->dismissWithClickedButtonIndex(0, true);
}

void loginClick()
{
    if (auto& click = accountHooks().loginClick)
        click();
}

void setLoginKind(int32_t kind)
{
    if (auto& set = accountHooks().setLoginKind)
        set(kind);
}

bool imIsServerInit()
{
    if (auto& hook = accountHooks().imIsServerInit)
        return hook();
    auto* im = IMProtocol::shared();
    // A missing client counts as not initialised.
    return im && im->IsServerInit();
}

bool imStart()
{
    if (auto& hook = accountHooks().imStart)
        return hook();
    auto* im = IMProtocol::shared();
    return im && im->start(0);
}

void imLogin(const std::string& account, const std::string& password)
{
    if (auto& hook = accountHooks().imLogin)
        return hook(account, password);
    if (auto* im = IMProtocol::shared())
        im->Login(account, password, "102", false);
}

}

}
