// Store purchases in the shape the application's payment code expects of
// the phone's store: a products request for a set of identifiers, a payment
// queue to which payments are added and whose observers hear every change
// of a transaction (purchasing, purchased, failed, restored, deferred), a
// receipt per purchased transaction, and finishTransaction, which removes a
// transaction for good.
//
// The store here is murrex-service's stand-in, reached over HTTPS at the
// address given to StoreKit::configure; no real store is ever paid.
//
// Transactions are kept in a file under the data root from the moment a
// payment is added until it is finished, so a transaction cut off by the
// end of the process is handed again to the next observer of the next run
// (one still purchasing is asked for again; the store answers the same
// transaction id with the same receipt).
//
// Everything is main-thread only; requests run on workers and come back to
// the main run loop.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace murrex::platform::store {

struct StoreSettings {
    std::string server; // "https://host:port", no trailing "/"
    // The queue's file; empty: "StoreKitQueue.plist" in the Documents folder.
    std::filesystem::path queueFile;
};

struct Product {
    std::string productIdentifier;
    std::string localizedTitle;
    std::string price; // yuan as text
};

struct Payment {
    std::string productIdentifier;
    int quantity { 1 };
    // An opaque text naming the buyer's account (the store puts it in the
    // receipt, so the seller can credit only that account).
    std::string applicationUsername;
};

enum class TransactionState { Purchasing, Purchased, Failed, Restored, Deferred };
const char* transactionStateName(TransactionState state);

struct Transaction {
    std::string transactionIdentifier;
    Payment payment;
    TransactionState state { TransactionState::Purchasing };
    std::string transactionReceipt; // the receipt's bytes (purchased and restored)
    std::string error;              // why it failed
};

class PaymentQueue;

class TransactionObserver {
public:
    virtual ~TransactionObserver() = default;
    virtual void paymentQueueUpdatedTransactions(PaymentQueue& queue, const std::vector<Transaction>& transactions) = 0;
};

class ProductsRequestDelegate {
public:
    virtual ~ProductsRequestDelegate() = default;
    // products in the store; invalid: identifiers it does not sell.
    virtual void productsRequestDidReceiveResponse(const std::vector<Product>& products, const std::vector<std::string>& invalid) = 0;
    virtual void requestDidFailWithError(const std::string& localizedDescription) = 0;
};

namespace StoreKit {
// A server that is not an "https://" address counts as none: purchases and
// receipts travel only over TLS, so no payment can then be made.
void configure(StoreSettings settings);
StoreSettings settings();
}

// One request; the delegate hears once, on the main thread, unless the
// request was cancelled or destroyed first.
class ProductsRequest {
public:
    ProductsRequest(std::set<std::string> identifiers, ProductsRequestDelegate* delegate);
    ~ProductsRequest();
    void start();
    void cancel();

private:
    std::set<std::string> m_identifiers;
    ProductsRequestDelegate* m_delegate;
    std::shared_ptr<bool> m_alive;
};

class PaymentQueue {
public:
    // The process's queue over StoreKit's settings.
    static PaymentQueue& defaultQueue();
    static bool canMakePayments();

    // A queue over a file of its own and a store address (tests: a second
    // queue on the same file is the next run).
    PaymentQueue(std::filesystem::path file, std::string server);
    ~PaymentQueue();
    PaymentQueue(const PaymentQueue&) = delete;
    PaymentQueue& operator=(const PaymentQueue&) = delete;

    // Adding an observer hands it every unfinished transaction (on the
    // next turn of the main loop) and resumes those still waiting on the
    // store.
    void addTransactionObserver(TransactionObserver* observer);
    void removeTransactionObserver(TransactionObserver* observer);
    void addPayment(Payment payment);
    void finishTransaction(const Transaction& transaction);
    std::vector<Transaction> transactions() const { return m_transactions; }

private:
    void update(const Transaction& transaction);
    void ask(const Transaction& transaction);
    void notify(std::vector<Transaction> transactions);
    bool save() const;
    void load();

    std::filesystem::path m_file;
    std::string m_server;
    std::vector<Transaction> m_transactions;
    std::vector<TransactionObserver*> m_observers;
    std::set<std::string> m_asking;
    std::shared_ptr<bool> m_alive;
};

// The store's answer to a purchase, as the queue reads it (tests and the
// fuzz target): {"state": "purchased"|"failed"|"deferred"|"purchasing",
// "transaction": id, "receipt": Base64, "error": text}. Nullopt for anything
// else; a purchased answer without a receipt counts as failed.
std::optional<Transaction> readPurchaseAnswer(const std::string& body, const Transaction& asked);

}
