// Launch, life cycle, network changes, pushes and opened URLs.
#include "Classes/root/MurrexAppDelegate.h"

#include "Classes/common/FixedText.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/root/LocalNotification.h"
#include "Classes/shell/MurrexLog.h"
#include "Classes/shell/PushState.h"
#include "Classes/root/MurrexViewController.h"
#include "Classes/root/RootNotifications.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/TextHelpers.h"

#include "platform/device/LocalNotificationCenter.h"
#include "platform/device/LocationManager.h"
#include "platform/device/PushRegistration.h"
#include "platform/foundation/Log.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/kits/payment/PaymentKits.h"
#include "platform/media/AudioSession.h"
#include "platform/net/Reachability.h"
#include "platform/net/UrlEscape.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace murrex {

using namespace std::chrono_literals;
using platform::ui::Rect;
using platform::ui::make;

namespace {

// Set by the constructor and handed out by shared(); null before the first delegate is made and
// after the current one is destroyed.
MurrexAppDelegate* g_delegate = nullptr;

// The overlay's two views hang directly on the window and no member points to them.
// didEnterBackground and pushShutDown find them by these tags, so no other direct subview of the
// window may use either number.
constexpr int kPushBackdropTag = 1124;
constexpr int kPushPanelTag = 1125;
// Must stay the same text as kMonthOfflineNoticeKey in LocalNotification.h, or the two clean-ups
// would disagree on which reminder to keep.
constexpr const char* kMonthReminderKey = "A_month_off_line_notice";

using root::post;

// Only web pages open from a push or a link: never a file, a command or
// another application's scheme.
bool isWebAddress(const std::string& url)
{
    // The comparison is case-sensitive, so a scheme written in capitals is refused.
    return url.starts_with("http://") || url.starts_with("https://");
}

}

MurrexAppDelegate::MurrexAppDelegate(Services services)
    : m_services(std::move(services))
{
    g_delegate = this;
    // The platform tells its delegate of the launch with the launch's
    // options: a push the user started the application by, an opened URL.
    m_observers.observe(platform::kApplicationDidFinishLaunching, [this](const platform::Notification& n) {
        const platform::LaunchOptions* options = n.objectAs<platform::LaunchOptions>();
        didFinishLaunching(options ? *options : platform::LaunchOptions {});
    });
}

// The alive flag drops first, so callbacks that hold a copy of it do nothing from here on. Timer,
// observers, volume listener and keep-alive handler are then detached before the objects they use
// are freed.
MurrexAppDelegate::~MurrexAppDelegate()
{
    *m_alive = false;
    m_ringTimer.invalidate();
    m_observers.stopObserving();
    if (m_volumeListener)
        platform::AudioSession::shared().removeOutputVolumeListener(m_volumeListener);
    platform::Application::shared().clearKeepAliveTimeout();
    if (m_window)
        m_window->close();
    // The root's downloads and services write the store, so they end
    // here; so do the screens on the navigation, whose queues end with
    // them and whose last task may still write the store (a friend page's
    // received gifts): they go before the store closes.
    if (m_root)
        m_root->finishWorkers();
    m_window.reset();
    m_nav.reset();
    m_root.reset();
    // The client may be an adapter over m_imProtocol, so it goes before the protocol object. The
    // store goes last because the objects above may write to it.
    m_im.reset();
    m_imProtocol.reset();
    m_store.reset();
    // A delegate made later has already put itself in g_delegate; destroying an older one must not
    // clear that.
    if (g_delegate == this)
        g_delegate = nullptr;
}

MurrexAppDelegate* MurrexAppDelegate::shared()
{
    return g_delegate;
}

void MurrexAppDelegate::say(const std::string& line) const
{
    if (m_services.say)
        m_services.say(line);
    else
        platform::logInfo("app", line);
}

void MurrexAppDelegate::didFinishLaunching(const platform::LaunchOptions& options)
{
    // A repeated launch notification would otherwise register the observers twice and build a
    // second root and window.
    if (m_launched)
        return;
    m_launched = true;
    auto& app = platform::Application::shared();
    // The handler captures the shared alive flag beside this, because it may fire after the
    // delegate is gone; the flag is tested before any member is touched.
    m_launchTask = app.beginBackgroundTask([this, alive = m_alive] {
        if (*alive)
            platform::Application::shared().endBackgroundTask(m_launchTask);
    });
    m_launchSteps.push_back("backgroundTask");

    // Push registration runs in steps: the settings are requested, their confirmation triggers the
    // remote registration, and its result arrives here as raw bytes, which are turned into hex
    // text before being stored.
    m_observers.observe(platform::kPushDidRegister, [this](const platform::Notification& n) {
        if (auto* bytes = n.objectAs<std::string>())
            didRegisterForRemoteNotifications(platform::PushRegistration::hex(*bytes));
    });
    platform::PushRegistration::shared().registerUserNotificationSettings(
        platform::PushBadge | platform::PushSound | platform::PushAlert);
    m_observers.observe(platform::kPushDidRegisterSettings, [](const platform::Notification&) {
        platform::PushRegistration::shared().registerForRemoteNotifications();
    });
    m_launchSteps.push_back("pushRegistration");

    // Store, IM protocol and IM client do not exist yet, hence the null pointers. initAppData
    // makes them and hands them over through attachServices; until then the root has to do without
    // them.
    m_root = make<MurrexViewController>(MurrexViewController::Services {
        m_services.registry, nullptr, nullptr, nullptr, m_services.hooks, m_services.httpGet, m_services.runInBackground });
    m_root->initAndAddNotification();
    m_launchSteps.push_back("root");

    initAppData();

    // Comes after initAppData, so the automatic login finds the store and the IM client already
    // attached to the root.
    if (g_settings.loggedIn == 1) {
        logMessage("startLogin loginned=yes");
        m_root->signIn().enterAutoLogin("1");
    } else {
        logMessage("startLogin loginned=no");
    }
    m_launchSteps.push_back("startLogin");

    platform::Analytics::shared().start("5a1c3e7b9d2f4a6c8e0b1d3f", 0, "");
    m_launchSteps.push_back("analytics");

    // Each of these outcomes ends the pending state that reachabilityChanged sets. An outcome
    // missing from this list would leave the flag set and keep later network changes from
    // restarting the connection.
    for (const char* outcome : { "LoginSuccess", "LoginFailed", "Kickoff01" })
        m_observers.observe(outcome, [](const platform::Notification&) { setNetworkLoginPending(false); });
    // Registered before startNotifier, so that the notifier's first report is not missed.
    m_observers.observe(platform::kReachabilityChangedNotification, [this](const platform::Notification& n) {
        if (auto* status = n.objectAs<platform::NetworkStatus>())
            reachabilityChanged(int(*status));
    });
    platform::Reachability::shared().startNotifier();
    m_launchSteps.push_back("reachability");

    m_nav = make<platform::ui::NavigationController>(m_root);
    m_nav->setNavigationBarHidden(true, false);
    m_window = make<platform::ui::Window>();
    m_window->setRootViewController(m_nav);
    m_window->makeKeyAndVisible();
    m_launchSteps.push_back("window");

    if (g_settings.loggedIn == 1) {
        post("nf_murerxVC_loadContactInfo");
        m_launchSteps.push_back("loadContactInfo");
    }

    addHardKeyVolumeListener();
    m_launchSteps.push_back("volumeListener");

    // No screen keeps a status-bar view of its own: light status-bar text,
    // over the application's coloured bars and the dark call screens.
    platform::ui::StatusBar::shared().setStyle(platform::ui::StatusBarStyle::LightContent);

    // The window has to exist by now, since showRemotePushView returns without one. Unlike a push
    // received while running, this one is shown without asking which screen is in front. The step
    // is recorded even when link or message is empty and nothing is shown.
    if (options.remoteNotification) {
        const platform::PlistValue* aps = options.remoteNotification->find("aps");
        std::string link = aps && aps->find("link") ? aps->find("link")->toString().value_or("") : std::string();
        std::string alert = aps && aps->find("alert") ? aps->find("alert")->toString().value_or("") : std::string();
        // URL escapes are undone before XML entities: "%26lt%3B" first becomes "&lt;" and then
        // "<". In the reverse order the entity would stay hidden behind its percent signs and
        // appear in the message.
        std::string message = xmlUnescape(platform::unescapeQueryValue(alert, false));
        if (!link.empty() && !message.empty())
            showRemotePushView(link, message);
        m_launchSteps.push_back("push");
    }

    using platform::Notification;
    // The life-cycle, URL and push observers come last, so their handlers run only once the root,
    // services and window are in place.
    m_observers.observe(platform::kApplicationWillResignActive, [this](const Notification&) { willResignActive(); });
    m_observers.observe(platform::kApplicationDidEnterBackground, [this](const Notification&) { didEnterBackground(); });
    m_observers.observe(platform::kApplicationWillEnterForeground, [this](const Notification&) { willEnterForeground(); });
    m_observers.observe(platform::kApplicationDidBecomeActive, [this](const Notification& n) {
        const platform::Activation* activation = n.objectAs<platform::Activation>();
        // Without activation data an empty one is passed, which makes didBecomeActive clear the
        // opened call's peer.
        didBecomeActive(activation ? *activation : platform::Activation {});
    });
    m_observers.observe(platform::kApplicationOpenURL, [this](const Notification& n) {
        if (auto* request = n.objectAs<platform::OpenURLRequest>()) {
            // The overload matters: only the one without a source application treats "safepay" as
            // the wallet's result.
            if (request->sourceApplication.empty())
                openURL(request->url);
            else
                openURL(request->url, request->sourceApplication);
        }
    });
    m_observers.observe(platform::kApplicationDidReceiveRemoteNotification, [this](const Notification& n) {
        if (auto* payload = n.objectAs<platform::PlistValue>())
            didReceiveRemoteNotification(*payload);
    });
}

// Builds the long-lived services in order of dependence: store, IM protocol, IM client, then the
// lists. A factory that is not set leaves its member null, which is why the code elsewhere tests
// m_im before using it.
void MurrexAppDelegate::initAppData()
{
    if (m_services.makeStore)
        m_store = m_services.makeStore();
    m_launchSteps.push_back("store");
    if (m_services.makeIm)
        m_imProtocol = m_services.makeIm();
    // A client factory wins over the adapter. With neither a factory nor a protocol object, m_im
    // stays null and the connection code does nothing.
    if (m_services.makeImClient)
        m_im = m_services.makeImClient();
    else if (m_imProtocol)
        m_im = RootImClient::over(*m_imProtocol);
    // The root gets plain pointers while the delegate keeps ownership. That is why the destructor
    // ends the root's workers before it frees any of these.
    m_root->attachServices(m_store.get(), m_imProtocol.get(), m_im.get());
    m_launchSteps.push_back("im");
    if (m_services.makeLists)
        m_services.makeLists();
    m_launchSteps.push_back("lists");
}

// The volume keys change the hardware output volume; while a free call
// rings, pressing one silences it as on any phone. The session reports on
// the thread that changed the volume; the call lives on the main thread.
void MurrexAppDelegate::addHardKeyVolumeListener()
{
    RootHooks* hooks = m_services.hooks;
    if (hooks && hooks->initCallAudioSession)
        hooks->initCallAudioSession();
    // The audio session hook above runs on each call, but the listener is added once; its non-zero
    // id marks it as present and lets the destructor remove it.
    if (m_volumeListener)
        return;
    m_volumeListener = platform::AudioSession::shared().addOutputVolumeListener([hooks, alive = m_alive](float) {
        // The alive flag is tested when the main-thread task runs, not when it is queued, because
        // the delegate may be destroyed in between. The hooks pointer is captured by itself, so
        // the hook object has to outlive queued tasks.
        platform::runOnMain([hooks, alive] {
            if (*alive && hooks && hooks->muteRingingCall)
                hooks->muteRingingCall();
        });
    });
}

// ---- network

void MurrexAppDelegate::reachabilityChanged(int status)
{
    say("Network changed,networkStatus=" + std::to_string(status));
    logMessage("Network changed,networkStatus=%d", status);
    // Status 0 means no network: listeners are told and nothing is restarted. Any other status
    // counts as reachable.
    if (status == 0) {
        post("NetWorkisavailable", std::string("false"));
        return;
    }
    post("NetWorkisavailable", std::string("true"));
    // The flag is set before the restart. If the status goes 1, then 2, while the login is still
    // running, the second change still posts "true" and reports the location, but does not stop
    // the login under way.
    if (g_settings.loggedIn == 1 && !networkLoginPending()) {
        setNetworkLoginPending(true);
        startTcpLogin();
    }
    if (m_services.reportMyLocation)
        m_services.reportMyLocation();
}

// The restart counts as under way until the IM client reports how the
// login went, so a burst of changes (lost, Wi-Fi, mobile data) restarts
// the connection once.
void MurrexAppDelegate::startTcpLogin()
{
    if (!m_im) {
        // Without a client no login outcome would follow to clear the flag, so it is cleared here;
        // otherwise it would block later restarts.
        setNetworkLoginPending(false);
        return;
    }
    // The old connection is stopped before a new one starts, and the login then uses the account
    // and password held in the settings.
    m_im->Stop();
    (void)m_im->start(0);
    m_im->Login(fixedString(g_settings.account), fixedString(g_settings.password), "102", true);
}

// ---- life cycle

void MurrexAppDelegate::willResignActive()
{
    // Both states belong to the active period that is ending. The silence may end here before its
    // 6 s are over, and the opened call is forgotten so that it cannot be taken for the one opened
    // at the next activation.
    setRingSilenced(false);
    setOpenedCallNotificationPeer({});
}

void MurrexAppDelegate::didEnterBackground()
{
    post("Stop_wheel_animation");
    // The client is put to sleep only if it has logged in at least once. Sleep comes before the
    // two posts, so their receivers already find it asleep.
    if (m_im && m_im->LoginSuccessCount() > 0) {
        m_im->Sleep();
        post("nftalkviewMyInput", std::string("EnterBG"));
        post("appentbg", std::string("EnterBG"));
    }
    bool pushViewOnWindow = false;
    if (m_window)
        for (auto& sub : m_window->subviews())
            if (sub->tag() == kPushBackdropTag || sub->tag() == kPushPanelTag)
                pushViewOnWindow = true;
    // An overlay still on the window keeps the flag set and goes on blocking a second one. Once
    // neither tagged view is left, the flag is cleared and a later push can be shown.
    if (!pushViewOnWindow)
        m_pushViewIsShow = false;
    if (g_settings.loggedIn == 1) {
        // The handler stays installed until willEnterForeground or the destructor clears it.
        bool ok = platform::Application::shared().setKeepAliveTimeout(600s, [this, alive = m_alive] {
            if (*alive)
                doSendKeepAlive();
        });
        say(ok ? "Set Background handler successed!" : "Set Background handler failed!");
    }
}

void MurrexAppDelegate::doSendKeepAlive()
{
    // The account may have signed out since the handler was installed, so the login state is
    // checked again on each run.
    if (g_settings.loggedIn != 1)
        return;
    say("### do SendKeepAlive action");
    if (m_im && m_im->IsSleep())
        m_im->sendKeepAlive();
    else
        say("### do SendKeepAlive not in background");
}

void MurrexAppDelegate::willEnterForeground()
{
    platform::Application::shared().clearKeepAliveTimeout();
    auto& center = platform::LocalNotificationCenter::shared();
    // Follows the same rule as LocalNotification::removeScheduledNotifications: entries without
    // user information stay, the month reminder stays, the others are cancelled. A change to one
    // belongs in both.
    for (auto& note : center.scheduled()) {
        if (note.userInfo.empty())
            continue;
        auto key = note.userInfo.find("key");
        if (key != note.userInfo.end() && key->second.toString().value_or("") == kMonthReminderKey)
            continue;
        center.cancel(note.id);
    }
    if (g_settings.loggedIn == 1 && m_services.detectNewContacts)
        m_services.detectNewContacts();
    // Either form of permission will do. Undecided or refused permission skips the report.
    const auto location = platform::LocationManager::shared().authorization();
    if (g_settings.loggedIn == 1 && m_services.reportMyLocation
        && (location == platform::LocationAuthorization::AuthorizedAlways || location == platform::LocationAuthorization::AuthorizedWhenInUse))
        m_services.reportMyLocation();
}

void MurrexAppDelegate::didBecomeActive(const platform::Activation& activation)
{
    // Which incoming call's notification, if any, the user opened: only
    // that call may be answered on waking ("xjdj745"), never another.
    std::string caller;
    if (activation.notification) {
        auto key = activation.notification->userInfo.find(kIncomingCallNoticeKey);
        if (key != activation.notification->userInfo.end())
            caller = key->second.toString().value_or("");
    }
    // Stored before "xjdj745" is posted below, since the receiver relies on it. Opening the
    // application any other way stores an empty name, so no call counts as opened.
    setOpenedCallNotificationPeer(caller);
    // Resets the count that LocalNotification raises with each notification, whether or not an
    // account is signed in.
    platform::Application::shared().setBadgeNumber(0);
    // Waking needs a signed-in account, an initialised client and at least one earlier login;
    // otherwise nothing is posted. WakeUp runs before the posts, so their receivers meet a client
    // that has been told to wake.
    if (g_settings.loggedIn == 1 && m_im && m_im->IsServerInit() && m_im->LoginSuccessCount() > 0) {
        loginKind = 2;
        m_im->WakeUp();
        post("xjdj745");
        if (m_root)
            m_root->onAppActive();
        post("nftalkviewMyInput", std::string("EnterFG"));
    }
}

namespace {

// Host names compare without case.
std::string lowered(std::string text)
{
    // The unsigned char parameter is needed: passing a negative char to std::tolower is undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Lowercased because hostOfURL lowercases too. An empty setting switches the item host off, which
// the callers test for.
std::string itemHost() { return lowered(serviceConfigString("shell.itemHost", "item")); }

}

bool MurrexAppDelegate::openURL(const std::string& url)
{
    auto host = hostOfURL(url);
    std::string item = itemHost();
    if (host && !item.empty() && *host == item) {
        // Only the verification code a page of the item host hands over:
        // "SCHEME://ITEMHOST[/...]?id=123456". An "id" that is no code
        // fills nothing.
        if (auto code = verificationCodeOfURL(url, item))
            post("murrex_verificationCode", *code);
        // An item host URL counts as handled even when it holds no valid code, so it never reaches
        // the payment or messenger kits.
        return true;
    }
    if (host == "safepay") {
        // The wallet's payment result: the kit's order callback has the
        // answer already.
        platform::payment::AlipaySDK::defaultService().processOrderWithPaymentResult(url, [](const platform::payment::AlipaySDK::Result&) {});
        return true;
    }
    return platform::payment::WXApi::handleOpenURL(url, nullptr);
}

bool MurrexAppDelegate::openURL(const std::string& url, const std::string&)
{
    auto host = hostOfURL(url);
    std::string item = itemHost();
    // The item host is handled as in the other overload, whichever application sent the URL.
    // "safepay" is deliberately not looked at here.
    if (host && !item.empty() && *host == item)
        return openURL(url);
    // Everything else, a payment result too, is the messenger's.
    return platform::payment::WXApi::handleOpenURL(url, nullptr);
}

std::optional<std::string> MurrexAppDelegate::hostOfURL(const std::string& url)
{
    auto scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0)
        return std::nullopt;
    return lowered(url.substr(scheme + 3, url.find_first_of("/?#", scheme + 3) - (scheme + 3)));
}

std::optional<std::string> MurrexAppDelegate::verificationCodeOfURL(const std::string& url, const std::string& itemHost)
{
    // The host is checked again although openURL has done so, because this static function can be
    // called on its own. It also guarantees that "://" is present for the search below.
    auto host = hostOfURL(url);
    if (!host || itemHost.empty() || *host != lowered(itemHost))
        return std::nullopt;
    std::string rest = url.substr(url.find("://") + 3);
    auto query = rest.find('?');
    if (query == std::string::npos)
        return std::nullopt;
    std::string q = rest.substr(query + 1);
    if (auto hash = q.find('#'); hash != std::string::npos)
        q.erase(hash);
    // The parameter named "id" exactly (not "uid=" or "xid=").
    size_t at = 0;
    // For "uid=9&id=123456" the first part ends at 5 and does not start with "id=", so the scan
    // goes on at 6 and finds the code.
    while (at < q.size()) {
        size_t end = q.find('&', at);
        std::string part = q.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (part.starts_with("id=")) {
            std::string code = part.substr(3);
            bool digits = code.size() >= 4 && code.size() <= 8
                && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
            // The first "id" decides: "id=12&id=123456" gives nullopt, because 12 is too short and
            // the second is never read.
            return digits ? std::optional<std::string>(code) : std::nullopt;
        }
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return std::nullopt;
}

// ---- pushes

void MurrexAppDelegate::didRegisterForRemoteNotifications(const std::string& tokenDescription)
{
    setPushDeviceToken(deviceTokenText(tokenDescription));
}

void MurrexAppDelegate::didReceiveRemoteNotification(const platform::PlistValue& payload)
{
    const platform::PlistValue* aps = payload.find("aps");
    const platform::PlistValue* alert = aps ? aps->find("alert") : nullptr;
    // Without an alert nothing below runs, not even the silencing of the ring.
    if (!alert)
        return;
    std::string link = aps->find("link") ? aps->find("link")->toString().value_or("") : std::string();
    std::string message = xmlUnescape(platform::unescapeQueryValue(alert->toString().value_or(""), false));
    std::string top = m_root ? MyNavController::screenName(m_root->getCurrentView()) : std::string();
    // The tab screen is recognised by its name or by being the root's own tab controller; either
    // is enough.
    bool tabInFront = m_root && m_root->getCurrentView() && m_root->getCurrentView() == m_root->tabController();
    if (!link.empty() && !message.empty() && (top == "TabController" || tabInFront))
        showRemotePushView(link, message);
    if (aps->find("sound") && aps->find("sound")->toString().value_or("") == "ring.wav") {
        setRingSilenced(true);
        // Independent of the overlay: a call push silences the ring even if no link came with it.
        // The timer is held in a member so that the destructor can stop it.
        m_ringTimer = platform::RunLoop::main().runAfter(6s, [] { setRingSilenced(false); });
    }
}

void MurrexAppDelegate::showRemotePushView(const std::string& link, const std::string& message)
{
    using namespace platform::ui;
    // One overlay at a time: a push arriving while the flag is set is dropped, and the link of the
    // one on show stays as it is.
    if (m_pushViewIsShow || !m_window)
        return;
    // The message's box is as high as its text view needs for the whole
    // text, its insets included.
    auto text = make<TextView>(Rect(0, 0, 180, 0));
    text->setBackgroundColor(Color::clear());
    text->setFont(Font(16));
    text->setEditable(false);
    text->setText(message);
    // Measured at the same 180 width the text gets in textFrame; a different width would wrap the
    // lines differently and make the height wrong.
    double textHeight = text->sizeThatFits({ 180, 0 }).height;
    m_pushViewIsShow = true;
    Rect bounds = m_window->bounds();

    auto backdrop = make<View>(bounds);
    backdrop->setBackgroundColor(Color::black());
    backdrop->setAlpha(0.7);
    backdrop->setTag(kPushBackdropTag);
    backdrop->addGestureRecognizer(make<TapGestureRecognizer>([this](GestureRecognizer&) { pushShutDown(); }));
    // Added before the panel, so the panel lies on top: a tap on it opens the link, a tap anywhere
    // around it closes the overlay.
    m_window->addSubview(backdrop);

    // Leaves at least 40 above and below the text. A text 100 high gives the minimum of 200, one
    // 300 high gives 380 with the text starting at 40.
    double panelHeight = std::max(200.0, textHeight + 80);
    Image panelImage = Image::named("push_bgImage2.png");
    auto panel = make<ImageView>(panelImage.stretchable(panelImage.size().width / 2, panelImage.size().height / 2));
    panel->setFrame(Rect(50, (bounds.size.height - panelHeight) / 2, 220, panelHeight));
    panel->setTag(kPushPanelTag);
    panel->setUserInteractionEnabled(true);
    panel->addGestureRecognizer(make<TapGestureRecognizer>([this](GestureRecognizer&) { jumpUrlLink(); }));
    m_window->addSubview(panel);

    auto bell = make<ImageView>(Image::named("push_hone.png"));
    bell->setFrame(Rect(81, -30, 57, 59));
    bell->setClipsToBounds(true);
    panel->addSubview(bell);
    // The button's centre lies on the panel's top right corner: 195 + 25 = 220 across and -25 + 25
    // = 0 down.
    auto close = make<Button>(Rect(195, -25, 50, 50));
    close->setImage(Image::named("push_shutDown.png"));
    close->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { pushShutDown(); });
    panel->addSubview(close);

    Rect textFrame(20, (panelHeight - textHeight) / 2, 180, textHeight);
    Image backing = Image::named("push_bgImage1.png");
    auto textBacking = make<ImageView>(backing.stretchable(backing.size().width / 2, backing.size().height / 2));
    textBacking->setFrame(textFrame);
    panel->addSubview(textBacking);
    text->setFrame(textFrame);
    panel->addSubview(text);
    m_remotePushUrl = link;
}

void MurrexAppDelegate::pushShutDown()
{
    if (!m_window)
        return;
    // The views are collected first and removed afterwards, because removing one changes the list
    // being walked.
    std::vector<platform::ui::View*> gone;
    for (auto& sub : m_window->subviews())
        if (sub->tag() == kPushBackdropTag || sub->tag() == kPushPanelTag)
            gone.push_back(sub.get());
    for (auto* v : gone)
        v->removeFromSuperview();
}

void MurrexAppDelegate::jumpUrlLink()
{
    // The overlay closes first, whatever becomes of the link; m_remotePushUrl is kept and read
    // below.
    pushShutDown();
    if (m_remotePushUrl.empty())
        return;
    auto& app = platform::Application::shared();
    if (m_remotePushUrl.starts_with("safari:")) {
        // Drops the 7 characters of "safari:". The rest must itself be a web address and then
        // opens outside the application; if it is refused, the return below keeps it from being
        // tried as an in-app page.
        std::string address = m_remotePushUrl.substr(7);
        if (isWebAddress(address) && app.canOpenURL(address))
            app.openExternalURL(address);
        return;
    }
    if (isWebAddress(m_remotePushUrl) && app.canOpenURL(m_remotePushUrl) && m_root)
        m_root->show("ShowClerkWebview:withTitle:", { m_remotePushUrl, std::string("小秘书") });
}

}
