// Buttons, the segmented control and the touched image view.
#include "Classes/widgets/ButtonEx.h"
#include "Classes/widgets/CustomSegmentControl.h"
#include "Classes/widgets/TouchedImageView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/EventDispatcher.h"
#include "platform/ui/Label.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"

#include "UiFixture.h"

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

class ControlsTest : public murrex::test::UiTest { };

// A title of about the given width in the button's font.
std::string titleOfWidth(const Font& font, double width)
{
    std::string title;
    // Stops before the "i" that would exceed the width, so the result is at most that wide and is
    // empty if not even one fits.
    while (text::measure(title + "i", font).width <= width)
        title += "i";
    return title;
}

}

TEST_F(ControlsTest, AutoSizeTitleByAlignment)
{
    Button button(Rect(5, 7, 100, 30));
    const Font font = button.titleLabel()->font();
    for (double width : { 50.0, 120.0 }) {
        button.setTitle(titleOfWidth(font, width));
        // The helper only comes close to the requested width, so the expected frame is worked out
        // from the real measurement.
        const double measured = text::measure(button.currentTitle(), font).width;
        setButtonTitle(button, 2);
        // Alignment 2 places x from the measured title, while the width has a floor of 90. A title
        // measuring 120 gives x 170 and width 130, ending at 300; one measuring 50 gives x 240 and
        // the floor width 90.
        EXPECT_DOUBLE_EQ(button.frame().x(), 300 - measured - 10);
        EXPECT_DOUBLE_EQ(button.frame().width(), std::max(measured + 10, 90.0));
        EXPECT_DOUBLE_EQ(button.frame().y(), 7);
    }
    setButtonTitle(button, 0);
    EXPECT_DOUBLE_EQ(button.frame().x(), 20);
    const Rect before = button.frame();
    // Alignment 1 leaves the frame as the previous call set it, here still at x 20.
    setButtonTitle(button, 1);
    EXPECT_EQ(button.frame(), before);
}

TEST_F(ControlsTest, ExtendedHitButtonReachesTenPointsOut)
{
    auto button = ExtendedHitButton::extendedHitButton();
    button->setFrame(Rect(100, 100, 40, 40));
    // Points are in the button's own coordinates, so its 40 by 40 bounds grow to the range -10 to
    // 50 on both axes. The checks sit two points either side of those limits.
    EXPECT_TRUE(button->pointInside({ -8, 20 }));
    EXPECT_TRUE(button->pointInside({ 20, 48 }));
    EXPECT_FALSE(button->pointInside({ -12, 20 }));
    EXPECT_FALSE(button->pointInside({ 20, 52 }));
}

TEST_F(ControlsTest, ButtonExPutsThePressedImageInTheNormalStateWhileDown)
{
    auto owner = make<ButtonEx>(Rect(0, 0, 100, 40));
    ButtonEx& button = *owner;
    button.setEnableArc(true);
    button.SetArc(12, 10);
    button.SetButtonImage("btn_n.png", "btn_p.png");
    EXPECT_EQ(button.backgroundImage(ControlState::Normal).name(), Image::named("btn_n.png").name());
    // Sends the control event directly, so the button's own handlers swap the images without a
    // window or a real touch.
    button.sendActions(ControlEvent::TouchDown);
    EXPECT_EQ(button.backgroundImage(ControlState::Normal).name(), Image::named("btn_p.png").name());
    // With the arc enabled, the image swapped in is a stretchable one, not the plain file image.
    EXPECT_TRUE(button.backgroundImage(ControlState::Normal).isStretchable());
    // Releasing outside has to restore the image too, or the button would go on looking pressed
    // after a cancelled tap.
    button.sendActions(ControlEvent::TouchUpOutside);
    EXPECT_EQ(button.backgroundImage(ControlState::Normal).name(), Image::named("btn_n.png").name());
    button.SetButtonIcon("icon.png", 20, 18);
    // The icon takes the requested size, not the size of its file.
    EXPECT_EQ(button.image().size(), (Size { 20, 18 }));
    button.SetButtonIcon("", 20, 18);
    EXPECT_TRUE(button.imageIcon().empty());
}

namespace {

// Records reported taps in order. answerCan says whether the delegate takes part in the permission
// question at all, and allow is the answer it gives when asked.
struct SegmentDelegate : CustomSegmentControlDelegate {
    bool answerCan { true };
    bool allow { true };
    std::vector<int> clicks;
    void CustomSegmentControl_clickButtonTag(CustomSegmentControl&, int tag) override { clicks.push_back(tag); }
    bool answersCanClick() const override { return answerCan; }
    bool cliclButtonCanClick(CustomSegmentControl&, int) override { return allow; }
};

}

TEST_F(ControlsTest, SegmentTapsFollowTheLookRules)
{
    // Declared before the control that refers to it, so it is destroyed after it.
    SegmentDelegate d;
    CustomSegmentControl message(Rect(0, 0, 200, 30), { "好友", "通讯录" }, CustomSegmentMessage);
    message.setDelegate(&d);
    // The width is shared equally: 200 over two titles gives 100 each, so the second segment
    // starts at x 100.
    EXPECT_EQ(message.buttons()[1]->frame(), Rect(100, 0, 100, 30));
    message.buttonClick(1);
    message.buttonClick(1); // already current: nothing
    message.buttonClick(0);
    message.buttonClick(1);
    message.buttonClick(2); // not a segment
    // Of the five taps only three change the segment. The repeated 1 and the out-of-range 2 are
    // dropped without reaching the delegate.
    EXPECT_EQ(d.clicks, (std::vector<int> { 1, 0, 1 }));
    EXPECT_EQ(message.buttons()[1]->image().name(), Image::named("messageLight_right.png").name());

    d.answerCan = false; // the message look needs a yes
    message.buttonClick(0);
    // The refused tap leaves the current segment as it was, so 1 stays selected.
    EXPECT_EQ(message.currentSegment(), 1);
    // Having no delegate counts as no permission for this look, so the tap is refused again.
    message.setDelegate(nullptr);
    message.buttonClick(0);
    EXPECT_EQ(message.currentSegment(), 1);

    CustomSegmentControl contacts(Rect(0, 0, 200, 30), { "a", "b" }, CustomSegmentContact);
    contacts.buttonClick(1); // no delegate: segment changes, images stay
    EXPECT_EQ(contacts.currentSegment(), 1);
    // The contact look needs no permission to change segment, but without a delegate the button
    // keeps its unselected image. Code reading the images alone would miss the change.
    EXPECT_EQ(contacts.buttons()[1]->image().name(), Image::named("bg_tab_right_nor.png").name());
}

TEST_F(ControlsTest, SegmentNotificationsSwitchOnlyTheirLook)
{
    SegmentDelegate d;
    CustomSegmentControl contacts(Rect(0, 0, 200, 30), { "a", "b" }, CustomSegmentContact);
    CustomSegmentControl center(Rect(0, 0, 200, 30), { "a", "b" }, CustomSegmentCenter);
    contacts.setDelegate(&d);
    // The posted value is the segment to select. The checks follow at once, so the control has to
    // react during the post itself.
    platform::NotificationCenter::defaultCenter().post(CustomSegmentControl::kContactNotification, 1);
    EXPECT_EQ(contacts.currentSegment(), 1);
    // Here both images follow the change: the new segment gets the pressed one and the old segment
    // goes back to normal.
    EXPECT_EQ(contacts.buttons()[1]->image().name(), Image::named("bg_tab_right_press.png").name());
    EXPECT_EQ(contacts.buttons()[0]->image().name(), Image::named("bg_tab_left_nor.png").name());
    EXPECT_EQ(center.currentSegment(), 0);
    // A switch by notification is not reported as a click, so a delegate that only listens for
    // clicks does not learn of it.
    EXPECT_TRUE(d.clicks.empty());
}

TEST_F(ControlsTest, GrayscaleTypes)
{
    // Pixels (R, G, B): (100, 150, 200), half-transparent black, clear white,
    // (10, 20, 32).
    const std::vector<uint32_t> start { 0xFF6496C8u, 0x80000000u, 0x00FFFFFFu, 0xFF0A1420u };
    // Each value is alpha, red, green, blue from the high byte down, filled row by row: pixel (1,
    // 0) is the second entry and (1, 1) the fourth.
    auto image = Image::fromPixels(2, 2, start);
    struct Case {
        int type;
        uint32_t first;
        uint32_t last;
    } cases[] = {
        { 0, 0xFF557FAAu, 0xFF08111Bu }, // each x 0.85, truncated
        { 1, 0xFFA4A4A4u, 0xFF181818u }, // (77 R + 28 G + 151 B) / 256: 164 and 24
        { 2, 0xFF646950u, 0xFF0A0E0Cu }, // R kept, G x 0.7, B x 0.4
        { 3, 0xFF9B6937u, 0xFFF5EBDFu }, // 255 minus each
        { 9, 0xFF6496C8u, 0xFF0A1420u }, // unchanged
    };
    for (const auto& c : cases) {
        auto out = TouchedImageView::grayscale(image, c.type);
        EXPECT_EQ(out.pixel(0, 0), c.first) << c.type;
        EXPECT_EQ(out.pixel(1, 1), c.last) << c.type;
        // The half-transparent pixel is checked for alpha only; the colour arithmetic is compared
        // on the two opaque ones.
        EXPECT_EQ(out.pixel(1, 0) >> 24, 0x80u) << "alpha is kept";
    }
    // Inverting twice gives 255 - (255 - v) = v. Comparing all pixels includes the clear white
    // one, so its colour has to survive although its alpha is 0.
    auto twice = TouchedImageView::grayscale(TouchedImageView::grayscale(image, 3), 3);
    EXPECT_EQ(twice.pixels(), image.pixels());
}

namespace {

// Keeps the callbacks in the order they arrive, so a test can compare the whole sequence or count
// one kind.
struct TouchLog : TouchedImageViewDelegate {
    std::vector<std::string> events;
    void onTouchedImageViewBegin(TouchedImageView&) override { events.push_back("begin"); }
    void onTouchedImageViewTouched(TouchedImageView&) override { events.push_back("touched"); }
    void onTouchedImageViewLongPressed(TouchedImageView&) override { events.push_back("long"); }
};

}

TEST_F(ControlsTest, TouchedImageViewHighlightsAndReportsALongPressOnce)
{
    auto window = make<Window>(Rect(0, 0, 320, 568));
    window->makeKeyAndVisible();
    auto view = make<TouchedImageView>(Rect(10, 10, 60, 60));
    view->setImage(Image::filled({ 60, 60 }, Color::whiteColor()));
    TouchLog log;
    view->setDelegate(&log);
    window->addSubview(view);

    auto& events = EventDispatcher::shared();
    // Lies inside the view, whose frame spans 10 to 70 on both axes.
    events.touchDown({ 30, 30 });
    EXPECT_TRUE(view->isHighlighted());
    // 255 x 0.85 is 216.75, truncated to 216 or 0xD8, the same darkening as grayscale type 0.
    EXPECT_EQ(view->highlightedImage().pixel(0, 0), 0xFFD8D8D8u); // 255 x 0.85
    events.touchUp({ 30, 30 });
    EXPECT_FALSE(view->isHighlighted());

    view->EnableLongPress();
    events.touchDown({ 30, 30 });
    // Moves the test clock while the finger is down, long enough for the long press to be
    // reported.
    advance(0.6);
    events.touchMove({ 31, 30 });
    events.touchUp({ 31, 30 });
    // The small move and the release come after the long press was due, and neither may report it
    // a second time.
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "long"), 1);
    EXPECT_FALSE(view->isHighlighted());

    TouchLog quiet;
    auto plain = make<TouchedImageView>(Rect(100, 10, 60, 60));
    plain->setImage(Image::filled({ 60, 60 }, Color::whiteColor()));
    // Turning the highlight off affects only the look; the delegate still gets its callbacks.
    plain->setEnableHighLight(false);
    plain->setDelegate(&quiet);
    window->addSubview(plain);
    events.touchDown({ 130, 30 });
    EXPECT_FALSE(plain->isHighlighted());
    events.touchUp({ 130, 30 });
    // The exact list also shows that a short tap reports its begin before the touch and no long
    // press.
    EXPECT_EQ(quiet.events, (std::vector<std::string> { "begin", "touched" }));
}
