// Table styling at creation, touch forwarding, base cells, the picker's
// status-bar view, and the placeholder text view.
#include "Classes/widgets/ActionSheetPresenter.h"
#include "Classes/widgets/CommVC.h"
#include "Classes/widgets/MurrexBaseCell.h"
#include "Classes/widgets/TWAppUtils.h"
#include "Classes/widgets/TouchTableView.h"
#include "Classes/widgets/UIPlaceHolderTextView.h"
#include "Classes/widgets/WidgetHooks.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/DrawingScope.h"
#include "platform/ui/Renderer.h"

#include "UiFixture.h"
#include "tests/support/FakeAdBanner.h"

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

// Builds each widget directly, drives it by calling its touch, lifecycle, layout or button methods
// by hand, and reads the result back from the widget or from a small recording delegate. Some
// tests also change state that outlives a single widget: the hooks behind widgetHooks() and the
// system version in DeviceInfo. Those tests set that state before the call that depends on it and
// put it back afterwards, so that later tests do not inherit it.
class TablesTest : public murrex::test::UiTest { };

// Says yes for ended touches alone, yet also overrides the began report. That makes others a trap:
// it rises only if a table sends began without asking first.
struct EndsOnly : TouchTableViewDelegate {
    int ends { 0 };
    int others { 0 };
    bool answersTouchesEnded() const override { return true; }
    void tableViewTouchesEnded(TableView&, const Touches&) override { ++ends; }
    void tableViewTouchesBegan(TableView&, const Touches&) override { ++others; }
};

}

TEST_F(TablesTest, EveryTableGetsTheCommonSeparatorColour)
{
    // Comes before any table is made, because the colour is expected straight after construction
    // with no further call on the table.
    TWAppUtils::installGlobalStyling();
    for (auto style : { TableViewStyle::Plain, TableViewStyle::Grouped }) {
        auto table = make<TableView>(Rect(0, 0, 320, 400), style);
        EXPECT_EQ(table->separatorColor(), Color::rgb(219, 219, 216));
    }
    auto touch = make<TouchTableView>(Rect(0, 0, 320, 400));
    EXPECT_EQ(touch->separatorColor(), Color::rgb(219, 219, 216));
}

TEST_F(TablesTest, TouchDelegateGetsOnlyTheReportsItAnswers)
{
    auto table = make<TouchTableView>(Rect(0, 0, 320, 400));
    EndsOnly d;
    table->setTouchDelegate(&d);
    // One call for each phase. Ended is answered, so ends becomes 1; began is overridden but not
    // answered, so others must stay 0.
    table->touchesBegan({});
    table->touchesMoved({});
    table->touchesEnded({});
    table->touchesCancelled({});
    EXPECT_EQ(d.ends, 1);
    EXPECT_EQ(d.others, 0);
}

TEST_F(TablesTest, BaseCellIsWhiteWithThePressedImageOnlyWhenSelected)
{
    auto cell = make<MurrexBaseCell>(TableViewCellStyle::Default, "rank");
    EXPECT_EQ(cell->backgroundColor(), Color::whiteColor());
    EXPECT_EQ(cell->contentView()->backgroundColor(), Color::clear());
    // The cell hands back a general view, and the image can be read only from an ImageView. The
    // cast gives null for any other kind, and the assertion then stops the test before the pointer
    // is used.
    auto* selected = dynamic_cast<ImageView*>(cell->selectedBackgroundView());
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->image().capInsets().left, 5);
    EXPECT_EQ(selected->image().capInsets().top, 50);
}

TEST_F(TablesTest, PickerHidesTheStatusBarViewWhileShown)
{
    auto bar = make<View>(Rect(0, 0, 320, 20));
    // The lambda holds bar by reference, so the hook must not be called once this test's locals
    // are gone.
    widgetHooks().statusBarView = [&] { return bar.get(); };
    auto picker = make<HideStatusImagePickerController>();
    picker->viewWillAppear(false);
    EXPECT_TRUE(bar->isHidden());
    picker->viewWillDisappear(false); // cancelled or done
    EXPECT_FALSE(bar->isHidden());
    // Drops the lambda that refers to bar, and sets up the last call, which must cope with an
    // empty hook.
    widgetHooks() = WidgetHooks {};
    picker->viewWillAppear(false); // no status-bar view: nothing to do
}

TEST_F(TablesTest, BannerAboveTableStandsOnceLoadedAndSlidesOnlyFirst)
{
    auto host = make<View>(Rect(0, 0, 320, 568));
    auto table = make<View>(Rect(0, 64, 320, 504));
    host->addSubview(table);
    // Owned by the caller and passed by reference to both banners, which is how the second one
    // learns that the first has already slid in.
    bool shownInRun = false;
    // No banner maker: no banner.
    EXPECT_EQ(makeBannerAboveTable("1003", 3, { 0, 64 }, *host, *table, shownInRun), nullptr);

    test::FakeAdBannerMaker banners;
    widgetHooks().makeAdBanner = banners.maker();
    auto first = makeBannerAboveTable("1003", 3, { 0, 64 }, *host, *table, shownInRun);
    auto second = makeBannerAboveTable("1003", 3, { 0, 64 }, *host, *table, shownInRun);
    // Both banners exist by now, so the loads below must work without the hook.
    widgetHooks() = WidgetHooks {};
    ASSERT_EQ(banners.made.size(), 2u);
    auto& one = *banners.made[0];
    EXPECT_EQ(one.spec.slot, "1003");
    EXPECT_EQ(one.spec.callType, 3);
    EXPECT_EQ(one.spec.origin, (Point { 0, 64 }));
    EXPECT_TRUE(one.placements.empty());
    one.loaded();
    one.loaded(); // a later page of the same banner places nothing
    ASSERT_EQ(one.placements.size(), 1u);
    EXPECT_EQ(one.placements[0].view, host.get());
    EXPECT_EQ(one.placements[0].table, table.get());
    EXPECT_EQ(one.placements[0].position, AdBanner::AboveTable);
    EXPECT_TRUE(one.placements[0].animated);
    // Shares shownInRun with the first banner, which was placed with animation, so this one is
    // placed without it.
    banners.made[1]->loaded();
    EXPECT_FALSE(banners.made[1]->placements.at(0).animated);

    // A banner whose screen went places nothing.
    bool otherRun = false;
    widgetHooks().makeAdBanner = banners.maker();
    // The table is deliberately not a subview of this host and stays alive, so the host's end
    // alone has to prevent the placement.
    auto gone = make<View>(Rect(0, 0, 320, 568));
    auto goneTable = make<View>(Rect(0, 64, 320, 504));
    auto orphan = makeBannerAboveTable("1004", 1, { 0, 64 }, *gone, *goneTable, otherRun);
    ASSERT_NE(orphan, nullptr);
    widgetHooks() = WidgetHooks {};
    // Releases the test's reference to the host. A load callback that kept the host alive would
    // still place the banner and fail the check below.
    gone = nullptr;
    // Index 2, because the same fake has gone on recording: the two earlier banners are 0 and 1.
    banners.made[2]->loaded();
    EXPECT_TRUE(banners.made[2]->placements.empty());
    // Neither making the banner nor its fruitless load may use up the slide; a later banner given
    // this flag could still animate.
    EXPECT_FALSE(otherRun);
}

TEST_F(TablesTest, PlaceholderShowsOnlyWhileTheTextIsEmpty)
{
    auto view = make<UIPlaceHolderTextView>(Rect(0, 0, 300, 100));
    view->setPlaceHolder("说点什么吧");
    // Made by layout, before anything draws: the first frame shows it.
    view->layoutIfNeeded();
    ASSERT_NE(view->viewWithTag(UIPlaceHolderTextView::kPlaceHolderTag), nullptr);
    EXPECT_DOUBLE_EQ(view->placeHolderLabel()->alpha(), 1);
    // Where typed text starts, so the text does not jump when typing begins.
    EXPECT_EQ(view->placeHolderLabel()->frame().x(), view->textContainerInset().left);
    EXPECT_EQ(view->placeHolderLabel()->frame().y(), view->textContainerInset().top);
    EXPECT_GT(view->placeHolderLabel()->frame().height(), 0);
    // Drawing only draws.
    Renderer::renderView(*view);
    // Looks only for changes recorded against this view. The cast gives both sides the same base
    // type, so the comparison is by identity.
    for (auto& change : changesWhileDrawing())
        EXPECT_NE(change.drawer.lock().get(), static_cast<Responder*>(view.get())) << change.what;
    // No layout or drawing follows the text changes, so setText itself has to switch the label's
    // alpha, from 1 to 0 and back.
    view->setText("你好");
    EXPECT_DOUBLE_EQ(view->placeHolderLabel()->alpha(), 0);
    view->setText("");
    EXPECT_DOUBLE_EQ(view->placeHolderLabel()->alpha(), 1);
}

// A sheet shown from a controller before iOS 8: its buttons in order with
// the cancel button last, its custom content kept, and a tap on button i
// tells the delegate "clicked i" and then "dismissed i".
TEST_F(TablesTest, SheetFromAControllerReportsTheTappedButtonThenItsDismissal)
{
    // Kept so that the last line can restore it, as the version belongs to the shared device
    // record and not to this test.
    const std::string version = platform::DeviceInfo::current().systemVersion();
    platform::DeviceInfo::current().setSystemVersion("7.1");
    struct Log : ActionSheetDelegate {
        std::vector<std::string> events;
        void actionSheetClickedButtonAtIndex(ActionSheet&, int i) override { events.push_back("clicked " + std::to_string(i)); }
        void actionSheetDidDismiss(ActionSheet&, int i) override { events.push_back("dismissed " + std::to_string(i)); }
    };
    // The expected button order. The constructor below takes the cancel title before the other
    // two, yet it must end up at index 2.
    const std::vector<std::string> titles { "拍照", "从相册选择", "取消" };
    // Each tap dismisses its sheet, so every index gets a new sheet, log and controller.
    for (int tapped = 0; tapped < 3; ++tapped) {
        Log log;
        auto sheet = make<ActionSheet>("", &log, "取消", "", std::vector<std::string> { "拍照", "从相册选择" });
        auto content = make<Label>(Rect(0, 0, 300, 40));
        content->setText("自定义内容");
        sheet->setContentView(content);
        auto controller = make<ViewController>();
        showInViewConntroller(*sheet, *controller);
        ASSERT_TRUE(sheet->isVisible()) << tapped;
        ASSERT_EQ(sheet->numberOfButtons(), 3) << tapped;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(sheet->buttonTitleAtIndex(i), titles[size_t(i)]) << i;
        EXPECT_EQ(sheet->cancelButtonIndex(), 2);
        EXPECT_TRUE(content->isDescendantOf(sheet.get()));
        sheet->tapButton(tapped);
        // Time is not advanced after the tap, so both events must have arrived when tapButton
        // returns. Cancel is no exception: tapping 2 gives "clicked 2", then "dismissed 2".
        EXPECT_EQ(log.events, (std::vector<std::string> { "clicked " + std::to_string(tapped), "dismissed " + std::to_string(tapped) }))
            << tapped;
        EXPECT_FALSE(sheet->isVisible()) << tapped;
    }
    platform::DeviceInfo::current().setSystemVersion(version);
}
