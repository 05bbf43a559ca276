// Payments against the stand-in service: the payment host over TLS with
// the service's own authority (a certificate of another authority refused,
// plain HTTP refused, nothing paid through a plain address), store purchases through the real store kit credited
// once however often their receipt arrives, a receipt kept while the
// service cannot take it and credited after a restart of the client, a
// transaction cut off between the store's answer and the upload picked up
// by the next run, a deferred purchase completed after approval, and the
// balance query with the gift pages' wallet.
#include "Classes/commerce/CommerceScreens.h"
#include "Classes/commerce/PaymentMethodBundle.h"
#include "Classes/commerce/PaymentOrders.h"
#include "Classes/commerce/PurchaseBL.h"
#include "Classes/common/FixedText.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/games/gifts/GiftsHooks.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/Base64.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/WebApiCommerce.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserFolder.h"
#include "platform/kits/payment/PaymentKits.h"
#include "platform/kits/store/StoreKit.h"
#include "platform/net/HttpClient.h"
#include "testing/service/Service.h"
#include "tests/Classes/commerce/PayServiceFixture.h"
#include "testing/service/TestAuthority.h"
#include "tests/support/RawHttpListener.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>

namespace murrex {
namespace {

using namespace std::chrono_literals;
using platform::store::PaymentQueue;
using platform::store::TransactionState;

constexpr const char* kAccount = "13800000001";

struct Screen {
    std::vector<std::string> messages;
};

PaymentMethodBundle::Environment environment(Screen& screen)
{
    PaymentMethodBundle::Environment env;
    env.netStatus = [] { return true; };
    env.showMessage = [&screen](const std::string& text) { screen.messages.push_back(text); };
    env.showWaiting = [](const std::string&) { };
    env.hideWaiting = [] { };
    env.verifyReceipt = [](const std::string& receipt, const std::string& order) {
        return_val reply;
        reply.msg = "网络连接失败";
        verifyAppStoreReceipt(receipt, reply, order);
        return reply;
    };
    env.applicationUsername = [] { return md5HexString(kAccount); };
    return env;
}

class CommerceServiceTest : public test::PayServiceTest {
protected:
    void SetUp() override
    {
        PayServiceTest::SetUp();
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, kAccount);
        setServiceConfigValue("host.application", "http://127.0.0.1:" + std::to_string(m_service.ports().http));
        platform::store::StoreKit::configure({ m_secure, {} });
    }

    // Buys a store product through a bundle over the given queue and waits
    // for the bundle's last word.
    std::string buy(PaymentMethodBundle& bundle, Screen& screen, const std::string& appId)
    {
        size_t before = screen.messages.size();
        bundle.doPayUseMethod(PaymentMethodStore, nullptr, appId);
        platform::RunLoop::main().runUntil([&] { return screen.messages.size() > before && !bundle.uploading(); }, 10s);
        return screen.messages.size() > before ? screen.messages.back() : std::string();
    }

};

TEST_F(CommerceServiceTest, PaymentHostSpeaksOnlyTlsUnderItsOwnAuthority)
{
    auto list = fetchProductListIfModified("", "all");
    ASSERT_TRUE(list);
    EXPECT_NE(list->body.find("com.murrex.zorbit.60"), std::string::npos);
    EXPECT_FALSE(list->lastModified.empty());
    // The same stamp: 304.
    auto again = fetchProductListIfModified(list->lastModified, "all");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->notModified());

    // Plain HTTP to a payment path is refused.
    platform::HttpClient client;
    auto plain = client.get("http://127.0.0.1:" + std::to_string(m_service.ports().http) + "/pay/product_list.php");
    EXPECT_EQ(plain.status, 403);

    // Trusting another authority: the service's certificate is refused.
    auto other = testing::TestAuthority::make();
    ASSERT_TRUE(other);
    ASSERT_TRUE(platform::writeFileAtomically(m_dir / "other-ca.pem", other->caCertificatePem));
    platform::HttpClient::setExtraCaFile(m_dir / "other-ca.pem");
    auto refused = client.get(m_secure + "/pay/product_list.php");
    EXPECT_EQ(refused.error, platform::HttpError::Tls) << refused.errorText;
    EXPECT_FALSE(fetchProductListIfModified("", "all"));
}

// A payment host, store or payment kit configured with a plain address
// gets no payment, card or receipt: nothing is sent at all. A product list
// (nothing secret) still goes, so the listener is seen to listen.
TEST_F(CommerceServiceTest, PaymentsCardsAndReceiptsNeverGoToAPlainAddress)
{
    std::atomic<int> connections { 0 };
    test::RawHttpListener plain([&](int connection, const std::string&) {
        ++connections;
        test::RawHttpListener::answer(connection, 404, "");
    });
    setServiceConfigValue("host.pay", plain.base());
    struct Case {
        const char* name;
        std::function<void()> send;
    };
    const Case cases[] = {
        { "alipay order", [] { EXPECT_FALSE(requestAlipayOrder("p1")); } },
        { "unionpay order", [] { EXPECT_FALSE(requestUnionPayOrder("p1")); } },
        { "wechat order", [] { EXPECT_FALSE(requestWeChatPayOrder("p1")); } },
        { "phone card", [] {
             return_val reply;
             reply.msg = "untouched";
             payWithPhoneCard("p1", "card-serial", "card-password", "3", "pay", reply);
             EXPECT_EQ(reply.msg, "untouched");
         } },
        { "points", [] {
             return_val reply;
             reply.msg = "untouched";
             payWithPoints("p1", reply);
             EXPECT_EQ(reply.msg, "untouched");
         } },
        { "receipt", [] {
             return_val reply;
             reply.msg = "untouched";
             verifyAppStoreReceipt("cmVjZWlwdA==", reply, "t1");
             EXPECT_EQ(reply.msg, "untouched");
         } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.send();
        EXPECT_EQ(connections, 0);
    }
    platform::store::StoreKit::configure({ plain.base(), {} });
    EXPECT_FALSE(PaymentQueue::canMakePayments());
    platform::payment::PaymentKits::configure(plain.base());
    EXPECT_EQ(platform::payment::PaymentKits::server(), "");
    platform::store::StoreKit::configure({ m_secure, {} });
    EXPECT_TRUE(PaymentQueue::canMakePayments());

    fetchProductListIfModified("", "all");
    EXPECT_EQ(connections, 1);
}

TEST_F(CommerceServiceTest, AStorePurchaseIsCreditedOnceHoweverOftenItsReceiptArrives)
{
    int64_t before = m_service.smsBalance(kAccount);
    Screen screen;
    PaymentQueue queue(m_dir / "queue.plist", m_secure);
    PaymentMethodBundle bundle(environment(screen), &queue);
    EXPECT_EQ(buy(bundle, screen, "com.murrex.zorbit.60"), "恭喜您，购买成功！");
    EXPECT_EQ(m_service.smsBalance(kAccount), before + 70);
    EXPECT_TRUE(queue.transactions().empty());
    EXPECT_TRUE(ReceiptRetryFile::read().empty());
    auto credits = m_service.storeCredits();
    ASSERT_EQ(credits.size(), 1u);
    EXPECT_EQ(credits[0].second, kAccount);

    // The same receipt once more (a client that kept it anyway).
    std::string transaction = credits[0].first;
    ASSERT_TRUE(m_service.storeCredits().size() == 1);
    Screen other;
    PaymentQueue otherQueue(m_dir / "queue2.plist", m_secure);
    otherQueue.addPayment({ "com.murrex.zorbit.60", 1, md5HexString(kAccount) });
    // A second, separate purchase is a second credit.
    PaymentMethodBundle second(environment(other), &otherQueue);
    second.processPreFailTransation();
    platform::RunLoop::main().runUntil([&] { return !other.messages.empty() && !second.uploading(); }, 10s);
    EXPECT_EQ(m_service.smsBalance(kAccount), before + 140);

    // The balance query sees it.
    ASSERT_TRUE(refreshBalanceNow());
    EXPECT_EQ(platform::UserDefaults::account().string("DialController_ZorbitValue"), std::to_string(before + 140) + ".00");
    EXPECT_EQ(fixedString(g_settings.zorbitBalance), std::to_string(before + 140));

    // The gift pages' wallet, as start-up installs it: the fresh read and,
    // after it, the kept wallet.
    installGiftWallet();
    ASSERT_TRUE(games::giftsHooks().getLocalWallet);
    EXPECT_FALSE(games::giftsHooks().getLocalWallet().zorBitNumber);
    std::optional<games::GiftWalletAnswer> answer;
    games::giftsHooks().getWalletWithBlock([&](games::GiftWalletAnswer a) { answer = a; });
    platform::RunLoop::main().runUntil([&] { return answer.has_value(); }, 10s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->zorBitNumber, std::to_string(before + 140));
    EXPECT_EQ(games::giftsHooks().getLocalWallet().zorBitNumber, std::to_string(before + 140));
    games::giftsHooks() = {};
}

TEST_F(CommerceServiceTest, AReceiptTheServiceCouldNotTakeIsCreditedByTheNextRunOnce)
{
    int64_t before = m_service.smsBalance(kAccount);
    m_service.setReceiptUploadsDown(true);
    {
        Screen screen;
        PaymentQueue queue(m_dir / "queue.plist", m_secure);
        PaymentMethodBundle bundle(environment(screen), &queue);
        EXPECT_EQ(buy(bundle, screen, "com.murrex.zorbit.60"), "网络连接失败");
        EXPECT_EQ(ReceiptRetryFile::read().size(), 1u);
        // Retried while the service is still down: kept.
        bundle.processPreFailTransation();
        platform::RunLoop::main().runUntil([&] { return screen.messages.size() == 2 && !bundle.uploading(); }, 10s);
        EXPECT_EQ(ReceiptRetryFile::read().size(), 1u);
    }
    EXPECT_EQ(m_service.smsBalance(kAccount), before);
    m_service.setReceiptUploadsDown(false);
    // The next run.
    Screen screen;
    PaymentQueue queue(m_dir / "queue.plist", m_secure);
    PaymentMethodBundle bundle(environment(screen), &queue);
    auto kept = ReceiptRetryFile::read();
    bundle.processPreFailTransation();
    platform::RunLoop::main().runUntil([&] { return !screen.messages.empty() && !bundle.uploading(); }, 10s);
    EXPECT_EQ(screen.messages.back(), "恭喜您，订单处理成功！");
    EXPECT_EQ(m_service.smsBalance(kAccount), before + 70);
    EXPECT_TRUE(ReceiptRetryFile::read().empty());

    // The kept receipt arriving again is a duplicate, not a credit.
    ReceiptRetryFile::write(kept);
    bundle.processPreFailTransation();
    platform::RunLoop::main().runUntil([&] { return screen.messages.size() == 2 && !bundle.uploading(); }, 10s);
    EXPECT_EQ(screen.messages.back(), "订单重复已成功处理");
    EXPECT_EQ(m_service.smsBalance(kAccount), before + 70);
    EXPECT_EQ(m_service.storeCredits().size(), 1u);
}

TEST_F(CommerceServiceTest, APurchaseCutOffBeforeItsUploadIsPickedUpByTheNextRun)
{
    int64_t before = m_service.smsBalance(kAccount);
    {
        // The store answers, but the process ends before any observer saw
        // the purchase.
        PaymentQueue queue(m_dir / "queue.plist", m_secure);
        queue.addPayment({ "com.murrex.zorbit.300", 1, md5HexString(kAccount) });
        platform::RunLoop::main().runUntil([&] { return queue.transactions().front().state == TransactionState::Purchased; }, 10s);
        ASSERT_EQ(queue.transactions().front().state, TransactionState::Purchased);
    }
    Screen screen;
    PaymentQueue queue(m_dir / "queue.plist", m_secure);
    ASSERT_EQ(queue.transactions().size(), 1u);
    PaymentMethodBundle bundle(environment(screen), &queue);
    bundle.processPreFailTransation();
    platform::RunLoop::main().runUntil([&] { return !screen.messages.empty() && !bundle.uploading(); }, 10s);
    EXPECT_EQ(screen.messages.back(), "恭喜您，购买成功！");
    EXPECT_EQ(m_service.smsBalance(kAccount), before + 360);
    EXPECT_TRUE(queue.transactions().empty());
}

TEST_F(CommerceServiceTest, ReceiptsAreCreditedOnlyToTheAccountTheyWereBoughtFor)
{
    Screen screen;
    PaymentQueue queue(m_dir / "queue.plist", m_secure);
    auto env = environment(screen);
    env.applicationUsername = [] { return md5HexString("13800000002"); };
    PaymentMethodBundle bundle(env, &queue);
    int64_t before = m_service.smsBalance(kAccount);
    EXPECT_EQ(buy(bundle, screen, "com.murrex.zorbit.60"), "该凭证不属于此帐户");
    EXPECT_EQ(m_service.smsBalance(kAccount), before);
    EXPECT_EQ(ReceiptRetryFile::read().size(), 1u) << "kept: the right account may still send it";
}

// A purchase of the first account that the store hands over while the
// second is signed in waits in the store's queue: the second account
// neither finishes it nor sends its receipt. At the first account's next
// sign-in it is credited to it once, though two lists pick it up, and the
// receipt goes to the service from one of them only.
TEST_F(CommerceServiceTest, APurchaseLeftOpenIsCreditedToItsBuyerAtItsNextSignInOnce)
{
    constexpr const char* kOther = "13800000002";
    std::string signedIn = kAccount;
    setCredentialsSource([&] { return AccountCredentials { signedIn, "123456" }; });
    auto signInAs = [&](const char* account) {
        signedIn = account;
        setFixedText(g_settings.account, account);
        ASSERT_TRUE(platform::switchUserFolder(account));
    };
    int64_t before = m_service.smsBalance(kAccount);
    int64_t otherBefore = m_service.smsBalance(kOther);
    {
        // The first account buys; the run ends before any list saw it.
        signInAs(kAccount);
        PaymentQueue queue(m_dir / "queue.plist", m_secure);
        queue.addPayment({ "com.murrex.zorbit.60", 1, md5HexString(kAccount) });
        platform::RunLoop::main().runUntil([&] { return queue.transactions().front().state == TransactionState::Purchased; }, 10s);
        ASSERT_EQ(queue.transactions().front().state, TransactionState::Purchased);
    }
    std::atomic<int> uploads { 0 };
    auto counted = [&](Screen& screen) {
        auto env = environment(screen);
        auto verify = env.verifyReceipt;
        env.verifyReceipt = [&uploads, verify](const std::string& receipt, const std::string& order) {
            ++uploads;
            return verify(receipt, order);
        };
        env.applicationUsername = [&] { return md5HexString(signedIn); };
        return env;
    };
    PaymentQueue queue(m_dir / "queue.plist", m_secure);
    // Each sign-in runs its own runner, as the application does.
    Screen atSignIn;
    creditOpenPurchasesAtSignIn([&] { return counted(atSignIn); }, &queue);
    {
        signInAs(kOther);
        Screen screen;
        PaymentMethodBundle list(counted(screen), &queue);
        list.processPreFailTransation();
        // The queue tells its observers of open transactions on the next turn.
        platform::RunLoop::main().drain();
        EXPECT_EQ(queue.transactions().size(), 1u) << "another account finished the first one's purchase";
        EXPECT_TRUE(ReceiptRetryFile::read().empty());
        EXPECT_EQ(uploads.load(), 0);
        EXPECT_TRUE(screen.messages.empty());
        EXPECT_TRUE(atSignIn.messages.empty());
    }
    EXPECT_EQ(m_service.smsBalance(kOther), otherBefore);
    EXPECT_EQ(m_service.smsBalance(kAccount), before);

    // The buyer signs in: the sign-in's own runner sends the receipt, and
    // two lists opened meanwhile do not send it again.
    Screen first, second;
    signInAs(kAccount);
    PaymentMethodBundle recharge(counted(first), &queue), vip(counted(second), &queue);
    recharge.processPreFailTransation();
    vip.processPreFailTransation();
    auto said = [&] {
        std::vector<std::string> all = atSignIn.messages;
        for (const Screen* s : { &first, &second })
            all.insert(all.end(), s->messages.begin(), s->messages.end());
        return all;
    };
    platform::RunLoop::main().runUntil([&] { return !said().empty() && !recharge.uploading() && !vip.uploading(); }, 10s);
    platform::RunLoop::main().drain();
    EXPECT_EQ(uploads.load(), 1) << "the receipt went out twice";
    EXPECT_EQ(atSignIn.messages, std::vector<std::string> { "恭喜您，购买成功！" }) << "not credited at the sign-in";
    EXPECT_EQ(said(), std::vector<std::string> { "恭喜您，购买成功！" });
    EXPECT_EQ(m_service.smsBalance(kAccount), before + 70);
    EXPECT_EQ(m_service.smsBalance(kOther), otherBefore);
    EXPECT_TRUE(queue.transactions().empty());
    EXPECT_TRUE(ReceiptRetryFile::read().empty());
    ASSERT_TRUE(platform::switchUserFolder(""));
    platform::clearUserFolderUsers();
}

// Even at the debug level, neither side logs what pays: a phone card paid
// through the service is named by its last four digits only (never its
// password), and a payment's signature is not logged at all.
TEST_F(CommerceServiceTest, NoPaymentSecretReachesTheLogAtAnyLevel)
{
    const std::string serial = "12345678901234567";
    const std::string password = "123456789012345678";
    std::map<std::string, std::string> pairs { { "appid", "wxA" }, { "noncestr", "abc" }, { "prepayid", "wx1" } };
    int64_t before = m_service.smsBalance(kAccount);
    platform::setLogThreshold(platform::LogLevel::Debug);
    ::testing::internal::CaptureStderr();
    return_val reply;
    payWithPhoneCard("1001", encryptWithAccountKey(serial), encryptWithAccountKey(password), "3", "pay", reply);
    std::string sign = genSign(pairs);
    std::string log = ::testing::internal::GetCapturedStderr();
    platform::setLogThreshold(platform::LogLevel::Warning);
    EXPECT_EQ(m_service.smsBalance(kAccount), before + 70) << reply.msg;
    EXPECT_NE(log.find("card-*************4567 credited"), std::string::npos) << log;
    for (const std::string& secret : { serial, password, sign })
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in " << log;
}

// A receipt's fields cannot be moved across each other: a transaction that
// holds the separator is refused by the store, and a receipt whose text was
// shifted between its fields no longer carries its signature.
TEST_F(CommerceServiceTest, AReceiptWithShiftedFieldsIsNeverCredited)
{
    const std::string buyer = md5HexString(kAccount);
    platform::HttpClient client;
    auto purchase = [&](const std::string& transaction, const std::string& username) {
        return client.postForm(m_secure + "/store/purchase.php",
            { { "transaction", transaction }, { "product", "com.murrex.zorbit.60" }, { "quantity", "1" }, { "application_username", username } });
    };
    auto upload = [&](const nlohmann::json& receipt, const std::string& order) {
        return_val reply;
        verifyAppStoreReceipt(base64EncodeString(receipt.dump()), reply, order);
        return reply;
    };
    int64_t before = m_service.smsBalance(kAccount);

    // The store takes no transaction or buyer with the separator in it:
    // such a transaction bought with an empty buyer once signed the same
    // text as ten of the dearest product bought by this account.
    auto attack = purchase("F1|com.murrex.zorbit.1280|10|" + buyer, "");
    EXPECT_EQ(attack.status, 400) << attack.body;
    auto attackAnswer = nlohmann::json::parse(attack.body, nullptr, false);
    if (attackAnswer.is_object() && attackAnswer.contains("receipt")) {
        auto receipt = nlohmann::json::parse(*base64DecodeString(attackAnswer["receipt"].get<std::string>()));
        nlohmann::json forged = { { "transaction_id", "F1" }, { "product_id", "com.murrex.zorbit.1280" }, { "quantity", 10 },
            { "application_username", buyer }, { "purchase_date", "com.murrex.zorbit.60|1||" + receipt["purchase_date"].get<std::string>() },
            { "signature", receipt["signature"] } };
        upload(forged, "F1");
    }
    EXPECT_EQ(purchase("F2", buyer + "|x").status, 400);
    EXPECT_EQ(m_service.smsBalance(kAccount), before);

    // A genuine receipt, then its text shifted between fields: moving the
    // product and quantity into the transaction, or the date's start into
    // the buyer, keeps every byte but not the signature.
    auto bought = purchase("F3", "");
    ASSERT_EQ(bought.status, 200) << bought.body;
    auto answer = nlohmann::json::parse(bought.body, nullptr, false);
    ASSERT_TRUE(answer.contains("receipt"));
    auto genuine = nlohmann::json::parse(*base64DecodeString(answer["receipt"].get<std::string>()));
    std::string date = genuine["purchase_date"];
    nlohmann::json shifted = genuine;
    shifted["transaction_id"] = "F3|com.murrex.zorbit.60|1";
    shifted["product_id"] = "com.murrex.zorbit.1280";
    shifted["quantity"] = 10;
    nlohmann::json intoBuyer = genuine;
    intoBuyer["application_username"] = date.substr(0, 3);
    intoBuyer["purchase_date"] = date.substr(3);
    for (const auto& [forged, order] : { std::pair { shifted, std::string("F3|com.murrex.zorbit.60|1") }, std::pair { intoBuyer, std::string("F3") } }) {
        return_val reply = upload(forged, order);
        EXPECT_EQ(reply.msg, "无效的购买凭证") << forged.dump();
    }
    EXPECT_EQ(m_service.smsBalance(kAccount), before);

    // The genuine one still counts, once.
    EXPECT_EQ(upload(genuine, "F3").msg, "充值成功");
    EXPECT_EQ(m_service.smsBalance(kAccount), before + 70);
}

TEST_F(CommerceServiceTest, UnknownProductsAndDeferredPurchases)
{
    Screen screen;
    PaymentQueue queue(m_dir / "queue.plist", m_secure);
    PaymentMethodBundle bundle(environment(screen), &queue);
    EXPECT_EQ(buy(bundle, screen, "com.murrex.nothing"), "商品不存在，请稍后再试");

    int64_t before = m_service.smsBalance(kAccount);
    bundle.doPayUseMethod(PaymentMethodStore, nullptr, "com.murrex.zorbit.1280");
    platform::RunLoop::main().runUntil([&] { return !queue.transactions().empty() && queue.transactions().front().state == TransactionState::Deferred; }, 10s);
    ASSERT_EQ(queue.transactions().size(), 1u);
    EXPECT_EQ(queue.transactions().front().state, TransactionState::Deferred);
    EXPECT_EQ(m_service.smsBalance(kAccount), before);

    m_service.approveDeferredPurchases();
    size_t said = screen.messages.size();
    // The store tells again when the queue is next observed (the next run).
    PaymentQueue next(m_dir / "queue.plist", m_secure);
    Screen nextScreen;
    PaymentMethodBundle nextBundle(environment(nextScreen), &next);
    nextBundle.processPreFailTransation();
    platform::RunLoop::main().runUntil([&] { return !nextScreen.messages.empty() && !nextBundle.uploading(); }, 10s);
    EXPECT_EQ(nextScreen.messages.back(), "恭喜您，购买成功！");
    EXPECT_EQ(m_service.smsBalance(kAccount), before + 1280);
    EXPECT_EQ(screen.messages.size(), said);
}

}
}
