// The store purchase's transaction-state table, the receipt file and the
// retry of kept receipts, on a payment queue of a test file and a fake
// receipt upload: what each state finishes, keeps, uploads and says; kept
// receipts offered newest first, a refused one moved back so the others get
// their turn, an entry without a receipt dropped, and a receipt kept by one
// run sent by the next.
#include "Classes/commerce/PaymentMethodBundle.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/TempDir.h"
#include "tests/support/Patience.h"
#include "tests/support/WorkLeftCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace murrex {
namespace {

using namespace std::chrono_literals;
using platform::store::PaymentQueue;
using platform::store::Transaction;
using platform::store::TransactionState;

// What one bundle shows and sends, recorded for the test to read back. Only uploads is guarded by
// the mutex; the tests read it without the lock, after settle has seen the upload end.
struct Screen {
    std::vector<std::string> messages;
    std::vector<std::string> waits;
    int hides { 0 };
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> uploads; // (receipt Base64, order id)
    // The code the fake upload returns. A test may change it between two calls to play a service
    // that recovers.
    int answer { 200 };
};

// The callbacks hold the screen by reference, so it has to outlive the bundle. The tests declare
// screen, queue and bundle in that order, and they are destroyed in reverse.
PaymentMethodBundle::Environment environment(Screen& screen)
{
    PaymentMethodBundle::Environment env;
    env.netStatus = [] { return true; };
    env.showMessage = [&screen](const std::string& text) { screen.messages.push_back(text); };
    env.showWaiting = [&screen](const std::string& title) { screen.waits.push_back(title); };
    env.hideWaiting = [&screen] { ++screen.hides; };
    env.verifyReceipt = [&screen](const std::string& receipt, const std::string& order) {
        std::lock_guard lock(screen.mutex);
        screen.uploads.emplace_back(receipt, order);
        return_val reply;
        reply.ret = screen.answer;
        // Codes other than -1 echo their number: 101 gives "answer 101", which the table expects
        // to be shown as it stands. For 200 and 205 the bundle shows texts of its own, so "answer
        // 200" never appears there.
        reply.msg = screen.answer == -1 ? "网络连接失败" : "answer " + std::to_string(screen.answer);
        return reply;
    };
    // The same buyer that transactionIn puts on its payments, so the purchases belong to the
    // account signed in.
    env.applicationUsername = [] { return std::string("buyer"); };
    return env;
}

class PaymentBundleTest : public ::testing::Test {
protected:
    // The receipt file lives under the data root. A new directory for each test keeps receipts
    // left by one test out of the next.
    void SetUp() override { platform::setDataRoot(m_dir.path()); }

    // A transaction of the queue (a payment the store never answers: no
    // store address), in the state asked.
    Transaction transactionIn(PaymentQueue& queue, TransactionState state, std::string receipt)
    {
        queue.addPayment({ "com.murrex.zorbit.60", 1, "buyer" });
        // A copy: the state and receipt set below do not reach the queue's own entry. The two
        // share the transaction identifier, by which a test later sees whether the entry was
        // finished.
        Transaction t = queue.transactions().back();
        t.state = state;
        t.transactionReceipt = std::move(receipt);
        return t;
    }

    // Runs the main loop until the bundle's upload is over, then waits for background work. The
    // first wait reports nothing if patience runs out; the expectations after it have to show
    // that.
    void settle(PaymentMethodBundle& bundle)
    {
        platform::RunLoop::main().runUntil([&] { return !bundle.uploading(); }, murrex::test::kPatience);
        EXPECT_TRUE(murrex::test::awaitBackgroundWork());
    }

    test::TempDir m_dir;
};

TEST_F(PaymentBundleTest, TransactionStateTable)
{
    struct Case {
        const char* name;
        TransactionState state;
        const char* receipt;
        int answer;
        // Gone from the queue afterwards. This is separate from kept: with no connection the
        // transaction is finished all the same, and its receipt lives on in the retry file.
        bool finished;
        bool uploaded;
        // Left in the retry file. Code 205 counts as taken, like 200, so the restored case keeps
        // nothing.
        bool kept;
        const char* message; // "" for none
    };
    const Case cases[] = {
        { "purchasing", TransactionState::Purchasing, "", 200, false, false, false, "" },
        { "deferred", TransactionState::Deferred, "", 200, false, false, false, "" },
        { "failed", TransactionState::Failed, "", 200, true, false, false, "购买失败，请重新购买" },
        { "purchased and taken", TransactionState::Purchased, "receipt-1", 200, true, true, false, "恭喜您，购买成功！" },
        { "purchased, no connection", TransactionState::Purchased, "receipt-2", -1, true, true, true, "网络连接失败" },
        { "purchased, refused", TransactionState::Purchased, "receipt-3", 101, true, true, true, "answer 101" },
        { "restored, credited before", TransactionState::Restored, "receipt-4", 205, true, true, false, "订单重复已成功处理" },
        { "purchased without a receipt", TransactionState::Purchased, "", 200, true, false, false, "购买失败，请重新购买" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one data root. Without this, receipt-2, kept by the fifth case, would
        // still be in the file when the sixth expects a single entry.
        ReceiptRetryFile::write({});
        Screen screen;
        screen.answer = c.answer;
        PaymentQueue queue(m_dir / "queue.plist", "");
        PaymentMethodBundle bundle(environment(screen), &queue);
        Transaction t = transactionIn(queue, c.state, c.receipt);
        // Handed over directly, since no store is there to move the payment to this state.
        bundle.paymentQueueUpdatedTransactions(queue, { t });
        settle(bundle);

        // Searched by identifier rather than tested for an empty queue: the purchasing and
        // deferred cases leave their entries in queue.plist, which later cases open again.
        bool stillQueued = false;
        for (const auto& left : queue.transactions())
            stillQueued |= left.transactionIdentifier == t.transactionIdentifier;
        EXPECT_EQ(!stillQueued, c.finished);
        EXPECT_EQ(screen.uploads.size(), c.uploaded ? 1u : 0u);
        if (c.uploaded) {
            EXPECT_EQ(screen.uploads[0].second, t.transactionIdentifier);
            EXPECT_EQ(screen.uploads[0].first, platform::base64Encode(c.receipt));
        }
        auto kept = ReceiptRetryFile::read();
        EXPECT_EQ(kept.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            // The file holds the receipt as the store gave it; Base64 is applied only for the
            // upload.
            EXPECT_EQ(kept[0].str, c.receipt);
            EXPECT_EQ(kept[0].iden, t.transactionIdentifier);
        }
        // Comparing the whole list also proves that the message was shown just once.
        if (*c.message)
            EXPECT_EQ(screen.messages, std::vector<std::string> { c.message });
        else
            EXPECT_TRUE(screen.messages.empty());
    }
}

TEST_F(PaymentBundleTest, KeptReceiptsAreOfferedNewestFirstOnePerCall)
{
    // Oldest first in the file, so the newest is taken from the end: t3, then t2, then t1.
    ReceiptRetryFile::write({ { "r1", "t1" }, { "r2", "t2" }, { "r3", "t3" } });
    Screen screen;
    PaymentQueue queue(m_dir / "queue.plist", "");
    PaymentMethodBundle bundle(environment(screen), &queue);
    for (int i = 0; i < 3; ++i) {
        bundle.processPreFailTransation();
        settle(bundle);
    }
    ASSERT_EQ(screen.uploads.size(), 3u);
    EXPECT_EQ(screen.uploads[0].second, "t3");
    EXPECT_EQ(screen.uploads[1].second, "t2");
    EXPECT_EQ(screen.uploads[2].second, "t1");
    EXPECT_EQ(screen.messages, (std::vector<std::string> { "恭喜您，订单处理成功！", "恭喜您，订单处理成功！", "恭喜您，订单处理成功！" }));
    // Taking the last receipt removes the file itself and does not leave an empty list behind.
    EXPECT_FALSE(std::filesystem::exists(platform::documentsDir() / ReceiptRetryFile::kFileName));
    EXPECT_EQ(std::count(screen.waits.begin(), screen.waits.end(), "正在处理未完成订单..."), 3);
}

TEST_F(PaymentBundleTest, AReceiptTheServiceDidNotTakeStaysAndLetsTheOthersThrough)
{
    ReceiptRetryFile::write({ { "r1", "t1" }, { "r2", "t2" } });
    Screen screen;
    screen.answer = -1;
    PaymentQueue queue(m_dir / "queue.plist", "");
    PaymentMethodBundle bundle(environment(screen), &queue);
    bundle.processPreFailTransation();
    settle(bundle);
    EXPECT_EQ(screen.messages.back(), "网络连接失败");
    auto kept = ReceiptRetryFile::read();
    ASSERT_EQ(kept.size(), 2u) << "nothing is lost to a failed retry";
    // The call offered t2, the newest, and moved it to the front when it failed: t1, t2 became t2,
    // t1. The next call takes from the end again and so reaches t1.
    EXPECT_EQ(kept[0].iden, "t2") << "the failed one waits behind the others";

    screen.answer = 205;
    bundle.processPreFailTransation();
    settle(bundle);
    EXPECT_EQ(screen.uploads.back().second, "t1");
    EXPECT_EQ(screen.messages.back(), "订单重复已成功处理");
    ASSERT_EQ(ReceiptRetryFile::read().size(), 1u);
}

TEST_F(PaymentBundleTest, EntriesWithoutAReceiptAreDroppedNotJammed)
{
    // The entry without a receipt is the newest, so it comes up first. One call has to drop it and
    // go on to t1.
    ReceiptRetryFile::write({ { "r1", "t1" }, { "", "t2" } });
    Screen screen;
    PaymentQueue queue(m_dir / "queue.plist", "");
    PaymentMethodBundle bundle(environment(screen), &queue);
    bundle.processPreFailTransation();
    settle(bundle);
    ASSERT_EQ(screen.uploads.size(), 1u);
    EXPECT_EQ(screen.uploads[0].second, "t1");
    EXPECT_TRUE(ReceiptRetryFile::read().empty());
}

TEST_F(PaymentBundleTest, AReceiptKeptByOneRunIsSentByTheNext)
{
    {
        Screen screen;
        screen.answer = -1;
        PaymentQueue queue(m_dir / "queue.plist", "");
        PaymentMethodBundle bundle(environment(screen), &queue);
        Transaction t = transactionIn(queue, TransactionState::Purchased, "receipt-x");
        bundle.paymentQueueUpdatedTransactions(queue, { t });
        settle(bundle);
        // The failed upload still finished the transaction, so the second run can get the receipt
        // only from the retry file.
        EXPECT_TRUE(queue.transactions().empty());
    }
    Screen screen;
    PaymentQueue queue(m_dir / "queue.plist", "");
    PaymentMethodBundle bundle(environment(screen), &queue);
    bundle.processPreFailTransation();
    settle(bundle);
    ASSERT_EQ(screen.uploads.size(), 1u);
    EXPECT_EQ(screen.uploads[0].first, platform::base64Encode("receipt-x"));
    EXPECT_TRUE(ReceiptRetryFile::read().empty());
}

TEST_F(PaymentBundleTest, StartingAPaymentChecksItsInputs)
{
    Screen screen;
    PaymentQueue queue(m_dir / "queue.plist", "");
    auto env = environment(screen);
    std::vector<std::pair<int, std::string>> orders;
    // Records the orders that get past the checks, with their method and product.
    env.payOrder = [&](int method, const std::string& product, platform::ui::ViewController*) { orders.emplace_back(method, product); };
    env.netStatus = [] { return false; };
    PaymentMethodBundle bundle(env, &queue);
    bundle.doPayUseMethod(PaymentMethodAlipay, nullptr, "");
    bundle.doPayUseMethod(PaymentMethodUnionPay, nullptr, "1001");
    bundle.doPayUseMethod(PaymentMethodWeChat, nullptr, "1002");
    bundle.doPayUseMethod(3, nullptr, "1003");
    // Of the four calls only the WeChat one places an order, even though netStatus reports no
    // connection; UnionPay with a product is stopped.
    EXPECT_EQ(orders, (std::vector<std::pair<int, std::string>> { { PaymentMethodWeChat, "1002" } }));
    // The product of the last call is remembered although that call placed no order.
    EXPECT_EQ(bundle._proID(), "1003");
    EXPECT_EQ(screen.messages.size(), 4u);
    EXPECT_EQ(screen.messages[0], "网络不可用，请检查网络状态");
}

}
}

namespace murrex {
namespace {

TEST_F(PaymentBundleTest, TwoScreensObservingTheQueueUploadAPurchaseOnce)
{
    Screen first, second;
    PaymentQueue queue(m_dir / "queue.plist", "");
    PaymentMethodBundle list(environment(first), &queue);
    PaymentMethodBundle ways(environment(second), &queue);
    Transaction t = transactionIn(queue, TransactionState::Purchased, "receipt-y");
    list.paymentQueueUpdatedTransactions(queue, { t });
    // Called before the first bundle has settled, so its upload may still be under way when the
    // second sees the same purchase.
    ways.paymentQueueUpdatedTransactions(queue, { t });
    settle(list);
    settle(ways);
    // Summed because the test does not fix which of the two bundles sends the receipt.
    EXPECT_EQ(first.uploads.size() + second.uploads.size(), 1u);
}

}
}
