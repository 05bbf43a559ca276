/*
 * Runs the question page in a panel that slides over its parent and passes control both ways
 * between that page and the wheel. Page navigations come in through shouldStartLoad, where command
 * addresses become titles or wheel turns instead of loads. The wheel's end and the peer's question
 * numbers go back to the page as script calls, held to the load flag that the web view's callbacks
 * keep. A failed load leads, after a delay, to a blank page under a reload cover. Callbacks that
 * may run late check m_alive before touching the panel.
 */
#include "Classes/games/adventure/AdventureView.h"

#include "Classes/games/adventure/AdventureTypes.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <chrono>

namespace murrex {

using namespace platform::ui;

// The frame starts one screen width to the right, so nothing is visible until showInView moves x
// to 0. m_askFirst and m_host are set before the body because initWebView reads both to choose the
// address.
AdventureView::AdventureView(int type, AdventureViewHost host)
    : View(Rect(Screen::main().bounds().width(), 0, Screen::main().bounds().width(), Screen::main().bounds().height()))
    , m_askFirst(type)
    , m_host(std::move(host))
{
    setBackgroundColor(Color::whiteColor());
    initElement();
    initWebView();
}

AdventureView::~AdventureView()
{
    // The web view and the wheel keep a plain pointer to this panel, so it is cleared in case
    // another reference keeps either of them alive longer.
    if (m_webView)
        m_webView->setDelegate(nullptr);
    if (m_wheelView)
        m_wheelView->setDelegate(nullptr);
}

void AdventureView::initElement()
{
    // The token dies with the panel; a callback that finds it expired returns without using the
    // captured pointer.
    std::weak_ptr<int> alive = m_alive;
    m_observers.observe(kStopWheelAnimation, [this, alive](const platform::Notification&) {
        if (alive.lock())
            stopWheelAnimatonAndHide();
    });
    const double w = Screen::main().bounds().width();
    auto bar = make<NavigationBar2>(Rect(0, 0, w, 64));
    TWAppUtils::customizeNavigationBar(*bar);
    // The inset takes 20 of the bar's 64 points, leaving 44 for the title and buttons.
    bar->setTopInset(20);
    NavigationActionGenerate::setBackButtonForNavagationItem(m_navItem, [this, alive] {
        if (alive.lock())
            onGoBack();
    });
    NavigationActionGenerate::setRightButtonForNavagationItem(m_navItem, "送礼物", [this, alive] {
        if (alive.lock())
            ShowGiftList();
    });
    bar->setItems({ &m_navItem });
    addSubview(bar);
    bringSubviewToFront(bar.get());
}

void AdventureView::initWebView()
{
    const Rect screen = Screen::main().bounds();
    m_webView = make<WebView>(Rect(0, 64, screen.width(), screen.height() - 64));
    m_webView->setScalesPageToFit(true);
    m_webView->setDelegate(this);
    m_webView->evaluateJavaScript("document.body.style.webkitUserSelect='none';");
    m_webView->evaluateJavaScript("document.body.style.webkitTouchCallout='none';");
    m_webView->setBackgroundColor(Color::clear());
    addSubview(m_webView);
    // Type 3 keeps an empty web view and never asks the host for an address.
    if (m_askFirst == 3)
        return;
    const int role = m_askFirst == 1 ? 1 : m_askFirst == 2 ? 2 : 3;
    std::string address = m_host.pageAddress ? m_host.pageAddress(role) : std::string();
    if (!address.empty())
        m_webView->loadURL(address);
}

// hide() leaves the panel attached, so having a parent is not enough; x must also be back at 0.
bool AdventureView::shown() const { return superview() && frame().x() == 0; }

void AdventureView::showInView(View& parent)
{
    // A panel that was only hidden is still in its parent, so it is added once and afterwards just
    // raised above its siblings.
    if (!superview())
        parent.addSubview(ref());
    parent.bringSubviewToFront(this);
    Animator::animate(0.35, [this] { setFrame(Rect(0, 0, frame().width(), frame().height())); });
}

void AdventureView::hide()
{
    // Only the position changes: the page and its state stay, and the next opening does not load
    // again.
    const double w = Screen::main().bounds().width();
    Animator::animate(0.35, [this, w] { setFrame(Rect(w, 0, frame().width(), frame().height())); });
}

void AdventureView::questionFromTheOther(int question)
{
    // A number that comes while the page is loading is dropped, not queued. Question 7 runs
    // "getAdvenQuestion(7)".
    if (m_webViewFinishLoad)
        m_webView->evaluateJavaScript("getAdvenQuestion(" + std::to_string(question) + ")");
}

void AdventureView::wheelShow(int angle)
{
    // The wheel is built at the first turn and reused, so pictures cached after that do not reach
    // it.
    if (!m_wheelView) {
        m_wheelView = make<WheelView>(m_host.wheelPicture ? m_host.wheelPicture() : Image(), m_host.handPicture ? m_host.handPicture() : Image());
        m_wheelView->setDelegate(this);
    }
    m_wheelView->showInView(*this, angle);
}

void AdventureView::wheelViewAnimationDidEnd()
{
    // This arrives when the turn ends, a second before the wheel leaves, so the questions can
    // appear behind it.
    if (m_webViewFinishLoad)
        m_webView->evaluateJavaScript("showQuestions()");
}

void AdventureView::stopWheelAnimatonAndHide()
{
    // After a finished turn the flag is already false and the wheel leaves by its own timer, so a
    // late stop changes nothing.
    if (!m_wheelView || !m_wheelView->isAnimationing())
        return;
    m_wheelView->hide();
    m_webView->evaluateJavaScript("showQuestion");
}

void AdventureView::excuteByJSString(const std::string& text)
{
    auto command = readAdventurePageCommand(text);
    if (!command)
        return;
    if (command->verb == AdventurePageCommand::Verb::StartQuestion)
        wheelShow(command->angle);
    else
        setNavigationBarTitle(command->title);
}

void AdventureView::setNavigationBarTitle(const std::string& title) { m_navItem.setTitle(title); }

void AdventureView::onGoBack() { hide(); }

void AdventureView::ShowGiftList()
{
    if (m_host.showGiftList)
        m_host.showGiftList();
}

void AdventureView::perchaseForZorbit()
{
    if (m_host.showPurchaseList)
        m_host.showPurchaseList();
}

bool AdventureView::shouldStartLoad(WebView&, const std::string& url, WebNavigationType)
{
    // For example, "objc:setTitle:Quiz||objc:startQuestion:90" sets the title and then turns the
    // wheel by 90 degrees, in that order.
    AdventureNavigation navigation = readAdventureNavigation(url);
    if (navigation.isCommand) {
        for (const auto& command : navigation.commands) {
            if (command.verb == AdventurePageCommand::Verb::StartQuestion)
                wheelShow(command.angle);
            else
                setNavigationBarTitle(command.title);
        }
        // Refused even when no command in the text was usable, so the current page stays in place.
        return false;
    }
    if (navigation.opensRecharge)
        perchaseForZorbit();
    return navigation.loads;
}

// A reload closes the gate for scripts again until it finishes; a failed load leaves it closed.
void AdventureView::webViewDidStartLoad(WebView&) { m_webViewFinishLoad = false; }

void AdventureView::webViewDidFinishLoad(WebView&) { m_webViewFinishLoad = true; }

void AdventureView::webViewDidFailLoad(WebView&, const std::string&)
{
    std::weak_ptr<int> alive = m_alive;
    m_errorTimer = platform::RunLoop::main().runAfter(std::chrono::milliseconds(int(kErrorDelaySeconds * 1000)), [this, alive] {
        if (alive.lock())
            showError();
    });
}

void AdventureView::showError()
{
    // Only the page failing blanks it: nothing else is ever its request.
    const std::string address = m_webView->currentRequest().url;
    if (!isAdventureWebAddress(address))
        return;
    // Kept before the blank page replaces the request, since refreshWebView needs the address that
    // failed.
    m_currentFailUrl = address;
    m_webView->loadHTML("", address);
    // With the cover already up, a further failure only updates the address to retry.
    if (m_refreshView)
        return;
    // The cover matches the web view's area and leaves the bar free, so going back still works.
    const Rect screen = Screen::main().bounds();
    m_refreshView = make<View>(Rect(0, 64, screen.width(), screen.height() - 64));
    m_refreshView->setBackgroundColor(Color::whiteColor());
    m_refreshButton = make<Button>(Rect(85, 85, 150, 60));
    m_refreshButton->setBackgroundImage(Image::named("truthrefresh_btn.png"));
    m_refreshButton->setBackgroundImage(Image::named("truthrefresh_btn.png"), ControlState::Highlighted);
    // The button shows only a picture, so screen readers need this text.
    m_refreshButton->setAccessibilityLabel("刷新");
    std::weak_ptr<int> alive = m_alive;
    m_refreshButton->addTarget(this, ControlEvent::TouchUpInside, [this, alive](Control&) {
        if (alive.lock())
            refreshWebView();
    });
    m_refreshView->addSubview(m_refreshButton);
    addSubview(m_refreshView);
}

void AdventureView::refreshWebView()
{
    if (!m_currentFailUrl.empty())
        m_webView->loadURL(m_currentFailUrl);
    if (m_refreshView) {
        m_refreshView->removeFromSuperview();
        // Clearing the reference lets the next failure build a new cover.
        m_refreshView = nullptr;
        m_refreshButton = nullptr;
    }
}


}
