// Recharge and payments: the product lists ("pay/product_list.php",
// "pay/gold_list.php", Last-Modified and 304), a product's detail with its
// coupons ("pay/product_detail.php"), the store receipt upload
// ("pay/callback/appstore_notify_url.php"), and the store stand-in that the
// phone's store kit talks to ("store/products.php", "store/purchase.php"),
// with the recharge explanation page.
//
// The payment kits' stand-ins ("kit/alipay/pay.php", "kit/unionpay/pay.php",
// "kit/wechat/pay.php") pay the orders of "pay/alipay_order.php" (a signed
// order string naming product, buyer and amount), "pay/upmp_order.php" (a
// trade number) and "pay/weixin_order.php" (a prepay id with the partner id
// and the merchant key enciphered under the order key), each order credited
// once. What the service signs itself (receipts, Alipay orders) it signs
// with a key of its own that no reply carries.
//
// Prepaid phone cards: "pay/yeepay_show.php" gives the card's notice (HTML
// in Base64), "pay/yeepay_order.php" takes a card's serial and password
// enciphered under the account's key; a test card of each kind (China
// Mobile "SZX" 12345678901234567 / 123456789012345678, Unicom "UNICOM"
// 123456789012345 / 1234567890123456789, 50 yuan each) pays once.
//
// The coupons and red packets page "pay/myhb.php" (signed with username and
// pwd) lists the account's coupons with links into the application and to
// the coupon rules page "pay/hb_rules.php".
//
// Every "pay/", "store/" and "kit/" request is served over TLS only; the same
// request over plain HTTP is refused. Balances are the SMS gateway's Zorbit
// balances. A receipt is credited once per store transaction, only when
// the store signed it, it names a product of the list, and the account it
// was bought for (a digest in the receipt) is the one that sends it; the
// amount comes from the product, never from the client.
#pragma once

#include "testing/service/HttpServer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace murrex::testing {

class AccountStore;
class SmsGateway;

class PayEndpoints {
public:
    using Params = std::map<std::string, std::string>;
    using Clock = std::function<int64_t()>; // Unix seconds

    struct Product {
        std::string proid;
        std::string appid;
        std::string title;
        std::string titleColor;
        std::string activit;
        std::string activitColor;
        std::string describe;
        std::string price;    // yuan
        std::string payModes;
        int64_t zorbit { 0 }; // what one purchase credits
        std::string detail;
        std::string payable;  // yuan after coupons
        int coupons { 0 };
        bool gold { false };  // on the gold-coin list
        bool deferred { false }; // the store answers "deferred" first (waits for approval)
        std::string category;    // a VIP category's product
        std::string tips;        // shown by the pay-with-Zorbit sheet
    };
    struct Category {
        std::string id;
        std::string title;
        std::string describe;
        std::string key; // the privilege it opens ("vip", "red", ...)
        std::string explanation;
    };

    PayEndpoints(AccountStore& store, SmsGateway& balances, Clock clock);
    ~PayEndpoints();

    std::optional<HttpResponse> handle(const HttpRequest& request, const Params& p, const std::string& baseAddress);
    static std::vector<std::string> paths();

    const std::vector<Product>& products() const { return m_products; }
    // The privileges an account holds ("vip", "red", "blue", "yellow",
    // "touchuan"), for the count reply.
    std::vector<std::string> privileges(const std::string& account) const;
    // Test control: the transactions credited and to whom, oldest first.
    std::vector<std::pair<std::string, std::string>> credits() const { return m_creditLog; }
    // While set, receipt uploads answer 500 with no reply (a broken back end).
    void setReceiptUploadsDown(bool down) { m_receiptsDown = down; }
    // Receipt uploads taken and never answered: before the credit (the
    // receipt is not credited) or after it (credited, the answer lost).
    enum class ReceiptSilence { Off, BeforeCredit, AfterCredit };
    void setReceiptSilence(ReceiptSilence silence) { m_receiptSilence = silence; }
    // Receipt uploads received, duplicates and refusals included.
    int receiptUploads() const { return m_receiptUploads; }
    // Approves a deferred store transaction: the next ask answers purchased.
    void approveDeferred() { m_approveDeferred = true; }

private:
    std::optional<std::string> signedAccount(const Params& p, int family);
    HttpResponse productList(const HttpRequest& request, const Params& p, bool gold, const std::string& baseAddress);
    HttpResponse productDetail(const Params& p, const std::string& baseAddress);
    HttpResponse receipt(const Params& p);
    HttpResponse storeProducts(const Params& p);
    HttpResponse storePurchase(const Params& p);
    HttpResponse privilegeCategories(const HttpRequest& request, const Params& p, const std::string& baseAddress);
    HttpResponse privilegeProducts(const HttpRequest& request, const Params& p, const std::string& baseAddress);
    HttpResponse pointPay(const Params& p);
    HttpResponse phoneCardNotice(const Params& p);
    HttpResponse phoneCardPay(const Params& p);
    HttpResponse couponPage(const Params& p);
    static HttpResponse couponRules();
    HttpResponse alipayOrder(const Params& p);
    HttpResponse unionPayOrder(const Params& p);
    HttpResponse weChatOrder(const Params& p);
    HttpResponse alipayPay(const Params& p);
    HttpResponse unionPayPay(const Params& p);
    HttpResponse weChatPay(const Params& p);
    // A product of the list that may be paid by the pay-mode code.
    const Product* payable(const Params& p, char mode);
    // `shown` names the order in the log when its id holds a secret.
    void credit(const std::string& order, const std::string& account, const Product& product, const std::string& shown = {});
    std::string makeReceipt(const std::string& transaction, const Product& product, int quantity, const std::string& buyer);
    const Product* byAppId(const std::string& appid) const;
    const Product* byProId(const std::string& proid) const;

    AccountStore& m_store;
    SmsGateway& m_balances;
    Clock m_clock;
    std::vector<Product> m_products;
    std::vector<Category> m_categories;
    std::map<std::string, std::set<std::string>> m_privileges;
    std::set<std::string> m_usedCards;
    std::string m_lastModified;
    std::string m_storeKey;    // signs receipts and Alipay orders; never sent
    std::string m_merchantKey; // the WeChat merchant key the orders hand out
    // The store's transactions: id -> the answer it gave.
    std::map<std::string, std::string> m_storeAnswers;
    std::map<std::string, std::string> m_deferred; // id -> the purchase's fields, joined
    std::set<std::string> m_credited;
    // The kits' orders: trade number or prepay id -> (account, product id).
    std::map<std::string, std::pair<std::string, std::string>> m_orders;
    int m_nextOrder { 1 };
    std::vector<std::pair<std::string, std::string>> m_creditLog;
    bool m_receiptsDown { false };
    ReceiptSilence m_receiptSilence { ReceiptSilence::Off };
    int m_receiptUploads { 0 };
    bool m_approveDeferred { false };
};

}
