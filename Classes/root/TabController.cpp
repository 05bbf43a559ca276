// The tab screen and its tab roots.
#include "Classes/root/TabController.h"
#include "Classes/root/TestRotateViewController.h"

#include "Classes/shell/ScreenRegistry.h"
#include "Classes/shell/MurrexNewIconOperate.h"
#include "Classes/root/PreviewController.h"
#include "Classes/storage/DB.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/common/FixedText.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/device/Application.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <cmath>

namespace murrex {

using namespace platform::ui;

namespace {

// Points to the controller whose view loaded last, without owning it. It is set in viewDidLoad(),
// not in the constructor, so shared() returns null until a view has loaded.
TabController* g_tabs = nullptr;

// One tab of the bar. The text also titles the placeholder page, and the root name serves twice:
// as the screen asked of the router and as the page name in the analytics.
struct TabInfo {
    const char* text;
    const char* normal;
    const char* hover;
    const char* root;
    const char* event;
};

// The position here is the tab index used throughout: the badge goes to index 1, and ShowTabView()
// posts its notifications for indexes 0 and 3. Moving an entry means changing those numbers too.
constexpr TabInfo kTabs[TabController::kTabCount] = {
    { "电话", "D_1_downs.png", "D_1_down.png", "DialControllerView", "newUserClickCallButton" },
    { "消息", "D_3_n.png", "D_3_h.png", "MessageController", "newUserClickMessageButton" },
    { "联系人", "D_2_n.png", "D_2_h.png", "ContactsController", "newUserClickContactButton" },
    { "发现", "D_5_n.png", "D_5_h.png", "ScenePersonalsController", "newUserClickTrueHeartButton" },
    { "更多", "D_4_n.png", "D_4_h.png", "MoreController", "newUserClickMoreButton" },
};

// MessageController, ContactsController, MoreController hold these pages.
struct HostPage {
    const char* name;
    const char* page;
    const char* title;
};
// The names must equal the root names in kTabs, since ShowTabView() asks the router for them. The
// other two tabs, "DialControllerView" and "ScenePersonalsController", have no host here.
constexpr HostPage kHostPages[] = {
    { "MessageController", "MessageHomeView", "消息" },
    { "ContactsController", "ContactsHomeView", "联系人" },
    { "MoreController", "MoreHomeView", "更多" },
};

// What a tab shows until its subsystem registers its page.
class PlainTabPage final : public ViewController {
public:
    explicit PlainTabPage(std::string title) { setTitle(std::move(title)); }
    void viewDidLoad() override
    {
        TWAppUtils::setViewBackgroundColor(*view());
        auto label = make<Label>(Rect(20, 200, 280, 24));
        label->setText(title());
        label->setTextAlignment(TextAlignment::Center);
        label->setTextColor(Color::hex(0x707579));
        label->setFont(Font(15));
        label->setAutoresizingMask(Autoresizing::FlexibleWidth);
        view()->addSubview(label);
    }
};

// MessageController, ContactsController, MoreController: a navigation
// controller around their subsystem's page, above the bar.
class TabHost final : public ViewController {
public:
    // Stores its arguments without making the page; that waits for InitUI(), so a tab that is not
    // opened costs no page.
    TabHost(ScreenContext context, std::string page, std::string title)
        : m_context(context)
        , m_page(std::move(page))
        , m_pageTitle(std::move(title))
    {
    }
    void viewWillAppear(bool animated) override
    {
        ViewController::viewWillAppear(animated);
        InitUI();
    }
    // May run many times: on each appearance and when the shown tab is chosen again. The frame is
    // set anew each time, while the navigation controller and its page are built once.
    void InitUI()
    {
        // 49 is the height of the bar made in viewDidLoad(); a 568-point screen leaves 519 for the
        // tab.
        double height = Screen::main().bounds().size.height - 49;
        view()->setFrame(Rect(0, 0, Screen::main().bounds().size.width, height));
        if (m_navigationController)
            return;
        // Without a router, or when it makes nothing for the name, the placeholder takes the
        // page's place, so the navigation controller below gets a page either way.
        Ref<ViewController> page = m_context.router ? m_context.router->make(m_page, {}) : nullptr;
        if (!page)
            page = make<PlainTabPage>(m_pageTitle);
        // A title the page chose for itself wins over the one from kHostPages.
        if (page->title().empty())
            page->setTitle(m_pageTitle);
        m_navigationController = make<NavigationController>(page);
        TWAppUtils::customizeNavigationController(*m_navigationController);
        addChildViewController(m_navigationController);
        // Uses the bounds, not the frame, because the inner view is placed in this view's own
        // coordinates.
        m_navigationController->view()->setFrame(view()->bounds());
        m_navigationController->view()->setAutoresizingMask(Autoresizing::FlexibleSize);
        view()->addSubview(m_navigationController->view()->ref());
    }

private:
    ScreenContext m_context;
    std::string m_page;
    std::string m_pageTitle;
    Ref<NavigationController> m_navigationController;
};

}

// Lists the root names from kTabs first, then the pages that the hosts wrap.
std::vector<std::string> TabController::rootScreenNames()
{
    std::vector<std::string> names;
    for (const auto& tab : kTabs)
        names.emplace_back(tab.root);
    for (const auto& host : kHostPages)
        names.emplace_back(host.page);
    return names;
}


// Returns a reference so that other code can install the query. While it is empty, ShowTabView()
// logs no tab event.
std::function<bool()>& TabController::newUserQuery()
{
    static std::function<bool()> query;
    return query;
}

TabController::TabController(ScreenContext context)
    : m_context(context)
{
}

TabController::~TabController()
{
    // The observers' lambdas hold this object's raw pointer, so they go before anything else is
    // torn down.
    m_observers.stopObserving();
    // A later tab controller may have taken the pointer over in its own viewDidLoad(); clearing it
    // then would unhook the live one.
    if (g_tabs == this) {
        g_tabs = nullptr;
        installRootTabs(nullptr);
    }
}

TabController* TabController::shared()
{
    return g_tabs;
}

// Creates the bar, publishes this controller, fills the bar and then shows the first tab. The bar
// must exist before setTabFrame() or a badge update has any effect; both do nothing without it.
void TabController::viewDidLoad()
{
    MyNavController::viewDidLoad();
    view()->setBackgroundColor(Color::hex(0xf2f3f5));
    m_observers.observe("setTabFrame", [this](const platform::Notification&) { setTabFrame(); });
    m_observers.observe("bringTabToFront", [this](const platform::Notification&) { setTabFrame(); });
    Rect screen = Screen::main().bounds();
    view()->setFrame(Rect(0, 0, screen.size.width, screen.size.height));
    m_tab = make<TabPanel>(Rect(0, screen.size.height - 49, screen.size.width, 49));
    g_tabs = this;
    installRootTabs(this);
    m_tab->SetBackgroundImage("D_Bg.png");
    // Added in kTabs order, because the index read back from the bar is used directly as an index
    // into kTabs and m_roots.
    for (auto& tab : kTabs)
        m_tab->AddTab(tab.normal, tab.hover, tab.text);
    m_tab->SetCurSel(0);
    m_tab->SetTipCount(1, messageBadgeCount());
    m_tab->SetTabNotify(kTabNotify);
    view()->addSubview(m_tab);
    // The selected index is read from the bar, not from the notification.
    m_observers.observe(kTabNotify, [this](const platform::Notification&) { ShowTabView(m_tab->GetCurSel()); });
    m_observers.observe("fjkek5746nnmmm", [this](const platform::Notification&) { onMessageUpdate(); });
    // The new-feature store runs its build and daily checks now that the bar
    // exists (again for a later bar: the check is idempotent within a day),
    // and the daily check again on every return to the foreground.
    MurrexNewIconOperate::sharedMurrexNewIconOperate().initDateNew();
    m_observers.observe(platform::kApplicationWillEnterForeground,
        [](const platform::Notification&) { MurrexNewIconOperate::sharedMurrexNewIconOperate().initDateNew(); });
    // The SetCurSel(0) above ran before the kTabNotify observer was added, so the first root is
    // shown by this direct call.
    ShowTabView(0);
}

// Changes no frame: it raises the bar above the tab views. Both "setTabFrame" and
// "bringTabToFront" end here.
void TabController::setTabFrame()
{
    if (m_tab)
        view()->bringSubviewToFront(m_tab.get());
}

// Drops every tab root, so that the next ShowTabView() makes new ones through the router. The bar
// itself stays and starts again.
void TabController::forgetAccountTabs()
{
    for (size_t i = 0; i < m_roots.size(); ++i) {
        // Moving the reference out empties the slot at once, while the local one keeps the root
        // alive until its view and parent links are undone.
        Ref<ViewController> root = std::move(m_roots[i]);
        if (!root)
            continue;
        const bool shown = int(i) == m_shown;
        // Just the visible root gets the disappearance calls; the others had theirs when
        // ShowTabView() hid them.
        if (shown)
            root->beginAppearanceTransition(false, false);
        // Asking for view() would load one that was not loaded yet, merely to remove it.
        if (root->isViewLoaded())
            root->view()->removeFromSuperview();
        if (shown)
            root->endAppearanceTransition();
        root->removeFromParentViewController();
    }
    // Needed for the next show: if the old index stayed, ShowTabView() with that index would skip
    // adding the new root's view.
    m_shown = -1;
    // The bar too: a sign-out on the dial tab re-taps it (the keypad's
    // arrow on its icon), which the next account never did.
    if (m_tab)
        m_tab->startAgain();
}

// Does nothing while a tab is shown, so calling it twice is harmless to the user's current tab.
// The bar's selection and the content are set separately.
void TabController::showAccountTabs()
{
    // As at a start: the first tab.
    if (m_shown < 0 && m_tab) {
        m_tab->SetCurSel(0);
        ShowTabView(0);
    }
}

// Adds unread talks, SMS, new friends and groups: 3, 2, 1 and 4 show as 10. A missing store or
// group query adds nothing.
int32_t TabController::messageBadgeCount() const
{
    int32_t n = 0;
    if (DB* db = m_context.store)
        n = db->GetUnReadTalks() + db->GetUnReadSMSs() + db->GetUnReadNewFriends();
    if (auto& groups = TabScreenQueries::groupUnreadTotal())
        n += groups();
    return n;
}

void TabController::onMessageUpdate()
{
    if (!m_tab)
        return;
    m_tab->SetTipCount(1, messageBadgeCount());
    m_tab->setNeedsDisplay();
}

// Checks the index before touching the bar, so that a bad one cannot leave the selection and the
// content on different tabs.
void TabController::showMainView(int index)
{
    if (!m_tab || index < 0 || index >= kTabCount)
        return;
    m_tab->SetCurSel(index);
    ShowTabView(index);
}

// Makes the root on first use, sends the tab's events, then swaps the views. Choosing the shown
// tab again still sends the events and restarts the page time, but leaves the views in place.
void TabController::ShowTabView(int index)
{
    if (index < 0 || index >= kTabCount)
        return;
    const TabInfo& tab = kTabs[index];
    // A reference into m_roots, so the assignments below fill the slot. A placeholder is kept
    // there as well, and the router is not asked again until forgetAccountTabs() empties it.
    Ref<ViewController>& root = m_roots[size_t(index)];
    if (!root) {
        root = m_context.router ? m_context.router->make(tab.root, {}) : nullptr;
        if (!root)
            root = make<PlainTabPage>(tab.text);
    }
    if (auto& newUser = newUserQuery(); newUser && newUser())
        platform::Analytics::shared().event(tab.event);
    if (index == 0)
        platform::NotificationCenter::defaultCenter().post("queryNewPoints");
    if (index == 3)
        platform::NotificationCenter::defaultCenter().post("ForceRefreshCustomAD");
    if (auto& shown = TabScreenQueries::tabShown())
        shown(index);
    if (m_shown != index) {
        if (m_shown >= 0 && m_roots[size_t(m_shown)]) {
            ViewController* old = m_roots[size_t(m_shown)].get();
            old->beginAppearanceTransition(false, false);
            // The old view is hidden, not removed, so its tab comes back as it was left.
            old->view()->setHidden(true);
            old->endAppearanceTransition();
        }
        if (root->parentViewController() != this)
            addChildViewController(root);
        View* v = root->view();
        // Truncated to whole points: a height of 667.5 gives 618.5 after the bar, and so 618.
        v->setFrame(Rect(0, 0, std::trunc(view()->bounds().size.width), std::trunc(view()->bounds().size.height - 49)));
        // Starts the appearance before the view is added or unhidden, so a TabHost has built its
        // content in viewWillAppear() by the time it can be seen.
        root->beginAppearanceTransition(true, false);
        if (v->superview() == view())
            v->setHidden(false);
        else
            view()->addSubview(v->ref());
        // The root goes above the other tabs first and the bar above the root second; in the
        // reverse order the root would end on top of the bar.
        view()->bringSubviewToFront(v);
        if (m_tab)
            view()->bringSubviewToFront(m_tab.get());
        root->endAppearanceTransition();
        m_shown = index;
    } else if (auto* host = dynamic_cast<TabHost*>(root.get())) {
        host->InitUI();
    }
    PageStayTime(index);
}

// Closes the page opened by the last call before opening the next. Going from tab 0 to tab 1 ends
// "DialControllerView" and begins "MessageController". The index must already be checked, as
// ShowTabView() does.
void TabController::PageStayTime(int index)
{
    auto& analytics = platform::Analytics::shared();
    if (!m_className.empty())
        analytics.endPageView(m_className);
    m_className = kTabs[index].root;
    analytics.beginPageView(m_className);
}

void TabController::ShowMessageUp(const std::string& text)
{
    auto alert = make<AlertView>("Murrex提示您", text, nullptr, "升级", std::vector<std::string> { "取消" });
    IMProtocol* im = m_context.im;
    // Captures the protocol pointer and not this controller, so the alert may outlive the
    // controller but not the protocol object. The address is read at the click, not when the alert
    // is made.
    alert->onClick = [im](int index) {
        if (index != 0 || !im)
            return;
        // The update address opens only as a web page.
        std::string url = fixedString(im->updateInfo().downurl);
        if (url.starts_with("http://") || url.starts_with("https://"))
            platform::Application::shared().openExternalURL(url);
    };
    alert->show();
    // The release notes read as a list: the alert's texts sit on the left.
    for (auto& sub : alert->subviews())
        if (auto* label = dynamic_cast<Label*>(sub.get()))
            label->setTextAlignment(platform::ui::TextAlignment::Left);
}

// Registers the tab controller and the three hosts. The pages inside the hosts are looked up by
// name when a host first appears, so they may be registered later than this.
void registerShellScreens(ScreenRegistry& registry)
{
    PreviewController::registerArtwork();
    registerTestRotateScreen(registry);
    registry.add("TabController", { .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
        return make<TabController>(context);
    } });
    for (const HostPage& host : kHostPages) {
        // Copied into strings that each lambda owns, for use whenever the registry creates the
        // screen.
        std::string page = host.page, title = host.title;
        registry.add(host.name, { .create = [page, title](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            return make<TabHost>(context, page, title);
        } });
    }
}

}
