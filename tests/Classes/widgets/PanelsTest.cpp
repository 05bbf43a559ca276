// The composite views no screen shows yet — the growing input strip, the
// two-button tip, the sliding function panel — the model filler, the kept
// scroll indicator and the action sheet as an alert controller.
#include "Classes/widgets/ActionSheetPresenter.h"
#include "Classes/widgets/FunctionFatherView.h"
#include "Classes/widgets/InputView.h"
#include "Classes/widgets/JsonText.h"
#include "Classes/widgets/ReflectionDicToObject.h"
#include "Classes/widgets/ScrollIndicatorRule.h"
#include "Classes/widgets/ShakeTipView.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Animator.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

#include "UiFixture.h"

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

// Builds each view directly, gives it text, items or time, and compares its frames with exact
// numbers. The model tests need no view: JSON text becomes a dictionary, and the filler sets the
// members that the model type lists in declaredProperties. Slides and presentations are animated,
// so those tests move time on or finish the animations before they look at the result. The last
// test changes the reported system version, which is shared by the process, and puts it back
// itself.
class PanelsTest : public murrex::test::UiTest { };

}

TEST_F(PanelsTest, InputStripGrowsARowAtATimeUpToFourRows)
{
    auto strip = make<InputView>(Rect(0, 0, 320, 44));
    // Layout is forced before the frames are read, since no window is there to trigger it.
    strip->layoutIfNeeded();
    ASSERT_NE(strip->_textMsg(), nullptr);
    EXPECT_EQ(strip->_textMsg()->frame(), Rect(18, 6, 230, 30));
    EXPECT_EQ(strip->_btnBg()->frame(), Rect(18, 7, 230, 30));
    EXPECT_TRUE(strip->_btnBg()->isHidden());
    // The first measure only records the count.
    strip->SetAdjFrame();
    EXPECT_EQ(strip->lastRowCount(), 1);
    EXPECT_DOUBLE_EQ(strip->_textMsg()->frame().height(), 30);

    std::string text;
    // One row is 30 high and each further row adds 20, up to 90 for four. Rows five and six leave
    // the height alone.
    const double heights[] = { 30, 50, 70, 90, 90, 90 };
    for (int rows = 1; rows <= 6; ++rows) {
        // The text grows by one line on each pass. The line break goes before a new row and not
        // after it, so there is no empty last row to be counted.
        text += (rows > 1 ? "\n" : "") + std::string("行") + std::to_string(rows);
        strip->_textMsg()->setText(text);
        strip->SetAdjFrame();
        SCOPED_TRACE(rows);
        // The stored count stops at the limit as well, so it is the number of rows shown, not the
        // number in the text.
        EXPECT_EQ(strip->lastRowCount(), std::min(rows, InputView::kMaxRows));
        EXPECT_DOUBLE_EQ(strip->_textMsg()->frame().height(), heights[rows - 1]);
        EXPECT_DOUBLE_EQ(strip->_btnBg()->frame().height(), heights[rows - 1]);
        // The top edges stay at 6 and 7, so the strip grows downwards.
        EXPECT_DOUBLE_EQ(strip->_textMsg()->frame().y(), 6);
        EXPECT_DOUBLE_EQ(strip->_btnBg()->frame().y(), 7);
    }
    // Emptied, it is one row again.
    strip->_textMsg()->setText("");
    // The strip measures again only when asked, so the call has to follow each change of the text.
    strip->SetAdjFrame();
    EXPECT_DOUBLE_EQ(strip->_textMsg()->frame().height(), 30);
}

TEST_F(PanelsTest, TwoButtonTipBreaksLinesAndCallsItsBlocks)
{
    auto tip = make<ShakeTipView>(Rect(0, 0, 320, 568));
    // The parts are built by this call and not by the constructor alone, so it comes before the
    // rest of the test touches them.
    tip->initUI();
    EXPECT_EQ(tip->narBar()->frame(), Rect(0, 0, 320, 64));
    EXPECT_EQ(tip->drowDownAnimation().keyPath, "transform.translation.y");
    // The end point is a variant, and std::get throws if it holds something other than a number.
    EXPECT_EQ(std::get<double>(tip->drowDownAnimation().from), -200);
    EXPECT_DOUBLE_EQ(tip->drowDownAnimation().duration, 1.0);

    tip->showText("摇一摇##找到好友", "取消", "立即拨打");
    // Two hash signs in the text stand for a line break.
    EXPECT_EQ(tip->textView()->text(), "摇一摇\n找到好友");
    EXPECT_EQ(tip->leftBtn()->title(), "取消");
    EXPECT_EQ(tip->rightBtn()->title(), "立即拨打");
    EXPECT_DOUBLE_EQ(tip->leftBtn()->frame().x(), 20);
    // Widened to the title: the left from x 20, the right to end near x 300.
    EXPECT_GE(tip->leftBtn()->frame().width(), 90);
    EXPECT_GE(tip->rightBtn()->frame().width(), 90);
    // The right button starts in the right half, so widening it for a longer title has not pushed
    // it over the left one.
    EXPECT_GT(tip->rightBtn()->frame().x(), 150);
    double h = tip->viewWithText()->frame().height();
    EXPECT_DOUBLE_EQ(std::get<Point>(tip->textAnimation().from).y, -h);
    // The view drops in from above. The target is a centre, so adding half the height places the
    // top edge near 60, and the fraction is cut off: a height of 81 gives 60 + 40.5, which becomes
    // 100.
    EXPECT_DOUBLE_EQ(std::get<Point>(tip->textAnimation().to).y, std::trunc(60 + h / 2));
    EXPECT_EQ(tip->textAnimation().curve, AnimationCurve::EaseOut);

    // Without blocks the buttons do nothing; with them each calls its own.
    tip->leftBtn()->sendActions(ControlEvent::TouchUpInside);
    int cancels = 0, sures = 0;
    // The blocks are set after the buttons were built and used, so they have to be looked up at
    // each tap. The earlier tap without a block is not made up for later, and the count stays at
    // 1.
    tip->cancleBlock = [&] { ++cancels; };
    tip->sureBlock = [&] { ++sures; };
    tip->leftBtn()->sendActions(ControlEvent::TouchUpInside);
    tip->rightBtn()->sendActions(ControlEvent::TouchUpInside);
    tip->rightBtn()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(sures, 2);
}

TEST_F(PanelsTest, FunctionPanelSlidesTheNextItemInEveryThreeSeconds)
{
    auto panel = make<FunctionFatherView>(Rect(0, 0, 276, 150));
    EXPECT_TRUE(panel->clipsToBounds());
    // The clip view starts 10 points in from the left and top. It is 20 narrower than the panel
    // (276 to 256) and 35 lower (150 to 115).
    EXPECT_EQ(panel->_clipView()->frame(), Rect(10, 10, 256, 115));
    // Without items the timer changes nothing.
    advance(3);
    EXPECT_EQ(panel->_curViewIndex(), 0);

    // The items are added right after a tick of the timer, so the next tick is a full 3 s away,
    // which the steps of 2.9 and 0.1 below rely on.
    panel->AddFunctionSubView("ic_call.png", "免费电话", "好友之间通话不花钱");
    panel->AddFunctionSubView("ic_sms.png", "免费短信", "发给手机号也免费");
    panel->AddFunctionSubView("ic_gift.png", "礼物", "送好友一份礼物");
    ASSERT_EQ(panel->_arryView().size(), 3u);
    // Only the first item is in the clip view at first.
    EXPECT_EQ(panel->_clipView()->subviews().size(), 1u);
    auto& first = panel->_arryView()[0];
    auto& second = panel->_arryView()[1];
    EXPECT_EQ(first->Title(), "免费电话");
    EXPECT_EQ(first->frame(), Rect(0, 0, 256, 115));

    advance(2.9);
    EXPECT_EQ(panel->_curViewIndex(), 0);
    advance(0.1);
    EXPECT_EQ(panel->_curViewIndex(), 1);
    // Mid-slide the model is at the end, the screen half way.
    EXPECT_EQ(second->frame(), Rect(0, 0, 256, 115));
    // The old item is parked 320 to the left, more than its own width of 256, so no part of it is
    // left in the clip view.
    EXPECT_EQ(first->frame(), Rect(-320, 0, 256, 115));
    // The resting centre is 128, half of 256. At the tick the new item is still presented 320
    // further right, at 448, and half a second later it has arrived.
    EXPECT_NEAR(Animator::presentation(*second).center.x, 128 + 320, 1);
    advance(0.5);
    EXPECT_NEAR(Animator::presentation(*second).center.x, 128, 0.01);

    // Time now stands half a second after a tick, so a step of 3 s crosses exactly one more.
    advance(3);
    EXPECT_EQ(panel->_curViewIndex(), 2);
    advance(3); // past the last, back to the first
    EXPECT_EQ(panel->_curViewIndex(), 0);
    // The first item was left at x -320 by the first slide, so it has to be placed again before it
    // can come back.
    EXPECT_EQ(first->frame(), Rect(0, 0, 256, 115));
    EXPECT_EQ(first->superview(), panel->_clipView());
}

namespace {

// The initial values are part of the test: a member that the filler does not touch keeps them, and
// -1 cannot be mistaken for a price that was read.
struct GiftModel {
    std::string name;
    int price { -1 };
    double rate { 0 };
    bool vip { false };
    // The filler knows a type only through this list. It pairs a dictionary key with a member, and
    // a member left out here is never filled. The static local is built once, on the first call.
    static const std::vector<ReflectedProperty<GiftModel>>& declaredProperties()
    {
        static const std::vector<ReflectedProperty<GiftModel>> list {
            reflected("name", &GiftModel::name),
            reflected("price", &GiftModel::price),
            reflected("rate", &GiftModel::rate),
            reflected("vip", &GiftModel::vip),
        };
        return list;
    }
};

// Its own list names only its own property: the inherited ones stay unset.
struct RareGiftModel : GiftModel {
    std::string rarity;
    // Hides the function of the same name in the base, so asking for the properties of this type
    // finds this list only.
    static const std::vector<ReflectedProperty<RareGiftModel>>& declaredProperties()
    {
        static const std::vector<ReflectedProperty<RareGiftModel>> list { reflected("rarity", &RareGiftModel::rarity) };
        return list;
    }
};

// Returns a copy, because the parsed value ends with this function. Broken text and a top level
// other than an object both come back as an empty dictionary.
platform::PlistValue::Dictionary dictionaryOf(std::string_view json)
{
    auto value = parseJSONStringToNSDictionary(json);
    return value && value->dictionary() ? *value->dictionary() : platform::PlistValue::Dictionary {};
}

}

TEST_F(PanelsTest, ModelIsFilledFromTheDictionaryByItsOwnPropertyNames)
{
    EXPECT_EQ(ReflectionDicToObject::propertyKeys<GiftModel>(), (std::vector<std::string> { "name", "price", "rate", "vip" }));
    // The inherited name, price, rate and vip are missing here because the filler does not look
    // into base types.
    EXPECT_EQ(ReflectionDicToObject::propertyKeys<RareGiftModel>(), (std::vector<std::string> { "rarity" }));

    auto gift = ReflectionDicToObject::reflectObjectFromDic<GiftModel>(
        dictionaryOf(R"({"name":"玫瑰","price":"30","rate":0.5,"vip":true,"unknown":7})"));
    ASSERT_TRUE(gift);
    EXPECT_EQ(gift->name, "玫瑰");
    // The dictionary holds the text "30", so the filler converts text to the number type of the
    // member. The key "unknown" has no property and is passed over.
    EXPECT_EQ(gift->price, 30);
    EXPECT_DOUBLE_EQ(gift->rate, 0.5);
    EXPECT_TRUE(gift->vip);

    // Null markers and unknown keys set nothing: no object.
    EXPECT_FALSE(ReflectionDicToObject::reflectObjectFromDic<GiftModel>(dictionaryOf(R"({"name":null,"price":null,"other":1})")));
    // Only a null left out: the rest is set.
    auto partial = ReflectionDicToObject::reflectObjectFromDic<GiftModel>(dictionaryOf(R"({"name":null,"price":12})"));
    ASSERT_TRUE(partial);
    // The null did not overwrite the member, which still has its initial value.
    EXPECT_EQ(partial->name, "");
    EXPECT_EQ(partial->price, 12);
    auto rare = ReflectionDicToObject::reflectObjectFromDic<RareGiftModel>(dictionaryOf(R"({"name":"玫瑰","rarity":"金"})"));
    ASSERT_TRUE(rare);
    EXPECT_EQ(rare->rarity, "金");
    // The dictionary does contain a name, but this type's own list does not, so the value is
    // ignored.
    EXPECT_EQ(rare->name, "");

    struct Case {
        const char* json;
        int32_t result;
    };
    // Zero and negative numbers come back as they are. A missing key, a key in other case, or a
    // text value gives 255, so here "0" is not converted as the model filler would do.
    for (const Case& c : { Case { R"({"Result":0})", 0 }, Case { R"({"Result":-3})", -3 }, Case { R"({"Result":"0"})", 255 }, Case { R"({"result":0})", 255 },
             Case { R"({})", 255 } }) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ReflectionDicToObject::getResultFormDic(dictionaryOf(c.json)), c.result);
    }
}

TEST_F(PanelsTest, TaggedScrollViewsKeepTheirIndicatorWhileContentOverflows)
{
    TWAppUtils::installGlobalStyling();
    // The scroll view is 300 by 400, so content 900 high or wide overflows and content 200 high
    // fits. The rows show tags 836913 and 836915 acting on the vertical indicator and 836914 and
    // 836916 on the horizontal one.
    struct Case {
        int tag;
        Size content;
        bool vertical;
        bool horizontal;
    };
    const Case cases[] = {
        { 836913, { 300, 900 }, true, false },
        { 836915, { 300, 900 }, true, false },
        { 836913, { 300, 200 }, false, false }, // content fits: fades as usual
        { 836914, { 900, 200 }, false, true },
        { 836916, { 900, 200 }, false, true },
        { 836916, { 200, 200 }, false, false },
        { 7, { 900, 900 }, false, false }, // untagged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        auto scroll = make<ScrollView>(Rect(0, 0, 300, 400));
        scroll->setTag(c.tag);
        scroll->setContentSize(c.content);
        // The second argument is true for the vertical direction. The rule is asked directly, and
        // then the scroll view is asked too, to show that it follows the rule.
        EXPECT_EQ(keepsScrollIndicatorVisible(*scroll, true), c.vertical);
        EXPECT_EQ(keepsScrollIndicatorVisible(*scroll, false), c.horizontal);
        EXPECT_EQ(scroll->isIndicatorVisible(true), c.vertical);
        EXPECT_EQ(scroll->isIndicatorVisible(false), c.horizontal);
        // Turned off by its owner, no rule shows it.
        scroll->setShowsVerticalScrollIndicator(false);
        EXPECT_FALSE(scroll->isIndicatorVisible(true));
    }
}

namespace {

// Writes both callbacks into one list, so that their order can be checked as well as their
// indexes.
struct SheetListener : ActionSheetDelegate {
    std::vector<std::string> calls;
    void actionSheetClickedButtonAtIndex(ActionSheet&, int index) override { calls.push_back("clicked " + std::to_string(index)); }
    void actionSheetDidDismiss(ActionSheet&, int index) override { calls.push_back("dismissed " + std::to_string(index)); }
};

}

TEST_F(PanelsTest, ActionSheetBecomesAnAlertControllerFromIOS8On)
{
    auto window = make<Window>(Screen::main().bounds());
    auto host = make<ViewController>();
    window->setRootViewController(host);
    window->makeKeyAndVisible();

    // Declared before the sheets that hold a plain pointer to it, so it is destroyed after them.
    SheetListener listener;
    auto sheet = make<ActionSheet>("", &listener, "取消", "", std::vector<std::string> { "拍照", "从相册选择" });
    auto custom = make<View>(Rect(0, 0, 304, 100));
    sheet->setContentView(custom);
    ASSERT_EQ(sheet->numberOfButtons(), 3);
    // Read before the sheet is presented, so the comparison further down would notice if the
    // conversion changed or moved the last title.
    const std::string last = sheet->buttonTitleAtIndex(2);
    showInViewConntroller(*sheet, *host);
    // Ends the presentation animation at once instead of waiting for it.
    Animator::finishAll();
    auto* alert = dynamic_cast<ActionSheetAlertController*>(host->presentedViewController());
    ASSERT_NE(alert, nullptr);
    // The title consists of line breaks only. It shows no words and just makes the alert tall
    // enough for the custom view.
    EXPECT_EQ(alert->title(), "\n\n\n\n\n\n\n\n");
    ASSERT_EQ(alert->actions().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(alert->actions()[i].title, sheet->buttonTitleAtIndex(i));
        // The sheet counts its cancel button last, so of three buttons index 2 is the one with the
        // cancel style.
        EXPECT_EQ(alert->actions()[i].style, i == 2 ? SheetActionStyle::Cancel : SheetActionStyle::Default);
    }
    EXPECT_EQ(alert->actions()[2].title, last);
    // The custom content sits in the room of the title, above the actions.
    EXPECT_EQ(custom->superview(), alert->contentRoom());
    alert->view()->layoutIfNeeded();
    EXPECT_FALSE(sheet->isVisible());

    alert->tapAction(1);
    Animator::finishAll();
    // One tap gives both callbacks with the same index, the click first and the dismissal after
    // it, as a delegate of the old sheet expects.
    EXPECT_EQ(listener.calls, (std::vector<std::string> { "clicked 1", "dismissed 1" }));
    EXPECT_EQ(host->presentedViewController(), nullptr);

    // A sheet that tells no one of a tap gets no actions.
    auto silent = make<ActionSheet>("", nullptr, "取消", "", std::vector<std::string> { "一" });
    showInViewConntroller(*silent, *host);
    Animator::finishAll();
    auto* empty = dynamic_cast<ActionSheetAlertController*>(host->presentedViewController());
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->actions().empty());
    // Clears the host again, since the check below expects that nothing is presented on it.
    host->dismissViewController(false);

    // Before iOS 8 the sheet shows itself in the controller's view.
    const std::string version = platform::DeviceInfo::current().systemVersion();
    platform::DeviceInfo::current().setSystemVersion("7.1");
    auto old = make<ActionSheet>("", &listener, "取消", "", std::vector<std::string> { "一" });
    showInViewConntroller(*old, *host);
    EXPECT_TRUE(old->isVisible());
    EXPECT_EQ(host->presentedViewController(), nullptr);
    // Closes the sheet that was shown inside the host's view before the version is put back.
    old->tapButton(0);
    platform::DeviceInfo::current().setSystemVersion(version);
}
