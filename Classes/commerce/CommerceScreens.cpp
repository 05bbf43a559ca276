// Registration of the commerce screens and the hooks they fill.
#include "Classes/commerce/CommerceScreens.h"

#include "Classes/calls/control/AutoCallViewController.h"
#include "Classes/calls/dial/DialHooks.h"
#include "Classes/commerce/PaymentMethodBundle.h"
#include "Classes/commerce/PurchaseMoreMainViewController.h"
#include "Classes/commerce/PurchaseWayViewController.h"
#include "Classes/common/ReviewAccounts.h"
#include "Classes/profile/UserProfessionObj.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/root/MurrexViewController.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/SigningConstants.h"
#include "Classes/webapi/WebApiCommerce.h"
#include "Classes/webapi/XmlReply.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace murrex {

using namespace platform::ui;

void registerCommerceArtwork(ArtworkTable& art);

namespace {

std::string signedInAccount()
{
    std::lock_guard lock(globalSettingsMutex());
    return fixedString(g_settings.account);
}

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
    env.applicationUsername = [] { return md5HexString(signedInAccount()); };
    return env;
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
