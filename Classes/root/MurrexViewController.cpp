// The root controller: construction, routing of events, the Show / Hide
// family on the registry, the message and waiting alerts.
#include "Classes/root/MurrexViewController.h"
#include "Classes/shell/URLRedirect.h"


#include "Classes/common/FixedText.h"
#include "Classes/common/ReviewAccounts.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/root/LocalNotification.h"
#include "Classes/shell/MurrexLog.h"
#include "Classes/shell/ServerConfiguration.h"
#include "Classes/root/FlashController.h"
#include "Classes/root/ScreenCatalogue.h"
#include "Classes/root/TabController.h"
#include "Classes/storage/DB.h"
#include "Classes/im/IMProtocol.h"

#include "platform/device/Application.h"
#include "platform/device/ProximitySensor.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"

namespace murrex {

using platform::ui::AlertView;
using platform::ui::make;

namespace {

// Each new root overwrites this pointer, and the destructor clears it only while it still names
// the root being destroyed. A root that dies after its successor was built therefore leaves the
// successor in charge. It is null when no root lives, so users of shared() have to check.
MurrexViewController* g_root = nullptr;

// What the bottom of the stack shows until the tab screen registers.
class RootHomeScreen final : public ViewController {
public:
    // Calls update() once before observing anything, so the status line has text from the start.
    // After that the two login notifications only flip m_online and redraw.
    void viewDidLoad() override
    {
        view()->setBackgroundColor(platform::ui::Color::hex(0xf2f3f5));
        auto title = make<platform::ui::Label>(platform::ui::Rect(0, 64, 320, 40));
        title->setText("Murrex");
        title->setFont(platform::ui::Font::boldSystemFont(24));
        title->setTextAlignment(platform::ui::TextAlignment::Center);
        view()->addSubview(title);
        m_status = make<platform::ui::Label>(platform::ui::Rect(20, 110, 280, 24));
        m_status->setTextAlignment(platform::ui::TextAlignment::Center);
        m_status->setTextColor(platform::ui::Color::hex(0x6b7280));
        view()->addSubview(m_status);
        update();
        m_observers.observe("LoginSuccess", [this](const platform::Notification&) {
            m_online = true;
            update();
        });
        m_observers.observe("Kickoff01", [this](const platform::Notification&) {
            m_online = false;
            update();
        });
    }

private:
    // An empty account wins over m_online and gives the signed-out text. Otherwise the account is
    // followed by its state: "1001" reads "1001 登录中…" until LoginSuccess arrives, then "1001 在线",
    // and after Kickoff01 the first form again.
    void update()
    {
        std::string account = fixedString(g_settings.account);
        m_status->setText(account.empty() ? std::string("未登录") : account + (m_online ? " 在线" : " 登录中…"));
    }
    Ref<platform::ui::Label> m_status;
    bool m_online { false };
    // Declared last, so it is destroyed first, ahead of the label and flag that its callbacks use.
    platform::ObserverScope m_observers;
};

std::string textObject(const platform::Notification& n)
{
    return n.text();
}

// Accepts the three shapes in which a message can travel: a const pointer, a plain pointer, or the
// object itself. The last shape yields a pointer into the notification's own payload, so use the
// result inside the callback and do not store it. The result is null when nothing matches or the
// carried pointer is null.
const TalkMsg* talkObject(const platform::Notification& n)
{
    if (auto* p = n.objectAs<const TalkMsg*>())
        return *p;
    if (auto* p = n.objectAs<TalkMsg*>())
        return *p;
    return n.objectAs<TalkMsg>();
}

}

// Fills one Env of callbacks for each helper and hands it over, so that the helpers reach the root
// and one another only through these lambdas. The order matters: callbacks of RootSignIn use
// m_downloads and m_calls, which are built after it, so they must not run before this constructor
// has finished.
MurrexViewController::MurrexViewController(Services services)
    : m_services(std::move(services))
{
    g_root = this;
    installRootRouter(this);
    installAccountSession(this);
    installRootPresenter(this);
    // Screens made later receive this context, so its store and IM pointers have to follow those
    // in m_services; attachServices updates both.
    m_context.store = m_services.store;
    m_context.im = m_services.imProtocol;
    m_context.router = this;
    m_context.settings = &g_settings;
    m_context.web = &platform::DispatchQueue::global();
    // Seeds the message counter with the clock so that a later run starts above the earlier ones.
    // A run started at second 1000 that hands out five ids uses 1000 to 1004, and one started at
    // 1060 begins with 1060. This holds as long as a run uses no more than about one id per second
    // on average.
    m_msgId = uint64_t(platform::unixSeconds());

    // The tab bar asks the sign-in whether the user is new; whichever root
    // lives answers.
    TabController::newUserQuery() = [] {
        // Looks the root up at each call and captures nothing, because this query is shared and
        // can outlast the root that installed it. With no root the answer is false.
        auto* root = MurrexViewController::shared();
        return root && root->signIn().isNewUser();
    };

    // The lambdas below copy this pointer, so the hooks object has to outlive the helpers. They
    // test its members at call time, which lets a hook that is filled in later still take effect.
    RootHooks* hooks = m_services.hooks;
    RootSignIn::Env signIn;
    signIn.im = m_services.im;
    signIn.netAvailable = [this] { return m_isNetAvailable; };
    signIn.inBackground = [] { return platform::Application::shared().state() == platform::ApplicationState::Background; };
    signIn.showMessage = [this](const std::string& text) { ShowMessage(text); };
    signIn.showEntryView = [this] { ShowEntryView(); };
    // The login screen logs its own page view (and its end) when it loads.
    signIn.presentLoginScreen = [this](bool back) {
        // Without a registered login screen make returns null and nothing is presented.
        if (auto login = make("LoginController", { back }))
            presentViewController(login, true);
    };
    // Signing out leaves the call game too, so no match waits for a user
    // who is gone.
    signIn.leaveCallGame = [] { ServerConfiguration().StartTrueHeartQuitThread(); };
    // Reads m_services when called, so a protocol attached after construction is picked up.
    // Without a protocol the flag is 0.
    signIn.updateFlag = [this] { return m_services.imProtocol ? int32_t(m_services.imProtocol->updateInfo().update) : 0; };
    // The message as the server configuration reads it: its "||" become
    // line breaks.
    signIn.updateMessage = [this] {
        if (!m_services.imProtocol)
            return std::string();
        ServerConfiguration configuration;
        configuration.setUpdate_info(&m_services.imProtocol->updateInfo());
        return configuration.GetUpdateMsg();
    };
    // The notice is the tab screen's update alert, whose upgrade button
    // opens the download page.
    signIn.showUpdateNotice = [this](const std::string& text) {
        // Before the real tab screen exists the text still reaches the user, as a plain message
        // without the upgrade button.
        if (TabController* tabs = TabController::shared())
            tabs->ShowMessageUp(text);
        else
            ShowMessage(text);
    };
    signIn.httpGet = m_services.httpGet;
    // Copied and not moved, because RootDownloads and RootServices are given the same function
    // further down.
    signIn.runInBackground = m_services.runInBackground;
    signIn.log = [](const std::string& line) { logMessage("%s", line.c_str()); };
    // After every IM login: the review accounts' offer (once), the own
    // profile and share texts, the service assistant's profile.
    signIn.startProfileDownloads = [this] {
        // Both helpers are still null when this lambda is written and exist by the time a login
        // can complete.
        m_calls->addShenHeCode();
        m_downloads->startProfileDownloads();
        refreshAssistantProfile();
    };
    // The roster download after a login; the login screen of the account
    // screens, up or told of the success.
    signIn.startRosterFetch = [this] { m_downloads->threadGetAllRosters(); };
    signIn.loginScreenShown = [hooks] { return hooks && hooks->loginScreenShown && hooks->loginScreenShown(); };
    signIn.loginScreenSucceeded = [hooks] {
        if (hooks && hooks->loginScreenSucceeded)
            hooks->loginScreenSucceeded();
    };
    signIn.refreshBalance = [hooks] {
        if (hooks && hooks->refreshDialBalance)
            hooks->refreshDialBalance();
    };
    signIn.afterHttpLogin = [this](bool upload) {
        if (upload)
            uploadABMain("2", false);
    };
    m_signIn = std::make_unique<RootSignIn>(std::move(signIn));

    RootMessages::Env messages;
    messages.store = m_services.store;
    messages.im = m_services.im;
    messages.hooks = hooks;
    // All ids come from the root's one counter, so messages sent through different paths do not
    // share an id within a run.
    messages.nextMsgId = [this] { return getMsgID(); };
    messages.ownAccount = [] { return fixedString(g_settings.account); };
    messages.notify = [](const std::string& name, const std::string& text, bool traceless) {
        LocalNotification::sharedInstance().msgAlarmForDate(name, text, traceless);
    };
    messages.log = [](const std::string& line) { logMessage("%s", line.c_str()); };
    m_messages = std::make_unique<RootMessages>(std::move(messages));

    RootDownloads::Env downloads;
    downloads.store = m_services.store;
    downloads.hooks = hooks;
    downloads.runInBackground = m_services.runInBackground;
    m_downloads = std::make_unique<RootDownloads>(std::move(downloads));

    RootCalls::Env calls;
    calls.hooks = hooks;
    calls.im = m_services.im;
    calls.netAvailable = [this] { return m_isNetAvailable; };
    calls.showMessage = [this](const std::string& text) { ShowMessage(text); };
    calls.show = [this](std::string_view name, const ScreenArgs& args) { return show(name, args); };
    // Asked for at call time, since the root's view is not loaded yet while the constructor runs.
    calls.hostView = [this] { return view(); };
    calls.isNewUser = [this] { return m_signIn->isNewUser(); };
    m_calls = std::make_unique<RootCalls>(std::move(calls));

    RootFriendEvents::Env friends;
    friends.store = m_services.store;
    friends.im = m_services.im;
    friends.hooks = hooks;
    // The fallback account has to stay the same as the one in refreshAssistantProfile, or the
    // friend events and the profile download would mean different assistants.
    friends.assistantAccount = [this] { return m_services.im ? m_services.im->assistantAccount() : std::string("8001"); };
    friends.refreshUserHeadAndSign = [this](const FriendInfo& record) { m_downloads->RefreshUserHeadAndSign(record); };
    friends.refreshStrangersInfo = [this](const FriendInfo& record) { m_downloads->RefreshStrangersInfo(record); };
    friends.refetchRoster = [this] { m_downloads->getAllRostersAgainFromServer(); };
    friends.notify = messages.notify;
    m_friendEvents = std::make_unique<RootFriendEvents>(std::move(friends));

    RootServices::Env rootServices;
    rootServices.hooks = hooks;
    rootServices.refreshUserHeadAndSign = [this](const FriendInfo& record) { m_downloads->RefreshUserHeadAndSign(record); };
    rootServices.showMessage = [this](const std::string& text) { ShowMessage(text); };
    rootServices.runInBackground = m_services.runInBackground;
    m_rootServices = std::make_unique<RootServices>(std::move(rootServices));
    // A stranger's profile comes from the root's own download unless a
    // later subsystem installed its own.
    if (hooks && !hooks->refreshStrangerInfo)
        hooks->refreshStrangerInfo = [this](const FriendInfo& record) { m_downloads->RefreshStrangersInfo(record); };

    m_afterSidePop = [] { platform::NotificationCenter::defaultCenter().post("setTabFrame"); };
}

// The alive flag is cleared first. Blocks already queued for the main thread hold their own
// reference to it and return before they touch the dead root.
MurrexViewController::~MurrexViewController()
{
    *m_rootAlive = false;
    // The observer callbacks use the helper objects, so they have to stop before the members are
    // destroyed.
    m_observers.stopObserving();
    // A newer root may have installed itself already; clearing the router, session and presenter
    // then would cut off the newer one.
    if (g_root == this) {
        g_root = nullptr;
        installRootRouter(nullptr);
        installAccountSession(nullptr);
        installRootPresenter(nullptr);
    }
}

// Covers the three helpers whose Env received runInBackground. Another helper that is given
// background work needs its finish call here too.
void MurrexViewController::finishWorkers()
{
    m_signIn->finish();
    m_downloads->finish();
    m_rootServices->finish();
}

// Prefers the assistant's record from the roster. If the roster has none, an otherwise empty
// record that carries just the account is enough to ask for the download.
void MurrexViewController::refreshAssistantProfile()
{
    std::string assistant = m_services.im ? m_services.im->assistantAccount() : std::string("8001");
    RootHooks* hooks = m_services.hooks;
    std::optional<FriendInfo> record = hooks && hooks->findFriend ? hooks->findFriend(assistant) : std::nullopt;
    if (!record) {
        record = FriendInfo {};
        setFixedText(record->username, assistant);
    }
    m_downloads->RefreshUserHeadAndSign(*record);
}

MurrexViewController* MurrexViewController::shared()
{
    return g_root;
}

bool MurrexViewController::isNewUser() const
{
    return m_signIn->isNewUser();
}

// Replaces the store and the IM objects after construction. Helpers that keep their own copy must
// be told one by one, while lambdas that read m_services at call time need nothing. A new helper
// that stores one of these pointers has to be added here.
void MurrexViewController::attachServices(DB* store, IMProtocol* imProtocol, RootImClient* im)
{
    m_services.store = store;
    m_services.imProtocol = imProtocol;
    m_services.im = im;
    m_context.store = store;
    m_context.im = imProtocol;
    m_signIn->setIm(im);
    m_messages->setServices(store, im);
    m_calls->setIm(im);
    m_friendEvents->setServices(store, im);
    m_downloads->setStore(store);
}

// Connects notification names to the helpers. Handlers that expect a message, a dictionary or a
// request check the payload first and ignore the notification when it has another type; the text
// handlers pass on whatever text it carries.
void MurrexViewController::initAndAddNotification()
{
    using platform::Notification;
    auto& o = m_observers;
    o.observe("offlnmsgnoti", [this](const Notification&) { m_messages->onOfflineMsg(); });
    o.observe("Kickoff01", [this](const Notification&) { m_signIn->onKickoff(); });
    o.observe("LoginFailed", [this](const Notification& n) { m_signIn->onLoginFailed(textObject(n)); });
    o.observe("LoginSuccess", [this](const Notification&) { m_signIn->onLoginSucess(); });
    o.observe("nfBulletin", [this](const Notification& n) { m_messages->onBulletin(textObject(n)); });
    o.observe("nfClientMsg23", [this](const Notification& n) {
        if (const TalkMsg* m = talkObject(n))
            m_messages->onClientMsg(*m);
    });
    o.observe("fjejclpop1", [this](const Notification& n) {
        if (const TalkMsg* m = talkObject(n))
            m_messages->onClusterMsgPop(*m);
    });
    o.observe("nfReceiveAck332", [this](const Notification& n) { m_messages->onReceiveAck(textObject(n)); });
    o.observe("nfReceiveAckoffline", [this](const Notification& n) {
        if (auto* d = n.objectAs<ImDictionary>())
            m_messages->onReceiveAckOffline(*d);
    });
    o.observe("nfClientMsg566", [this](const Notification& n) { m_messages->onMsgRead(textObject(n)); });
    o.observe("successloginfromself928", [this](const Notification&) { m_signIn->onFromLoginView(); });
    o.observe("NetWorkisavailable", [this](const Notification& n) { onNetStatus(textObject(n)); });
    o.observe("keepalivetimeout", [this](const Notification&) { onKeepAliveTimeOut(); });
    o.observe("dkkx7", [this](const Notification&) { onTransportFailed(); });
    o.observe("CLIENTMSGtimeout", [this](const Notification& n) {
        if (auto* d = n.objectAs<ImDictionary>())
            m_messages->onMsgTimeOut(*d);
    });
    o.observe("nfNatRequest", [this](const Notification& n) {
        if (auto* request = n.objectAs<NatRequest>())
            m_calls->onNatRequest(*request);
    });
    // Lets a launch load the contacts before the root first appears. The later call from
    // viewDidAppear then finds the flag set and does nothing.
    o.observe("nf_murerxVC_loadContactInfo", [this](const Notification&) { startLoadContact(); });
    o.observe("newFriendIno", [this](const Notification& n) {
        if (const TalkMsg* m = talkObject(n))
            m_friendEvents->onNewFriend(*m);
    });
    m_rootServices->observe();
}

// The order of the last steps matters. Start-up screens fill their slots first, then the tab
// screen becomes the bottom of the stack, and only then does the login start, because it may ask
// for the entry screen on top.
void MurrexViewController::viewDidLoad()
{
    MyNavController::viewDidLoad();
    // The layout check of driver screenshots asks what screen is on top:
    // the tab screen needs its whole tab bar, a pushed screen a way back.
    platform::ui::setScreenStackProbe([]() -> std::optional<platform::ui::ScreenStackState> {
        // The probe outlives a single root, so it looks the root up each time and reports nothing
        // when there is no root or the top view is not loaded.
        MurrexViewController* root = shared();
        ViewController* top = root ? root->getCurrentView() : nullptr;
        if (!top || !top->isViewLoaded())
            return std::nullopt;
        platform::ui::ScreenStackState state;
        state.top = top->view();
        // The cast tells the real tab screen from the RootHomeScreen stand-by, which has no tab
        // bar and must not be checked for one.
        auto* tabs = dynamic_cast<TabController*>(top);
        state.tabRoot = tabs != nullptr;
        state.tabBar = tabs ? tabs->tabPanel() : nullptr;
        state.root = root->stackDepth() <= 1;
        return state;
    });
    platform::ui::addWayBackText("返回");
    platform::ui::addWayBackText("关闭");
    platform::ui::addWayBackText("取消");
    // The toast is an overlay like the progress box.
    platform::ui::addOverlayClass("AlertPanel");
    // An ended call's screen tells so until it closes by itself.
    platform::ui::addOverlayText("通话结束");
    // Screens whose list is one page of fixed rows, not a list of data.
    for (const char* page : { "NameCardView", "CompleteInfoView2", "MoreHomeView", "ModifyPwdView" })
        platform::ui::addPageClass(page);
    // Review accounts get this call mode forced at each load. It is changed under the settings
    // mutex and saved at once, so the stored settings agree with the ones in memory.
    if (isReviewAccount(fixedString(g_settings.account))) {
        std::lock_guard lock(globalSettingsMutex());
        g_settings.callMode = 1;
        saveGlobalSettings();
    }
    makeStartUpScreens();
    if (!m_flashController)
        m_flashController = platform::ui::make<FlashController>();
    // The returned view is not needed; the call is made so that the view gets loaded now.
    m_flashController->view();
    ShowTabControllerView();
    m_signIn->startLogin();
    m_calls->addMonthNoti();
}

void MurrexViewController::viewWillAppear(bool animated)
{
    MyNavController::viewWillAppear(animated);
    // The screens draw their own bars: the platform's bar stays hidden
    // whenever the root comes back, whatever a screen pushed over it
    // (the login screen shows it as it leaves) left behind.
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(true, false);
}

void MurrexViewController::viewDidAppear(bool animated)
{
    MyNavController::viewDidAppear(animated);
    // Runs on each appearance, and the flag inside lets only the first call through.
    startLoadContact();
}

// The address book and the stored roster load once per run: at the launch
// of a signed-in account (before the root first shows), else when the root
// first appears.
void MurrexViewController::startLoadContact()
{
    if (m_isLoadContact)
        return;
    // Set before the hook runs, so a nested call cannot start a second load. It is also set when
    // the hook is missing, so a hook installed afterwards is not called in this run.
    m_isLoadContact = true;
    if (m_services.hooks && m_services.hooks->loadContactInfo)
        m_services.hooks->loadContactInfo();
}

uint64_t MurrexViewController::getMsgID()
{
    return m_msgId++;
}

// Moves the work to the main thread, where the root may be gone by the time the block runs. The
// copied flag stays valid without the root and is tested before any member is read. The IM client
// is read inside the block, so a client swapped in the meantime is the one that logs in again.
void MurrexViewController::onKeepAliveTimeOut()
{
    platform::runOnMain([this, alive = m_rootAlive] {
        if (!*alive)
            return;
        loginKind = 2;
        if (m_services.im)
            m_services.im->StartRelogin();
    });
}

// Turns a transport failure into a LoginFailed notification. It comes back through the observer
// above to onLoginFailed, so retries are decided in one place, and the text tells the reason.
void MurrexViewController::onTransportFailed()
{
    platform::NotificationCenter::defaultCenter().post("LoginFailed", std::string("needReLoginByUdp"));
}

// ---- alerts

void MurrexViewController::ShowMessage(const std::string& text)
{
    auto alert = platform::ui::make<AlertView>("Murrex提示您", text, nullptr, "确定");
    alert->show();
}

void MurrexViewController::ShowWaitting(const std::string& title)
{
    // Closes an earlier box first. Otherwise its only reference here would be overwritten and
    // HideWaitting could no longer close it.
    HideWaitting();
    // No button text is passed, unlike in ShowMessage; the box is closed through this reference.
    m_waitingAlert = platform::ui::make<AlertView>(title, "");
    m_waitingAlert->show();
    auto spinner = platform::ui::make<platform::ui::ActivityIndicatorView>(platform::ui::ActivityIndicatorView::Style::White);
    // Read after show(), when the box has its size. For a box of 280 by 100 the 40-point spinner
    // lands at x = 140 - 10 - 20 = 110 and y = 50 - 20 = 30, which is centred vertically and 10
    // points left of the middle.
    platform::ui::Rect frame = m_waitingAlert->frame();
    spinner->setFrame(platform::ui::Rect(frame.size.width / 2 - 10 - 20, frame.size.height / 2 - 20, 40, 40));
    spinner->startAnimating();
    m_waitingAlert->addSubview(spinner);
}

void MurrexViewController::HideWaitting()
{
    // Makes the call harmless without a box, which ShowWaitting relies on.
    if (!m_waitingAlert)
        return;
    m_waitingAlert->dismissWithClickedButtonIndex(0, true);
    m_waitingAlert = nullptr;
}

// ---- screens

void MurrexViewController::ShowTabControllerView()
{
    // The tab screen is pushed once and stays the bottom of the stack; pop and PopAllViews
    // recognise the bottom by comparing with this member.
    if (m_tabController)
        return;
    m_tabController = make("TabController", {});
    // Inside this class a plain make means the member that asks the registry, so building an
    // object directly needs the full name.
    if (!m_tabController)
        m_tabController = platform::ui::make<RootHomeScreen>();
    // The stack works with the address of the holder, not with a copy of the reference, and pop
    // compares that address later.
    PushView(&m_tabController, false);
}

void MurrexViewController::ShowEntryView()
{
    // The entry screen is kept, so that HideEntryView can close it after a
    // registration.
    auto entry = make("ShowEntryView", {});
    if (!entry)
        entry = make("EntryView", {});
    if (!entry)
        return;
    // The posted block below holds only weak references, so this member keeps the screen alive
    // until the loop turns. If HideEntryView runs before that, the screen is released and nothing
    // is pushed.
    m_entryView = entry;
    if (auto* nav = navigationController()) {
        // Asked from the root's own viewDidLoad at start: the navigation
        // controller is still putting the root's view up, so push on the
        // next turn of the loop or the root's view would end on top.
        std::weak_ptr<platform::ui::ViewController> weakEntry = entry;
        // shared_from_this yields the base type, hence the cast back in the block. The cast is
        // valid because the pointer was taken from a navigation controller here.
        std::weak_ptr<platform::ui::Responder> weakNav = nav->shared_from_this();
        platform::RunLoop::main().post([weakEntry, weakNav] {
            auto screen = weakEntry.lock();
            auto holder = weakNav.lock();
            // A screen that already has a navigation controller has been pushed by then and must
            // not be pushed twice.
            if (screen && holder && !screen->navigationController())
                static_cast<platform::ui::NavigationController*>(holder.get())->pushViewController(screen, false);
        });
    } else
        push(entry, 3, true);
}

// Takes the entry screen away by the route it came: the platform's navigation controller, or the
// root's own stack if the screen is on top there. The reference is dropped in either case, so a
// second call does nothing.
void MurrexViewController::HideEntryView()
{
    if (!m_entryView)
        return;
    if (auto* nav = m_entryView->navigationController())
        nav->popViewController(true);
    else if (getCurrentView() == m_entryView.get())
        pop(true);
    m_entryView = nullptr;
}

// Only creates the screen: no precondition, slot, banner rule or push, all of which belong to
// show(). Without a registry the result is null, so callers check it.
Ref<ViewController> MurrexViewController::make(std::string_view name, const ScreenArgs& args)
{
    if (!m_services.registry)
        return nullptr;
    return m_services.registry->make(name, m_context, args);
}

// Can act as well as answer. A phone that is not bound opens the binding screen and refuses the
// requested Show, which is not resumed afterwards. The ShowBindView row itself must therefore
// never require PhoneBound, or the two would call each other without end.
bool MurrexViewController::preconditionHolds(const CatalogueRow& row, const ScreenArgs& args)
{
    switch (row.precondition) {
    case ShowPrecondition::None:
        return true;
    case ShowPrecondition::PhoneBound:
        if (g_settings.phoneBound)
            return true;
        show("ShowBindView", {});
        return false;
    // The in-app pages show web addresses only, whatever a bubble or page
    // hands them.
    case ShowPrecondition::CanOpenAddress:
        // The web address test comes first, so the system is not even asked about other kinds of
        // address.
        return isWebAddress(args.text(0)) && platform::Application::shared().canOpenURL(args.text(0));
    case ShowPrecondition::NonEmptyAddress:
        return !args.text(0).empty();
    case ShowPrecondition::WebAddress:
        return isWebAddress(args.text(0));
    }
    return true;
}

// The chat Shows hide the message banner when it announces the
// conversation being opened; a chat Show without its record does nothing.
bool MurrexViewController::applyBannerRule(std::string_view showName, const ScreenArgs& args)
{
    RootHooks* hooks = m_services.hooks;
    // Without the hook an empty state stands in, so the comparisons below need no null checks.
    BannerState banner = hooks && hooks->banner ? hooks->banner() : BannerState {};
    auto hideBanner = [&] {
        if (hooks && hooks->hideBanner)
            hooks->hideBanner();
    };
    if (showName == "ShowTalkView::") {
        std::string account;
        if (auto* record = args.get<FriendInfo>(0))
            account = fixedString(record->username);
        else
            account = args.text(0);
        // An empty account would open a chat with nobody; returning false here stops show() before
        // it creates a screen.
        if (account.empty())
            return false;
        if (!banner.peerName.empty() && banner.peerName == account)
            hideBanner();
    } else if (showName == "ShowClusterTalkView:") {
        if (!args.at(0).has_value())
            return false;
        // A group id of 0 counts as no id, so it cannot match a banner whose clusterId was left at
        // 0.
        if (banner.messageType == 4 && args.integer(0) != 0 && banner.clusterId == uint32_t(args.integer(0)))
            hideBanner();
    } else if (showName == "ShowMurrexSMSView:") {
        // Looser than the chat rule above: a banner that names no peer is hidden as well.
        if (banner.peerName.empty() || banner.peerName == args.text(0))
            hideBanner();
    }
    return true;
}

// Names that show() handles before it consults the catalogue. The list has to match the early
// branches there, so change both together.
bool MurrexViewController::operatesItself(std::string_view showName)
{
    return showName == "VOIPMakeCall::" || showName == "VOIPMakeCall2::" || showName == "StartP2PCallOut:" || showName == "sendSmsMsg:"
        || showName == "ShowLoginView:";
}

// Handles the action names first, then takes a screen through fixed stages: precondition,
// analytics event, stored default, banner rule, creation or reuse in its slot, push. False means
// that a stage refused or that nothing could be made.
bool MurrexViewController::show(std::string_view showName, const ScreenArgs& args)
{
    // Calls are placed, not shown: every screen and script reaches them by
    // these two names too.
    if (showName == "VOIPMakeCall::" || showName == "VOIPMakeCall2::") {
        std::string number = args.text(0);
        bool longPress = args.flag(1);
        if (showName == "VOIPMakeCall::")
            VOIPMakeCall(number, longPress);
        else
            VOIPMakeCall2(number, longPress);
        return true;
    }
    // A free call straight to a user of the roster, without the choice of
    // call kinds.
    if (showName == "StartP2PCallOut:") {
        RootHooks* hooks = m_services.hooks;
        auto record = hooks && hooks->findFriend ? hooks->findFriend(args.text(0)) : std::nullopt;
        // A missing hooks object also leaves the record empty, so the first test protects the
        // second from a null pointer.
        if (!record || !hooks->startFreeCall)
            return false;
        hooks->startFreeCall(*record, false);
        return true;
    }
    // How to send an SMS to the numbers is the user's choice.
    if (showName == "sendSmsMsg:") {
        RootHooks* hooks = m_services.hooks;
        if (!hooks || !hooks->chooseSmsMode || args.text(0).empty())
            return false;
        hooks->chooseSmsMode(args.text(0));
        return true;
    }
    // The login screen is presented by the sign-in, not pushed.
    if (showName == "ShowLoginView:") {
        ShowLoginView(args.flag(0));
        return true;
    }
    // Either lookup may come back empty. A screen without a catalogue row still opens by its
    // maker's rules, while a row without a maker ends at the warning below.
    const ScreenMaker* maker = m_services.registry ? m_services.registry->find(showName) : nullptr;
    const CatalogueRow* row = ScreenCatalogue::find(showName);
    if (row && !preconditionHolds(*row, args))
        return false;
    // Recorded before the maker is checked, so the event counts the request, even when no screen
    // follows. A failed precondition has returned already and is not counted.
    if (row && !row->event.empty() && (!row->eventForNewUserOnly || m_signIn->isNewUser()))
        platform::Analytics::shared().event(row->event);
    if (row && !row->setDefault.empty()) {
        platform::UserDefaults::standard().set(row->setDefault, platform::PlistValue(true));
        platform::UserDefaults::standard().synchronize();
    }
    if (!maker || !maker->create) {
        platform::logWarning("screens", "no screen registered for \"" + std::string(showName) + "\"");
        return false;
    }
    if (!applyBannerRule(showName, args))
        return false;
    ScreenRules rules = ScreenCatalogue::rulesFor(showName, maker);
    // A reference on purpose: assigning it fills the slot, and the push below hands the slot's own
    // address to the stack.
    Ref<ViewController>& held = slot(rules.slot);
    if (!held || rules.creation == ScreenCreation::EachTime) {
        // Created into a local first, so a failed creation leaves the screen already in the slot
        // untouched.
        auto screen = maker->create(m_context, args);
        if (!screen)
            return false;
        held = screen;
    }
    // A second reference, so the screen survives the callbacks and the push even if the slot is
    // emptied meanwhile.
    Ref<ViewController> screen = held;
    if (maker->beforePush)
        maker->beforePush(*screen, args);
    // Updating in place is tried only for the screen already in front. If there is no updater, or
    // it declines, the screen is pushed as usual. beforePush and afterPush run in both cases.
    bool inPlace = getCurrentView() == screen.get() && maker->updateInFront && maker->updateInFront(*screen, args);
    if (!inPlace)
        PushViewEx(&held, rules.pushKind, rules.pushFlag);
    if (maker->afterPush)
        maker->afterPush(*screen, args);
    return true;
}

// Several Shows can share one Hide name, so the candidate slots are collected first from the
// catalogue and the registry. At most one screen is popped, and only if it is in front; a match
// deeper in the stack stays.
void MurrexViewController::hide(std::string_view hideName)
{
    std::vector<std::string> slots;
    for (const CatalogueRow* row : ScreenCatalogue::findByHide(hideName))
        slots.push_back(row->rules.slot);
    // Makers can carry their own rules without a catalogue row. If such rules name no slot, the
    // registered name serves as the slot, as it does in OnViewPopped.
    if (m_services.registry)
        for (auto& name : m_services.registry->names())
            if (const ScreenMaker* maker = m_services.registry->find(name); maker && maker->rules && maker->rules->hide == hideName)
                slots.push_back(maker->rules->slot.empty() ? name : maker->rules->slot);
    for (auto& name : slots) {
        auto it = m_slots.find(name);
        if (it != m_slots.end() && it->second && it->second.get() == getCurrentView()) {
            PopViewEx(&it->second);
            return;
        }
    }
}

// For screens that belong to no slot; m_pushedScreens owns them until OnViewPopped. A request
// during an animation is dropped, not queued.
void MurrexViewController::push(Ref<ViewController> screen, int kind, bool flag)
{
    if (!screen || isAnimating())
        return;
    m_pushedScreens.push_back(std::move(screen));
    // The stack keeps working with this element's address, so the elements must not move while
    // their screens are up.
    PushViewEx(&m_pushedScreens.back(), kind, flag);
}

void MurrexViewController::pop(bool animated)
{
    Slot top = currentSlot();
    // The tab screen is the floor of the stack and is never popped from here.
    if (!top || top == &m_tabController)
        return;
    if (animated)
        PopViewEx(top);
    else
        PopView(false);
}

// The pointer is borrowed and may dangle once the slot is refilled or released. Null means an
// unknown or empty slot.
ViewController* MurrexViewController::slotScreen(std::string_view name) const
{
    auto it = m_slots.find(name);
    return it == m_slots.end() ? nullptr : it->second.get();
}

// Releases the ownership that push() or show() took. Pushed screens are looked for first and
// always let go; a slot's screen is let go only if its rules say so, and otherwise waits for the
// next Show.
void MurrexViewController::OnViewPopped(ViewController* screen)
{
    MyNavController::OnViewPopped(screen);
    if (!screen)
        return;
    if (FindInStack(screen))
        return; // pushed twice: its other entry stays
    for (auto it = m_pushedScreens.begin(); it != m_pushedScreens.end(); ++it)
        if (it->get() == screen) {
            // Erasing invalidates the iterator and may destroy the screen, so neither is used
            // afterwards.
            m_pushedScreens.erase(it);
            return;
        }
    for (auto& [name, held] : m_slots) {
        if (held.get() != screen)
            continue;
        const ScreenMaker* maker = nullptr;
        std::string show;
        // The rules of the Show that fills this slot.
        for (const CatalogueRow& row : ScreenCatalogue::rows())
            if (row.rules.slot == name) {
                show = row.show;
                break;
            }
        // No catalogue row fills this slot, so the slot is named after the Show itself.
        if (show.empty())
            show = name;
        if (m_services.registry)
            maker = m_services.registry->find(show);
        if (ScreenCatalogue::rulesFor(show, maker).releaseOnPop)
            held = nullptr;
        return;
    }
}

// Clears the stack before switching, so the chosen tab is really in view. A negative tab, such as
// -1, only pops and keeps the current tab.
void MurrexViewController::showMainTab(int tab)
{
    PopAllViews();
    if (auto* tabs = TabController::shared(); tabs && tab >= 0) {
        tabs->showMainView(tab);
        platform::NotificationCenter::defaultCenter().post("setTabFrame");
    }
}

// The screens go first, while the account is still signed in, and the sign-out follows.
void MurrexViewController::SignOut()
{
    showMainTab(0);
    m_signIn->signOut();
}

// The start-up screens that are registered, made once for each account's
// use of the run.
void MurrexViewController::makeStartUpScreens()
{
    // Fills empty slots only, so a repeated call keeps existing screens and remakes those that
    // forgetAccountScreens dropped. show() later finds them in their slots and reuses them.
    for (const CatalogueRow& row : ScreenCatalogue::rows())
        if (row.rules.creation == ScreenCreation::StartUp && !slot(row.rules.slot))
            if (auto screen = make(row.show, {}))
                slot(row.rules.slot) = screen;
}

void MurrexViewController::forgetAccountScreens()
{
    // Screens still on the stack are kept, because the stack refers to the slot itself and would
    // be left with an empty entry. The rest are dropped so that the next account does not meet
    // them.
    for (auto& [name, held] : m_slots)
        if (held && !FindInStack(held.get()))
            held = nullptr;
}

void MurrexViewController::PopAllViews()
{
    // Pops without animation down to the tab screen; each pop reports its
    // screen at once, so the releases are done when this returns.
    while (getCurrentView() && getCurrentView() != m_tabController.get()) {
        // A pop that removes nothing would repeat forever, so an unchanged depth ends the loop.
        // With two screens above the tab screen the depth goes 3, 2, 1 and the loop condition
        // stops it.
        size_t before = stackDepth();
        PopView(false);
        if (stackDepth() == before)
            break;
    }
}

}
