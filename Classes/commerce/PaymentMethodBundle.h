// One payment for the screen that owns it: a store purchase (method 0) or
// an order of the service handed to a payment kit (1 Alipay, 2 UnionPay,
// 4 WeChat Pay; PaymentOrders.h).
//
// A store purchase asks the store for the product, adds a payment and
// follows its transaction. A purchased (or restored) transaction's receipt
// is first kept in the Documents file "applestore_ipa_trance"
// (ReceiptRetryFile), then the transaction is finished and the receipt
// uploaded to the service; the kept receipt goes only when the service has
// confirmed it (200, or 205: already credited). processPreFailTransation,
// which the recharge lists run after they appear, offers kept receipts again,
// newest first, one per call, and picks up store transactions that an
// earlier run left unfinished. So a receipt survives a failed upload and
// the end of the process, and the service credits it once.
//
// A transaction belongs to the account its payment names: the store's
// queue is the device's, and a purchase of another account than the one
// signed in is left open there until its buyer signs in again. A receipt
// is sent by one bundle at a time in the whole application.
//
//     transaction      what the bundle does
//     purchasing       nothing (the waiting alert stays)
//     deferred         hides the waiting alert; the store tells later
//     failed           finishes it; "购买失败，请重新购买"
//     purchased        keeps the receipt, finishes, uploads
//     restored         as purchased (the service answers 205 when it
//                      credited that transaction before)
//     no receipt       finishes it; "购买失败，请重新购买"
#pragma once

#include "Classes/webapi/ReplyRecords.h"

#include "platform/foundation/ScopedTimer.h"
#include "platform/kits/store/StoreKit.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace murrex {

namespace platform::ui {
class ViewController;
}

enum PaymentMethodCode {
    PaymentMethodStore = 0,
    PaymentMethodAlipay = 1,
    PaymentMethodUnionPay = 2,
    PaymentMethodWeChat = 4,
};

// The receipts the service has not confirmed yet, oldest first.
struct ReceiptRetryEntry {
    std::string str;  // the receipt's bytes
    std::string iden; // the store's transaction id (the order id)
};

class ReceiptRetryFile {
public:
    static constexpr const char* kFileName = "applestore_ipa_trance";
    static std::vector<ReceiptRetryEntry> read();
    // Writes the entries atomically; no entries removes the file.
    static bool write(const std::vector<ReceiptRetryEntry>& entries);
    // Appends an entry unless its transaction is kept already.
    static bool keep(const ReceiptRetryEntry& entry);
    static void remove(const std::string& iden);
    // Moves an entry to the oldest place, so the next retry offers another.
    static void moveToOldest(const std::string& iden);
};

class PaymentMethodBundle : public platform::store::TransactionObserver, public platform::store::ProductsRequestDelegate {
public:
    struct Environment {
        std::function<bool()> netStatus;
        std::function<void(const std::string& text)> showMessage;
        std::function<void(const std::string& title)> showWaiting;
        std::function<void()> hideWaiting;
        // Blocking (a worker): the receipt upload of the service.
        std::function<return_val(const std::string& receiptBase64, const std::string& orderId)> verifyReceipt;
        // The text that names the signed-in account in store payments.
        std::function<std::string()> applicationUsername;
        // Methods 1, 2 and 4: fetches the service's order and hands it to
        // its kit (PaymentOrders.h).
        std::function<void(int method, const std::string& productId, platform::ui::ViewController* presenter)> payOrder;
    };

    PaymentMethodBundle(Environment environment, platform::store::PaymentQueue* queue = nullptr);
    ~PaymentMethodBundle() override;
    PaymentMethodBundle(const PaymentMethodBundle&) = delete;
    PaymentMethodBundle& operator=(const PaymentMethodBundle&) = delete;

    void doPayUseMethod(int method, platform::ui::ViewController* viewController, const std::string& productId);
    void processPreFailTransation();

    const std::string& _proID() const { return m_proID; }
    // An upload or retry is on its way.
    bool uploading() const { return m_uploading; }

    void gotoAppStore();
    void RequestProductData();
    void completeTransaction(const platform::store::Transaction& transaction);
    void failedTransaction(const platform::store::Transaction& transaction);
    void HideAlertWaitting();

    void productsRequestDidReceiveResponse(const std::vector<platform::store::Product>& products, const std::vector<std::string>& invalid) override;
    void requestDidFailWithError(const std::string& localizedDescription) override;
    void paymentQueueUpdatedTransactions(platform::store::PaymentQueue& queue, const std::vector<platform::store::Transaction>& transactions) override;

private:
    // Whether the transaction's payment names the signed-in account (or no
    // account at all).
    bool boughtBySignedInAccount(const platform::store::Transaction& transaction) const;
    platform::store::PaymentQueue& queue() const;
    void showWaiting(const std::string& title);
    void upload(ReceiptRetryEntry entry, bool retry);

    Environment m_env;
    platform::store::PaymentQueue* m_queue;
    std::string m_proID;
    std::unique_ptr<platform::store::ProductsRequest> m_request;
    platform::ScopedTimer m_hideTimer;
    bool m_uploading { false };
    std::shared_ptr<bool> m_alive;
};

// At each sign-in (the account's folder coming into use), a bundle of its
// own offers what the store and the kept receipts hold for that account:
// a purchase made while another account was signed in, or left by a run
// that ended, is credited to its buyer then, not only when a recharge list
// appears. ENVIRONMENT makes the bundle's environment at each sign-in.
void creditOpenPurchasesAtSignIn(std::function<PaymentMethodBundle::Environment()> environment,
    platform::store::PaymentQueue* queue = nullptr);

}
