// The product-list screens and the VIP screens on their view trees: the
// payment-way list's codes and routing ("nil" versus a product, Zorbit after
// the confirm sheet), the confirm sheet's privileges, the recharge product
// list's footer rules and taps, the products of one pay mode, the VIP
// category record and the number-display verification.
#include "Classes/commerce/CustomProductViewController.h"
#include "Classes/commerce/EnableVIPViewController.h"
#include "Classes/commerce/PaymentResourceManager.h"
#include "Classes/commerce/PerchaseMainViewController.h"
#include "Classes/commerce/PerchaseWaySelectViewController.h"
#include "Classes/commerce/VIPGoodsListViewController.h"
#include "Classes/shell/ServerConfiguration.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/store/StoreKit.h"
#include "tests/Classes/im/ImTestSupport.h"
#include "tests/support/EndScreens.h"
#include "tests/support/TempDir.h"
#include "tests/support/Patience.h"
#include "tests/support/WorkLeftCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace murrex {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;

// What the screen began (a request, its answer on the main loop) has ended.
void settle()
{
    // A timeout is reported as a failed expectation but does not end the test, so the checks after
    // settle() still run and show what did arrive.
    EXPECT_TRUE(test::awaitBackgroundWork());
}

// What a bundle made by recorder() was asked to do, kept apart by kind: texts to show, each with a
// "message:" prefix, and orders as a method number with a product id. The bundle's callbacks write
// here by reference, so a Record has to outlive the screen that uses the bundle.
struct Record {
    std::vector<std::string> said;
    std::vector<std::pair<int, std::string>> orders;
};

// Builds a real PaymentMethodBundle with just two of its exits replaced, so the routing inside it
// still runs while orders and messages end in the record. The record is captured by reference and
// the queue is passed as a plain pointer; both must stay alive as long as the bundle.
std::unique_ptr<PaymentMethodBundle> recorder(Record& record, platform::store::PaymentQueue& queue)
{
    PaymentMethodBundle::Environment env;
    env.showMessage = [&record](const std::string& text) { record.said.push_back("message:" + text); };
    // The number noted is the bundle's order method, not the pay mode of the screen: the tests
    // below tap mode "6" and find method 4 here.
    env.payOrder = [&record](int method, const std::string& product, ViewController*) { record.orders.emplace_back(method, product); };
    return std::make_unique<PaymentMethodBundle>(env, &queue);
}

// Gives each test its own data folder and payment queue. The members' order matters: the queue is
// declared after the folder and so is destroyed before it, while the folder of its file is still
// there.
class CommerceListsTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the screens end while the queue and the data
    // folder still exist.
    void TearDown() override { murrex::test::endScreens(); }
    void SetUp() override
    {
        // The data root is set before a test makes its first screen, since lists, stamps and
        // records are read and written under it.
        platform::setDataRoot(m_dir.path());
        // An empty configuration sets up no store, so purchases meant for it go no further than
        // the bundle.
        platform::store::StoreKit::configure({});
        m_queue = std::make_unique<platform::store::PaymentQueue>(m_dir / "queue.plist", "");
    }
    test::TempDir m_dir;
    std::unique_ptr<platform::store::PaymentQueue> m_queue;
};

TEST(PerchaseWaySelect, CodesFoundInTheText)
{
    // The codes are looked for in the text as characters, not split at the commas: "17" yields "1"
    // and "12" yields both "1" and "2". The result runs from "1" to "6" whatever the order of the
    // text, so "6,1" gives "1", "6", and a text without such a code, as "7", gives an empty list.
    struct Case {
        const char* codes;
        std::vector<std::string> found;
    };
    const Case cases[] = { { "6,1", { "1", "6" } }, { "17", { "1" } }, { "7", {} }, { "12", { "1", "2" } }, { "1,2,3,4,5,6", { "1", "2", "3", "4", "5", "6" } } };
    for (const auto& c : cases)
        EXPECT_EQ(PerchaseWaySelectViewController::payModesOf(c.codes), c.found) << c.codes;
}

TEST_F(CommerceListsTest, PaymentWayRoutingWithAndWithoutAProduct)
{
    // Three kinds of product id: a real one that can be ordered, the literal text "nil" for no
    // product chosen yet, and an empty id, on which a tap does nothing.
    for (std::string product : { "1001", "nil", "" }) {
        SCOPED_TRACE(product);
        // Declared inside the loop, so each product starts with empty records, and before the
        // screen, so the callbacks that write to them never outlive them.
        Record record;
        std::vector<std::string> products, cards, points;
        PerchaseWaySelectViewController::Actions actions;
        actions.makeBundle = [&] { return recorder(record, *m_queue); };
        actions.showCustomProduct = [&](const std::string& mode) { products.push_back(mode); };
        // The three arguments are joined into one text: mode "3" for product "1001" on page "vip"
        // becomes "31001vip". One comparison thus checks the values and their order.
        actions.showPhoneCard = [&](const std::string& mode, const std::string& id, const std::string& page) { cards.push_back(mode + id + page); };
        auto screen = make<PerchaseWaySelectViewController>(actions);
        // The codes, the product and the page are set before view() is first asked for, as the
        // rows are counted right after it.
        screen->set_payModes("1,2,3,4,5,6");
        screen->set_proID(product);
        screen->set_pageVal("vip");
        screen->view();
        ASSERT_EQ(screen->tableView()->numberOfRows(0), 6);
        // Code "5" is left out of the common loop because with a real product it asks for
        // confirmation first; the next test covers that path.
        for (std::string code : { "1", "2", "3", "4", "6" })
            screen->selectPayMode(code);
        if (product == "1001") {
            // Modes 1, 2 and 6 become orders with methods 1, 2 and 4. Modes 3 and 4 order nothing
            // and go to the phone card screen instead.
            EXPECT_EQ(record.orders, (std::vector<std::pair<int, std::string>> { { 1, "1001" }, { 2, "1001" }, { 4, "1001" } }));
            EXPECT_TRUE(products.empty());
            EXPECT_EQ(cards, (std::vector<std::string> { "31001vip", "41001vip" }));
        } else if (product == "nil") {
            // With "nil" there is nothing to order yet, so each code opens the product list of its
            // own mode, even the phone card modes 3 and 4.
            EXPECT_TRUE(record.orders.empty());
            EXPECT_EQ(products, (std::vector<std::string> { "1", "2", "3", "4", "6" }));
            screen->selectPayMode("5");
            EXPECT_EQ(products.back(), "5") << "Zorbit for no product lists the products first";
        } else {
            EXPECT_TRUE(record.orders.empty() && products.empty() && cards.empty());
        }
    }
}

TEST_F(CommerceListsTest, ZorbitIsPaidOnlyAfterAConfirmedSheet)
{
    std::vector<std::string> said;
    // Atomic, so the count stays right should the payment run on another thread than the one that
    // reads it.
    std::atomic<int> paid { 0 };
    PerchaseWaySelectViewController::Actions actions;
    actions.payWithPoints = [&](const std::string& product) {
        ++paid;
        return_val reply;
        // The points service refuses with a code of 2 and a text. The product id is appended to
        // that text, so the message shown at the end also proves which product was sent.
        reply.ret = 2;
        reply.msg = "您的Zorbit不足，请先充值 " + product;
        return reply;
    };
    actions.showWaiting = [&](const std::string& t) { said.push_back("wait:" + t); };
    actions.hideWaiting = [&] { said.push_back("hide"); };
    actions.showMessage = [&](const std::string& t) { said.push_back(t); };
    auto screen = make<PerchaseWaySelectViewController>(actions);
    screen->set_payModes("5");
    screen->set_proID("4001");
    screen->set_pageVal("vip");
    screen->set_tips("将扣除100 Zorbit");
    // The view is made first because both sheets below are shown in it and report to this screen
    // as their delegate.
    screen->view();

    auto cancelled = make<PerchaseWayViewActionSheet>("vip", "tips");
    cancelled->setDelegate_(screen.get());
    cancelled->showInView(screen->view());
    cancelled->tapButton(cancelled->cancelButtonIndex());
    // Waits before the count is read: a payment begun by mistake would get the time to show up,
    // where an immediate check for zero could pass too early.
    settle();
    EXPECT_EQ(paid.load(), 0);

    auto confirmed = make<PerchaseWayViewActionSheet>("vip", "tips");
    confirmed->setDelegate_(screen.get());
    confirmed->showInView(screen->view());
    // Button 0 is the confirming one; the same screen and the same kind of sheet as above now lead
    // to one payment.
    confirmed->tapButton(0);
    // Three texts are expected in all: the waiting note, its removal and the service's refusal.
    // The wait ends at the third or when the patience runs out, in which case the comparison below
    // lists what came.
    platform::RunLoop::main().runUntil([&] { return said.size() >= 3; }, murrex::test::kPatience);
    EXPECT_EQ(paid.load(), 1);
    // The waiting note has to go before the answer is shown, so the order of the entries counts as
    // much as their texts.
    EXPECT_EQ(said, (std::vector<std::string> { "wait:正在购买，请稍候...", "hide", "您的Zorbit不足，请先充值 4001" }));
}

TEST(PerchaseWayViewActionSheet, PrivilegeTitlesAndPictures)
{
    struct Case {
        const char* key;
        const char* title;
        const char* picture;
    };
    // The last two rows are the fallback: an empty key and an unknown one, "gold", both give an
    // empty title and an empty picture name.
    const Case cases[] = { { "vip", "VIP特权", "gift_1003.png" }, { "red", "红钻特权", "gift_1000.png" }, { "yellow", "黄钻特权", "gift_1002.png" },
        { "blue", "蓝钻特权", "gift_1001.png" }, { "touchuan", "去电显真号", "gift_1007.png" }, { "", "", "" }, { "gold", "", "" } };
    for (const auto& c : cases) {
        EXPECT_EQ(PerchaseWayViewActionSheet::getActionSheetTitle(c.key), c.title) << c.key;
        EXPECT_EQ(PerchaseWayViewActionSheet::getActionSheetImage(c.key), c.picture) << c.key;
    }
    // Without tips the sheet makes no tips label at all, yet it keeps its two buttons, so it can
    // still be confirmed or cancelled.
    auto plain = make<PerchaseWayViewActionSheet>("", "");
    EXPECT_FALSE(plain->tipsLabel());
    EXPECT_EQ(plain->numberOfButtons(), 2);
}

TEST_F(CommerceListsTest, RechargeProductListFooterRules)
{
    struct Case {
        int showMe;
        bool review;
        const char* version;
        int mode;
        bool footer;
    };
    // The first row meets all four conditions for the footer: the flag is 1, the account is not a
    // review account, the version is "V1.0" and the mode is 0. Each later row changes just one of
    // them and loses the footer, which shows that none of the four can be left out.
    const Case cases[] = { { 1, false, "V1.0", 0, true }, { 1, true, "V1.0", 0, false }, { 1, false, "V6.3.2", 0, false },
        { 0, false, "V1.0", 0, false }, { 1, false, "V1.0", 1, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.showMe << c.review << c.version << c.mode);
        PerchaseMainViewController::Actions actions;
        // The case is captured by value, so the callbacks hold their own copy and do not depend on
        // the loop variable.
        actions.showMe = [c] { return c.showMe; };
        actions.reviewAccount = [c] { return c.review; };
        actions.appVersion = [c] { return std::string(c.version); };
        auto screen = make<PerchaseMainViewController>(actions);
        screen->set_mode(c.mode);
        screen->view();
        // Checked before settle(), so the footer is decided as the view opens and does not wait
        // for an answer to the list's request.
        EXPECT_EQ(screen->footButton() != nullptr, c.footer);
        // Ends what this screen began before the next turn opens another one on the same data
        // folder.
        settle();
    }
}

// The service's "show me" word may come after the list opened (the update
// check answers after the sign-in): the list then takes its help button
// and its more-ways footer as if it had opened after it.
TEST_F(CommerceListsTest, RechargeProductListTakesAShowMeThatCameAfterItOpened)
{
    int showMe = 0;
    PerchaseMainViewController::Actions actions;
    // Captured by reference: the list reads the flag through this callback, so the later change of
    // the variable is what it finds when it asks again.
    actions.showMe = [&showMe] { return showMe; };
    actions.appVersion = [] { return std::string("V1.0"); };
    auto screen = make<PerchaseMainViewController>(actions);
    screen->view();
    EXPECT_FALSE(screen->footButton());
    EXPECT_TRUE(screen->customNavigationItem().rightBarButtonItems().empty());
    // The flag changes before the notification is posted, because the notification carries no
    // value and the list has to ask showMe again. In the other order it would still read 0.
    showMe = 1;
    platform::NotificationCenter::defaultCenter().post(kRefreshShowMeFlagNotification);
    // No run loop turns between the post and this check, so the list has to add its footer while
    // the notification is being delivered.
    EXPECT_TRUE(screen->footButton());
    const size_t items = screen->customNavigationItem().rightBarButtonItems().size();
    EXPECT_GT(items, 0u);
    // Said again: still one of each.
    Button* footer = screen->footButton();
    platform::NotificationCenter::defaultCenter().post(kRefreshShowMeFlagNotification);
    // A handler that added its items without looking for those already there would double the
    // count here.
    EXPECT_EQ(screen->customNavigationItem().rightBarButtonItems().size(), items);
    // The pointers are compared, so a footer rebuilt to look the same would fail: the first button
    // has to be kept.
    EXPECT_EQ(screen->footButton(), footer);
    settle();
}

TEST_F(CommerceListsTest, RechargeProductListTapsAndTheMoreWaysLink)
{
    // One product for each outcome of a tap: way codes, the App Store, and an empty id. The button
    // element supplies the link of the footer.
    const char* list = R"(<result><productlist><product proid="1001" paymodes="1,2,6" title="60 Zorbit" price="6"/>
<product proid="com.murrex.zorbit.1280" paymodes="appstore" title="1280 Zorbit"/><product proid="" paymodes="1"/></productlist>
<button name="网页充值" url="http://x/more"/><morepay attribute="1"/></result>)";
    Record record;
    std::vector<std::string> selects, pages;
    std::vector<std::pair<int, std::string>> asked;
    PerchaseMainViewController::Actions actions;
    actions.showMe = [] { return 1; };
    actions.makeBundle = [&] { return recorder(record, *m_queue); };
    // Notes mode and stamp of each request, so the test sees how often the list asked and whether
    // it claimed to hold a list already.
    actions.fetch = [&](int mode, const std::string& stamp) {
        asked.emplace_back(mode, stamp);
        return std::optional<ConditionalReply>(ConditionalReply { "stamp-1", list });
    };
    actions.showPerchaseSelect = [&](const std::string& codes, const std::string& id) { selects.push_back(codes + "|" + id); };
    actions.showSecondPerchase = [&](const std::string& link) { pages.push_back(link); };
    auto screen = make<PerchaseMainViewController>(actions);
    screen->view();
    // The rows come with the answer on the main loop, so the loop is run until all three are
    // there. The product with the empty id counts as a row too.
    platform::RunLoop::main().runUntil([&] { return screen->tableView()->numberOfRows(0) == 3; }, murrex::test::kPatience);
    ASSERT_EQ(screen->tableView()->numberOfRows(0), 3);
    // One entry means one request: mode 0 as the default, and an empty stamp because no list has
    // been kept yet.
    EXPECT_EQ(asked, (std::vector<std::pair<int, std::string>> { { 0, "" } }));
    ASSERT_TRUE(screen->footButton());
    EXPECT_EQ(screen->buttonLink(), "http://x/more");
    screen->footButtonClick();
    EXPECT_EQ(pages, std::vector<std::string> { "http://x/more" });
    // Row 0 opens the way selection with its codes and id, row 1 goes to the store through the
    // bundle, and row 2 has no id and leads nowhere. This is why one selection is expected after
    // three taps.
    screen->selectRow(0);
    screen->selectRow(1);
    screen->selectRow(2);
    EXPECT_EQ(selects, std::vector<std::string> { "1,2,6|1001" });
    // The bundle still holds the id from row 1, so the later tap on the empty row did not
    // overwrite it.
    EXPECT_EQ(screen->pay()->_proID(), "com.murrex.zorbit.1280");
}

TEST_F(CommerceListsTest, ProductsOfOnePayModeKeepTheirOwnFiles)
{
    for (std::string mode : { "3", "4", "6" }) {
        Record record;
        std::vector<std::string> cards;
        CustomProductViewController::Actions actions;
        actions.makeBundle = [&] { return recorder(record, *m_queue); };
        // The reply is built from the mode asked for: mode "3" gets stamp "s3" and product "p3". A
        // list stored or shown under the wrong mode would therefore be noticed.
        actions.fetch = [](const std::string& payMode, const std::string&) {
            return std::optional<ConditionalReply>(
                ConditionalReply { "s" + payMode, "<result><product proid=\"p" + payMode + "\" paymodes=\"" + payMode + "\"/></result>" });
        };
        actions.showPhoneCard = [&](const std::string& m, const std::string& id) { cards.push_back(m + id); };
        auto screen = make<CustomProductViewController>(actions);
        screen->set_payMode(mode);
        screen->view();
        // The tap below needs its row, so the test first waits for the fetched product to reach
        // the table.
        platform::RunLoop::main().runUntil([&] { return screen->tableView()->numberOfRows(0) == 1; }, murrex::test::kPatience);
        screen->selectRow(0);
        // Mode 6 orders through the bundle, as method 4. Modes 3 and 4 hand mode and id to the
        // phone card screen, joined here as "3p3" and "4p4".
        if (mode == "6")
            EXPECT_EQ(record.orders, (std::vector<std::pair<int, std::string>> { { 4, "p6" } }));
        else
            EXPECT_EQ(cards, std::vector<std::string> { mode + "p" + mode });
        // The stamp's key ends in the mode. With one shared key, the stamp of one list could make
        // the service's answer for another look unchanged.
        EXPECT_EQ(platform::UserDefaults::account().string("CustomProductTime_unpb_" + mode), "s" + mode);
    }
    // Read after all three turns: the file of mode 3 still has its product although modes 4 and 6
    // were saved later, so each mode writes its own file.
    EXPECT_EQ(PaymentResourceManager::readArrayFile("CustomProductXMLArray_3").size(), 1u);
    EXPECT_EQ(*PaymentResourceManager::readArrayFile("CustomProductXMLArray_4")[0].dictionary()->at("proid").string(), "p4");
}

// The VIP categories opened, left and opened again while the service does
// not answer: both screens ask with no stamp. The first answer keeps the
// list and its stamp; the second, with that same stamp, rewrites nothing,
// and the screen still shows the kept list it found empty when it opened.
TEST_F(CommerceListsTest, ACategoryListOpenedAgainWhileTheServiceWaitsShowsTheListKeptMeanwhile)
{
    // Each screen's request waits for its own answer, whichever of the two
    // reaches the service first; leaving the test answers any still held.
    struct Gates {
        // Guards the counter and both flags, which the fetch callbacks and the test touch from
        // different threads.
        std::mutex lock;
        std::condition_variable turn;
        int calls = 0;
        bool answered[2] = { false, false };
        void answer(int screen)
        {
            std::lock_guard held(lock);
            answered[screen] = true;
            // Both requests wait on the one condition variable, each for its own flag. Waking a
            // single waiter could pick the wrong one, which would go back to sleep and leave the
            // right one waiting.
            turn.notify_all();
        }
    };
    // Shared, because each fetch callback keeps its own reference: the lock and the flags stay
    // alive for a request that ends late.
    auto gates = std::make_shared<Gates>();
    auto actionsOf = [gates](int screen) {
        EnableVIPViewController::Actions actions;
        actions.fetch = [gates, screen](const std::string&) {
            std::unique_lock held(gates->lock);
            // Counted before the wait, so the test can tell that a request has been made although
            // it has no answer yet.
            ++gates->calls;
            // Blocks the calling thread until this screen's flag is set. The wait tests the flag
            // first, so an answer given before the request arrives is not lost.
            gates->turn.wait(held, [&] { return gates->answered[screen]; });
            return std::optional<ConditionalReply>(
                ConditionalReply { "stamp-1", R"(<result><privilege categoryid="11" title="VIP会员" desc="尊贵身份"/></result>)" });
        };
        return actions;
    };
    // A shared_ptr calls its deleter even when it holds a null pointer, so this acts as a guard at
    // the end of the scope. If an ASSERT leaves the test early, both flags are still set and no
    // request stays blocked.
    std::shared_ptr<void> answerAll(nullptr, [gates](void*) {
        gates->answer(0);
        gates->answer(1);
    });
    auto left = make<EnableVIPViewController>(actionsOf(0));
    left->view();
    // Opened before the first answer is released, so it cannot find a kept list and has to ask
    // without a stamp as well.
    auto again = make<EnableVIPViewController>(actionsOf(1));
    again->view();
    ASSERT_EQ(again->tableView()->numberOfRows(0), 0);
    // Both requests must be waiting before the first answer is given. Otherwise the second screen
    // could ask after the list was kept, which is a different case. The condition takes the lock
    // because the counter changes on other threads.
    platform::RunLoop::main().runUntil([&] { std::lock_guard held(gates->lock); return gates->calls == 2; }, murrex::test::kPatience);
    gates->answer(0);
    platform::RunLoop::main().runUntil([&] { return left->tableView()->numberOfRows(0) == 1; }, murrex::test::kPatience);
    ASSERT_EQ(left->tableView()->numberOfRows(0), 1);
    // This answer bears the stamp the first one already left behind, so it stores nothing new. The
    // row can appear only if the screen reads the kept list again.
    gates->answer(1);
    platform::RunLoop::main().runUntil([&] { return again->tableView()->numberOfRows(0) == 1; }, murrex::test::kPatience);
    EXPECT_EQ(again->tableView()->numberOfRows(0), 1);
}

TEST_F(CommerceListsTest, CategoryRecordFromTheReply)
{
    // No actions are needed: the test hands replies to getRivilege directly and never opens the
    // view.
    VIPGoodsListViewController::Actions actions;
    auto screen = make<VIPGoodsListViewController>(actions);
    // The id comes first, because the place of the category's record is derived from it.
    screen->set_proID("12");
    const std::string body = R"(<result><retVal>0</retVal><privilege ico="http://h/icon.php?name=privilege_12" pageval="red">红钻用户显示专属标识。</privilege>
<productlist><product proid="1201" title="红钻一个月" paymodes="1,5"/></productlist></result>)";
    // The reply's stamp "s1" differs from the empty one held, so the reply is taken and the record
    // is written.
    EXPECT_TRUE(screen->getRivilege(ConditionalReply { "s1", body }, "", platform::UserHandle::current()));
    EXPECT_EQ(screen->_pageValue(), "red");
    // The record is a plain list whose order has a meaning: picture address, text, page value.
    EXPECT_EQ(screen->categoryRecord(), (std::vector<std::string> { "http://h/icon.php?name=privilege_12", "红钻用户显示专属标识。", "red" }));
    EXPECT_FALSE(screen->getRivilege(ConditionalReply { "s1", body }, "s1", platform::UserHandle::current())) << "same stamp";
    // The stamp is new here, so the refusal comes from the missing privilege element alone.
    EXPECT_FALSE(screen->getRivilege(ConditionalReply { "s2", "<result><productlist/></result>" }, "s1", platform::UserHandle::current())) << "no category element";

    // A category id cannot lead outside the payment folder.
    for (const char* bad : { "../12", "a/b", "", ".." }) {
        screen->set_proID(bad);
        EXPECT_FALSE(screen->categoryRecordPath()) << bad;
        // The body is good and the held stamp is empty, so the id is the one thing left that can
        // make this fail.
        EXPECT_FALSE(screen->getRivilege(ConditionalReply { "s3", body }, "", platform::UserHandle::current()));
    }
}

TEST_F(CommerceListsTest, NumberDisplayVerificationSteps)
{
    // The answers given at each step and the calls they should lead to. Status 1 means verified, 0
    // not verified and a negative value a failed query. For voice and verified, 0 is success. A
    // step that is never reached leaves its field unused, which is why many rows carry zeros and
    // an empty code.
    struct Case {
        const char* name;
        int status;
        bool goVerify;
        int voice;
        const char* code;
        int verified;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "verified", 1, false, 0, "", 0, { "wait:正在获取商品信息", "hide", "ways:1301" } },
        { "query failed", -1, false, 0, "", 0, { "wait:正在获取商品信息", "hide", "message:网络连接失败" } },
        { "not verified, cancelled", 0, false, 0, "", 0, { "wait:正在获取商品信息", "hide", "alert:101" } },
        { "voice call refused", 0, true, 1, "", 0, { "wait:正在获取商品信息", "hide", "alert:101", "wait:正在请求语音验证码", "hide", "message:请求失败" } },
        { "empty code", 0, true, 0, "", 0, { "wait:正在获取商品信息", "hide", "alert:101", "wait:正在请求语音验证码", "hide", "alert:102" } },
        { "right code", 0, true, 0, "1234", 0,
            { "wait:正在获取商品信息", "hide", "alert:101", "wait:正在请求语音验证码", "hide", "alert:102", "wait:正在检查验证码有效性", "hide",
                "select:1,5|1301|touchuan|tips" } },
        { "wrong code", 0, true, 0, "9999", 1,
            { "wait:正在获取商品信息", "hide", "alert:101", "wait:正在请求语音验证码", "hide", "alert:102", "wait:正在检查验证码有效性", "hide",
                "message:检查验证码失败" } },
    };
    // The kept list lets the screen show a row for category 13 with no service behind it. It is
    // written after SetUp has set the data root, which the path depends on, and its name ends in
    // the id set on the screen below.
    platform::writePropertyListFile(PaymentResourceManager::getPayMentMainHomePath() / "VIPGoodsListViewXMLArray13",
        platform::PlistValue::Array { platform::PlistValue::Dictionary {
            { "proid", std::string("1301") }, { "paymodes", std::string("1,5") }, { "tips", std::string("tips") } } });
    // The third entry is the page value: it comes back as "touchuan" in the "select:" text of the
    // right code case.
    platform::writePropertyListFile(PaymentResourceManager::getPayMentMainHomePath() / "13_teshushuxing",
        platform::PlistValue::Array { std::string(""), std::string("x"), std::string("touchuan") });
    // The 1 s and 0.5 s pauses between alerts run on a clock the test moves.
    im::test::ManualClockScope time;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> got;
        VIPGoodsListViewController::Actions actions;
        actions.queryStatus = [&] {
            return_val r;
            r.ret = c.status;
            // Just the failed query brings a text of its own, which is expected to be shown
            // unchanged.
            r.msg = c.status < 0 ? "网络连接失败" : "";
            return r;
        };
        actions.requestVoiceCode = [&] {
            return_val r;
            r.ret = c.voice;
            return r;
        };
        actions.verifyCode = [&](const std::string& code) {
            return_val r;
            // The code typed in the alert has to come back here unaltered; a changed one would
            // give 1 and turn the right code case into a failure.
            r.ret = code == c.code ? c.verified : 1;
            return r;
        };
        actions.showWaiting = [&](const std::string& t) { got.push_back("wait:" + t); };
        actions.hideWaiting = [&] { got.push_back("hide"); };
        actions.showMessage = [&](const std::string& t) { got.push_back("message:" + t); };
        actions.showPaymentWay = [&](const PurchaseEntity& e) { got.push_back("ways:" + e.productId); };
        actions.showPerchaseSelect = [&](const std::string& codes, const std::string& id, const std::string& page, const std::string& tips) {
            got.push_back("select:" + codes + "|" + id + "|" + page + "|" + tips);
        };
        // Stands in for the user. Alert 101 offers the verification and alert 102 asks for the
        // code; button 1 goes on. When goVerify is false, done is never called and the sequence
        // has to stop at the alert.
        actions.showAlert = [&](int tag, const std::string&, const std::string&, bool, std::function<void(int, const std::string&)> done) {
            got.push_back("alert:" + std::to_string(tag));
            if (tag == 101 && c.goVerify)
                platform::runOnMain([done] { done(1, ""); });
            // Answered from the main loop rather than at once, so done does not run while the
            // screen is still inside showAlert. Both done and the code are copied, as the
            // parameter is gone by then.
            if (tag == 102)
                platform::runOnMain([done, code = std::string(c.code)] { done(1, code); });
        };
        auto screen = make<VIPGoodsListViewController>(actions);
        screen->set_proID("13");
        screen->view();
        screen->selectRow(0);
        // Each step's work and its answer end before the clock moves on
        // to the next pause, however long the machine takes over them.
        for (int i = 0; i < 60 && got.size() < c.expected.size(); ++i) {
            // The pending work is finished first, then the clock moves half a second. Sixty turns
            // make at most 30 seconds of test time, and the loop ends as soon as enough calls have
            // come.
            ASSERT_TRUE(murrex::test::awaitBackgroundWork());
            time.advance(0.5);
        }
        // Goes past both pauses once more. A sequence that should have ended, as after a cancelled
        // alert, would add its surplus call now and fail the comparison.
        time.advance(2);
        EXPECT_TRUE(murrex::test::awaitBackgroundWork());
        EXPECT_EQ(got, c.expected);
    }
}

}
}
