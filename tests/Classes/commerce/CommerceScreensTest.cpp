// The recharge screens on their view trees: the main list's rows, the
// show-me and review-account routing of a tap, the payment ways of a codes
// text and where each way leads, and the product header's growth with the
// service's detail (explanation, coupons two to a row, the amount due); the
// ad banner each recharge and privilege list carries above its table.
#include "Classes/commerce/EnableVIPViewController.h"
#include "Classes/commerce/PerchaseMainViewController.h"
#include "Classes/commerce/PurchaseMoreMainViewController.h"
#include "Classes/commerce/PurchaseWayViewController.h"
#include "Classes/widgets/WidgetHooks.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/store/StoreKit.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "tests/support/EndScreens.h"
#include "tests/support/FakeAdBanner.h"
#include "tests/support/TempDir.h"
#include "tests/support/WorkLeftCheck.h"

#include <gtest/gtest.h>

#include <chrono>

namespace murrex {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;

// Texts and orders that reach the outside of a bundle. The callbacks of recordingBundle() write to
// it by reference.
struct Said {
    std::vector<std::string> messages;
    std::vector<std::pair<int, std::string>> orders;
};

// The bundle is real except for its two exits, which write to said. It keeps a pointer to the
// queue, so the queue has to outlive it.
std::unique_ptr<PaymentMethodBundle> recordingBundle(Said& said, platform::store::PaymentQueue& queue)
{
    PaymentMethodBundle::Environment env;
    env.showMessage = [&said](const std::string& text) { said.messages.push_back(text); };
    env.payOrder = [&said](int method, const std::string& product, ViewController*) { said.orders.emplace_back(method, product); };
    return std::make_unique<PaymentMethodBundle>(env, &queue);
}

// The same product each time except for its pay modes. Its two ids differ on purpose: orders and
// cards should carry "1002", the store "com.murrex.zorbit.300", so a mix-up shows.
PurchaseEntity product(const std::string& payModes)
{
    PurchaseEntity e;
    e.productId = "1002";
    e.appId = "com.murrex.zorbit.300";
    e.title = "300 Zorbit";
    e.price = "30";
    e.payModes = payModes;
    return e;
}

TEST(PurchaseWays, RowsOfACodesText)
{
    struct Case {
        const char* codes;
        std::vector<int> ways;
    };
    // The rows keep the order of the text, so "6,1," gives 6 before 1. An empty text stands for
    // the six default ways, whereas "," is not empty and gives none. Code 5 never gets a row, and
    // blanks, 9, 12 and "a" are skipped without stopping the reading.
    const Case cases[] = {
        { "6,1,", { 6, 1 } },
        { "", { 1, 2, 3, 4, 6, 7 } },
        { "1,2,3,4,5,6,7", { 1, 2, 3, 4, 6, 7 } },
        { "7", { 7 } },
        { "1,,9,12,a,2,,,", { 1, 2 } },
        { ",", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PurchaseWayViewController::waysOfCodes(c.codes), c.ways) << c.codes;
}

TEST(PurchaseWays, EachWayPaysWithTheRightIdentifier)
{
    test::TempDir dir;
    // There is no fixture here, so the test sets the data root and the store itself before it
    // makes the queue. The folder is declared first and is thus removed after the queue is gone.
    platform::setDataRoot(dir.path());
    platform::store::StoreKit::configure({});
    platform::store::PaymentQueue queue(dir / "queue.plist", "");
    Said said;
    std::vector<std::pair<std::string, std::string>> cards;
    PurchaseWayViewController::Actions actions;
    actions.makeBundle = [&] { return recordingBundle(said, queue); };
    actions.showPhoneCard = [&](const std::string& mode, const std::string& id) { cards.emplace_back(mode, id); };
    auto screen = make<PurchaseWayViewController>(actions);
    // An empty codes text leaves the choice open, hence the six default rows expected below.
    screen->setPurchaseEntity(product(""));
    screen->view();
    ASSERT_EQ(screen->tableView()->numberOfRows(0), 6);

    // Code 5 is tried although it has no row, and should cause no order, card or message. Code 7
    // comes last and goes to the store.
    for (int code : { 1, 2, 6, 3, 4, 5, 7 })
        screen->purchaseWithMode(code);
    // Way 6 is ordered as method 4, as on the other payment screens; ways 3 and 4 open the phone
    // card with their own number and the product id.
    EXPECT_EQ(said.orders, (std::vector<std::pair<int, std::string>> { { 1, "1002" }, { 2, "1002" }, { 4, "1002" } }));
    EXPECT_EQ(cards, (std::vector<std::pair<std::string, std::string>> { { "3", "1002" }, { "4", "1002" } }));
    // The store buys the store's product: with no store here it says so.
    EXPECT_EQ(screen->bundle()->_proID(), "com.murrex.zorbit.300");
    // A single message for seven codes: the other six said nothing.
    EXPECT_EQ(said.messages, std::vector<std::string> { "不允许程序内购买" });
}

TEST(PurchaseHeader, GrowsWithTheServicesDetail)
{
    auto header = make<PurchaseViewControllerHeaderView>(Rect(0, 64, 320, 43));
    int callbacks = 0;
    header->setLayoutCallback([&] { ++callbacks; });
    header->setViewWithPrivilege("", "300 Zorbit", "30");
    EXPECT_EQ(header->priceLabel->text(), "¥ 30元");

    // A default answer counts as failed. It must leave the header at its height of 43 and create
    // no explanation label.
    PurchaseDetailAnswer failed;
    header->detailArrived(failed);
    header->layoutSubviews();
    EXPECT_EQ(header->frame().height(), 43);
    EXPECT_FALSE(header->priceDescribeLabel);

    PurchaseDetailAnswer detail;
    // An error code of 0 marks the answer as good; the fields set after it are used for that
    // reason.
    detail.error = { 0, "" };
    detail.detail = "充值30元得300 Zorbit。";
    detail.price = "25";
    detail.couponLogos = { "a", "b", "c" };
    header->detailArrived(detail);
    // Layout is called by hand, because no layout pass runs in this test and the frames read below
    // would be out of date.
    header->layoutSubviews();
    ASSERT_TRUE(header->priceDescribeLabel);
    // Asserted rather than expected, since the next lines index the three pictures.
    ASSERT_EQ(header->_logoImageViewArray.size(), 3u);
    Rect first = header->_logoImageViewArray[0]->frame();
    Rect second = header->_logoImageViewArray[1]->frame();
    Rect third = header->_logoImageViewArray[2]->frame();
    EXPECT_EQ(first.minX(), 49);
    // The second coupon stands 132 to the right of the first (181 - 49) at the same height. The
    // third starts a new row 54 lower.
    EXPECT_EQ(second.minX(), 181);
    EXPECT_EQ(second.minY(), first.minY());
    EXPECT_EQ(third.minY(), first.minY() + 54);
    EXPECT_EQ(header->payablePriceLable->text(), "¥25元");
    // The amount line hangs from the last coupon row: its top is 56 below the top of the third
    // picture, so it moves down as rows are added.
    EXPECT_EQ(header->payableLable->frame().minY(), third.minY() + 56);
    EXPECT_EQ(header->payablePriceLable->frame().maxX(), 320 - 15);
    // The height follows the lowest element plus a margin of 18, which here is the amount line.
    EXPECT_EQ(header->frame().height(), header->payableLable->frame().maxY() + 18);
    EXPECT_GE(callbacks, 1);
    EXPECT_EQ(header->lineSeperator->frame().maxY(), header->frame().height());

    // An explanation without coupons: no amount line.
    auto plain = make<PurchaseViewControllerHeaderView>(Rect(0, 64, 320, 43));
    // The price of 25 stays in the detail, so the missing coupons alone decide that no amount line
    // is made.
    detail.couponLogos.clear();
    plain->detailArrived(detail);
    plain->layoutSubviews();
    EXPECT_FALSE(plain->payableLable);
    // The same margin of 18, now measured from the explanation, which has become the lowest
    // element.
    EXPECT_EQ(plain->frame().height(), plain->priceDescribeLabel->frame().maxY() + 18);
}

TEST(RechargeMainList, ATapPaysByTheShowMeFlag)
{
    test::TempDir dir;
    platform::setDataRoot(dir.path());
    // The data root has to be set before this, as the list is kept under it for the current user.
    // Each screen below then finds two products when it opens.
    PurchaseDAO::savePurchaseData2Local({ product("1,2"), product("appstore") }, platform::UserHandle::current());
    platform::store::StoreKit::configure({});
    platform::store::PaymentQueue queue(dir / "queue.plist", "");
    // Flag 0 sends the tap to the store, while 1 and 2 both open the payment ways. The help button
    // needs exactly 1, so 2 shows that the two rules are separate.
    for (int showMe : { 0, 1, 2 }) {
        SCOPED_TRACE(showMe);
        Said said;
        std::vector<std::string> ways;
        PurchaseMoreMainViewController::Actions actions;
        actions.showMe = [showMe] { return showMe; };
        actions.showPaymentWay = [&](const PurchaseEntity& e, bool) { ways.push_back(e.productId); };
        PurchaseDAO dao;
        // An empty optional stands for a request that failed, so the rows can come from the kept
        // list alone.
        dao.fetchAllProducts = [] { return std::optional<std::string>(); };
        auto screen = make<PurchaseMoreMainViewController>(actions, std::make_unique<PurchaseBL>(dao), recordingBundle(said, queue));
        screen->view();
        // The cached list shows at once.
        ASSERT_EQ(screen->tableView()->numberOfRows(0), 2);
        bool helpButton = !screen->customNavigationItem().rightBarButtonItems().empty();
        EXPECT_EQ(helpButton, showMe == 1);
        screen->selectRow(0);
        if (showMe == 0) {
            EXPECT_TRUE(ways.empty());
            // The product lists ways 1 and 2, but with the flag at 0 they are ignored and the
            // store's own id is taken.
            EXPECT_EQ(screen->payBundle()._proID(), "com.murrex.zorbit.300");
        } else {
            EXPECT_EQ(ways, std::vector<std::string> { "1002" });
        }
        // The failed refresh leaves the cached rows.
        EXPECT_TRUE(murrex::test::awaitBackgroundWork());
        // Read only after the refresh has ended; an earlier check would prove nothing about its
        // failure.
        EXPECT_EQ(screen->rows().size(), 2u);
    }
    // Its animations and overlays end with it.
    murrex::test::endScreens();
}

// The help sheet's recharge feedback: the root's form, or, over a call,
// a fresh form pushed on the list's own stack.
TEST(RechargeMainList, TheFeedbackGoesOnTheListsOwnStackOverACall)
{
    test::TempDir dir;
    platform::setDataRoot(dir.path());
    platform::store::StoreKit::configure({});
    platform::store::PaymentQueue queue(dir / "queue.plist", "");
    for (bool overCall : { false, true }) {
        SCOPED_TRACE(overCall);
        Said said;
        int rootForms = 0;
        PurchaseMoreMainViewController::Actions actions;
        // The two routes are told apart by their traces: this one counts the root's form, the
        // other makes a controller that ends on the list's stack.
        actions.showFeedback = [&] { ++rootForms; };
        actions.makeFeedback = [] { return make<ViewController>(); };
        PurchaseDAO dao;
        dao.fetchAllProducts = [] { return std::optional<std::string>(); };
        auto list = make<PurchaseMoreMainViewController>(actions, std::make_unique<PurchaseBL>(dao), recordingBundle(said, queue));
        list->setComeFromTrueHeart(overCall);
        // The list is the stack's first controller, so the size is 1 at the start and 2 once a
        // form has been pushed.
        auto stack = make<NavigationController>(list);
        stack->view();
        // The sheet's choice is recognised by its title, so this text has to match the button's
        // exactly.
        list->helpSheetChosen("充值问题反馈");
        EXPECT_EQ(rootForms, overCall ? 0 : 1);
        EXPECT_EQ(stack->viewControllers().size(), overCall ? 2u : 1u);
    }
    // Its animations and overlays end with it.
    murrex::test::endScreens();
}

// The one-product header row: the icon, the description and the price as
// the row lays them out.
TEST(RechargeMainList, TheHeaderRowCentresItsTextsAndEndsThePriceShortOfTheEdge)
{
    auto cell = make<PurchaseHeaderTableViewCell>();
    cell->setFrame(Rect(0, 0, 320, 44));
    cell->setImageUrlPath("", "300 Zorbit", "30");
    // Forces the layout, so that the frames below are the final ones.
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->_imageView->frame(), Rect(10, 6, 32, 32));
    EXPECT_EQ(cell->_descLabel->text(), "300 Zorbit");
    EXPECT_EQ(cell->_priceLabel->text(), "¥ 30元");
    EXPECT_EQ(cell->_descLabel->frame().minX(), 52);
    // The labels lie in the content view, so their middle is compared with half of its height and
    // not with that of the cell.
    const Rect content = cell->contentView()->bounds();
    for (Label* label : { cell->_descLabel.get(), cell->_priceLabel.get() }) {
        EXPECT_EQ(label->frame().height(), 20);
        EXPECT_DOUBLE_EQ(label->frame().midY(), content.height() / 2);
        EXPECT_GT(label->frame().width(), 0);
    }
    // The label's right edge is given in the content view's coordinates. Adding the content view's
    // own offset turns it into the cell's, where it should end at 320 - 15 = 305.
    EXPECT_DOUBLE_EQ(cell->contentView()->frame().minX() + cell->_priceLabel->frame().maxX(), 320 - 15);
}

TEST(RechargeLists, EachCarriesItsSlotsBannerAboveTheTable)
{
    test::TempDir dir;
    platform::setDataRoot(dir.path());
    platform::store::StoreKit::configure({});
    platform::store::PaymentQueue queue(dir / "queue.plist", "");
    test::FakeAdBannerMaker banners;
    // The hook is global and is installed before the first screen is made, since the screens ask
    // for their banner through it.
    widgetHooks().makeAdBanner = banners.maker();
    // What each banner is compared with. The reference keeps the screen alive until made is
    // cleared, and the plain table pointer is valid just as long.
    struct Made {
        Ref<ViewController> screen;
        TableView* table;
        const char* slot;
        int callType;
    };
    std::vector<Made> made;
    {
        Said said;
        PurchaseDAO dao;
        dao.fetchAllProducts = [] { return std::optional<std::string>(); };
        auto screen = make<PurchaseMoreMainViewController>(PurchaseMoreMainViewController::Actions {}, std::make_unique<PurchaseBL>(dao),
            recordingBundle(said, queue));
        screen->view();
        made.push_back({ screen, screen->tableView(), "1003", 3 });
    }
    for (int mode : { 0, 1 }) {
        auto screen = make<PerchaseMainViewController>(PerchaseMainViewController::Actions {});
        screen->set_mode(mode);
        screen->view();
        // Mode 0 shares slot "1003" with the list above; mode 1 has its own.
        made.push_back({ screen, screen->tableView(), mode == 0 ? "1003" : "1008", 3 });
    }
    {
        auto screen = make<EnableVIPViewController>(EnableVIPViewController::Actions {});
        screen->view();
        made.push_back({ screen, screen->tableView(), "1004", 1 });
    }
    // Put back before the checks, so an ASSERT that ends the test early does not leave a global
    // hook tied to the local banner maker.
    widgetHooks() = WidgetHooks {};
    // One banner for each screen, in the order they were made; the loop below relies on this to
    // pair them by index.
    ASSERT_EQ(banners.made.size(), made.size());
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(made[i].slot);
        auto& banner = *banners.made[i];
        EXPECT_EQ(banner.spec.slot, made[i].slot);
        EXPECT_EQ(banner.spec.callType, made[i].callType);
        EXPECT_EQ(banner.spec.origin, (Point { 0, 64 })); // under the bar
        // Reports the ad as loaded, after which one placement is expected, with the screen's own
        // view and table.
        banner.loaded();
        ASSERT_EQ(banner.placements.size(), 1u);
        EXPECT_EQ(banner.placements[0].view, made[i].screen->view());
        EXPECT_EQ(banner.placements[0].table, made[i].table);
        EXPECT_EQ(banner.placements[0].position, AdBanner::AboveTable);
    }
    // One flag per screen class: the second product list does not slide.
    EXPECT_FALSE(banners.made[2]->placements[0].animated);
    // The requests the screens began have to end before their last references are dropped below.
    EXPECT_TRUE(murrex::test::awaitBackgroundWork());
    // Drops the test's hold on the screens; their end should take the banners down, which the
    // recorded banners can still tell.
    made.clear();
    for (auto& banner : banners.made)
        EXPECT_TRUE(banner->takenDown);
    // Its animations and overlays end with it.
    murrex::test::endScreens();
}

}
}
