// The root controller: the one object through which every screen is shown
// and hidden and which turns the IM client's events into application state.
// It assembles and routes; the work is done by the objects it owns, each
// for one concern:
//   MyNavController (its base)  the view stack
//   ScreenCatalogue + registry  Show / Hide operations and screen slots
//   RootSignIn                  sign-in, relogin, kick-off
//   RootMessages                incoming messages, receipts, bulletins
//   RootCalls                   placing calls, incoming call requests
//   RootFriendEvents            friend notices ("NewFriend:...")
//   RootDownloads               profiles, head images, phone binding
//   RootServices                online refresh, proximity, SMS invitation,
//                               address-book upload, log upload
// Its operations keep their catalogue names and forward in one line.
//
// It is also the ScreenRouter that every screen maker is handed.
#pragma once

#include "Classes/shell/ScreenContext.h"
#include "Classes/shell/ScreenRegistry.h"
#include "Classes/root/MyNavController.h"
#include "Classes/root/RootCalls.h"
#include "Classes/root/RootDownloads.h"
#include "Classes/root/RootFriendEvents.h"
#include "Classes/root/RootServices.h"
#include "Classes/root/RootAccess.h"
#include "Classes/root/RootHooks.h"
#include "Classes/root/RootMessages.h"
#include "Classes/root/RootSignIn.h"

#include "platform/foundation/NotificationCenter.h"

#include <list>
#include <map>
#include <memory>

namespace murrex {

namespace platform::ui {
class AlertView;
}

class MurrexViewController final : public MyNavController, public ScreenRouter, public AccountSession {
public:
    struct Services {
        const ScreenRegistry* registry { nullptr };
        DB* store { nullptr };
        IMProtocol* imProtocol { nullptr };  // handed to screen makers
        RootImClient* im { nullptr };        // what the root itself calls
        RootHooks* hooks { nullptr };
        // Overrides of the sign-in's outside calls (tests); empty: defaults.
        std::function<std::string(const std::string& url, return_val& record)> httpGet;
        std::function<void(std::function<void()>)> runInBackground;
    };

    explicit MurrexViewController(Services services);
    ~MurrexViewController() override;

    // The root of the run, or null.
    static MurrexViewController* shared();

    // The services made after the root (launch creates the root first).
    void attachServices(DB* store, IMProtocol* imProtocol, RootImClient* im);
    // Registers the root's observers; called once at launch, before the
    // store and the IM client exist.
    void initAndAddNotification();
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    // The address book and the stored roster start loading (once a run).
    void startLoadContact();

    // ---- ScreenRouter
    bool show(std::string_view showName, const ScreenArgs& args) override;
    // The Show names the root runs itself, with no screen registered for
    // them: the call placement and the login screen's presentation.
    static bool operatesItself(std::string_view showName);
    void hide(std::string_view hideName) override;
    Ref<ViewController> make(std::string_view name, const ScreenArgs& args) override;
    void push(Ref<ViewController> screen, int kind, bool flag) override;
    void pop(bool animated) override;
    ViewController* topScreen() const override { return getCurrentView(); }
    void showMessage(const std::string& text) override { ShowMessage(text); }
    void showWaiting(const std::string& text) override { ShowWaitting(text); }
    void hideWaiting() override { HideWaitting(); }
    uint64_t getMsgID() override;
    bool getNetStatus() const override { return m_isNetAvailable; }
    void showMainTab(int tab) override;

    // ---- the root's own operations
    void ShowMessage(const std::string& text);
    void ShowWaitting(const std::string& title);
    void HideWaitting();
    void ShowTabControllerView();
    void ShowEntryView();
    void HideEntryView();
    void PopAllViews();
    // Another account signs in: every screen the catalogue keeps that is
    // not on the view stack goes, with what it read and cached of the
    // leaving account (run before its folder is left); then the start-up
    // screens are made again for the next account (once its folder is in
    // use).
    void forgetAccountScreens();
    void makeStartUpScreens();
    void OnViewPopped(ViewController* screen) override;

    void onNetStatus(const std::string& flag) { m_isNetAvailable = flag != "false"; }
    void onKeepAliveTimeOut();
    void onTransportFailed();

    // ---- sign-in (forwards)
    static void enterAutoLogin(const std::string& mode) { if (auto* r = shared()) r->m_signIn->enterAutoLogin(mode); }
    void StartTcp(int n) { m_signIn->StartTcp(n); }
    void loginClick() override { m_signIn->loginClick(); }
    void ShowLoginView(bool back) { m_signIn->ShowLoginView(back); }
    void showLoginView(bool goBack) override { ShowLoginView(goBack); }
    bool isNewUser() const override;
    void signOut() override { SignOut(); }
    void hideEntryView() override { HideEntryView(); }
    // Back to the first tab with every screen closed, then the sign-out.
    void SignOut();
    void setFromRegisterView() override { m_signIn->setFromRegisterView(); }
    RootSignIn& signIn() { return *m_signIn; }

    // ---- incoming messages (forwards)
    void addTalkMsgToDBAndShow(TalkMsg& message) { m_messages->addTalkMsgToDBAndShow(message); }
    void onAppActive() { m_messages->onAppActive(); }
    RootMessages& messages() { return *m_messages; }

    // ---- calls (forwards)
    void VOIPMakeCall(const std::string& number, bool longPress) { m_calls->VOIPMakeCall(number, longPress); }
    void VOIPMakeCall2(const std::string& number, bool longPress) { m_calls->VOIPMakeCall2(number, longPress); }
    void p2pCallUserOffLineShowAS(const std::string& number) { m_calls->showP2PUserOffLineAS(number); }
    RootCalls& calls() { return *m_calls; }

    // ---- friend notices, downloads and services (forwards)
    RootFriendEvents& friendEvents() { return *m_friendEvents; }
    RootDownloads& downloads() { return *m_downloads; }
    // Ends the sign-in's, downloads' and services' workers (they write the
    // store and use the IM client); called before the store closes.
    void finishWorkers();
    // The service assistant's profile (after every IM login).
    void refreshAssistantProfile();
    RootServices& services() { return *m_rootServices; }
    void uploadABMain(const std::string& mode, bool refetch) { m_rootServices->uploadABMain(mode, refetch); }
    // After a voice message: proximity monitoring goes off now when nothing
    // is near, else as soon as the sensor is uncovered (the screen stays
    // dark while the phone is at the ear).
    void disableProximityMonitor() { m_rootServices->disableProximityMonitor(); }
    void RefreshUserHeadAndSign(const FriendInfo& record) { m_downloads->RefreshUserHeadAndSign(record); }
    void RefreshStrangersInfo(const FriendInfo& record) { m_downloads->RefreshStrangersInfo(record); }

    ScreenContext& screenContext() { return m_context; }
    // What the root asks of later subsystems; they fill their part.
    RootHooks* hooks() const { return m_services.hooks; }
    // What the delegate handed in (the wiring check reads it).
    const Services& launchServices() const { return m_services; }
    ViewController* tabController() const { return m_tabController.get(); }
    platform::ui::AlertView* waitingAlert() const { return m_waitingAlert.get(); }
    // The screen a slot of the catalogue holds now (tests, the banner rules).
    ViewController* slotScreen(std::string_view slot) const;

private:
    Ref<ViewController>& slot(const std::string& name) { return m_slots[name]; }
    bool preconditionHolds(const struct CatalogueRow& row, const ScreenArgs& args);
    bool applyBannerRule(std::string_view showName, const ScreenArgs& args);

    Services m_services;
    ScreenContext m_context;
    std::unique_ptr<RootSignIn> m_signIn;
    std::unique_ptr<RootMessages> m_messages;
    std::unique_ptr<RootCalls> m_calls;
    std::unique_ptr<RootFriendEvents> m_friendEvents;
    std::unique_ptr<RootDownloads> m_downloads;
    std::unique_ptr<RootServices> m_rootServices;
    Ref<ViewController> m_flashController;
    platform::ObserverScope m_observers;

    uint64_t m_msgId { 0 };
    bool m_isNetAvailable { true };
    bool m_isLoadContact { false };
    std::map<std::string, Ref<ViewController>, std::less<>> m_slots;
    std::list<Ref<ViewController>> m_pushedScreens; // pushed with push(), released on pop
    Ref<ViewController> m_tabController;
    Ref<ViewController> m_entryView;
    Ref<platform::ui::AlertView> m_waitingAlert;
    std::shared_ptr<bool> m_rootAlive { std::make_shared<bool>(true) };
};

}
