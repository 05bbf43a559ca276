// The profiles' small widgets: the star level, the big head picture (its
// place, its size rule, the large address, the left swipe that asks for
// the album) and the strip builder's layout and page rule.
#include "Classes/profile/FriendPicListView.h"
#include "Classes/profile/ShowBigHeadView.h"
#include "Classes/profile/StartsView.h"
#include "Classes/shell/Artwork.h"

#include "platform/ui/Button.h"
#include "platform/ui/EventDispatcher.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include "UiFixture.h"

using namespace murrex;
using namespace murrex::platform::ui;

namespace murrex {
// Places the star row, the big head picture and the album strip in a bare window and compares
// frames, texts and callbacks with tables of expected values. The fixture's root view is the
// parent for the views that animate or take touches, and advance moves the manual clock so that an
// animation has ended before a frame is read. The strip's layout comes from one shared builder,
// which is tested directly and then through the album row that uses the same tags. The function
// declared here fills the shared artwork table, which the default head needs before it can be
// drawn.
void registerProfileArtwork(ArtworkTable& art);
}

namespace {

class ProfileWidgetsTest : public test::UiTest {
protected:
    // The base fixture is set up first and torn down last, so the window is made and closed while
    // the fixture stands.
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
    // Zero and negative levels show no star but the "none" label, and levels above five are held
    // at five.
    for (Case c : { Case { 0, 0, true }, Case { -3, 0, true }, Case { 3, 3, false }, Case { 9, 5, false }, Case { 5, 5, false } }) {
        StartsView stars({ 90, 12, 300, 20 });
        stars.setStartsLevel(c.level);
        EXPECT_EQ(stars.shownStars(), c.stars) << c.level;
        EXPECT_EQ(!stars.noneLabel()->isHidden(), c.none) << c.level;
        if (c.stars > 0) {
            // The first stars from the left: x 0, 21, 42, ...
            EXPECT_FALSE(stars.viewWithTag(StartsView::kFirstStarTag)->isHidden());
            // Star tags run on from the first, 21 points apart. Level 9 is cut to 5 stars, so the
            // last one has tag kFirstStarTag + 4 and stands at 21 x 4 = 84.
            EXPECT_EQ(stars.viewWithTag(StartsView::kFirstStarTag + c.stars - 1)->frame().x(), 21.0 * (c.stars - 1));
        }
    }
}

TEST_F(ProfileWidgetsTest, BigHeadStandsCentredAt320AndTheDefaultHeadIsSharpThere)
{
    // The square of 320 is centred on both axes: (568 - 320) / 2 = 124, and for the wider screen
    // (375 - 320) / 2 = 27.5 and (667 - 320) / 2 = 173.5.
    EXPECT_EQ(ShowBigHeadView::bigFrame({ 320, 568 }), (Rect { 0, 124, 320, 320 }));
    EXPECT_EQ(ShowBigHeadView::bigFrame({ 375, 667 }), (Rect { 27.5, 173.5, 320, 320 }));
    // A small head grows to the whole square too.
    Rect head { 125, 72, 70, 70 };
    auto small = make<ShowBigHeadView>(root().bounds(), head);
    root().addSubview(small);
    small->showUserHeadByImage(Image::filled({ 75, 75 }, Color::red(), 2.0));
    // The picture grows from the head's place on the manual clock, so its size is final only after
    // this step.
    advance(0.4);
    EXPECT_EQ(small->headImageView()->frame().size, (Size { 320, 320 }));
    small->close();
    advance(0.4);
    // The default head of a user without a picture holds two pixels a
    // point of the square, and is drawn, not a placeholder.
    static bool installed = [] {
        // The artwork table is shared by the whole program, so a static initialiser registers and
        // installs it once, however often the test is repeated in one run.
        registerProfileArtwork(ArtworkTable::shared());
        ArtworkTable::shared().install();
        return true;
    }();
    ASSERT_TRUE(installed);
    Image fallback = ShowBigHeadView::defaultHead();
    ASSERT_FALSE(fallback.isNull());
    EXPECT_FALSE(fallback.isPlaceholder());
    // Two pixels a point for a square of 320 points makes 640.
    EXPECT_GE(fallback.pixelWidth(), 640);
    EXPECT_GE(fallback.pixelHeight(), 640);

    struct Case { const char* face; const char* large; };
    // The large address is the small one with "/s" turned into "/l". The swap looks at the text
    // and not at whole path parts, so "/small/s/a" becomes "/lmall/l/a". An empty address stays
    // empty.
    const Case cases[] = { { "http://h/s/u1.png", "http://h/l/u1.png" }, { "http://h/small/s/a", "http://h/lmall/l/a" }, { "", "" } };
    for (const Case& c : cases)
        EXPECT_EQ(ShowBigHeadView::largeHeadAddress(c.face), c.large) << c.face;
}

TEST_F(ProfileWidgetsTest, BigHeadGrowsAndALeftSwipeOf25AsksForTheAlbum)
{
    Rect head { 125, 72, 70, 70 };
    struct Case { double dx; bool album; };
    // The limit is 25 points and includes 25 itself: 24 to the left is too short, and 40 to the
    // right does not count because only the direction to the left asks.
    for (Case c : { Case { -24, false }, Case { -25, true }, Case { 40, false } }) {
        auto big = make<ShowBigHeadView>(root().bounds(), head);
        int asked = 0;
        big->showFriendBigImage = [&] { ++asked; };
        root().addSubview(big);
        big->showUserHeadByImage(Image::filled({ 900, 900 }, Color::blue(), 1.0));
        advance(0.4);
        // A picture larger than the square is brought down to the same frame that a small one
        // grows to.
        EXPECT_EQ(big->headImageView()->frame(), (Rect { 0, 124, 320, 320 }));
        auto& d = EventDispatcher::shared();
        // The touch starts inside the picture, which covers y 124 to 444, and for -25 it is lifted
        // at x 175.
        d.touchDown({ 200, 300 });
        d.touchUp({ 200 + c.dx, 300 });
        // Read before the clock moves: the album is asked for as the finger lifts, not when the
        // closing animation ends.
        EXPECT_EQ(asked, c.album ? 1 : 0) << c.dx;
        // Any touch closes it: the head shrinks back and the view goes.
        advance(0.4);
        EXPECT_FALSE(big->superview()) << c.dx;
    }
    ShowBigHeadView none(root().bounds(), head);
    none.showUserHeadByImage({});
    // Without an image there is nothing to show, so the picture view is not put into the big head
    // view at all.
    EXPECT_FALSE(none.headImageView()->superview());
}

TEST_F(ProfileWidgetsTest, StripLaysThumbnailsAndReportsTaps)
{
    auto strip = make<ScrollView>(Rect { 0, 0, 320, 90 });
    root().addSubview(strip);
    std::vector<FriendPic> pictures(5);
    // Ids start at 1 while taps report an index from 0, so the two cannot be confused: the tap on
    // the fourth button gives 3, not its id 4.
    for (size_t i = 0; i < pictures.size(); ++i)
        pictures[i].picId = int64_t(i + 1);
    int tapped = -1;
    auto& builder = FriendPicListView::sharedInstance();
    builder.setDelegate([&](int index) { tapped = index; });
    builder.setListView(*strip, pictures, "13800000002");
    EXPECT_EQ(strip->contentSize(), (Size { 410, 90 }));
    std::vector<Button*> buttons;
    // The strip can hold views other than thumbnails, so only the buttons are gathered, in the
    // order they were added.
    for (auto& child : strip->subviews())
        if (auto* button = dynamic_cast<Button*>(child.get()))
            buttons.push_back(button);
    ASSERT_EQ(buttons.size(), 5u);
    // The last thumbnail ends at 338 + 70 = 408, just inside the content width of 410.
    EXPECT_EQ(buttons[4]->frame(), (Rect { 338, 0, 70, 90 }));
    buttons[3]->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(tapped, 3);
    builder.setLoadingView(*strip);
    EXPECT_TRUE(strip->viewWithTag(FriendPicListView::kLabelTag));
    builder.stopAnimationLoadingView(*strip);
    // Stopping the animation takes both the label and the indicator out of the strip, as nothing
    // is found under their tags any more.
    EXPECT_FALSE(strip->viewWithTag(FriendPicListView::kLabelTag));
    EXPECT_FALSE(strip->viewWithTag(FriendPicListView::kIndicatorTag));
    struct Case { double offset; int page; };
    // The page changes at half a page width: 159 of 320 still belongs to page 0, 160 is page 1,
    // and 480, one and a half pages, is page 2.
    for (Case c : { Case { 0, 0 }, Case { 159, 0 }, Case { 160, 1 }, Case { 480, 2 } })
        EXPECT_EQ(FriendPicListCell::pageForOffset(c.offset, 320), c.page) << c.offset;
}

TEST_F(ProfileWidgetsTest, AlbumRowShowsThumbnailsLoadingOrWhyNot)
{
    struct Case { size_t pictures; std::optional<std::string> notice; int thumbs; bool loading; const char* says; };
    const Case cases[] = {
        { 5, std::nullopt, 5, false, nullptr },
        { 0, std::nullopt, 0, true, nullptr },
        { 0, std::string("对方的相册只对好友开放"), 0, false, "对方的相册只对好友开放" },
        // Pictures win over a notice left from before.
        { 2, std::string("还没有照片"), 2, false, nullptr },
    };
    for (const Case& c : cases) {
        auto row = make<FriendPicListCell>(Size { 320, 118 });
        root().addSubview(row);
        std::vector<FriendPic> pictures(c.pictures);
        for (size_t i = 0; i < pictures.size(); ++i)
            pictures[i].picId = int64_t(i + 1);
        if (!pictures.empty())
            row->setListView(pictures, "13800000002");
        else if (c.notice)
            row->setNotice(*c.notice);
        else
            row->setLoadingView();
        FriendPicListStrip* strip = row->strip();
        // A row of 118 leaves 14 points above and below the strip: 14 + 90 + 14.
        EXPECT_EQ(strip->frame(), (Rect { 0, 14, 320, 90 }));
        EXPECT_EQ(row->thumbnailCount(), c.thumbs);
        EXPECT_EQ(bool(strip->viewWithTag(FriendPicListView::kIndicatorTag)), c.loading);
        EXPECT_EQ(bool(strip->viewWithTag(FriendPicListView::kLabelTag)), c.loading);
        // A row without a notice may have no label at all, so a missing label is compared as an
        // empty text.
        EXPECT_EQ(row->notice() ? row->notice()->text() : std::string(), c.says ? c.says : "");
        row->removeFromSuperview();
    }

    // Taps reach the row laid last; a scroll reports the page in view.
    auto first = make<FriendPicListCell>(Size { 320, 118 });
    auto second = make<FriendPicListCell>(Size { 320, 118 });
    std::vector<FriendPic> pictures(9);
    for (size_t i = 0; i < pictures.size(); ++i)
        pictures[i].picId = int64_t(i + 1);
    int tapped = -1, page = -1;
    // The first row answers with 100, a value no index here can have, so a tap sent to the wrong
    // row would show.
    first->onTapPicture = [&](int) { tapped = 100; };
    second->onTapPicture = [&](int index) { tapped = index; };
    second->onScrollToPage = [&](int p) { page = p; };
    first->setListView(pictures, "13800000002");
    // The second row has to be laid after the first, since the row laid last is the one that gets
    // the taps.
    second->setListView(pictures, "13800000002");
    std::vector<Button*> buttons;
    for (auto& child : second->strip()->subviews())
        if (auto* button = dynamic_cast<Button*>(child.get()))
            buttons.push_back(button);
    ASSERT_EQ(buttons.size(), 9u);
    buttons[6]->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(tapped, 6);
    second->strip()->setContentOffset({ 330, 0 });
    // No clock step is needed, as the page is reported while the offset is being set. 330 lies
    // past the half-page mark at 160 and before the next one at 480.
    EXPECT_EQ(page, 1);
    second->strip()->setContentOffset({ 0, 0 });
    EXPECT_EQ(page, 0);
}

}
