// The payment kits' orders: the WeChat Pay signature's text and order, the
// checks of an Alipay order (product, buyer, Base64, size), the exact
// retVal of a WeChat order; and against the stand-in service, buying by
// each kit credits the product once, also when the kit pays an order again,
// and the key a WeChat order hands the phone signs no order and no receipt.
#include "Classes/commerce/PaymentOrders.h"
#include "Classes/common/FixedText.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/TeaCipher.h"
#include "Classes/webapi/WebApiCommerce.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/payment/PaymentKits.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/ViewController.h"
#include "testing/service/Service.h"
#include "tests/Classes/commerce/PayServiceFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WorkLeftCheck.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <atomic>
#include <chrono>

namespace murrex {
namespace {

using namespace std::chrono_literals;

TEST(PaymentOrders, WeChatSignatureTextAndOrder)
{
    std::map<std::string, std::string> pairs { { "timestamp", "1400000000" }, { "prepayid", "wx1" }, { "package", "Sign=WXPay" },
        { "partnerid", "1900000109" }, { "noncestr", "abc" }, { "appkey", "K" }, { "appid", "wxA" } };
    EXPECT_EQ(weChatSignText(pairs), "appid=wxA&appkey=K&noncestr=abc&package=Sign=WXPay&partnerid=1900000109&prepayid=wx1&timestamp=1400000000");
    EXPECT_EQ(genSign(pairs), sha1HexString(weChatSignText(pairs).c_str()));
    EXPECT_EQ(genSign(pairs).size(), 40u);
    // Digit runs sort by value.
    EXPECT_EQ(weChatSignText({ { "k10", "c" }, { "k2", "b" }, { "k1", "a" } }), "k1=a&k2=b&k10=c");
}

TEST(PaymentOrders, AnAlipayOrderMustBeForTheProductAndBuyerAsked)
{
    auto reply = [](const std::string& order) { return "<result><sign>" + platform::base64Encode(order) + "</sign></result>"; };
    const std::string good = "out_trade_no=A1&proid=1001&buyer=13800000001&subject=60 Zorbit&total_fee=6.00&sign=x";
    EXPECT_EQ(alipayOrderOfReply(reply(good), "1001", "13800000001"), good);
    EXPECT_FALSE(alipayOrderOfReply(reply(good), "1003", "13800000001"));
    EXPECT_FALSE(alipayOrderOfReply(reply(good), "1001", "13800000002"));
    EXPECT_FALSE(alipayOrderOfReply(reply("proid=1001&buyer=13800000001"), "1001", "13800000001")) << "no amount";
    EXPECT_FALSE(alipayOrderOfReply("<result><sign>!!!not base64</sign></result>", "1001", "13800000001"));
    EXPECT_FALSE(alipayOrderOfReply(reply(std::string("proid=1001\0&buyer=13800000001&total_fee=1", 40)), "1001", "13800000001"));
    // Longer than any fixed buffer: still read whole.
    std::string longOrder = good + "&body=" + std::string(3000, 'x');
    EXPECT_EQ(alipayOrderOfReply(reply(longOrder), "1001", "13800000001"), longOrder);
    EXPECT_EQ(orderFields("a=\"1\"&b=2&c").at("a"), "1");
}

class PaymentOrdersServiceTest : public test::PayServiceTest {
protected:
    void SetUp() override
    {
        PayServiceTest::SetUp();
        setGlobalSettingsDefaults(g_settings);
        platform::payment::PaymentKits::configure(m_secure);
        platform::payment::WXApi::setInstalled(true, true);
        m_services = PaymentOrderServices::standard([this](const std::string& text) { m_messages.push_back(text); });
        m_services.account = [] { return std::string(kPayAccount); };
        m_services.showTip = [this](const std::string& text) { m_tips.push_back(text); };
    }
    void TearDown() override
    {
        platform::payment::PaymentKits::configure("");
        PayServiceTest::TearDown();
    }

    bool waitForBalance(int64_t expected)
    {
        return platform::RunLoop::main().runUntil([&] { return m_service.smsBalance("13800000001") == expected; }, 10s);
    }

    PaymentOrderServices m_services;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_tips;
};

TEST_F(PaymentOrdersServiceTest, EachKitPaysItsOrderAndTheServiceCreditsIt)
{
    auto presenter = platform::ui::make<platform::ui::ViewController>();
    int64_t balance = m_service.smsBalance("13800000001");
    runPaymentOrder(m_services, 1, "1001", presenter.get());
    EXPECT_TRUE(waitForBalance(balance + 70)) << "Alipay";
    runPaymentOrder(m_services, 2, "1001", presenter.get());
    EXPECT_TRUE(waitForBalance(balance + 140)) << "UnionPay";
    runPaymentOrder(m_services, 4, "1001", presenter.get());
    EXPECT_TRUE(waitForBalance(balance + 210)) << "WeChat Pay";
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(m_service.storeCredits().size(), 3u);

    // A product that cannot be paid that way gets no order: nothing happens
    // once its worker (and the kits' of the orders above) have ended.
    runPaymentOrder(m_services, 2, "1002", presenter.get());
    ASSERT_TRUE(test::awaitBackgroundWork());
    EXPECT_EQ(m_service.smsBalance("13800000001"), balance + 210);
    // UnionPay without a presenter sends nothing.
    runPaymentOrder(m_services, 2, "1001", nullptr);
    ASSERT_TRUE(test::awaitBackgroundWork());
    EXPECT_EQ(m_service.smsBalance("13800000001"), balance + 210);
}

TEST_F(PaymentOrdersServiceTest, WeChatMissingOrTooOldIsSaid)
{
    platform::payment::WXApi::setInstalled(false);
    runPaymentOrder(m_services, 4, "1001", nullptr);
    platform::payment::WXApi::setInstalled(true, false);
    runPaymentOrder(m_services, 4, "1001", nullptr);
    EXPECT_EQ(m_tips, (std::vector<std::string> { "未安装微信客户端", "该微信版本不支持微信支付" }));
}

TEST_F(PaymentOrdersServiceTest, AnOrderForAnotherProductIsRefusedBeforeTheKit)
{
    int64_t balance = m_service.smsBalance("13800000001");
    auto services = m_services;
    // A reply that names another product than the one asked.
    services.alipayOrder = [](const std::string&) { return requestAlipayOrder("1003"); };
    runPaymentOrder(services, 1, "1001", nullptr);
    platform::RunLoop::main().runUntil([&] { return !m_messages.empty(); }, 10s);
    EXPECT_EQ(m_messages, std::vector<std::string> { "错误的签名！" });
    EXPECT_EQ(m_service.smsBalance("13800000001"), balance);
}

TEST_F(PaymentOrdersServiceTest, AWeChatOrderWhoseRetValIsNotExactlyZeroIsDropped)
{
    int64_t balance = m_service.smsBalance("13800000001");
    auto services = m_services;
    std::atomic<int> asked { 0 };
    services.weChatOrder = [&](const std::string& id) {
        ++asked;
        auto reply = requestWeChatPayOrder(id);
        if (reply) {
            auto at = reply->find("<retVal>0</retVal>");
            reply->replace(at, 18, "<retVal>00</retVal>");
        }
        return reply;
    };
    runPaymentOrder(services, 4, "1001", nullptr);
    // Nothing is paid once the order's worker has ended.
    ASSERT_TRUE(test::awaitBackgroundWork());
    EXPECT_EQ(asked.load(), 1);
    EXPECT_EQ(m_service.smsBalance("13800000001"), balance);
}

// Whatever a phone learns from its orders, it cannot sign for the service:
// an Alipay order and a store receipt signed with the WeChat merchant key
// are refused and credit nothing, while the real ones still count.
TEST_F(PaymentOrdersServiceTest, TheKeyAnOrderHandsThePhoneSignsNoOrderAndNoReceipt)
{
    auto order = requestWeChatPayOrder("1001");
    ASSERT_TRUE(order);
    auto open = order->find("<APP_KEY>"), close = order->find("</APP_KEY>");
    ASSERT_NE(close, std::string::npos) << *order;
    const std::string handed = teaDecryptHexString(order->substr(open + 9, close - open - 9), weChatOrderKey());
    ASSERT_FALSE(handed.empty());
    auto sign = [&](const std::string& text) {
        unsigned char mac[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        HMAC(EVP_sha256(), handed.data(), int(handed.size()), reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &size);
        static const char* digits = "0123456789abcdef";
        std::string out;
        for (unsigned int i = 0; i < size; ++i)
            out += std::string { digits[mac[i] >> 4], digits[mac[i] & 15] };
        return out;
    };
    int64_t balance = m_service.smsBalance(kPayAccount);
    platform::HttpClient client;

    // A kit order the service never issued, for its dearest kit product.
    std::string forgedOrder = "out_trade_no=A1&proid=1003&buyer=" + std::string(kPayAccount) + "&subject=680 Zorbit&total_fee=68.00";
    auto paid = client.postForm(m_secure + "/kit/alipay/pay.php", { { "order", forgedOrder + "&sign=" + sign(forgedOrder) }, { "scheme", "x" } });
    EXPECT_NE(paid.body.find("订单签名错误"), std::string::npos) << paid.body;

    // A receipt for a transaction the store never issued: ten of the
    // dearest store product, signed as the store signs.
    const std::string date = "Mon, 01 Jan 2024 00:00:00 GMT", transaction = "T-forged", buyer = md5HexString(kPayAccount);
    std::string canonical;
    for (const std::string& field : { transaction, std::string("com.murrex.zorbit.1280"), std::string("10"), buyer, date })
        canonical += std::to_string(field.size()) + ":" + field + "|";
    nlohmann::json receipt = { { "transaction_id", transaction }, { "product_id", "com.murrex.zorbit.1280" }, { "quantity", 10 },
        { "application_username", buyer }, { "purchase_date", date }, { "signature", sign(canonical) } };
    return_val reply;
    verifyAppStoreReceipt(platform::base64Encode(receipt.dump()), reply, transaction);
    EXPECT_EQ(reply.msg, "无效的购买凭证");
    EXPECT_EQ(m_service.smsBalance(kPayAccount), balance);
    EXPECT_TRUE(m_service.storeCredits().empty());

    // The orders the service issued still pay.
    auto presenter = platform::ui::make<platform::ui::ViewController>();
    runPaymentOrder(m_services, 1, "1003", presenter.get());
    EXPECT_TRUE(waitForBalance(balance + 680)) << "Alipay";
    runPaymentOrder(m_services, 4, "1001", presenter.get());
    EXPECT_TRUE(waitForBalance(balance + 750)) << "WeChat Pay";
}


// A receipt whose fields are of the wrong kind is refused as any receipt
// not of the store's, and the service goes on answering.
TEST_F(PaymentOrdersServiceTest, AReceiptWithFieldsOfTheWrongKindIsRefused)
{
    const std::string buyer = md5HexString(kPayAccount);
    auto receiptWith = [&](const char* key, nlohmann::json value) {
        nlohmann::json receipt = { { "transaction_id", "T-kind" }, { "product_id", "com.murrex.zorbit.1280" }, { "quantity", 10 },
            { "application_username", buyer }, { "purchase_date", "Mon, 01 Jan 2024 00:00:00 GMT" }, { "signature", "00" } };
        receipt[key] = std::move(value);
        return receipt;
    };
    const nlohmann::json cases[] = {
        receiptWith("quantity", "10"),
        receiptWith("quantity", 10.5),
        receiptWith("quantity", nlohmann::json::array({ 10 })),
        receiptWith("quantity", nullptr),
        receiptWith("quantity", true),
        receiptWith("quantity", 18446744073709551615ull),
        receiptWith("transaction_id", 7),
        receiptWith("product_id", nlohmann::json::object()),
        receiptWith("signature", false),
        nlohmann::json::array({ 1, 2 }),
    };
    int64_t balance = m_service.smsBalance(kPayAccount);
    for (const nlohmann::json& receipt : cases) {
        return_val reply;
        verifyAppStoreReceipt(platform::base64Encode(receipt.dump()), reply, "T-kind");
        EXPECT_EQ(reply.msg, "无效的购买凭证") << receipt.dump();
    }
    EXPECT_EQ(m_service.smsBalance(kPayAccount), balance);
    EXPECT_TRUE(m_service.storeCredits().empty());
    // Still answering: an order it issued pays.
    auto presenter = platform::ui::make<platform::ui::ViewController>();
    runPaymentOrder(m_services, 1, "1001", presenter.get());
    EXPECT_TRUE(waitForBalance(balance + 70));
}

}
}
