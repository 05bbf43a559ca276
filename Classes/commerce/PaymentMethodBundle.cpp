// Store purchases, their receipts and the retry of kept receipts.
#include "Classes/commerce/PaymentMethodBundle.h"
#include "Classes/webapi/AccountCredentials.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/File.h"
#include "platform/foundation/FileWriter.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/UserHandle.h"

#include <algorithm>
#include <chrono>
#include <set>

namespace murrex {

using namespace std::chrono_literals;
using platform::store::Transaction;
using platform::store::TransactionState;

namespace {

constexpr int kReceiptTaken = 200;
constexpr int kReceiptDuplicate = 205;

std::filesystem::path retryFilePath()
{
    return platform::documentsDir() / ReceiptRetryFile::kFileName;
}

// The receipts on their way to the service, by transaction, whichever
// screen's bundle sends them (main thread only): one receipt has one
// uploader at a time in the whole application.
std::set<std::string>& receiptsInFlight()
{
    static std::set<std::string> inFlight;
    return inFlight;
}

}

std::vector<ReceiptRetryEntry> ReceiptRetryFile::read()
{
    std::vector<ReceiptRetryEntry> entries;
    if (!platform::fileExists(retryFilePath()))
        return entries;
    auto value = platform::readPropertyListFile(retryFilePath());
    if (!value || !value->array())
        return entries;
    for (const auto& item : *value->array()) {
        ReceiptRetryEntry entry;
        if (const auto* d = item.dictionary()) {
            if (auto it = d->find("str"); it != d->end() && it->second.string())
                entry.str = *it->second.string();
            if (auto it = d->find("iden"); it != d->end() && it->second.string())
                entry.iden = *it->second.string();
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// GCC 12 takes the moves of dictionaries into the array's values for reads
// of uninitialised variants.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
bool ReceiptRetryFile::write(const std::vector<ReceiptRetryEntry>& entries)
{
    // The file writer writes it on a thread of its own, in order with the
    // file's other changes; read() gets it as written meanwhile.
    if (entries.empty()) {
        platform::removeFileLater(retryFilePath());
        return true;
    }
    platform::PlistValue::Array array;
    for (const auto& entry : entries) {
        platform::PlistValue::Dictionary item;
        item["str"] = platform::PlistValue(entry.str);
        item["iden"] = platform::PlistValue(entry.iden);
        array.push_back(std::move(item));
    }
    return platform::writePropertyListFileLater(retryFilePath(), array, 0600);
}
#pragma GCC diagnostic pop

bool ReceiptRetryFile::keep(const ReceiptRetryEntry& entry)
{
    auto entries = read();
    for (const auto& kept : entries)
        if (kept.iden == entry.iden && !entry.iden.empty())
            return true;
    entries.push_back(entry);
    return write(entries);
}

void ReceiptRetryFile::remove(const std::string& iden)
{
    auto entries = read();
    auto before = entries.size();
    std::erase_if(entries, [&](const ReceiptRetryEntry& e) { return e.iden == iden; });
    if (entries.size() != before)
        write(entries);
}

void ReceiptRetryFile::moveToOldest(const std::string& iden)
{
    auto entries = read();
    auto it = std::find_if(entries.begin(), entries.end(), [&](const ReceiptRetryEntry& e) { return e.iden == iden; });
    if (it == entries.end() || it == entries.begin())
        return;
    ReceiptRetryEntry entry = *it;
    entries.erase(it);
    entries.insert(entries.begin(), entry);
    write(entries);
}

PaymentMethodBundle::PaymentMethodBundle(Environment environment, platform::store::PaymentQueue* queue)
    : m_env(std::move(environment))
    , m_queue(queue)
    , m_alive(std::make_shared<bool>(true))
{
}

PaymentMethodBundle::~PaymentMethodBundle()
{
    *m_alive = false;
    queue().removeTransactionObserver(this);
}

platform::store::PaymentQueue& PaymentMethodBundle::queue() const
{
    return m_queue ? *m_queue : platform::store::PaymentQueue::defaultQueue();
}

void PaymentMethodBundle::showWaiting(const std::string& title)
{
    if (m_env.showWaiting)
        m_env.showWaiting(title);
}

void PaymentMethodBundle::HideAlertWaitting()
{
    m_hideTimer.invalidate();
    if (m_env.hideWaiting)
        m_env.hideWaiting();
}

void PaymentMethodBundle::doPayUseMethod(int method, platform::ui::ViewController* viewController, const std::string& productId)
{
    if (m_env.netStatus && !m_env.netStatus() && m_env.showMessage)
        m_env.showMessage("网络不可用，请检查网络状态");
    if (method == PaymentMethodUnionPay && !viewController)
        return;
    if (productId.empty())
        return;
    m_proID = productId;
    switch (method) {
    case PaymentMethodAlipay:
    case PaymentMethodUnionPay:
    case PaymentMethodWeChat:
        if (m_env.payOrder)
            m_env.payOrder(method, productId, viewController);
        break;
    case PaymentMethodStore: {
        // The store's waiting alert ends after 35 s at the latest; the timer
        // goes with the purchase, so it never closes a later alert.
        std::weak_ptr<bool> alive = m_alive;
        m_hideTimer = platform::RunLoop::main().runAfter(35s, [this, alive] {
            if (auto living = alive.lock(); living && *living)
                HideAlertWaitting();
        });
        gotoAppStore();
        break;
    }
    default:
        break;
    }
}

void PaymentMethodBundle::gotoAppStore()
{
    queue().addTransactionObserver(this);
    if (!platform::store::PaymentQueue::canMakePayments()) {
        m_hideTimer.invalidate();
        if (m_env.showMessage)
            m_env.showMessage("不允许程序内购买");
        return;
    }
    RequestProductData();
}

void PaymentMethodBundle::RequestProductData()
{
    showWaiting("正在获取商品信息...");
    m_request = std::make_unique<platform::store::ProductsRequest>(std::set<std::string> { m_proID }, this);
    m_request->start();
}

void PaymentMethodBundle::productsRequestDidReceiveResponse(const std::vector<platform::store::Product>& products,
    const std::vector<std::string>& invalid)
{
    (void)invalid;
    if (products.empty()) {
        // Nothing to buy: the user hears so at once instead of a spinner
        // that waits for its time-out.
        HideAlertWaitting();
        if (m_env.showMessage)
            m_env.showMessage("商品不存在，请稍后再试");
        return;
    }
    std::string buyer = m_env.applicationUsername ? m_env.applicationUsername() : std::string();
    for (const auto& product : products)
        queue().addPayment({ product.productIdentifier, 1, buyer });
}

void PaymentMethodBundle::requestDidFailWithError(const std::string& localizedDescription)
{
    HideAlertWaitting();
    if (m_env.showMessage)
        m_env.showMessage(localizedDescription);
}

void PaymentMethodBundle::paymentQueueUpdatedTransactions(platform::store::PaymentQueue& updated, const std::vector<Transaction>& transactions)
{
    (void)updated;
    for (const auto& transaction : transactions) {
        // Another account's purchase waits in the store's queue for its
        // buyer's next sign-in: its receipt would be refused here, and the
        // buyer never credited.
        if (!boughtBySignedInAccount(transaction))
            continue;
        // Every screen's runner observes the one queue: a transaction that
        // another runner has finished meanwhile is done with.
        const auto open = queue().transactions();
        bool stillOpen = std::any_of(open.begin(), open.end(),
            [&](const Transaction& t) { return t.transactionIdentifier == transaction.transactionIdentifier; });
        if (!stillOpen)
            continue;
        switch (transaction.state) {
        case TransactionState::Purchasing:
            break;
        case TransactionState::Deferred:
            HideAlertWaitting();
            break;
        case TransactionState::Purchased:
        case TransactionState::Restored:
            HideAlertWaitting();
            completeTransaction(transaction);
            break;
        case TransactionState::Failed:
            HideAlertWaitting();
            failedTransaction(transaction);
            if (m_env.showMessage)
                m_env.showMessage("购买失败，请重新购买");
            break;
        }
    }
}

bool PaymentMethodBundle::boughtBySignedInAccount(const Transaction& transaction) const
{
    const std::string& named = transaction.payment.applicationUsername;
    if (named.empty() || !m_env.applicationUsername)
        return true; // a purchase that names no buyer is the signed-in one's
    return named == m_env.applicationUsername();
}

void PaymentMethodBundle::failedTransaction(const Transaction& transaction)
{
    queue().finishTransaction(transaction);
}

void PaymentMethodBundle::completeTransaction(const Transaction& transaction)
{
    if (transaction.transactionReceipt.empty()) {
        // A purchase without its receipt cannot be credited; finishing it
        // stops the store from handing it over at every start.
        platform::logWarning("commerce", "a store transaction came without a receipt");
        queue().finishTransaction(transaction);
        if (m_env.showMessage)
            m_env.showMessage("购买失败，请重新购买");
        return;
    }
    ReceiptRetryEntry entry { transaction.transactionReceipt, transaction.transactionIdentifier };
    // Kept before the store lets go of it: if the file cannot be written the
    // transaction stays in the store's queue and comes back.
    if (!ReceiptRetryFile::keep(entry)) {
        platform::logWarning("commerce", "a store receipt could not be kept; the transaction stays open");
        return;
    }
    queue().finishTransaction(transaction);
    if (receiptsInFlight().contains(entry.iden))
        return; // another screen sends it already
    showWaiting("正在购买，请稍候...");
    upload(std::move(entry), false);
}

void PaymentMethodBundle::processPreFailTransation()
{
    // Store transactions an earlier run left open reach this observer.
    queue().addTransactionObserver(this);
    if (m_uploading)
        return;
    auto entries = ReceiptRetryFile::read();
    // An entry without a receipt can never be sent: it goes, instead of
    // holding up the receipts behind it.
    auto before = entries.size();
    std::erase_if(entries, [](const ReceiptRetryEntry& e) { return e.str.empty() || e.iden.empty(); });
    if (entries.size() != before)
        ReceiptRetryFile::write(entries);
    // The newest receipt that no screen is sending now.
    auto newest = std::find_if(entries.rbegin(), entries.rend(), [](const ReceiptRetryEntry& e) { return !receiptsInFlight().contains(e.iden); });
    if (newest == entries.rend())
        return;
    showWaiting("正在处理未完成订单...");
    upload(*newest, true);
}

void PaymentMethodBundle::upload(ReceiptRetryEntry entry, bool retry)
{
    m_uploading = true;
    receiptsInFlight().insert(entry.iden);
    Environment env = m_env;
    std::weak_ptr<bool> alive = m_alive;
    // The kept receipt is the account's signed in now: the answer changes
    // its file only while that account's folder is in use (else the
    // receipt stays kept and is offered again at its next sign-in).
    platform::DispatchQueue::global().async([this, env, alive, entry = std::move(entry), retry, account = platform::UserHandle::current(),
                                             credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        // The receipt is on disk before it goes (the file writer has it
        // since keep()), so a run killed meanwhile offers it again.
        platform::flushFileWriter();
        return_val reply;
        reply.ret = -1;
        reply.msg = "网络连接失败";
        if (env.verifyReceipt)
            reply = env.verifyReceipt(platform::base64Encode(entry.str), entry.iden);
        platform::runOnMain([this, env, alive, entry, retry, reply, account] {
            receiptsInFlight().erase(entry.iden);
            bool confirmed = reply.ret == kReceiptTaken || reply.ret == kReceiptDuplicate;
            if (confirmed || retry)
                account.write("a kept receipt", [&] {
                    if (confirmed)
                        ReceiptRetryFile::remove(entry.iden);
                    else
                        ReceiptRetryFile::moveToOldest(entry.iden);
                    return true;
                });
            if (auto living = alive.lock(); living && *living) {
                m_uploading = false;
                HideAlertWaitting();
            } else if (env.hideWaiting) {
                env.hideWaiting();
            }
            std::string text;
            if (reply.ret == kReceiptTaken)
                text = retry ? "恭喜您，订单处理成功！" : "恭喜您，购买成功！";
            else if (reply.ret == kReceiptDuplicate)
                text = "订单重复已成功处理";
            else
                text = reply.msg;
            // An error page of the service carries no message of its own.
            if (text.empty())
                text = "网络连接失败";
            if (env.showMessage)
                env.showMessage(text);
        });
    });
}

void creditOpenPurchasesAtSignIn(std::function<PaymentMethodBundle::Environment()> environment, platform::store::PaymentQueue* queue)
{
    auto held = std::make_shared<std::unique_ptr<PaymentMethodBundle>>();
    platform::onUserFolderChange(platform::UserFolderUser {
        .name = "store purchases",
        .close = [held] { held->reset(); },
        .reopen = [held, environment = std::move(environment), queue] {
            held->reset();
            if (platform::userFolder().empty())
                return;
            *held = std::make_unique<PaymentMethodBundle>(environment(), queue);
            (*held)->processPreFailTransation();
        },
    });
}

}
