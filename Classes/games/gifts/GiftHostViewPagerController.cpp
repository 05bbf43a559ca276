// The gift pages.
#include "Classes/games/gifts/GiftHostViewPagerController.h"

#include "Classes/games/gifts/GiftsHooks.h"
#include "Classes/games/gifts/PresentShowView.h"
#include "Classes/games/gifts/TalkViewGifts.h"
#include "Classes/im/ImMessage.h"
#include "Classes/widgets/ActionSheetPresenter.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/SystemVersion.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"

namespace murrex::games {

using namespace platform::ui;

namespace {

// Runs the gift screen: a tab and a grid page for each class name, a bottom bar with the Zorbit
// balance and a recharge button, and a sheet that confirms a gift before it is sent. Loading shows
// what GiftManager and the local wallet already hold, then requests both; notifications and the
// wallet callback bring in later data and redraw. _giftKeyArray decides the tabs, _allGiftsDic
// fills their pages, and the chosen gift waits in _willSendGift until the sheet answers.
Color titleGrey() { return Color::rgb(115, 115, 115); }
Color titleBlue() { return Color::rgb(0, 123, 172); }
Color barGrey() { return Color::rgb(250, 250, 250); }
Color accent() { return Color::rgb(0, 126, 174); }

double screenWidth() { return Screen::main().bounds().width(); }

}

GiftsHooks& giftsHooks()
{
    // One shared set, made on first use; returning a reference lets a hook installed by one caller
    // be seen by the others.
    static GiftsHooks hooks;
    return hooks;
}

int64_t zorbitOfWalletText(const std::string& text) { return im::leadingInteger(text); }

GiftHostViewPagerController::GiftHostViewPagerController()
{
    // Observing starts before the view exists, so the handlers must cope with an unloaded view:
    // giftListRefreshNotification checks isViewLoaded and updateZorbitLabel checks for the label.
    m_observers.observe(kGiftListRefreshSuccessNotification, [this](const platform::Notification&) { giftListRefreshNotification(); });
    m_observers.observe(kGiftSendSuccessNotification, [this](const platform::Notification&) { giftSendSucces(); });
}

GiftHostViewPagerController::~GiftHostViewPagerController()
{
    *m_alive = false;
    // The handlers captured this, so they are removed before the members go.
    m_observers.stopObserving();
    // The sheet may still be held by the view that shows it, and its delegate points here.
    if (m_sheet)
        m_sheet->setDelegate(nullptr);
}

void GiftHostViewPagerController::fillScreen()
{
    Rect bounds = Screen::main().bounds();
    // Before iOS 7 the 20 points of the status bar are not part of a screen's own area.
    if (!isIOS7OrLater())
        bounds.size.height -= 20;
    if (NavigationController* nav = navigationController(); nav && nav->isViewLoaded() && view()->superview())
        return; // the navigation controller places its top screen
    view()->setFrame(bounds);
}

void GiftHostViewPagerController::viewDidLoad()
{
    // The frame is set first because initBottomButton measures the bar from the view's bounds.
    view()->setFrame(Screen::main().bounds());
    TWAppUtils::setViewBackgroundColor(*view());
    PagedTabViewController::viewDidLoad();
    initBottomButton();
    navigationItem().setTitle("请选择礼物");
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { goBackAction(); });

    // Touches stay off until there are class names, which arrive either just below or in
    // giftListRefreshNotification.
    view()->setUserInteractionEnabled(false);
    GiftManager& manager = GiftManager::sharedInstance();
    std::vector<std::string> keys = manager.getAllGiftKeyArray();
    if (!keys.empty()) {
        std::lock_guard lock(m_keysLock);
        _giftKeyArray = keys;
        view()->setUserInteractionEnabled(true);
    }
    // The locally held balance fills the label until the wallet request answers.
    if (giftsHooks().getLocalWallet) {
        if (auto cached = giftsHooks().getLocalWallet().zorBitNumber)
            _zorBitNumber = zorbitOfWalletText(*cached);
    }
    // The label is drawn after the request, from _zorBitNumber, so it is right whether the hook
    // answers at once or later; a later answer redraws it.
    requestWallet();
    updateZorbitLabel();
    if (const GiftCatalogue& catalogue = manager.getAllGift(); !catalogue.empty()) {
        std::lock_guard lock(m_giftsLock);
        // The screen keeps its own copy, so its pages read the same catalogue until a refresh
        // replaces it.
        _allGiftsDic = catalogue;
    }
    manager.getAllGiftRequest();
    // This must be read before viewWillAppear shows the status bar; restoreStatusBar puts the
    // value back on leaving.
    _parentViewStatusHidden = StatusBar::shared().isHidden();
    reloadData();
    // The waiting sign appears only when there is no class to show. It goes with the refresh
    // notification or when the screen disappears.
    if (_allGiftsDic.keyPath.empty())
        QHProgressHUD::shareInstance().showWating(*view(), "正在加载...");
}

void GiftHostViewPagerController::viewWillAppear(bool animated)
{
    PagedTabViewController::viewWillAppear(animated);
    StatusBar::shared().setHidden(false);
}

void GiftHostViewPagerController::viewWillDisappear(bool animated)
{
    PagedTabViewController::viewWillDisappear(animated);
    // The progress sign is a shared object, so it is hidden here and does not stay up after this
    // screen.
    QHProgressHUD::shareInstance().hideProgress();
}

void GiftHostViewPagerController::viewWillLayoutSubviews()
{
    PagedTabViewController::viewWillLayoutSubviews();
    if (m_bottomBar) {
        const Rect bounds = view()->bounds();
        // Starting at -1, with 2 points more width and 1 more height, pushes the left, right and
        // bottom borders off the view, so only the top line shows.
        m_bottomBar->setFrame({ -1, bounds.height() - kBottomBarHeight, bounds.width() + 2, kBottomBarHeight + 1 });
        view()->bringSubviewToFront(m_bottomBar.get());
    }
}

// ---- tabs

int GiftHostViewPagerController::numberOfTabs() { return static_cast<int>(_giftKeyArray.size()); }

Ref<View> GiftHostViewPagerController::viewForTab(int index)
{
    const double width = screenWidth() / 3;
    auto container = make<View>(Rect { 0, 0, width, 16 });
    container->setBackgroundColor(Color::clear());
    auto title = make<Label>();
    title->setText(index >= 0 && size_t(index) < _giftKeyArray.size() ? _giftKeyArray[size_t(index)] : "");
    title->setFont(Font::systemFont(14));
    title->setTextAlignment(TextAlignment::Center);
    title->setTextColor(titleGrey());
    title->setBackgroundColor(Color::clear());
    title->sizeToFit();
    // The centre is half the tab width: on a 320-point screen the tab is about 106.7 wide and the
    // title is centred at about 53.3.
    title->setCenter({ screenWidth() / 6, 8 });
    // didChangeTab finds the title again by this tag, so both must use the same sum.
    title->setTag(kTabTitleTag + index);
    container->addSubview(title);
    // The last tab gets no separator, as nothing follows it.
    if (index + 1 < numberOfTabs()) {
        auto separator = make<View>(Rect { width - 0.5, 1, 0.5, 14 });
        separator->setBackgroundColor(Color::rgb(219, 219, 219));
        container->addSubview(separator);
    }
    return container;
}

Ref<ViewController> GiftHostViewPagerController::contentViewControllerForTab(int index)
{
    auto page = make<GiftContentViewController>();
    page->setSendGiftDelegate(this);
    if (index >= 0 && size_t(index) < _giftKeyArray.size()) {
        const std::vector<Gift>& gifts = _allGiftsDic.giftsOfClass(_giftKeyArray[size_t(index)]);
        // A class without gifts leaves the page's list unset, which the page shows as no tiles.
        if (!gifts.empty())
            page->setGiftListArray(gifts);
    }
    return page;
}

PagedTabViewController::Options GiftHostViewPagerController::options() const
{
    Options o;
    // GiftContentViewController::gridHeight subtracts this same 37.5, so the two change together.
    o.tabHeight = 37.5;
    o.tabOffset = 10;
    o.tabWidth = screenWidth() / 3;
    o.tabsOnTop = true;
    o.centerCurrentTab = true;
    o.startFromSecondTab = false;
    return o;
}

PagedTabViewController::Colors GiftHostViewPagerController::colors() const
{
    Colors c;
    c.indicator = accent();
    // Without tabs the strip is clear, so no empty grey band shows. The colour depends on the keys
    // and has to be reloaded when they arrive.
    c.tabsBackground = _giftKeyArray.empty() ? Color::clear() : barGrey();
    c.content = Color::clear();
    return c;
}

void GiftHostViewPagerController::didChangeTab(int from, int to)
{
    auto recolour = [this](int index, const Color& color) {
        // The tab view or its label may not exist for this index, in which case nothing is
        // recoloured.
        if (View* tab = tabViewAtIndex(index))
            if (auto* label = dynamic_cast<Label*>(tab->viewWithTag(kTabTitleTag + index)))
                label->setTextColor(color);
    };
    // When both are the same tab there is no old title to reset. The blue is still set, because
    // viewForTab makes each title grey.
    if (from != to)
        recolour(from, titleGrey());
    recolour(to, titleBlue());
}

// ---- catalogue and balance

void GiftHostViewPagerController::giftListRefreshNotification()
{
    GiftManager& manager = GiftManager::sharedInstance();
    std::vector<std::string> keys = manager.getAllGiftKeyArray();
    const GiftCatalogue& catalogue = manager.getAllGift();
    // An empty catalogue, like an empty key list below, leaves the previous one in place, so a
    // refresh that brings nothing does not clear the pages.
    if (!catalogue.empty()) {
        std::lock_guard lock(m_giftsLock);
        _allGiftsDic = catalogue;
    }
    if (!keys.empty()) {
        {
            std::lock_guard lock(m_keysLock);
            _giftKeyArray = keys;
        }
        // With no view yet there is nothing to redraw; viewDidLoad reads the manager again itself.
        if (isViewLoaded()) {
            view()->setUserInteractionEnabled(true);
            // Requested before the reload, since colors() gives another strip colour once there
            // are keys.
            setNeedsReloadColors();
            reloadData();
        }
    }
    // Reached even when nothing new came, so the waiting sign does not hang.
    QHProgressHUD::shareInstance().hideProgress();
}

void GiftHostViewPagerController::giftSendSucces() { requestWallet(); }

void GiftHostViewPagerController::requestWallet()
{
    if (!giftsHooks().getWalletWithBlock)
        return;
    // The answer may come after this screen is gone. The weak token then fails to lock or reads
    // false, and the callback returns before it touches a member.
    std::weak_ptr<bool> alive = m_alive;
    giftsHooks().getWalletWithBlock([this, alive](GiftWalletAnswer answer) {
        auto token = alive.lock();
        // An answer without a balance keeps the number already shown.
        if (!token || !*token || !answer.zorBitNumber)
            return;
        _zorBitNumber = zorbitOfWalletText(*answer.zorBitNumber);
        updateZorbitLabel();
    });
}

void GiftHostViewPagerController::updateZorbitLabel()
{
    if (!_zorBitLabel)
        return;
    AttributedString text("Zorbit余额：", TextAttributes { .font = Font::systemFont(12), .color = titleGrey() });
    text.append(std::to_string(_zorBitNumber), TextAttributes { .font = Font::systemFont(15), .color = Color::rgb(158, 104, 11) });
    _zorBitLabel->setAttributedText(text);
    _zorBitLabel->sizeToFit();
    // sizeToFit changes the height, so the label is centred anew: 18 points high in a 50-point bar
    // gives y = 16.
    Rect frame = _zorBitLabel->frame();
    frame.origin.y = (kBottomBarHeight - frame.height()) / 2;
    _zorBitLabel->setFrame(frame);
}

Image GiftHostViewPagerController::generateStrenchImageByColor(const Color& color)
{
    // One-point caps leave the middle of the 4 x 4 picture to stretch, so a plain colour fills a
    // button of any size.
    return Image::filled({ 4, 4 }, color, Screen::main().scale()).stretchable(1, 1);
}

void GiftHostViewPagerController::initBottomButton()
{
    const Rect bounds = view()->bounds();
    // This is a first position; viewWillLayoutSubviews places the bar again from the bounds of the
    // time.
    double top = bounds.height() - kBottomBarHeight;
    if (!isIOS7OrLater())
        top -= 44;
    m_bottomBar = make<View>(Rect { -1, top, bounds.width() + 2, kBottomBarHeight + 1 });
    m_bottomBar->setAutoresizingMask(Autoresizing::FlexibleTopMargin | Autoresizing::FlexibleWidth);
    m_bottomBar->setBackgroundColor(barGrey());
    m_bottomBar->setBorderWidth(0.5);
    m_bottomBar->setBorderColor(Color::rgb(219, 219, 219));

    auto icon = make<ImageView>(Rect { 15, (kBottomBarHeight - 18) / 2, 18, 18 });
    icon->setImage(Image::named("gd_i2_2t22.png"));
    m_bottomBar->addSubview(icon);
    _zorBitLabel = make<Label>(Rect { icon->frame().maxX() + 9, 0, 10, 20 });
    _zorBitLabel->setBackgroundColor(Color::clear());
    m_bottomBar->addSubview(_zorBitLabel);

    // The x is in the bar's coordinates, which begin at -1. On a 320-point view it is 225, so the
    // button ends at 310 in the bar and 309 in the view, 11 points from the edge.
    auto recharge = make<Button>(Rect { bounds.width() + 2 - 12 - 85, (kBottomBarHeight - 30) / 2, 85, 30 });
    recharge->setAutoresizingMask(Autoresizing::FlexibleLeftMargin);
    recharge->setTitle("充值");
    recharge->setTitleColor(Color::whiteColor());
    recharge->titleLabel()->setFont(Font::systemFont(16));
    recharge->setCornerRadius(4);
    recharge->setClipsToBounds(true);
    recharge->setBackgroundImage(generateStrenchImageByColor(accent()), ControlState::Normal);
    recharge->setBackgroundImage(generateStrenchImageByColor(Color::rgb(0, 154, 252)), ControlState::Highlighted);
    recharge->addAction(ControlEvent::TouchUpInside, [this](Control&) { chargeAction(); });
    m_bottomBar->addSubview(recharge);
    view()->addSubview(m_bottomBar);
}

// ---- choosing, confirming, sending

void GiftHostViewPagerController::giftContentViewSendGift(const Gift& gift)
{
    // Kept as a copy because the sheet answers later, when the caller's reference may be gone.
    _willSendGift = gift;
    // The button title must stay equal to the text compared in actionSheetClickedButtonAtIndex, or
    // confirming would send nothing.
    m_sheet = make<PresentShowView>(&gift, this, std::vector<std::string> { "确定" });
    m_sheet->setTag(kSheetTag);
    // Shown from the outermost screen, so it covers the bar too.
    ViewController* from = navigationController() ? static_cast<ViewController*>(navigationController()) : this;
    m_sheet->showInView(from->view());
}

void GiftHostViewPagerController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index)
{
    // The button is known by its title, not its index, so another button or a missing gift ends
    // here without sending.
    if (sheet.buttonTitleAtIndex(index) != "确定" || !_willSendGift)
        return;
    // The new balance is not worked out here: kGiftSendSuccessNotification leads to
    // giftSendSucces, which asks for the wallet again.
    TalkViewGifts::shared().sendPresentWithGift(*_willSendGift, m_receiveGiftUserId, view(), "GiftHostViewPagerController");
}

void GiftHostViewPagerController::chargeAction()
{
    if (onRecharge)
        onRecharge();
}

void GiftHostViewPagerController::goBackAction()
{
    NavigationController* nav = navigationController();
    // The way out depends on how the screen was brought up: 0 leaves it to the onHide callback, 1
    // dismisses a presented screen, and 2 takes an embedded navigation controller out of its
    // parent. Other values only restore the status bar.
    switch (m_transitonType) {
    case 0:
        if (onHide)
            onHide();
        break;
    case 1:
        if (nav)
            nav->dismissViewController(true);
        else
            dismissViewController(true);
        break;
    case 2:
        if (nav) {
            // Asking for view() could load it just to remove it, hence the check.
            if (nav->isViewLoaded())
                nav->view()->removeFromSuperview();
            nav->removeFromParentViewController();
        }
        break;
    default:
        break;
    }
    restoreStatusBar();
}

void GiftHostViewPagerController::restoreStatusBar() { StatusBar::shared().setHidden(_parentViewStatusHidden); }

}
