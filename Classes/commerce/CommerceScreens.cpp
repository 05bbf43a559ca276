// Registration of the commerce screens and the hooks they fill.
#include "Classes/commerce/CommerceScreens.h"

#include "Classes/calls/control/AutoCallViewController.h"
#include "Classes/calls/dial/DialHooks.h"
#include "Classes/commerce/ChargeSettingViewController.h"
#include "Classes/commerce/CouponView.h"
#include "Classes/commerce/CustomProductViewController.h"
#include "Classes/commerce/IntegralExchangeViewController.h"
#include "Classes/commerce/EnableVIPViewController.h"
#include "Classes/commerce/VIPGoodsListViewController.h"
#include "Classes/commerce/PaymentMethodBundle.h"
#include "Classes/commerce/PerchaseMainViewController.h"
#include "Classes/commerce/PerchaseWaySelectViewController.h"
#include "Classes/commerce/PhoneCardPayViewController.h"
#include "Classes/commerce/PaymentOrders.h"
#include "Classes/commerce/PurchaseMoreMainViewController.h"
#include "Classes/commerce/PurchaseWayViewController.h"
#include "Classes/common/ReviewAccounts.h"
#include "Classes/profile/UserProfessionObj.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ServerConfiguration.h"
#include "Classes/shell/root/MurrexViewController.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/SigningConstants.h"
#include "Classes/webapi/UserAgent.h"
#include "Classes/webapi/WebApiCommerce.h"
#include "Classes/webapi/XmlReply.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/kits/payment/PaymentKits.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace murrex {

using namespace platform::ui;

void registerCommerceArtwork(ArtworkTable& art);

namespace {

Ref<ViewController> makeRechargeMainList(ScreenContext& context)
{
    ScreenRouter* router = context.router;
    PurchaseMoreMainViewController::Actions actions;
    actions.showMe = commerceShowMe;
    actions.showPaymentWay = [router](const PurchaseEntity& entity, bool fromTrueHeart) {
        if (router)
            router->show("showNewSelectChargeWayWithPurchaseEntiry:comeFromHeart:", { entity, fromTrueHeart });
    };
    actions.showFeedback = [router] {
        if (router)
            router->show("ShowFeedBackView", {});
    };
    actions.showExplain = [router] {
        if (router)
            router->show("ShowPerchaseExplainView", {});
    };
    actions.goBack = [router] {
        if (router)
            router->hide("hideNewRechargeWay");
    };
    return make<PurchaseMoreMainViewController>(std::move(actions), std::make_unique<PurchaseBL>(),
        std::make_unique<PaymentMethodBundle>(paymentEnvironment(router)));
}

Ref<PhoneCardPayViewController> makePhoneCardScreen(ScreenRouter* router)
{
    PhoneCardPayViewController::Actions actions;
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
        return_val reply;
        reply.msg = "网络连接失败";
        payWithPhoneCard(productId, encryptWithAccountKey(serial), encryptWithAccountKey(password), payMode, "(null)", reply);
        return reply;
    };
    actions.netStatus = [router] { return !router || router->getNetStatus(); };
    actions.showWaiting = [router](const std::string& title) {
        if (router)
            router->showWaiting(title);
    };
    actions.hideWaiting = [router] {
        if (router)
            router->hideWaiting();
    };
    actions.showMessage = [router](const std::string& text) {
        if (router)
            router->showMessage(text);
    };
    actions.siteAddress = [] { return ServerConfiguration::siteAddress(); };
    actions.goBack = [router] {
        if (router)
            router->hide("HidePhoneCardPayView");
    };
    return make<PhoneCardPayViewController>(std::move(actions));
}

void installBalanceHooks()
{
    dialHooks().requestBalance = [](std::function<void()> done) {
        platform::DispatchQueue::global().async([done = std::move(done)] {
            refreshBalanceNow();
            platform::runOnMain([done] {
                if (done)
                    done();
            });
        });
    };
    calls::callScreenEnvironment().refreshBalance = [] {
        platform::DispatchQueue::global().async([] { refreshBalanceNow(); });
    };
}

}

PaymentMethodBundle::Environment paymentEnvironment(ScreenRouter* router)
{
    PaymentMethodBundle::Environment env;
    env.netStatus = [router] { return !router || router->getNetStatus(); };
    env.showMessage = [router](const std::string& text) {
        if (router)
            router->showMessage(text);
    };
    env.showWaiting = [router](const std::string& title) {
        if (router)
            router->showWaiting(title);
    };
    env.hideWaiting = [router] {
        if (router)
            router->hideWaiting();
    };
    env.verifyReceipt = [](const std::string& receipt, const std::string& orderId) {
        return_val reply;
        reply.msg = "网络连接失败";
        verifyAppStoreReceipt(receipt, reply, orderId);
        return reply;
    };
    // The store names the buyer in the receipt by a digest of the account,
    // so the service credits no other account with it.
    env.applicationUsername = [] { return md5HexString(storedAccount()); };
    env.payOrder = [router](int method, const std::string& productId, ViewController* presenter) {
        runPaymentOrder(paymentOrderServices(router), method, productId, presenter);
    };
    return env;
}

PaymentOrderServices paymentOrderServices(ScreenRouter* router)
{
    auto services = PaymentOrderServices::standard([router](const std::string& text) {
        if (router)
            router->showMessage(text);
    });
    services.account = storedAccount;
    services.showTip = [](const std::string& text) { make<AlertView>("提示", text, nullptr, "取消", std::vector<std::string> { "确定" })->show(); };
    return services;
}

int commerceShowMe()
{
    int32_t showMe;
    std::string account;
    {
        std::lock_guard lock(globalSettingsMutex());
        showMe = g_settings.showMe;
        account = fixedString(g_settings.account);
    }
    return isReviewAccount(account) ? 0 : showMe;
}

bool refreshBalanceNow()
{
    auto body = httpGetSync(buildCountQueryUrl());
    if (!body)
        return false;
    UserProfessionXmlParser parser;
    auto services = parser.xmlParser_(*body);
    if (!services || !services->zorBit)
        return false;
    double money = std::strtod(xmlTag(*body, "msg").c_str(), nullptr);
    char value[64];
    std::snprintf(value, sizeof value, "%.2f", money * 10);
    auto& defaults = platform::UserDefaults::standard();
    defaults.set("DialController_ZorbitValue", std::string(value));
    defaults.synchronize();
    std::string zorbit = *services->zorBit;
    updateGlobalSettings([&](GlobalSettingsRecord& record) {
        std::memset(record.zorbitBalance, 0, sizeof record.zorbitBalance);
        std::strncpy(record.zorbitBalance, zorbit.c_str(), sizeof record.zorbitBalance - 1);
    });
    return true;
}

void registerCommerceScreens(ScreenRegistry& registry)
{
    registerCommerceArtwork(ArtworkTable::shared());
    installBalanceHooks();
    platform::payment::WXApi::registerApp(weChatAppId());
    installWeChatResponder([](const std::string& text) {
        if (auto* root = MurrexViewController::shared())
            root->showMessage(text);
    });
    registry.add("showNewRechargeWay", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return makeRechargeMainList(context); },
    });
    registry.add("showNewSelectChargeWayWithPurchaseEntiry:comeFromHeart:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            ScreenRouter* router = context.router;
            PurchaseWayViewController::Actions actions;
            actions.makeBundle = [router] { return std::make_unique<PaymentMethodBundle>(paymentEnvironment(router)); };
            actions.makePurchaseBL = [] { return std::make_unique<PurchaseBL>(); };
            actions.showPhoneCard = [router](const std::string& payMode, const std::string& productId) {
                if (router)
                    router->show("ShowPhoneCardPayViewWithPayMode:withProID:withPageVal:", { payMode, productId, std::string() });
            };
            actions.makePhoneCard = [router] { return makePhoneCardScreen(router); };
            actions.goBack = [router] {
                if (router)
                    router->hide("hideNewSelectChargeWay");
            };
            return make<PurchaseWayViewController>(std::move(actions));
        },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            auto& way = static_cast<PurchaseWayViewController&>(screen);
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
            actions.reviewAccount = [] { return isReviewAccount(storedAccount()); };
            actions.appVersion = appVersionString;
            actions.makeBundle = [router] { return std::make_unique<PaymentMethodBundle>(paymentEnvironment(router)); };
            actions.fetch = [](int mode, const std::string& stamp) {
                return mode == 1 ? fetchGoldProductList(stamp, "17") : fetchProductListIfModified(stamp, "(null)");
            };
            actions.showPerchaseSelect = [router](const std::string& codes, const std::string& productId) {
                if (router)
                    router->show("ShowPerchaseSelectView:withProductID:withPageVal:withTips:", { codes, productId, std::string(), std::string() });
            };
            actions.showSecondPerchase = [router](const std::string& link) {
                if (router)
                    router->show("ShowSecondPerchaseView:", { link });
            };
            actions.showFeedback = [router] {
                if (router)
                    router->show("ShowFeedBackView", {});
            };
            actions.showExplain = [router] {
                if (router)
                    router->show("ShowPerchaseExplainView", {});
            };
            actions.goBack = [router] {
                if (router)
                    router->hide("HidePerchaseMainView");
            };
            return make<PerchaseMainViewController>(std::move(actions));
        },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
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
            actions.payWithPoints = [](const std::string& productId) {
                return_val reply;
                reply.msg = "网络连接失败";
                payWithPoints(productId, reply);
                return reply;
            };
            actions.showWaiting = [router](const std::string& title) {
                if (router)
                    router->showWaiting(title);
            };
            actions.hideWaiting = [router] {
                if (router)
                    router->hideWaiting();
            };
            actions.showMessage = [router](const std::string& text) {
                if (router)
                    router->showMessage(text);
            };
            actions.siteAddress = [] { return ServerConfiguration::siteAddress(); };
            actions.goBack = [router] {
                if (router)
                    router->hide("HidePerchaseSelectView");
            };
            return make<PerchaseWaySelectViewController>(std::move(actions));
        },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            auto& ways = static_cast<PerchaseWaySelectViewController&>(screen);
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
            actions.fetch = [](const std::string& payMode, const std::string& stamp) { return fetchProductListIfModified(stamp, payMode); };
            actions.showPhoneCard = [router](const std::string& payMode, const std::string& productId) {
                if (router)
                    router->show("ShowPhoneCardPayViewWithPayMode:withProID:withPageVal:", { payMode, productId, std::string() });
            };
            actions.goBack = [router] {
                if (router)
                    router->hide("HideCustomProductView");
            };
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
            actions.showGoods = [router](const std::string& categoryId, const std::string& title) {
                if (router)
                    router->show("ShowVipGoodsListView:withTitle:", { categoryId, title });
            };
            actions.goBack = [router] {
                if (router)
                    router->hide("HideEnableVipView");
            };
            return make<EnableVIPViewController>(std::move(actions));
        },
    });
    registry.add("ShowVipGoodsListView:withTitle:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            ScreenRouter* router = context.router;
            VIPGoodsListViewController::Actions actions;
            actions.fetch = [](const std::string& stamp, const std::string& categoryId) { return fetchPrivilegeProducts(stamp, categoryId); };
            actions.showPaymentWay = [router](const PurchaseEntity& entity) {
                if (router)
                    router->show("showNewSelectChargeWayWithPurchaseEntiry:comeFromHeart:", { entity, false });
            };
            actions.showPerchaseSelect = [router](const std::string& codes, const std::string& productId, const std::string& pageVal,
                                             const std::string& tips) {
                if (router)
                    router->show("ShowPerchaseSelectView:withProductID:withPageVal:withTips:", { codes, productId, pageVal, tips });
            };
            actions.queryStatus = [] {
                return_val reply;
                reply.msg = "网络连接失败";
                queryNumberDisplayStatus(reply);
                return reply;
            };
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
            actions.showWaiting = [router](const std::string& title) {
                if (router)
                    router->showWaiting(title);
            };
            actions.hideWaiting = [router] {
                if (router)
                    router->hideWaiting();
            };
            actions.showMessage = [router](const std::string& text) {
                if (router)
                    router->showMessage(text);
            };
            actions.showAlert = [](int tag, const std::string& title, const std::string& message, bool codeField,
                                    std::function<void(int, const std::string&)> done) {
                auto alert = make<AlertView>(title, message, nullptr, "取消", std::vector<std::string> { tag == 101 ? "去验证" : "确定" });
                alert->setTag(tag);
                if (codeField) {
                    alert->setAlertViewStyle(AlertViewStyle::PlainTextInput);
                    if (auto* field = alert->textFieldAtIndex(0))
                        field->setKeyboardType(KeyboardType::NumberPad);
                }
                AlertView* raw = alert.get();
                alert->onClick = [raw, done, codeField](int index) {
                    std::string text;
                    if (codeField)
                        if (auto* field = raw->textFieldAtIndex(0))
                            text = field->text();
                    if (done)
                        done(index, text);
                };
                alert->show();
            };
            actions.goBack = [router] {
                if (router)
                    router->hide("HideVipGoodsListView");
            };
            return make<VIPGoodsListViewController>(std::move(actions));
        },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            auto& goods = static_cast<VIPGoodsListViewController&>(screen);
            goods.set_titles(args.text(1));
            goods.set_proID(args.text(0));
        },
    });
    registry.add("ShowPhoneCardPayViewWithPayMode:withProID:withPageVal:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return makePhoneCardScreen(context.router); },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            auto& card = static_cast<PhoneCardPayViewController&>(screen);
            card.set_pageVal(args.text(2));
            card.set_payMode(args.text(0));
            card.set_proID(args.text(1));
        },
    });
    registry.add("showChargeSetting", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            ScreenRouter* router = context.router;
            return make<ChargeSettingViewController>([router] {
                if (router)
                    router->hide("hideChargeSetting");
            });
        },
    });
    registry.add("showIntegralViewController", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return make<IntegralExchangeViewController>(context); },
    });
    registry.add("ShowCouponView", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return make<CouponView>(context); },
    });
    registry.add("ShowPerchaseExplainView", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            ScreenRouter* router = context.router;
            return make<PerchaseExplainViewController>(hostBaseAddress(HostKind::Application) + "/index.php/directions/balance", [router] {
                if (router)
                    router->hide("HidePerchaseExplainView");
            });
        },
    });
}

}
