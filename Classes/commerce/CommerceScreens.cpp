// Registration of the commerce screens and the hooks they fill.
#include "Classes/commerce/CommerceScreens.h"

#include "Classes/calls/control/AutoCallViewController.h"
#include "Classes/calls/dial/DialHooks.h"
#include "Classes/commerce/ChargeSettingViewController.h"
#include "Classes/commerce/CouponView.h"
#include "Classes/commerce/CustomProductViewController.h"
#include "Classes/commerce/IntegralExchangeViewController.h"
#include "Classes/commerce/EnableVIPViewController.h"
#include "Classes/commerce/ExchangeCenterView.h"
#include "Classes/commerce/PayHomeView1.h"
#include "Classes/commerce/SecondPerchaseViewContoller.h"
#include "Classes/commerce/SignAndShareViewController.h"
#include "Classes/commerce/VIPGoodsListViewController.h"
#include "Classes/commerce/PaymentMethodBundle.h"
#include "Classes/commerce/PerchaseMainViewController.h"
#include "Classes/commerce/PerchaseWaySelectViewController.h"
#include "Classes/commerce/PhoneCardPayViewController.h"
#include "Classes/commerce/PaymentOrders.h"
#include "Classes/commerce/PurchaseMoreMainViewController.h"
#include "Classes/commerce/PersonalCenterViewController.h"
#include "Classes/commerce/PurchaseWayViewController.h"
#include "Classes/commerce/QueryPointsView.h"
#include "Classes/commerce/ShowZorbitView.h"
#include "Classes/commerce/WalletEntity.h"
#include "Classes/common/ReviewAccounts.h"
#include "Classes/games/gifts/GiftsHooks.h"
#include "Classes/games/trueheart/TrueHeartCallStage.h"
#include "Classes/profile/ProfileScreens.h"
#include "Classes/profile/UserProfessionObj.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ServerConfiguration.h"
#include "Classes/shell/ShellEvents.h"
#include "Classes/root/RootAccess.h"
#include "Classes/shell/OpenURLSchemesManager.h"
#include "Classes/shell/URLRedirect.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/SigningConstants.h"
#include "Classes/webapi/UserAgent.h"
#include "Classes/webapi/WebApiCommerce.h"
#include "Classes/webapi/XmlReply.h"

#include "platform/device/Application.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/kits/payment/PaymentKits.h"
#include "platform/kits/share/ShareKit.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace murrex {

using namespace platform::ui;

// Connects the commerce screens to the rest of the application. registerCommerceScreens draws in
// the artwork, fills the balance and gift hooks, and enters a maker for each Show name. Most
// makers fill an Actions record with functions that wrap the router, the web calls and the shared
// settings, so the screens themselves need not know these. Arguments of a Show travel by position
// and are read in beforePush. The payment screens share one way of paying, put together by
// paymentEnvironment and paymentOrderServices. The balance functions further down fetch the count
// reply and keep it for the account that asked.
void registerCommerceArtwork(ArtworkTable& art);

namespace {

// The router's services as the screens' actions take them; without a
// router (a screen built alone) they do nothing, and the network counts as
// up.
std::function<void(const std::string&)> showWaitingOn(ScreenRouter* router)
{
    // The function keeps the bare router pointer, so the router has to outlive each screen that
    // holds the function. The same goes for the helpers below.
    return [router](const std::string& title) {
        if (router)
            router->showWaiting(title);
    };
}

std::function<void()> hideWaitingOn(ScreenRouter* router)
{
    return [router] {
        if (router)
            router->hideWaiting();
    };
}

std::function<void(const std::string&)> showMessageOn(ScreenRouter* router)
{
    return [router](const std::string& text) {
        if (router)
            router->showMessage(text);
    };
}

std::function<void()> hideOn(ScreenRouter* router, std::string hideName)
{
    // The name is moved into the function, which is called long after this parameter is gone.
    return [router, hideName = std::move(hideName)] {
        if (router)
            router->hide(hideName);
    };
}

std::function<void()> showOn(ScreenRouter* router, std::string showName)
{
    // Opens the screen with an empty argument list, so this helper suits only the screens that
    // need no arguments.
    return [router, showName = std::move(showName)] {
        if (router)
            router->show(showName, {});
    };
}

std::function<bool()> netStatusOn(ScreenRouter* router)
{
    // The null test comes first, so getNetStatus is not called without a router.
    return [router] { return !router || router->getNetStatus(); };
}

// The list for ordinary navigation: each further step is a Show or hide by name on the router.
// makeRechargeListOverCall instead hands the same class makers for the payment way, the
// explanation and the feedback screen.
Ref<ViewController> makeRechargeMainList(ScreenContext& context)
{
    ScreenRouter* router = context.router;
    PurchaseMoreMainViewController::Actions actions;
    actions.showMe = commerceShowMe;
    // The product becomes argument 0 and the flag argument 1. The beforePush registered under this
    // name reads them at those positions, so both places must change together.
    actions.showPaymentWay = [router](const PurchaseEntity& entity, bool fromTrueHeart) {
        if (router)
            router->show("showNewSelectChargeWayWithPurchaseEntiry:comeFromHeart:", { entity, fromTrueHeart });
    };
    actions.showFeedback = showOn(router, "ShowFeedBackView");
    actions.showExplain = showOn(router, "ShowPerchaseExplainView");
    actions.goBack = hideOn(router, "hideNewRechargeWay");
    // The list takes ownership of its own purchase logic and payment bundle; neither is shared
    // with another screen.
    return make<PurchaseMoreMainViewController>(std::move(actions), std::make_unique<PurchaseBL>(),
        std::make_unique<PaymentMethodBundle>(paymentEnvironment(router)));
}

// Declared here because makePaymentWay uses it before its definition further down.
Ref<PhoneCardPayViewController> makePhoneCardScreen(ScreenRouter* router);

// Serves both the registered payment screen and the stack over a TrueHeart call. That is why it
// offers two routes to the phone card: showPhoneCard goes through the router, makePhoneCard builds
// the screen for the caller to place.
Ref<PurchaseWayViewController> makePaymentWay(ScreenRouter* router)
{
    PurchaseWayViewController::Actions actions;
    // Each call gives a new bundle with a new environment, owned by the caller.
    actions.makeBundle = [router] { return std::make_unique<PaymentMethodBundle>(paymentEnvironment(router)); };
    actions.makePurchaseBL = [] { return std::make_unique<PurchaseBL>(); };
    // The third text is the page value, which this route leaves empty. It is still passed, so that
    // the target finds an argument at position 2.
    actions.showPhoneCard = [router](const std::string& payMode, const std::string& productId) {
        if (router)
            router->show("ShowPhoneCardPayViewWithPayMode:withProID:withPageVal:", { payMode, productId, std::string() });
    };
    actions.makePhoneCard = [router] { return makePhoneCardScreen(router); };
    actions.goBack = hideOn(router, "hideNewSelectChargeWay");
    return make<PurchaseWayViewController>(std::move(actions));
}

Ref<PerchaseExplainViewController> makeExplain(ScreenRouter* router)
{
    // The address is put together when the screen is made, from the application host in force at
    // that moment.
    return make<PerchaseExplainViewController>(hostBaseAddress(HostKind::Application) + "/index.php/directions/balance", hideOn(router, "HidePerchaseExplainView"));
}

// The recharge list a TrueHeart call shows over itself when the user is
// short of Zorbit: on a stack of its own, presented over the call screen,
// so that the payment ways and a phone-card payment go on that stack too.
// Leaving it dismisses the stack and has the call make again the offer
// the user went to recharge for.
Ref<ViewController> makeRechargeListOverCall(ScreenContext& context)
{
    ScreenRouter* router = context.router;
    PurchaseMoreMainViewController::Actions actions;
    actions.showMe = commerceShowMe;
    // These makers return a screen without showing it, which lets the list put it on the stack it
    // stands on instead of the router's.
    actions.makePaymentWay = [router] { return makePaymentWay(router); };
    actions.makeExplain = [router] { return makeExplain(router); };
    // Gives null when there is no router, so the list has to allow for a missing feedback screen.
    actions.makeFeedback = [router] { return router ? router->make("FeedBackView", { true }) : nullptr; };
    actions.showFeedback = showOn(router, "ShowFeedBackView");
    // The call is looked up when the user leaves, not when the list is made. If there is no
    // current call by then, nothing happens here.
    actions.goBack = [] {
        if (TrueHeartCallStage* game = TrueHeartCallStage::current())
            game->inPurchaseZorbetToCheckCurrentAlertView();
    };
    auto list = make<PurchaseMoreMainViewController>(std::move(actions), std::make_unique<PurchaseBL>(),
        std::make_unique<PaymentMethodBundle>(paymentEnvironment(router)));
    // Told through the setter, since this list is made directly and gets no beforePush arguments
    // from a Show.
    list->setComeFromTrueHeart(true);
    auto stack = make<NavigationController>(list);
    // The stack is there for pushing and popping only and shows no bar of its own.
    stack->setNavigationBarHidden(true, false);
    return stack;
}

// A Show of the root with text arguments.
void showWithTexts(ScreenRouter* router, const std::string& name, const std::vector<std::string>& args)
{
    if (!router)
        return;
    // Each text becomes one argument in the order given: { "5", "VIP" } is read by the target as
    // text(0) = "5" and text(1) = "VIP".
    ScreenArgs screenArgs;
    for (const auto& arg : args)
        screenArgs.append(arg);
    router->show(name, screenArgs);
}

Ref<QueryPointsView> makeWallet(ScreenRouter* router)
{
    QueryPointsView::Actions actions;
    actions.showMe = commerceShowMe;
    // This and isMale read the shared settings at each call and under their lock. The wallet is
    // kept and reopened, so a value copied here once would go stale when another user signs in.
    actions.userId = [] {
        std::lock_guard lock(globalSettingsMutex());
        return g_settings.userId;
    };
    actions.isMale = [] {
        std::lock_guard lock(globalSettingsMutex());
        return g_settings.isMale != 0;
    };
    // With no account session the answer is false, so nobody signed in counts as not new.
    actions.isNewUser = [] {
        AccountSession* account = currentAccount();
        return account && account->isNewUser();
    };
    // Waits for the reply and hands its body over unread. The address is built anew for each
    // query.
    actions.fetch = [] { return httpGetSync(buildCountQueryUrl()); };
    actions.show = [router](const std::string& name, const std::vector<std::string>& args) { showWithTexts(router, name, args); };
    // The same hide name as the personal centre's onClose, because the wallet is a page of that
    // screen and leaving it closes the whole centre.
    actions.goBack = hideOn(router, "hidePerSonCenter");
    return make<QueryPointsView>(std::move(actions));
}

// The personal centre of either page: made once per run, refreshed and
// turned to its page at every opening.
ScreenMaker personalCenter(int page, const char* title)
{
    // The title is captured as a bare pointer, so it must be text that lives as long as the
    // registration, as the controller's title constants do. The page is 0 for the wallet and 1 for
    // the name card.
    return {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            ScreenRouter* router = context.router;
            // The card and the wallet are the two pages of the centre. The card is configured
            // before it is handed over, so the centre receives it ready to use.
            auto card = make<NameCardView>(context.store);
            configureNameCard(*card, router);
            auto centre = make<PersonalCenterViewController>(card, makeWallet(router));
            centre->onClose = hideOn(router, "hidePerSonCenter");
            return centre;
        },
        .afterPush = [page, title](ViewController& screen, const ScreenArgs&) {
            // The cast holds because create above makes exactly this type. The two must be changed
            // together.
            auto& centre = static_cast<PersonalCenterViewController&>(screen);
            // The data is asked for at each opening, since create does not run again for a kept
            // screen and would leave it with the figures of the last visit.
            centre.getDataData();
            centre.changeSegment(page);
            centre.setTitleContent(title);
        },
    };
}

// The page gets everything it may do outside itself from here: other screens, a main tab, a
// text-message invitation, the browser and the companion app.
Ref<ViewController> makePayHome(ScreenRouter* router)
{
    PayHomeView1::Actions actions;
    actions.netStatus = netStatusOn(router);
    actions.showMessage = showMessageOn(router);
    actions.show = [router](const std::string& name, const std::vector<std::string>& args) { showWithTexts(router, name, args); };
    actions.showMainTab = [router](int tab) {
        if (router)
            router->showMainTab(tab);
    };
    // A page may send the browser only to a web address.
    actions.openOutside = [](const std::string& url) {
        // An address that fails the test is dropped without a message.
        if (isWebAddress(url))
            platform::Application::shared().openExternalURL(url);
    };
    actions.inviteBySms = [](const std::string& number) { ShellEvents::postInviteBySms(number, true); };
    // The outcome of the opening goes back to the page as a plain number.
    actions.openCompanionApp = [](const std::string& link) { return int(OpenURLSchemesManager::sharedInstance().openUrl(link)); };
    actions.goBack = hideOn(router, "HidePayView");
    return make<PayHomeView1>(std::move(actions));
}

Ref<PhoneCardPayViewController> makePhoneCardScreen(ScreenRouter* router)
{
    PhoneCardPayViewController::Actions actions;
    // An empty optional means that no reply came, which the screen can tell from a notice with an
    // empty body.
    actions.fetchNotice = [](const std::string& pageVal, const std::string& payMode, const std::string& productId)
        -> std::optional<std::string> {
        auto reply = fetchPhoneCardPage("", pageVal, payMode, productId);
        if (!reply)
            return std::nullopt;
        return reply->body;
    };
    // The card's serial and password leave enciphered, to the
    // payment host only.
    actions.pay = [](const std::string& productId, const std::string& serial, const std::string& password, const std::string& payMode) {
        // The reply is filled through a reference. The text set beforehand says that the network
        // connection failed, so a call that writes nothing still leaves the user a message. The
        // other payment calls here do the same.
        return_val reply;
        reply.msg = "网络连接失败";
        // Only the serial and the password are enciphered; the product and the pay mode go as they
        // are. "(null)" is sent as those six characters, not as a missing value.
        payWithPhoneCard(productId, encryptWithAccountKey(serial), encryptWithAccountKey(password), payMode, "(null)", reply);
        return reply;
    };
    actions.netStatus = netStatusOn(router);
    actions.showWaiting = showWaitingOn(router);
    actions.hideWaiting = hideWaitingOn(router);
    actions.showMessage = showMessageOn(router);
    // Asked for at each use, so the screen follows a change of the configuration.
    actions.siteAddress = [] { return ServerConfiguration::siteAddress(); };
    actions.goBack = hideOn(router, "HidePhoneCardPayView");
    return make<PhoneCardPayViewController>(std::move(actions));
}

void installBalanceHooks()
{
    // The dial pad gets its balance button through this hook and so needs no knowledge of
    // ShowZorbitView. initZorbitView runs before the button is handed out, so the dial never holds
    // a half-made one.
    dialHooks().makeBalanceButton = [](Rect frame) -> Ref<BalanceButton> {
        auto button = make<ShowZorbitView>(frame);
        button->initZorbitView();
        return button;
    };
    // The call screens refresh through the same notification as the dial; refreshDialBalance makes
    // no request of its own.
    calls::callScreenEnvironment().refreshBalance = refreshDialBalance;
    installGiftWallet();
}

}

// The one place where a payment bundle gets its services, used by all the makers here that build a
// bundle. A new service added to the Environment is filled here for all of them.
PaymentMethodBundle::Environment paymentEnvironment(ScreenRouter* router)
{
    PaymentMethodBundle::Environment env;
    env.netStatus = netStatusOn(router);
    env.showMessage = showMessageOn(router);
    env.showWaiting = showWaitingOn(router);
    env.hideWaiting = hideWaitingOn(router);
    // The order number goes along with the receipt. The screen judges the outcome by the returned
    // record, which keeps the preset text when the call writes nothing.
    env.verifyReceipt = [](const std::string& receipt, const std::string& orderId) {
        return_val reply;
        reply.msg = "网络连接失败";
        verifyAppStoreReceipt(receipt, reply, orderId);
        return reply;
    };
    // The store names the buyer in the receipt by a digest of the account,
    // so the service credits no other account with it.
    env.applicationUsername = [] { return md5HexString(storedAccount()); };
    // The order's services are put together anew for each payment, on the router this environment
    // was made with. The presenter is the screen over which a payment page can appear.
    env.payOrder = [router](int method, const std::string& productId, ViewController* presenter) {
        runPaymentOrder(paymentOrderServices(router), method, productId, presenter);
    };
    return env;
}

PaymentOrderServices paymentOrderServices(ScreenRouter* router)
{
    // Starts from the standard services and replaces two: the source of the account and the way a
    // tip is shown.
    auto services = PaymentOrderServices::standard(showMessageOn(router));
    // The function itself is stored, not its result, so the account is the one in force when an
    // order asks for it.
    services.account = storedAccount;
    // No handler is set, so the choice between the two buttons is not reported to anyone.
    services.showTip = [](const std::string& text) { make<AlertView>("提示", text, nullptr, "取消", std::vector<std::string> { "确定" })->show(); };
    return services;
}

// The switch that decides what the commerce screens show, as seen by the present account. With a
// stored value of 3, a review account gets 0 and any other account gets 3. The screens take this
// function and not the bare setting, or the exception for review accounts would be lost.
int commerceShowMe()
{
    int32_t showMe;
    std::string account;
    {
        // Both values are copied under one lock, so they belong to the same state of the settings.
        // The lock is released before isReviewAccount is called, which keeps it short and not held
        // across a call into other code.
        std::lock_guard lock(globalSettingsMutex());
        showMe = g_settings.showMe;
        account = fixedString(g_settings.account);
    }
    return isReviewAccount(account) ? 0 : showMe;
}

void installGiftWallet()
{
    // A reference, so the assignments below change the shared hooks and not a copy.
    games::GiftsHooks& hooks = games::giftsHooks();
    hooks.getLocalWallet = [] {
        // Without a stored wallet the answer carries no number at all, which the gift screens can
        // tell from a balance of 0.
        std::optional<WalletEntity> entity = WalletBL().getLocalWalletEntity();
        return games::GiftWalletAnswer { entity ? std::optional(entity->zorBitNumber) : std::nullopt };
    };
    // The asking counterpart of getLocalWallet: the answer comes through done, possibly after this
    // function has returned. That is why done is captured by value.
    hooks.getWalletWithBlock = [](std::function<void(games::GiftWalletAnswer)> done) {
        // The service lives for the request; the fetch keeps its own copy.
        WalletBL().getWalletEntityWithBlock([done](std::optional<WalletEntity> entity, WalletError error) {
            games::GiftWalletAnswer answer;
            // A number is passed on only with error code 0; an entity that comes with an error is
            // ignored. done is called in either case, so the gift screen is not left waiting after
            // a failure.
            if (entity && error.code == 0)
                answer.zorBitNumber = entity->zorBitNumber;
            if (done)
                done(answer);
        });
    };
}

// Returns without waiting for the new balance. The notification is posted on the main thread, so a
// worker may call this although a view answers it. Use refreshBalanceNow when the caller needs to
// know the outcome.
void refreshDialBalance()
{
    // The dial's balance button answers "queryNewPoints" with its query,
    // which shows and keeps the new balance.
    platform::runOnMain([] { platform::NotificationCenter::defaultCenter().post("queryNewPoints"); });
}

// Fetches the balance and stores it before returning, so it blocks its thread for the length of
// the request. True only if a reply came and storeCountReply kept it.
bool refreshBalanceNow()
{
    // Taken before the request. If it were taken afterwards, a reply that arrives after a change
    // of account would be stored for the wrong user.
    const platform::UserHandle account = platform::UserHandle::current();
    auto body = httpGetSync(buildCountQueryUrl());
    return body && storeCountReply(*body, account);
}

// Keeps the balance from a count reply in two places: the account's stored value for the dial,
// worked out from "msg", and the settings record, which takes the zorBit text as it came. The
// account must be the one the request was made for.
bool storeCountReply(std::string_view body, const platform::UserHandle& account)
{
    UserProfessionXmlParser parser;
    auto services = parser.xmlParser_(body);
    // A reply that cannot be read or has no zorBit ends here, before anything is written, so the
    // earlier balance stays in both places.
    if (!services || !services->zorBit)
        return false;
    // Ten units are shown for one of "msg": "1.25" becomes 12.5 and is stored as "12.50". Text
    // that does not start with a number reads as 0 and is stored as "0.00".
    double money = std::strtod(xmlTag(body, "msg").c_str(), nullptr);
    char value[64];
    // Writes at most 63 characters and a closing zero, whatever the size of the number.
    std::snprintf(value, sizeof value, "%.2f", money * 10);
    std::string zorbit = *services->zorBit;
    // Both places are written within one step of the account handle, and the handle's answer is
    // the result of this function.
    return account.write("the balance", [&] {
        account.setDefault("DialController_ZorbitValue", std::string(value));
        updateGlobalSettings([&](GlobalSettingsRecord& record) {
            // The field is cleared first and the copy stops one byte short of its end, so the text
            // stays closed even when cut. Without the clearing and the padding, the end of a
            // longer old balance could remain behind a shorter new one.
            std::memset(record.zorbitBalance, 0, sizeof record.zorbitBalance);
            std::strncpy(record.zorbitBalance, zorbit.c_str(), sizeof record.zorbitBalance - 1);
        });
        return true;
    });
}

// Fills the registry that the router's Show names are looked up in. In a name with colons each
// colon stands for one argument, so "ShowVipGoodsListView:withTitle:" takes two. These names are
// also written out in the Show calls above and below, and the compiler does not check them: a
// renamed entry needs each of its callers changed.
void registerCommerceScreens(ScreenRegistry& registry)
{
    registerCommerceArtwork(ArtworkTable::shared());
    installBalanceHooks();
    platform::payment::WXApi::registerApp(weChatAppId());
    // The root is looked up when WeChat answers, since the answer can come long after this
    // registration. With no root at that moment the text is dropped.
    installWeChatResponder([](const std::string& text) {
        if (ScreenRouter* root = rootRouter())
            root->showMessage(text);
    });
    // Three names lead to the personal centre: this one and the next open the wallet page, the
    // third opens the name card. Page number and title must match, because they are set
    // separately.
    registry.add("showPerSonalCenter", personalCenter(0, PersonalCenterViewController::kWalletTitle));
    registry.add("ShowQueryPointsView", personalCenter(0, PersonalCenterViewController::kWalletTitle));
    registry.add("ShowNameCardView", personalCenter(1, PersonalCenterViewController::kProfileTitle));
    // ShowMessage runs in afterPush, once the page is in place, and so again at each opening.
    registry.add("ShowPayView", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return makePayHome(context.router); },
        .afterPush = [](ViewController& screen, const ScreenArgs&) { static_cast<PayHomeView1&>(screen).ShowMessage(); },
    });
    registry.add("ShowExchangeCenterView", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            ScreenRouter* router = context.router;
            ExchangeCenterView::Actions actions;
            actions.netStatus = netStatusOn(router);
            actions.showMessage = showMessageOn(router);
            // Tells the page whether the link was taken over by the application. Without a router
            // it was not, and the test stops before the router is dereferenced.
            actions.interceptLink = [router](const std::string& link) { return router && parseUrlRedirectAndIntercepted(*router, link); };
            actions.goBack = hideOn(router, "HideExchangeCenterView");
            return make<ExchangeCenterView>(std::move(actions));
        },
    });
    registry.add("ShowSecondPerchaseView:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            ScreenRouter* router = context.router;
            return make<SecondPerchaseViewContoller>(hideOn(router, "HideSecondPerchaseView"));
        },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            // The address is handed over before the screen is pushed, so it is known when the page
            // starts to load.
            static_cast<SecondPerchaseViewContoller&>(screen).set_openUrl(args.text(0));
        },
    });
    // Nothing in the application opens the share page; it is reached by
    // its own name.
    registry.add("SignAndShareViewController", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            ScreenRouter* router = context.router;
            SignAndShareViewController::Actions actions;
            actions.netStatus = netStatusOn(router);
            actions.showMessage = showMessageOn(router);
            actions.show = [router](const std::string& name, const std::vector<std::string>& args) { showWithTexts(router, name, args); };
            // The share kit records the web page it would hand to WeChat.
            actions.sendWeixin = [](const SignAndShareViewController::WeixinShare& share) {
                auto& kit = platform::ShareKit::shared();
                // Title, description and address go as one text on three lines, as the kit is
                // given a single text here.
                kit.setShareText(share.title + "\n" + share.description + "\n" + share.url);
                kit.setShareImage(share.thumbnail);
                // Scene 0 and the remaining scenes go to two different targets of the kit. The
                // outcome is not passed back to the page.
                kit.share(share.scene == 0 ? 15 : 16, [](int) { });
            };
            actions.goBack = hideOn(router, "HideSignAndShareViewController");
            return make<SignAndShareViewController>(std::move(actions));
        },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            static_cast<SignAndShareViewController&>(screen).set_arg(args.text(0));
        },
        .rules = ScreenRules { .hide = "HideSignAndShareViewController", .slot = "SignAndShareViewController" },
    });
    registry.add("showNewRechargeWay", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return makeRechargeMainList(context); },
    });
    registry.add("showNewSelectChargeWayWithPurchaseEntiry:comeFromHeart:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return makePaymentWay(context.router); },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            auto& way = static_cast<PurchaseWayViewController&>(screen);
            // An argument 0 of another type gives null, and the screen then keeps the product it
            // had. The flag below is set in either case.
            if (const auto* entity = args.get<PurchaseEntity>(0))
                way.setPurchaseEntity(*entity);
            way.setComFromTrueHeart(args.flag(1));
        },
    });
    registry.add("ShowPerchaseMainView:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            ScreenRouter* router = context.router;
            PerchaseMainViewController::Actions actions;
            actions.showMe = commerceShowMe;
            // Asked separately from showMe: commerceShowMe gives 0 for a review account, but 0 can
            // also be the stored setting, so the screen could not tell the two apart.
            actions.reviewAccount = [] { return isReviewAccount(storedAccount()); };
            actions.appVersion = appVersionString;
            actions.makeBundle = [router] { return std::make_unique<PaymentMethodBundle>(paymentEnvironment(router)); };
            // Mode 1 loads the gold products and any other mode the ordinary list. Both get the
            // stamp of the list the screen already has. "17" and "(null)" are literal request
            // values.
            actions.fetch = [](int mode, const std::string& stamp) {
                return mode == 1 ? fetchGoldProductList(stamp, "17") : fetchProductListIfModified(stamp, "(null)");
            };
            // Page value and tips are passed empty to fill positions 2 and 3, which the target's
            // beforePush reads.
            actions.showPerchaseSelect = [router](const std::string& codes, const std::string& productId) {
                if (router)
                    router->show("ShowPerchaseSelectView:withProductID:withPageVal:withTips:", { codes, productId, std::string(), std::string() });
            };
            actions.showSecondPerchase = [router](const std::string& link) {
                if (router)
                    router->show("ShowSecondPerchaseView:", { link });
            };
            actions.showFeedback = showOn(router, "ShowFeedBackView");
            actions.showExplain = showOn(router, "ShowPerchaseExplainView");
            actions.goBack = hideOn(router, "HidePerchaseMainView");
            return make<PerchaseMainViewController>(std::move(actions));
        },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            // The mode is set before the push because it decides which of the two lists fetch
            // loads.
            static_cast<PerchaseMainViewController&>(screen).set_mode(int(args.integer(0)));
        },
    });
    registry.add("ShowPerchaseSelectView:withProductID:withPageVal:withTips:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            ScreenRouter* router = context.router;
            PerchaseWaySelectViewController::Actions actions;
            actions.makeBundle = [router] { return std::make_unique<PaymentMethodBundle>(paymentEnvironment(router)); };
            actions.showCustomProduct = [router](const std::string& payMode) {
                if (router)
                    router->show("ShowCustomProductView:", { payMode });
            };
            actions.showPhoneCard = [router](const std::string& payMode, const std::string& productId, const std::string& pageVal) {
                if (router)
                    router->show("ShowPhoneCardPayViewWithPayMode:withProID:withPageVal:", { payMode, productId, pageVal });
            };
            // Pays at once and waits for the service's answer; unlike the phone card there is no
            // further screen.
            actions.payWithPoints = [](const std::string& productId) {
                return_val reply;
                reply.msg = "网络连接失败";
                payWithPoints(productId, reply);
                return reply;
            };
            actions.showWaiting = showWaitingOn(router);
            actions.hideWaiting = hideWaitingOn(router);
            actions.showMessage = showMessageOn(router);
            actions.siteAddress = [] { return ServerConfiguration::siteAddress(); };
            actions.goBack = hideOn(router, "HidePerchaseSelectView");
            return make<PerchaseWaySelectViewController>(std::move(actions));
        },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            auto& ways = static_cast<PerchaseWaySelectViewController&>(screen);
            // The argument numbers follow the Show name (pay modes, product, page value, tips) and
            // not the order of these calls.
            ways.set_pageVal(args.text(2));
            ways.set_payModes(args.text(0));
            ways.set_proID(args.text(1));
            ways.set_tips(args.text(3));
        },
    });
    registry.add("ShowCustomProductView:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            ScreenRouter* router = context.router;
            CustomProductViewController::Actions actions;
            actions.makeBundle = [router] { return std::make_unique<PaymentMethodBundle>(paymentEnvironment(router)); };
            // The two parameters change places here: the screen gives the pay mode first, the web
            // call takes the stamp first. Both are strings, so a mix-up would compile.
            actions.fetch = [](const std::string& payMode, const std::string& stamp) { return fetchProductListIfModified(stamp, payMode); };
            actions.showPhoneCard = [router](const std::string& payMode, const std::string& productId) {
                if (router)
                    router->show("ShowPhoneCardPayViewWithPayMode:withProID:withPageVal:", { payMode, productId, std::string() });
            };
            actions.goBack = hideOn(router, "HideCustomProductView");
            return make<CustomProductViewController>(std::move(actions));
        },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            static_cast<CustomProductViewController&>(screen).set_payMode(args.text(0));
        },
    });
    registry.add("ShowEnableVipView", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            ScreenRouter* router = context.router;
            EnableVIPViewController::Actions actions;
            actions.fetch = [](const std::string& stamp) { return fetchPrivilegeCategories(stamp); };
            // The category becomes argument 0 and the title argument 1 of the goods list
            // registered next.
            actions.showGoods = [router](const std::string& categoryId, const std::string& title) {
                if (router)
                    router->show("ShowVipGoodsListView:withTitle:", { categoryId, title });
            };
            actions.goBack = hideOn(router, "HideEnableVipView");
            return make<EnableVIPViewController>(std::move(actions));
        },
    });
    registry.add("ShowVipGoodsListView:withTitle:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            ScreenRouter* router = context.router;
            VIPGoodsListViewController::Actions actions;
            actions.fetch = [](const std::string& stamp, const std::string& categoryId) { return fetchPrivilegeProducts(stamp, categoryId); };
            // The flag is false because this purchase does not come from a TrueHeart call.
            actions.showPaymentWay = [router](const PurchaseEntity& entity) {
                if (router)
                    router->show("showNewSelectChargeWayWithPurchaseEntiry:comeFromHeart:", { entity, false });
            };
            // Here the page value and the tips are real values from the goods list, where the main
            // recharge list passes them empty.
            actions.showPerchaseSelect = [router](const std::string& codes, const std::string& productId, const std::string& pageVal,
                                             const std::string& tips) {
                if (router)
                    router->show("ShowPerchaseSelectView:withProductID:withPageVal:withTips:", { codes, productId, pageVal, tips });
            };
            // One of three steps for the number display: ask its status, request a code by voice,
            // check the code typed in. Each waits for its answer and returns it as a record.
            actions.queryStatus = [] {
                return_val reply;
                reply.msg = "网络连接失败";
                queryNumberDisplayStatus(reply);
                return reply;
            };
            // Unlike queryStatus, this and verifyCode set no text beforehand, so msg holds its
            // default value until the call fills it.
            actions.requestVoiceCode = [] {
                return_val reply;
                requestVoiceVerifyCode(reply);
                return reply;
            };
            actions.verifyCode = [](const std::string& code) {
                return_val reply;
                verifyNumberDisplayCode(code, reply);
                return reply;
            };
            actions.showWaiting = showWaitingOn(router);
            actions.hideWaiting = hideWaitingOn(router);
            actions.showMessage = showMessageOn(router);
            actions.showAlert = [](int tag, const std::string& title, const std::string& message, bool codeField,
                                    std::function<void(int, const std::string&)> done) {
                // Tag 101 labels the second button "去验证" (go and verify); other tags get the usual
                // "确定" (OK). The tag has no other effect here.
                auto alert = make<AlertView>(title, message, nullptr, "取消", std::vector<std::string> { tag == 101 ? "去验证" : "确定" });
                alert->setTag(tag);
                // A code is typed as digits, hence the number pad. The style is set first, since
                // it is what gives the alert its text field.
                if (codeField) {
                    alert->setAlertViewStyle(AlertViewStyle::PlainTextInput);
                    if (auto* field = alert->textFieldAtIndex(0))
                        field->setKeyboardType(KeyboardType::NumberPad);
                }
                // The handler is stored in the alert itself. A counted reference captured there
                // would make the alert keep itself alive, so it captures the bare pointer, which
                // is valid while the alert runs its own handler.
                AlertView* raw = alert.get();
                alert->onClick = [raw, done, codeField](int index) {
                    // Stays empty for an alert without a code field, so done gets a text in every
                    // case and the button index tells what was chosen.
                    std::string text;
                    if (codeField)
                        if (auto* field = raw->textFieldAtIndex(0))
                            text = field->text();
                    if (done)
                        done(index, text);
                };
                // Shown only after the tag, the field and the handler are in place, so no click
                // can come before there is a handler.
                alert->show();
            };
            actions.goBack = hideOn(router, "HideVipGoodsListView");
            return make<VIPGoodsListViewController>(std::move(actions));
        },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            auto& goods = static_cast<VIPGoodsListViewController&>(screen);
            // Argument 1 is the title and argument 0 the category, which this screen takes through
            // set_proID.
            goods.set_titles(args.text(1));
            goods.set_proID(args.text(0));
        },
    });
    registry.add("ShowPhoneCardPayViewWithPayMode:withProID:withPageVal:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return makePhoneCardScreen(context.router); },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            auto& card = static_cast<PhoneCardPayViewController&>(screen);
            // Position 2 is the page value. The payment way and the custom product send it empty;
            // the way selection passes on its own.
            card.set_pageVal(args.text(2));
            card.set_payMode(args.text(0));
            card.set_proID(args.text(1));
        },
    });
    registry.add("showChargeSetting", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            ScreenRouter* router = context.router;
            // The back function is all this screen needs from outside, so it has no Actions
            // record.
            return make<ChargeSettingViewController>(hideOn(router, "hideChargeSetting"));
        },
    });
    // This screen and the coupon view take the whole context and fetch their services from it
    // themselves.
    registry.add("showIntegralViewController", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return make<IntegralExchangeViewController>(context); },
    });
    registry.add("ShowCouponView", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return make<CouponView>(context); },
    });
    // The recharge list over a TrueHeart call, which presents it itself.
    registry.add("PurchaseMoreMainViewController", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return makeRechargeListOverCall(context); },
    });
    // Built by the same function as the explanation over a TrueHeart call, so both show the same
    // page.
    registry.add("ShowPerchaseExplainView", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return makeExplain(context.router); },
    });
}

}
