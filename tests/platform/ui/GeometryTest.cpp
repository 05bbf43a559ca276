/*
 * Checks the geometry that views are laid out and touched by: affine transforms, frames derived
 * from center, bounds and transform, autoresizing, subview order and hit testing. The first tests
 * work on transforms and detached views alone. The hit tests share a fixture that shows a fresh
 * window for each test, add views to it and ask the shared event dispatcher which view lies under
 * a point. Expected values are worked out by hand, so a change to the geometry rules shows as a
 * wrong number.
 */
#include "UiFixture.h"

#include "platform/ui/Button.h"
#include "platform/ui/EventDispatcher.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cmath>

using namespace murrex::platform::ui;
using murrex::test::UiTest;

TEST(Geometry, TransformInverseAndBoundingBox)
{
    // The receiver of concat applies first: (1, 0) turns to (0, 1), then moves to (10, 1). The
    // other order would give (0, 11).
    auto t = AffineTransform::makeRotation(M_PI / 2).concat(AffineTransform::makeTranslation(10, 0));
    Point p = t.apply(Point { 1, 0 });
    // The cosine of M_PI / 2 is not exactly zero in floating point, hence a tolerance here.
    EXPECT_NEAR(p.x, 10, 1e-9);
    EXPECT_NEAR(p.y, 1, 1e-9);
    Point back = t.inverted().apply(p);
    EXPECT_NEAR(back.x, 1, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
    Rect box = AffineTransform::makeScale(2, 3).apply(Rect(1, 1, 2, 2));
    EXPECT_EQ(box, Rect(2, 3, 4, 6));
}

TEST(Geometry, FrameFollowsCenterBoundsAndTransform)
{
    View v(Rect(10, 20, 100, 50));
    EXPECT_EQ(v.center(), (Point { 60, 45 }));
    v.setTransform(AffineTransform::makeScale(2, 2));
    // The transform acts about the center: 200x100 around (60, 45) starts at 60 - 100 = -40 and 45
    // - 50 = -5.
    EXPECT_EQ(v.frame(), Rect(-40, -5, 200, 100));
    EXPECT_EQ(v.bounds().size, (Size { 100, 50 }));
}

TEST(Geometry, AutoresizingSharesTheChange)
{
    auto parent = make<View>(Rect(0, 0, 100, 100));
    auto stretch = make<View>(Rect(10, 10, 80, 20));
    stretch->setAutoresizingMask(Autoresizing::FlexibleWidth);
    auto pinnedRight = make<View>(Rect(70, 10, 20, 20));
    pinnedRight->setAutoresizingMask(Autoresizing::FlexibleLeftMargin);
    auto centred = make<View>(Rect(40, 40, 20, 20));
    centred->setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleRightMargin);
    parent->addSubview(stretch);
    parent->addSubview(pinnedRight);
    parent->addSubview(centred);
    // The parent grows by 100. A single flexible part takes it all (width 80 to 180, left margin
    // 70 to 170), while two equal margins of 40 take 50 each.
    parent->setFrame(Rect(0, 0, 200, 100));
    EXPECT_EQ(stretch->frame(), Rect(10, 10, 180, 20));
    EXPECT_EQ(pinnedRight->frame(), Rect(170, 10, 20, 20));
    EXPECT_EQ(centred->frame(), Rect(90, 40, 20, 20));
}

TEST(Geometry, SubviewOrderAndTags)
{
    auto parent = make<View>(Rect(0, 0, 10, 10));
    auto a = make<View>(), b = make<View>(), c = make<View>();
    a->setTag(1);
    b->setTag(2);
    c->setTag(3);
    parent->addSubview(a);
    parent->addSubview(b);
    parent->insertSubviewBelow(c, a.get());
    ASSERT_EQ(parent->subviews().size(), 3u);
    // The order is now c, a, b, back to front.
    EXPECT_EQ(parent->subviews()[0], c);
    parent->bringSubviewToFront(c.get());
    EXPECT_EQ(parent->subviews().back(), c);
    parent->sendSubviewToBack(b.get());
    EXPECT_EQ(parent->subviews().front(), b);
    auto deep = make<View>();
    deep->setTag(7);
    b->addSubview(deep);
    // The search goes below direct children: deep is a grandchild of parent, through b.
    EXPECT_EQ(parent->viewWithTag(7), deep.get());
    deep->removeFromSuperview();
    EXPECT_EQ(parent->viewWithTag(7), nullptr);
    EXPECT_EQ(deep->superview(), nullptr);
    // A view cannot become its own ancestor.
    b->addSubview(parent);
    EXPECT_EQ(parent->superview(), nullptr);
}

class HitTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        window = make<Window>();
        window->makeKeyAndVisible();
    }
    Ref<Window> window;
};

TEST_F(HitTest, FindsTopmostVisibleInteractiveView)
{
    auto back = make<View>(Rect(0, 0, 100, 100));
    auto front = make<View>(Rect(0, 0, 100, 100));
    window->addSubview(back);
    window->addSubview(front);
    auto& d = EventDispatcher::shared();
    EXPECT_EQ(d.hitTest({ 50, 50 }), front.get());
    front->setHidden(true);
    EXPECT_EQ(d.hitTest({ 50, 50 }), back.get());
    // Each property is restored before the next is changed, so that one alone explains why the hit
    // falls through to the back view.
    front->setHidden(false);
    front->setUserInteractionEnabled(false);
    EXPECT_EQ(d.hitTest({ 50, 50 }), back.get());
    front->setUserInteractionEnabled(true);
    front->setAlpha(0);
    EXPECT_EQ(d.hitTest({ 50, 50 }), back.get());
}

TEST_F(HitTest, FollowsTransformsAndClipping)
{
    auto rotated = make<View>(Rect(100, 100, 100, 20));
    rotated->setTransform(AffineTransform::makeRotation(M_PI / 2)); // now 20 wide, 100 tall about (150,110)
    window->addSubview(rotated);
    auto& d = EventDispatcher::shared();
    // This point is above the untransformed frame (y 100 to 120), and the next is inside that
    // frame but outside the turned view, so testing against the untransformed frame would fail
    // both.
    EXPECT_EQ(d.hitTest({ 150, 70 }), rotated.get());
    EXPECT_NE(d.hitTest({ 190, 110 }), rotated.get());

    auto scaled = make<View>(Rect(0, 300, 50, 50));
    scaled->setTransform(AffineTransform::makeScale(2, 2)); // covers -25..75, 275..375
    window->addSubview(scaled);
    auto child = make<View>(Rect(40, 40, 10, 10)); // at (45,45) local -> window (65, 365)
    scaled->addSubview(child);
    EXPECT_EQ(d.hitTest({ 65, 365 }), child.get());
    // A null source view means window coordinates: (65, 365) is (45, 45) in the scaled view, less
    // the child's origin (40, 40).
    Point local = child->convertPointFrom({ 65, 365 }, nullptr);
    EXPECT_NEAR(local.x, 5, 1e-9);
    EXPECT_NEAR(local.y, 5, 1e-9);

    // A child outside a clipping parent cannot be hit; without clipping it can.
    auto clip = make<View>(Rect(200, 400, 40, 40));
    auto outside = make<View>(Rect(50, 0, 20, 20));
    clip->addSubview(outside);
    window->addSubview(clip);
    // The child covers x 250 to 270 in the window, past its parent's right edge at 240.
    EXPECT_EQ(d.hitTest({ 255, 405 }), outside.get());
    clip->setClipsToBounds(true);
    EXPECT_NE(d.hitTest({ 255, 405 }), outside.get());
}

TEST_F(HitTest, EnlargedButtonAreaAndDisabledButtons)
{
    auto button = make<Button>(Rect(100, 100, 20, 20));
    window->addSubview(button);
    auto& d = EventDispatcher::shared();
    EXPECT_NE(d.hitTest({ 95, 110 }), button.get());
    // Negative insets grow the area: x 100 to 120 becomes 90 to 130, which takes in 95.
    button->setHitTestEdgeInsets({ -10, -10, -10, -10 });
    EXPECT_EQ(d.hitTest({ 95, 110 }), button.get());
    button->setEnabled(false);
    // The point is the button's middle, so only the disabled state can explain the miss.
    EXPECT_NE(d.hitTest({ 110, 110 }), button.get());
}
