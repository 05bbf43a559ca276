// The get-more-Zorbit page.
#include "Classes/commerce/PayHomeView1.h"

#include "Classes/widgets/AlertPanel.h"
#include "Classes/widgets/NavigationActionGenerate.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"
#include "platform/foundation/Log.h"
#include "platform/net/URLCache.h"

#include <utility>

namespace murrex {

using namespace platform::ui;

namespace {

// Runs the page in a web view and turns its tapped links into actions of the application.
// viewDidLoad only builds the views and installs the cache; ShowMessage must follow to set the
// delegate, reset the history and load the start page. From then on shouldStartLoad judges each
// request and records taps in _pageStack, which onGoBack uses to choose the page to return to or
// to leave the screen.
constexpr std::string_view kInvite = "murrex://againinvite|";
constexpr std::string_view kCopy = "murrex://copypast|";
constexpr std::string_view kManifest = "itms-services://?action=download-manifest";
constexpr std::string_view kServicePage = "murrex://ui_webview";
constexpr uint64_t kWebCacheMemory = 1048576;
constexpr const char* kWebCacheIndex = "payhomecache.plist";

}

PayHomeView1::PayHomeView1(Actions actions)
    : m_actions(std::move(actions))
{
}

PayHomeView1::~PayHomeView1()
{
    if (_webView) {
        _webView->stopLoading();
        _webView->setDelegate(nullptr);
    }
    // The shared cache is cleared only while it is still this page's own; one installed later
    // stays.
    if (m_webCache && platform::URLCache::shared() == m_webCache)
        platform::URLCache::setShared(nullptr);
}

void PayHomeView1::loadView()
{
    setView(make<View>(Screen::main().bounds()));
}

void PayHomeView1::viewDidLoad()
{
    ViewController::viewDidLoad();
    View& root = *view();
    NavigationActionGenerate::setBackButtonForNavagationItem(_navItem, [this] { onGoBack(); });
    NavigationActionGenerate::setRightButtonForNavagationItem(_navItem, "反馈", [this] { feedBackView(); });
    m_page = CommerceWebPage::layOut(root, _navItem);
    _webView = m_page.webView;
    _activeView = m_page.activity;
    _labelTip = make<Label>(Rect(0, root.bounds().height() / 2 - 5, root.bounds().width(), 20));
    _labelTip->setTextAlignment(TextAlignment::Center);
    _labelTip->setFont(Font::systemFont(14));
    _labelTip->setTextColor(Color::rgb(107, 107, 107));
    _labelTip->setBackgroundColor(Color::clear());
    root.addSubview(_labelTip);
    // The page's own response cache serves the web views from now on.
    m_webCache = std::make_shared<NSWebCache>(kWebCacheMemory, 0, kWebCacheIndex);
    platform::URLCache::setShared(m_webCache);
    platform::logInfo("commerce", "the pages' cache holds " + std::to_string(m_webCache->responsesInfoCount()) + " responses");
}

// Asking for view() first makes the view load if it has not yet, since the label and web view used
// below are made in viewDidLoad.
void PayHomeView1::ShowMessage()
{
    (void)view();
    _labelTip->setText("正在加载页面,请稍候");
    _labelTip->setHidden(false);
    m_page.startBusy();
    _navItem.setTitle(kTitle);
    // History from an earlier opening is dropped, and the start page becomes its only entry before
    // the load begins.
    _pageStack.clear();
    _webView->setDelegate(this);
    _webView->setUserInteractionEnabled(true);
    std::string start = m_actions.startUrl ? m_actions.startUrl() : payHomeStartUrl();
    _pageStack.pushFront(start);
    _webView->loadURL(start);
}

void PayHomeView1::webViewDidFinishLoad(WebView&)
{
    _labelTip->setHidden(true);
    m_page.stopBusy();
}

// A page that cannot load ends the wait too; the page says why.
void PayHomeView1::webViewDidFailLoad(WebView&, const std::string&)
{
    _labelTip->setHidden(true);
    m_page.stopBusy();
}

void PayHomeView1::showTitleFromUrl(const std::string& url)
{
    if (findNoCase(url, "head_title=") == std::string::npos)
        return;
    std::string title = titleFromUrl(url);
    if (url.size() > 6)
        _navItem.setTitle(title);
}

void PayHomeView1::ShowAlertPanel(const std::string& text)
{
    auto panel = make<AlertPanel>();
    panel->SetAlertText(text);
    view()->addSubview(panel);
}

bool PayHomeView1::shouldStartLoad(WebView&, const std::string& s, WebNavigationType type)
{
    if (m_actions.netStatus && !m_actions.netStatus() && m_actions.showMessage)
        m_actions.showMessage("网络不可用，请检查网络状态");
    // Only taps go through the link rules below; other requests load at once.
    if (type != WebNavigationType::LinkClicked)
        return true;
    auto show = [this](const char* name, std::vector<std::string> args = {}) {
        if (m_actions.show)
            m_actions.show(name, args);
    };
    // Checked before the tap reaches the history, so the share page never enters it.
    if (s.find(mobileWebHost() + "/share.php") != std::string::npos) {
        show("ShowSignAndShareView:", { "2" });
        return false;
    }
    _pageStack.addLinkTap(s);
    if (findNoCase(s, "safari:") != std::string::npos) {
        // The marker is cut out and the rest of the address goes to openOutside; the web view does
        // not load it.
        if (m_actions.openOutside)
            m_actions.openOutside(removingAll(s, "safari:"));
        return false;
    }
    // The markers below end in "|", which a link may carry as "%7C"; unescaping first lets both
    // forms match.
    std::string t = percentUnescaped(s);
    showTitleFromUrl(t);
    if (findNoCase(t, kInvite) != std::string::npos && m_actions.inviteBySms)
        m_actions.inviteBySms(removingAll(t, kInvite));
    if (findNoCase(t, kCopy) != std::string::npos) {
        Pasteboard::general().setString(removingAll(t, kCopy));
        ShowAlertPanel(kLinkCopiedText);
    }
    static const std::pair<const char*, const char*> actions[] = { { "murrex://invite", "ShowFriendRecommendView:" },
        { "murrex://shareweixin", "ShowSignAndShareView:" }, { "murrex://ui_openprivilege", "ShowEnableVipView" },
        { "murrex://ui_recharge", "showNewRechargeWay" }, { "murrex://ui_feedback", "ShowFeedBackView" },
        { "murrex://ui_exchange", "ShowExchangeCenterView" }, { "murrex://ui_selectmoney", "ShowQueryPointsView" },
        { "murrex://ui_create_msg", "ShowMurrexCreateMessageView" }, { "ui_dial_daquan", "ShowCategoryListViewController" },
        { "murrex://ui_truth", "ShowTrueHeart:" } };
    static const char* const tabs[] = { "murrex://ui_dial", "murrex://ui_msg", "murrex://ui_contact", "murrex://ui_dating", "murrex://ui_setting" };
    for (int tab = 0; tab < 5; ++tab)
        if (s == tabs[tab] && m_actions.showMainTab)
            m_actions.showMainTab(tab);
    for (const auto& [link, name] : actions) {
        // The whole link must match; one with anything added opens no screen. There is no return
        // after a match, so the link still goes through the rules below.
        if (s != link)
            continue;
        if (s == "murrex://invite")
            show(name, { "1" });
        else if (s == "murrex://shareweixin")
            show(name, { "2" });
        else
            show(name);
    }
    if (s.starts_with(kManifest)) {
        // Without the action the answer counts as 2, nothing done, and the web view loads the link
        // itself. Any other answer stops the load.
        int answer = m_actions.openCompanionApp ? m_actions.openCompanionApp(s) : 2;
        if (answer != 2)
            return false;
    }
    if (s.starts_with(kServicePage)) {
        size_t at = s.find("?url=");
        // Accepts exactly one "?url="; the search resumes 5 characters on, past the first marker,
        // and a second one makes the link ignored here.
        if (at != std::string::npos && s.find("?url=", at + 5) == std::string::npos) {
            // The address is unescaped twice because it may be escaped twice: "%253A" becomes
            // "%3A", then ":".
            show("showCustomWebViewWithUrl:", { percentUnescaped(percentUnescaped(s.substr(at + 5))) });
        }
    }
    return true;
}

void PayHomeView1::load(const std::string& url)
{
    // The web view does not exist before viewDidLoad.
    if (_webView)
        _webView->loadURL(url);
}

void PayHomeView1::onGoBack()
{
    auto next = _pageStack.goBack(microblogShareSite());
    // With no page to return to, the back button leaves the screen.
    if (!next) {
        if (m_actions.goBack)
            m_actions.goBack();
        return;
    }
    const std::string& q = *next;
    showTitleFromUrl(q);
    // An index page gets the standard title first; a "head_title=" found in the unescaped address
    // below still replaces it, so this order matters.
    if (findNoCase(q, "index.php") != std::string::npos)
        _navItem.setTitle(kTitle);
    showTitleFromUrl(percentUnescaped(q));
    load(q);
}

void PayHomeView1::feedBackView()
{
    if (m_actions.show)
        m_actions.show("ShowFeedBackView", {});
}

}
