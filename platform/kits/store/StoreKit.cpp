// The store stand-in's client: products, the payment queue and its file.
#include "platform/kits/store/StoreKit.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/File.h"
#include "platform/foundation/FileWriter.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlEscape.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>
#include <random>

namespace murrex::platform::store {

namespace {

// Runs purchases against an HTTPS store and keeps unfinished ones in a property list file so that
// they outlive the process. A payment gets an id, is saved, told to the observers and then posted
// from a worker. The reply returns to the main thread, is checked against the question, replaces
// the stored transaction and is told again; only finishTransaction takes a transaction off the
// list. Work in flight holds a weak pointer to its owner's alive flag, so a reply arriving after
// destruction is dropped. Settings must be configured before the default queue is first used.
std::mutex g_settingsMutex;
// Until configure has run the server is empty, so canMakePayments answers false.
StoreSettings g_settings;

constexpr TransactionState kStates[] = { TransactionState::Purchasing, TransactionState::Purchased, TransactionState::Failed,
    TransactionState::Restored, TransactionState::Deferred };

// The inverse of transactionStateName, found by comparing names over kStates. A state left out of
// that table could be written to the queue's file but not read back.
std::optional<TransactionState> stateNamed(const std::string& name)
{
    for (auto state : kStates)
        if (name == transactionStateName(state))
            return state;
    return std::nullopt;
}

// A transaction id that no other device makes: 16 random bytes in hex.
std::string newTransactionIdentifier()
{
    // The random device is shared by all callers, and the standard does not promise that
    // concurrent calls on it are safe, hence the lock.
    static std::mutex mutex;
    static std::random_device device;
    std::lock_guard lock(mutex);
    static const char* hex = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 16; ++i) {
        // Only the low eight bits are used, written as two digits: 0xa7 gives "a7". Sixteen rounds
        // make an id of 32 characters.
        unsigned byte = device() & 0xff;
        id += hex[byte >> 4];
        id += hex[byte & 15];
    }
    return id;
}

// Builds a new client per request, so requests running on different workers share none.
HttpClient storeClient()
{
    HttpClient client;
    client.setUserAgent("StoreKit");
    client.setTimeout(std::chrono::seconds(20));
    return client;
}

// The state goes in by name, not by enum number, so reordering the enum leaves saved files
// readable. The keys have to match those decode looks up.
PlistValue encode(const Transaction& t)
{
    PlistValue::Dictionary d;
    d["id"] = t.transactionIdentifier;
    d["product"] = t.payment.productIdentifier;
    d["quantity"] = int64_t { t.payment.quantity };
    d["username"] = t.payment.applicationUsername;
    d["state"] = transactionStateName(t.state);
    d["receipt"] = PlistValue::Data(t.transactionReceipt.begin(), t.transactionReceipt.end());
    d["error"] = t.error;
    return d;
}

// A missing or wrongly typed field becomes empty text or keeps the Transaction default, such as a
// quantity of 1. Only the id and a known state are required: without the id no answer could be
// matched, and without the state the queue could not tell whether to ask again.
std::optional<Transaction> decode(const PlistValue& value)
{
    const auto* d = value.dictionary();
    if (!d)
        return std::nullopt;
    auto text = [&](const char* key) {
        auto it = d->find(key);
        return it != d->end() && it->second.string() ? *it->second.string() : std::string();
    };
    Transaction t;
    t.transactionIdentifier = text("id");
    t.payment.productIdentifier = text("product");
    t.payment.applicationUsername = text("username");
    if (auto it = d->find("quantity"); it != d->end() && it->second.integer())
        t.payment.quantity = int(*it->second.integer());
    auto state = stateNamed(text("state"));
    if (t.transactionIdentifier.empty() || !state)
        return std::nullopt;
    t.state = *state;
    if (auto it = d->find("receipt"); it != d->end() && it->second.data())
        t.transactionReceipt.assign(it->second.data()->begin(), it->second.data()->end());
    t.error = text("error");
    return t;
}

}

// These names are both the file format and the words expected in the store's answers. Changing one
// makes decode drop the records already saved under it.
const char* transactionStateName(TransactionState state)
{
    switch (state) {
    case TransactionState::Purchasing:
        return "purchasing";
    case TransactionState::Purchased:
        return "purchased";
    case TransactionState::Failed:
        return "failed";
    case TransactionState::Restored:
        return "restored";
    case TransactionState::Deferred:
        return "deferred";
    }
    return "purchasing";
}

void StoreKit::configure(StoreSettings settings)
{
    std::lock_guard lock(g_settingsMutex);
    while (!settings.server.empty() && settings.server.back() == '/')
        settings.server.pop_back();
    if (!settings.server.empty() && !settings.server.starts_with("https://")) {
        logWarning("store", "the store's address is not an https address: no payments");
        settings.server.clear();
    }
    g_settings = std::move(settings);
}

// Returns a copy made under the lock, so the caller can use it while another thread configures.
StoreSettings StoreKit::settings()
{
    std::lock_guard lock(g_settingsMutex);
    return g_settings;
}

std::optional<Transaction> readPurchaseAnswer(const std::string& body, const Transaction& asked)
{
    // With exceptions turned off, malformed text comes back as a discarded value instead of
    // throwing.
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    auto text = [&](const char* key) {
        auto it = json.find(key);
        return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto state = stateNamed(text("state"));
    // Restored is a valid state in the file, but not an acceptable answer to a purchase.
    if (!state || *state == TransactionState::Restored)
        return std::nullopt;
    // The store answers for the transaction it was asked about, or not at all.
    if (text("transaction") != asked.transactionIdentifier)
        return std::nullopt;
    // Starting from the question keeps the product, quantity and username as asked; only state,
    // error and receipt come from the answer.
    Transaction t = asked;
    t.state = *state;
    t.error = text("error");
    if (t.state == TransactionState::Purchased) {
        auto receipt = base64Decode(text("receipt"));
        // Text that is not Base64 and a receipt that decodes to nothing are treated alike: the
        // purchase becomes failed, so observers never get a purchased answer with an empty receipt
        // from here.
        if (!receipt || receipt->empty()) {
            t.state = TransactionState::Failed;
            t.error = "the store sent no receipt";
        } else {
            t.transactionReceipt = std::move(*receipt);
        }
    }
    return t;
}

ProductsRequest::ProductsRequest(std::set<std::string> identifiers, ProductsRequestDelegate* delegate)
    : m_identifiers(std::move(identifiers))
    , m_delegate(delegate)
    , m_alive(std::make_shared<bool>(true))
{
}

ProductsRequest::~ProductsRequest() { cancel(); }

// The flag is never set back to true, so a cancelled request stays silent even if start is called
// again.
void ProductsRequest::cancel() { *m_alive = false; }

void ProductsRequest::start()
{
    std::string ids;
    // The set has already removed duplicates and sorted the ids; "b" and "a" are joined as "a,b",
    // and the whole text is then escaped as one query value.
    for (const auto& id : m_identifiers)
        ids += (ids.empty() ? "" : ",") + id;
    std::string url = StoreKit::settings().server + "/store/products.php?ids=" + escapeQueryValue(ids);
    // The closures capture the flag and the delegate but not this, so the request may be destroyed
    // while the worker is still fetching.
    std::weak_ptr<bool> alive = m_alive;
    ProductsRequestDelegate* delegate = m_delegate;
    DispatchQueue::global().async([url, alive, delegate] {
        HttpReply reply = storeClient().get(url);
        runOnMain([reply = std::move(reply), alive, delegate] {
            auto living = alive.lock();
            if (!living || !*living || !delegate)
                return;
            if (!reply.ok()) {
                delegate->requestDidFailWithError(reply.errorText.empty() ? "无法连接到商店" : reply.errorText);
                return;
            }
            auto json = nlohmann::json::parse(reply.body, nullptr, false);
            if (json.is_discarded() || !json.is_object()) {
                delegate->requestDidFailWithError("商店的回答无法识别");
                return;
            }
            std::vector<Product> products;
            std::vector<std::string> invalid;
            // An absent list leaves its vector empty and entries without a text id are skipped;
            // the delegate still gets a response in both cases.
            if (auto it = json.find("products"); it != json.end() && it->is_array())
                for (const auto& item : *it)
                    if (item.is_object() && item.contains("id") && item["id"].is_string())
                        products.push_back({ item["id"].get<std::string>(), item.value("title", std::string()), item.value("price", std::string()) });
            if (auto it = json.find("invalid"); it != json.end() && it->is_array())
                for (const auto& item : *it)
                    if (item.is_string())
                        invalid.push_back(item.get<std::string>());
            delegate->productsRequestDidReceiveResponse(products, invalid);
        });
    });
}

PaymentQueue& PaymentQueue::defaultQueue()
{
    // Settings are read once, on the first call; a later configure does not change this queue's
    // server or file. The queue is never deleted, so its destructor does not run at process exit.
    static PaymentQueue* queue = [] {
        StoreSettings s = StoreKit::settings();
        auto file = s.queueFile.empty() ? dataRootDir() / "StoreKitQueue.plist" : s.queueFile;
        return new PaymentQueue(file, s.server);
    }();
    return *queue;
}

bool PaymentQueue::canMakePayments()
{
    return !StoreKit::settings().server.empty();
}

PaymentQueue::PaymentQueue(std::filesystem::path file, std::string server)
    : m_file(std::move(file))
    , m_server(std::move(server))
    , m_alive(std::make_shared<bool>(true))
{
    // Loading only fills the list. Nothing is asked of the store until an observer is added.
    load();
}

// Replies check this flag on the main thread before touching the queue, so the queue has to be
// destroyed on that thread too.
PaymentQueue::~PaymentQueue() { *m_alive = false; }

void PaymentQueue::load()
{
    if (!fileExists(m_file))
        return;
    auto value = readPropertyListFile(m_file);
    if (!value || !value->array()) {
        logWarning("store", "the payment queue's file is unreadable; kept aside");
        std::error_code ec;
        // Moving the file away keeps the next save from overwriting it. A failed rename is ignored
        // and the queue starts empty.
        std::filesystem::rename(m_file, m_file.string() + ".damaged", ec);
        return;
    }
    // A record that decode rejects is skipped alone; the others are kept.
    for (const auto& item : *value->array())
        if (auto t = decode(item))
            m_transactions.push_back(std::move(*t));
}

bool PaymentQueue::save() const
{
    // The file writer writes it on a thread of its own, in order with the
    // queue's other saves; a read meanwhile gets it as saved.
    if (m_transactions.empty()) {
        // An empty queue is represented by having no file, which load takes as nothing to do.
        removeFileLater(m_file);
        return true;
    }
    PlistValue::Array array;
    for (const auto& t : m_transactions)
        array.push_back(encode(t));
    // Mode 0600 limits the file to its owner, since it holds receipts and account names.
    return writePropertyListFileLater(m_file, array, 0600);
}

void PaymentQueue::addTransactionObserver(TransactionObserver* observer)
{
    if (!observer || std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
        return;
    m_observers.push_back(observer);
    if (m_transactions.empty())
        return;
    // Unfinished transactions of this or an earlier run: told on the next
    // turn (the observer may still be setting itself up), and those still
    // waiting on the store asked again.
    std::weak_ptr<bool> alive = m_alive;
    // Everything is checked again on the later turn, because the queue may be gone or the observer
    // removed by then. The list is also read then, so it includes changes made in between.
    runOnMain([this, alive, observer] {
        auto living = alive.lock();
        if (!living || !*living || std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
            return;
        std::vector<Transaction> settled;
        for (const auto& t : m_transactions) {
            // A deferred transaction is both asked about and reported, while a purchasing one is
            // only asked about. With A purchasing, B deferred and C purchased, A and B are asked
            // and the observer hears of B and C.
            if (t.state == TransactionState::Purchasing || t.state == TransactionState::Deferred)
                ask(t);
            if (t.state != TransactionState::Purchasing)
                settled.push_back(t);
        }
        if (!settled.empty())
            observer->paymentQueueUpdatedTransactions(*this, settled);
    });
}

void PaymentQueue::removeTransactionObserver(TransactionObserver* observer)
{
    std::erase(m_observers, observer);
}

void PaymentQueue::addPayment(Payment payment)
{
    Transaction t;
    t.transactionIdentifier = newTransactionIdentifier();
    t.payment = std::move(payment);
    if (t.payment.quantity < 1)
        t.payment.quantity = 1;
    t.state = TransactionState::Purchasing;
    m_transactions.push_back(t);
    // Saving comes before the request so that the id is recorded by the time the store can act on
    // it; after a restart the same id can be asked about again. A failed save is logged and the
    // payment goes on.
    if (!save())
        logWarning("store", "the payment queue could not be written");
    notify({ t });
    ask(t);
}

void PaymentQueue::ask(const Transaction& transaction)
{
    // Allows one request per transaction at a time; adding several observers in a row would
    // otherwise post the same purchase repeatedly.
    if (m_asking.contains(transaction.transactionIdentifier))
        return;
    m_asking.insert(transaction.transactionIdentifier);
    std::string url = m_server + "/store/purchase.php";
    FormFields fields { { "transaction", transaction.transactionIdentifier }, { "product", transaction.payment.productIdentifier },
        { "quantity", std::to_string(transaction.payment.quantity) }, { "application_username", transaction.payment.applicationUsername } };
    std::weak_ptr<bool> alive = m_alive;
    // The transaction is captured by value because the reference may point into m_transactions,
    // which can change before the reply. The worker itself does not use this; only the main-thread
    // part does, after the alive check.
    DispatchQueue::global().async([this, url, fields, transaction, alive] {
        HttpReply reply = storeClient().postForm(url, fields);
        runOnMain([this, reply = std::move(reply), transaction, alive] {
            auto living = alive.lock();
            if (!living || !*living)
                return;
            // Cleared whatever the outcome, so an unanswered purchase can be asked again. No timer
            // does that: the next ask comes when an observer is added.
            m_asking.erase(transaction.transactionIdentifier);
            std::optional<Transaction> answer;
            if (reply.ok())
                answer = readPurchaseAnswer(reply.body, transaction);
            if (!answer) {
                // Without any answer the store may have charged the payment:
                // it stays purchasing and is asked again (the store answers
                // a transaction id it knows with the same receipt). A store
                // that answered and refused it failed it.
                if (reply.error == HttpError::None && reply.status != 0) {
                    Transaction failed = transaction;
                    failed.state = TransactionState::Failed;
                    failed.error = "商店拒绝了这次购买";
                    update(failed);
                }
                return;
            }
            // An answer of purchasing changes nothing, so it is neither saved nor announced.
            if (answer->state != TransactionState::Purchasing)
                update(*answer);
        });
    });
}

void PaymentQueue::update(const Transaction& transaction)
{
    auto it = std::find_if(m_transactions.begin(), m_transactions.end(),
        [&](const Transaction& t) { return t.transactionIdentifier == transaction.transactionIdentifier; });
    if (it == m_transactions.end())
        return; // finished meanwhile
    *it = transaction;
    // The receipt is on disk before anyone hears of it.
    if (!save())
        logWarning("store", "the payment queue could not be written");
    notify({ transaction });
}

void PaymentQueue::notify(std::vector<Transaction> transactions)
{
    // Observers may add or remove observers while being called. The copy keeps the iteration
    // valid, and the check against the live list skips one removed by an earlier callback.
    auto observers = m_observers;
    for (auto* observer : observers)
        if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
            observer->paymentQueueUpdatedTransactions(*this, transactions);
}

void PaymentQueue::finishTransaction(const Transaction& transaction)
{
    auto before = m_transactions.size();
    // Matching is by id alone, so the caller's copy may be out of date. An unknown id leaves the
    // file untouched, and an answer that arrives later finds no entry in update and is dropped.
    std::erase_if(m_transactions, [&](const Transaction& t) { return t.transactionIdentifier == transaction.transactionIdentifier; });
    if (m_transactions.size() != before && !save())
        logWarning("store", "the payment queue could not be written");
}

}
