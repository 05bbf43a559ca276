/*
 * Shows the entry screen, with a register and a login button over a background picture, and lays
 * preview pages over it on the first start. The root's subview order carries the design:
 * background at the bottom, then the main view that hosts the preview, then texts and buttons. The
 * preview lifts the main view to the front, and its end puts it back just above the background.
 * The first registration way, read at the moment of the tap, decides which screen opens. While the
 * preview is on screen, touches reaching the root are passed on to its hooks.
 */
#include "Classes/account/EntryView.h"

#include "Classes/account/AccountArt.h"
#include "Classes/account/AccountChecks.h"
#include "Classes/account/AccountHooks.h"
#include "Classes/account/LoginController.h"
#include "Classes/account/RegisterFirstStepController.h"
#include "Classes/account/SMSVerificationCodeViewController.h"
#include "Classes/common/FixedText.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/shell/GlobalSettings.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"

namespace murrex {

using namespace platform::ui;

namespace {

Ref<Button> entryButton(Rect frame, const char* title, const char* normal, const char* pressed)
{
    auto button = make<Button>(frame, ButtonType::Custom);
    button->setTitle(title);
    button->setTitleColor(Color::whiteColor());
    button->titleLabel()->setFont(Font::boldSystemFont(20));
    button->setBackgroundImage(AccountArt::named(normal));
    button->setBackgroundImage(AccountArt::named(pressed), ControlState::Highlighted);
    return button;
}

}

EntryView::EntryView() = default;
EntryView::~EntryView() = default;

namespace {
// The entry screen whose view was loaded last. Being weak, it does not keep the screen alive, so
// current() gives null before the first load and again after the screen is gone.
std::weak_ptr<EntryView> g_current;
}

std::shared_ptr<EntryView> EntryView::current() { return g_current.lock(); }

std::weak_ptr<EntryView> EntryView::weakSelf()
{
    return std::static_pointer_cast<EntryView>(shared_from_this());
}

std::vector<std::string> EntryView::registWaysFrom(const std::string& authentication)
{
    return AccountChecks::registWays(authentication);
}

// Asked at each tap and not stored, so a change in the IM's update info counts without reloading
// the screen. Without an IM object an empty string is parsed.
std::vector<std::string> EntryView::getActiveRegistWay() const
{
    std::string authentication;
    if (auto* im = IMProtocol::shared())
        authentication = fixedString(im->updateInfo().authentication);
    return registWaysFrom(authentication);
}

void EntryView::viewDidLoad()
{
    g_current = weakSelf();
    View& root = *view();
    Rect screen = Screen::main().bounds();
    const double W = screen.width(), H = screen.height();
    root.setFrame(Rect(0, 0, W, H));
    m_mainView = make<View>(root.bounds());
    root.addSubview(m_mainView);

    // A picture of the service above the buttons.
    auto brand = make<Label>(Rect(0, H * 0.22, W, 60));
    brand->setText("Murrex");
    brand->setFont(Font::boldSystemFont(48));
    brand->setTextColor(Color::whiteColor());
    brand->setTextAlignment(TextAlignment::Center);
    root.addSubview(brand);
    auto slogan = make<Label>(Rect(0, H * 0.22 + 64, W, 24));
    slogan->setText("免费电话 · 免费短信 · 视频聊天");
    slogan->setFont(Font(16));
    slogan->setTextColor(Color::whiteColor());
    slogan->setTextAlignment(TextAlignment::Center);
    root.addSubview(slogan);

    // Both buttons hang from the bottom edge: at a height of 568 this one spans 380 to 432 and the
    // login button 445 to 497, which leaves 13 points between them.
    m_regEntry = entryButton(Rect(20, H - 188, 280, 52), "注册", "entryview_reg_n.png", "entryview_reg_h.png");
    m_loginEntry = entryButton(Rect(20, H - 123, 280, 52), "登录", "entryview_login_n.png", "entryview_login_h.png");
    auto weak = weakSelf();
    m_regEntry->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->onEntryRegView();
    });
    m_loginEntry->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->onEntryLoginView();
    });
    root.addSubview(m_regEntry);
    root.addSubview(m_loginEntry);

    // The preview pages, once per installation; the counter is saved at
    // once so a restart during the preview does not show it again.
    auto& hooks = accountHooks();
    bool firstStart = false;
    {
        // The mutex guards g_settings and is held only for the read here and the increment below;
        // saveGlobalSettings() runs with it released.
        std::lock_guard lock(globalSettingsMutex());
        firstStart = g_settings.introShowCount < 1;
    }
    // The count rises only when there is a hook to build the pages, so a start without one does
    // not use up the preview. With a count of 0 the pages are built, with 1 they are not.
    if (firstStart && hooks.makePreviewController) {
        {
            std::lock_guard lock(globalSettingsMutex());
            g_settings.introShowCount += 1;
        }
        saveGlobalSettings();
        m_previewCtrl = hooks.makePreviewController([weak] {
            if (auto self = weak.lock())
                self->PreviewFinishedShow();
        });
        // The hook may return null; the main view then stays below the buttons, empty and clear.
        if (m_previewCtrl) {
            m_previewCtrl->view()->setFrame(m_mainView->bounds());
            m_mainView->addSubview(m_previewCtrl->view()->ref());
            // Over the brand texts and buttons while the pages show.
            root.bringSubviewToFront(m_mainView.get());
        }
    }
    // Main view and root are clear so that the background picture shows through them. It is
    // inserted at index 0 although it is made last, so it lies under everything added so far.
    m_mainView->setBackgroundColor(Color::clear());
    root.setBackgroundColor(Color::clear());

    // Only a height of exactly 480 takes the first picture; all other heights use the second.
    auto background = make<ImageView>(AccountArt::named(H == 480 ? "entryview_bg-480h@2x.jpg" : "entryview_bg-568h@2x.jpg"));
    background->setFrame(root.frame());
    background->setContentMode(ContentMode::Top);
    root.insertSubview(background, 0);
}

void EntryView::viewWillAppear(bool animated)
{
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(true, animated);
}

void EntryView::onEntryRegView()
{
    auto ways = getActiveRegistWay();
    // Only the first way picks the screen: {"2", "3"} logs the voice event and opens the first
    // step, which gets the whole list. No way at all, or an unknown first one, opens nothing.
    std::string first = ways.empty() ? std::string() : ways.front();
    auto& hooks = accountHooks();
    auto* nav = navigationController();
    if (first == "1" || first == "2") {
        platform::Analytics::shared().event(first == "1" ? "newPassiveFreeReg" : "newPassiveVoiceReg");
        Ref<ViewController> step = hooks.makeRegisterFirstStep ? hooks.makeRegisterFirstStep(ways)
                                                               : make<RegisterFirstStepController>(true, ways);
        // A step built by the hook may be of another class, so the list is handed over only if the
        // cast succeeds. Inside this statement first is the controller and hides the string of the
        // same name.
        if (auto* first = dynamic_cast<RegisterFirstStepController*>(step.get()))
            first->setRegistTypeArr(ways);
        m_registerFirstStep = step;
        if (step && nav)
            nav->pushViewController(step, true);
    } else if (first == "3") {
        platform::Analytics::shared().endPageView("newPassiveOneKeyReg");
        if (auto step = makeSmsVerification(m_registerNumber, "1"); step && nav)
            nav->pushViewController(step, true);
    }
    m_statusBarStyle = StatusBarStyle::LightContent;
}

void EntryView::onEntryLoginView()
{
    auto login = make<LoginController>();
    m_loginController = login;
    if (!login->IsLoginViewShow())
        login->setIsLoginViewShow(true);
    if (auto* nav = navigationController())
        nav->pushViewController(login, true);
    m_statusBarStyle = StatusBarStyle::LightContent;
}

void EntryView::PreviewFinishedShow()
{
    if (!m_previewCtrl)
        return;
    // Local copies go into the two closures, so the preview and the main view live through the
    // one-second flip without the closures needing this screen.
    auto preview = m_previewCtrl;
    auto mainView = m_mainView;
    Animator::transition(*m_mainView, 1.0, Transition::FlipFromRight, [preview] {
        if (preview->isViewLoaded())
            preview->view()->removeFromSuperview();
    }, [mainView](bool) {
        // Back under the buttons, just above the background picture.
        if (View* root = mainView->superview())
            root->insertSubview(mainView, 1);
    });
    m_statusBarStyle = StatusBarStyle::Default;
}

bool EntryView::previewOnScreen() const
{
    // The controller is kept after the preview ends, so its presence alone proves nothing: the
    // test is whether its view still has a superview. That is what stops the forwarding of
    // touches.
    return m_previewCtrl && m_previewCtrl->isViewLoaded() && m_previewCtrl->view()->superview();
}

void EntryView::touchesBegan(const Touches& touches)
{
    auto& hooks = accountHooks();
    // Only the first touch is passed on, in the root's coordinates. The base class gets the whole
    // set in either case.
    if (previewOnScreen() && hooks.previewTouchBegan && !touches.empty())
        hooks.previewTouchBegan(*m_previewCtrl, touches.front()->locationIn(view()));
    ViewController::touchesBegan(touches);
}

void EntryView::touchesMoved(const Touches& touches)
{
    auto& hooks = accountHooks();
    if (previewOnScreen() && hooks.previewTouchMoved && !touches.empty())
        hooks.previewTouchMoved(*m_previewCtrl, touches.front()->locationIn(view()));
    ViewController::touchesMoved(touches);
}

void EntryView::touchesEnded(const Touches& touches)
{
    auto& hooks = accountHooks();
    // The end carries no position, so unlike the two handlers above it is reported even for an
    // empty set of touches.
    if (previewOnScreen() && hooks.previewTouchEnded)
        hooks.previewTouchEnded(*m_previewCtrl);
    ViewController::touchesEnded(touches);
}

}
