// The share page.
#include "Classes/commerce/SignAndShareViewController.h"

#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/Base64.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/widgets/AlertPanel.h"
#include "Classes/widgets/NavigationActionGenerate.h"

#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

namespace {
// Shows the share page in a web view and turns some of its links into app actions: a share sheet,
// the invite view or a copy to the pasteboard. viewDidLoad puts the start address on the page
// stack, shouldStartLoad hands link taps to it, and onGoBack loads the address it gives back or
// leaves the page when there is none. A choice in the sheet goes through weixinSheetAnswered to
// sendWeixinShare. _arg picks the title in viewDidLoad, so it has to be set before the view loads.
constexpr std::string_view kCopy = "murrex://copypast|";
}

SignAndShareViewController::SignAndShareViewController(Actions actions)
    : m_actions(std::move(actions))
{
}

SignAndShareViewController::~SignAndShareViewController()
{
    if (m_page.webView) {
        m_page.webView->stopLoading();
        m_page.webView->setDelegate(nullptr);
    }
}

void SignAndShareViewController::loadView()
{
    setView(make<View>(Screen::main().bounds()));
}

void SignAndShareViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    _pageStack.clear();
    NavigationActionGenerate::setBackButtonForNavagationItem(_navItem, [this] { onGoBack(); });
    _navItem.setTitle(_arg == "2" ? "好友分享" : "分享");
    initActivityView();
    std::string start = m_actions.startUrl ? m_actions.startUrl() : signAndSharePageUrl();
    _pageStack.pushFront(start);
    m_page.webView->setDelegate(this);
    m_page.webView->setUserInteractionEnabled(true);
    m_page.webView->loadURL(start);
}

void SignAndShareViewController::initActivityView()
{
    m_page = CommerceWebPage::layOut(*view(), _navItem);
}

bool SignAndShareViewController::shouldStartLoad(WebView&, const std::string& url, WebNavigationType type)
{
    // Being offline only brings up a message; the navigation still goes through the checks below.
    if (m_actions.netStatus && !m_actions.netStatus() && m_actions.showMessage)
        m_actions.showMessage("网络不可用，请检查网络状态");
    // Navigations other than link taps are neither handed to the page stack nor matched against
    // the action links.
    if (type != WebNavigationType::LinkClicked)
        return true;
    _pageStack.addLinkTap(url);
    if (url == "murrex://shareweixin") {
        m_sheet = make<ActionSheet>("选择分享将打开微信客户端", nullptr, "取消", "", std::vector<std::string> { "分享给微信好友", "分享到微信好友圈" });
        // The handler is stored in the sheet itself, so it captures a plain pointer; an owning
        // reference would keep the sheet alive through its own handler.
        ActionSheet* sheet = m_sheet.get();
        dismissAlertPanel();
        m_sheet->onClick = [this, sheet](int index) {
            if (index != sheet->cancelButtonIndex())
                weixinSheetAnswered(index);
        };
        m_sheet->showInView(view());
    }
    if (url == "murrex://invite" && m_actions.show)
        m_actions.show("ShowFriendRecommendView:", { "1" });
    std::string unescaped = percentUnescaped(url);
    if (findNoCase(unescaped, kCopy) != std::string::npos) {
        Pasteboard::general().setString(removingAll(unescaped, kCopy));
        ShowAlertPanel(kLinkCopiedText);
    }
    // Action links are let through as well; if such a load fails, webViewDidFailLoad stops the
    // busy indicator.
    return true;
}

void SignAndShareViewController::weixinSheetAnswered(int index)
{
    // The button index doubles as the scene: 0 for a friend, 1 for the friends' circle.
    if (index == 0 || index == 1)
        sendWeixinShare(index);
}

void SignAndShareViewController::sendWeixinShare(int scene)
{
    WeixinShare share;
    share.scene = scene;
    share.title = "Murrex免费电话短信";
    share.thumbnail = "icon.png";
    auto texts = loadShareTexts();
    auto msg = texts ? texts->find("share_msg") : ShareTexts::const_iterator {};
    auto link = texts ? texts->find("get_link") : ShareTexts::const_iterator {};
    // Both texts are needed. If either is missing, both defaults are used, so a loaded message is
    // never paired with the default link. Testing texts first also keeps the empty iterators from
    // being compared.
    if (texts && msg != texts->end() && link != texts->end()) {
        share.description = msg->second;
        share.url = link->second;
    } else {
        std::string site = mobileWebHost();
        std::string account = base64EncodeString(currentCredentials().account).substr(0, 1024);
        share.description = "有空装个Murrex软件试试，打电话不用钱，只需wifi或3G，而且不需要对方安装，我用着还不错 " + site + "/" + account + ".html";
        share.url = site;
    }
    if (m_actions.sendWeixin)
        m_actions.sendWeixin(share);
}

void SignAndShareViewController::ShowAlertPanel(const std::string& text)
{
    dismissAlertPanel();
    auto panel = make<AlertPanel>();
    panel->SetAlertText(text);
    view()->addSubview(panel);
    m_toast = panel;
    m_page.stopBusy();
}

void SignAndShareViewController::dismissAlertPanel()
{
    // The reference is weak because the view owns the panel; one that has already gone needs no
    // removal.
    if (auto toast = m_toast.lock())
        toast->removeFromSuperview();
    m_toast.reset();
}

void SignAndShareViewController::webViewDidFailLoad(WebView&, const std::string&)
{
    m_page.stopBusy();
}

void SignAndShareViewController::webViewDidStartLoad(WebView&)
{
    m_page.startBusy();
}

void SignAndShareViewController::webViewDidFinishLoad(WebView&)
{
    m_page.stopBusy();
}

void SignAndShareViewController::onGoBack()
{
    auto next = _pageStack.goBack(microblogShareSite());
    if (!next) {
        if (m_actions.goBack)
            m_actions.goBack();
        return;
    }
    m_page.webView->loadURL(*next);
}

}
