// The profiles' small widgets: the star level, the big head picture (its
// place, its size rule, the large address, the left swipe that asks for
// the album) and the strip builder's layout and page rule.
#include "Classes/profile/FriendPicListView.h"
#include "Classes/profile/ShowBigHeadView.h"
#include "Classes/profile/StartsView.h"

#include "platform/ui/Button.h"
#include "platform/ui/EventDispatcher.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include "UiFixture.h"

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

class ProfileWidgetsTest : public test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        m_window = make<Window>();
        m_window->setRootViewController(make<ViewController>());
        m_window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        m_window->close();
        m_window.reset();
        UiTest::TearDown();
    }
    View& root() { return *m_window->rootViewController()->view(); }
    Ref<Window> m_window;
};

TEST_F(ProfileWidgetsTest, StarsShowTheLevelOrNone)
{
    struct Case { int level; int stars; bool none; };
    for (Case c : { Case { 0, 0, true }, Case { -3, 0, true }, Case { 3, 3, false }, Case { 9, 5, false }, Case { 5, 5, false } }) {
        StartsView stars({ 90, 12, 300, 20 });
        stars.setStartsLevel(c.level);
        EXPECT_EQ(stars.shownStars(), c.stars) << c.level;
        EXPECT_EQ(!stars.noneLabel()->isHidden(), c.none) << c.level;
        if (c.stars > 0) {
            // The first stars from the left: x 0, 21, 42, ...
            EXPECT_FALSE(stars.viewWithTag(StartsView::kFirstStarTag)->isHidden());
            EXPECT_EQ(stars.viewWithTag(StartsView::kFirstStarTag + c.stars - 1)->frame().x(), 21.0 * (c.stars - 1));
        }
    }
}

TEST_F(ProfileWidgetsTest, BigHeadStandsCentredAndNeverBlownUp)
{
    Image large = Image::filled({ 600, 600 }, Color::red(), 1.0);
    EXPECT_EQ(ShowBigHeadView::bigFrame({ 320, 568 }, large), (Rect { 0, 124, 320, 320 }));
    EXPECT_EQ(ShowBigHeadView::bigFrame({ 375, 667 }, large), (Rect { 27.5, 173.5, 320, 320 }));
    // A 150-pixel head stays at 100 points instead of a blurred 320.
    EXPECT_EQ(ShowBigHeadView::bigFrame({ 320, 568 }, Image::filled({ 150, 150 }, Color::red(), 1.0)), (Rect { 110, 234, 100, 100 }));

    struct Case { const char* face; const char* large; };
    const Case cases[] = { { "http://h/s/u1.png", "http://h/l/u1.png" }, { "http://h/small/s/a", "http://h/lmall/l/a" }, { "", "" } };
    for (const Case& c : cases)
        EXPECT_EQ(ShowBigHeadView::largeHeadAddress(c.face), c.large) << c.face;
}

TEST_F(ProfileWidgetsTest, BigHeadGrowsAndALeftSwipeOf25AsksForTheAlbum)
{
    Rect head { 125, 72, 70, 70 };
    struct Case { double dx; bool album; };
    for (Case c : { Case { -24, false }, Case { -25, true }, Case { 40, false } }) {
        auto big = make<ShowBigHeadView>(root().bounds(), head);
        int asked = 0;
        big->showFriendBigImage = [&] { ++asked; };
        root().addSubview(big);
        big->showUserHeadByImage(Image::filled({ 900, 900 }, Color::blue(), 1.0));
        advance(0.4);
        EXPECT_EQ(big->headImageView()->frame(), (Rect { 0, 124, 320, 320 }));
        auto& d = EventDispatcher::shared();
        d.touchDown({ 200, 300 });
        d.touchUp({ 200 + c.dx, 300 });
        EXPECT_EQ(asked, c.album ? 1 : 0) << c.dx;
        // Any touch closes it: the head shrinks back and the view goes.
        advance(0.4);
        EXPECT_FALSE(big->superview()) << c.dx;
    }
    ShowBigHeadView none(root().bounds(), head);
    none.showUserHeadByImage({});
    EXPECT_FALSE(none.headImageView()->superview());
}

TEST_F(ProfileWidgetsTest, StripLaysThumbnailsAndReportsTaps)
{
    auto strip = make<ScrollView>(Rect { 0, 0, 320, 90 });
    root().addSubview(strip);
    std::vector<FriendPic> pictures(5);
    for (size_t i = 0; i < pictures.size(); ++i)
        pictures[i].picId = int64_t(i + 1);
    int tapped = -1;
    auto& builder = FriendPicListView::sharedInstance();
    builder.setDelegate([&](int index) { tapped = index; });
    builder.setListView(*strip, pictures, "13800000002");
    EXPECT_EQ(strip->contentSize(), (Size { 410, 90 }));
    std::vector<Button*> buttons;
    for (auto& child : strip->subviews())
        if (auto* button = dynamic_cast<Button*>(child.get()))
            buttons.push_back(button);
    ASSERT_EQ(buttons.size(), 5u);
    EXPECT_EQ(buttons[4]->frame(), (Rect { 338, 0, 70, 90 }));
    buttons[3]->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(tapped, 3);
    builder.setLoadingView(*strip);
    EXPECT_TRUE(strip->viewWithTag(FriendPicListView::kLabelTag));
    builder.stopAnimationLoadingView(*strip);
    EXPECT_FALSE(strip->viewWithTag(FriendPicListView::kLabelTag));
    EXPECT_FALSE(strip->viewWithTag(FriendPicListView::kIndicatorTag));
    struct Case { double offset; int page; };
    for (Case c : { Case { 0, 0 }, Case { 159, 0 }, Case { 160, 1 }, Case { 480, 2 } })
        EXPECT_EQ(FriendPicListCell::pageForOffset(c.offset, 320), c.page) << c.offset;
}

}
