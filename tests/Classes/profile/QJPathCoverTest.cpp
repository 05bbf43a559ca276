// The profile cover: the banner's stretch and slide as a table of page
// offsets, the badge row, the strip's keys; the growth level's table.
#include "Classes/profile/QJPathCover.h"

#include "UiFixture.h"

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

// Feeds page offsets, badge flags and named values to the profile cover and compares the frames,
// pictures and texts that result. The cover keeps state between calls: a picture stays where it
// was last put, badges are reused, and labels keep their text when a later set leaves them out. A
// test therefore makes a new cover where a clean start matters and reuses one where the kept state
// is the point. The growth level is checked apart from the cover, first as a plain calculation and
// then as a placement of text and icons.
class QJPathCoverTest : public test::UiTest { };

TEST_F(QJPathCoverTest, TheBannerStretchesOnPullAndSlidesAtHalfSpeed)
{
    struct Case {
        double contentOffset;
        // The movement is measured from an offset of 5. Below it the banner grows by the
        // difference and moves up by as much: -35 is 40 short, so y is -40 and the height 240.
        // Above it the banner stands still and the picture's centre moves by half: 60 gives 100 +
        // 55 / 2 = 127.5.
        double bannerY, bannerHeight, pictureCentreY;
    };
    // A cover 200 high: the picture (200 + 2 x 70 high) is centred at 100.
    const Case cases[] = {
        { -35, -40, 240, 120 },
        { 3, -2, 202, 101 },
        { 5, 0, 200, 100 },
        { 60, 0, 200, 127.5 },
        { 204, 0, 200, 199.5 },
    };
    for (const Case& c : cases) {
        auto cover = make<QJPathCover>(Rect { 0, 0, 320, 200 });
        cover->scrollToOffset(c.contentOffset);
        EXPECT_EQ(cover->bannerView()->frame().y(), c.bannerY) << c.contentOffset;
        EXPECT_EQ(cover->bannerView()->frame().height(), c.bannerHeight) << c.contentOffset;
        EXPECT_DOUBLE_EQ(cover->bannerImageView()->center().y, c.pictureCentreY) << c.contentOffset;
    }
    // Past the banner's height the picture stays where it last was.
    auto cover = make<QJPathCover>(Rect { 0, 0, 320, 200 });
    cover->scrollToOffset(150);
    double centre = cover->bannerImageView()->center().y;
    // Here 400 - 5 is beyond the banner's 200, so the centre set by the offset of 150 is kept.
    cover->scrollToOffset(400);
    EXPECT_EQ(cover->bannerImageView()->center().y, centre);
    // Back from a pull, the banner takes its own place again.
    cover->scrollToOffset(-50);
    // The pull before this left the banner stretched, so scrolling up has to reset both its place
    // and its height.
    cover->scrollToOffset(30);
    EXPECT_EQ(cover->bannerView()->frame().y(), 0);
    EXPECT_EQ(cover->bannerView()->frame().height(), 200);
}

TEST_F(QJPathCoverTest, TheBadgeRowIsBuiltOnceAndLitByTheNumbers)
{
    auto cover = make<QJPathCover>(Rect { 0, 0, 320, 200 });
    cover->arrayCompetenceNum = { "1", "0", "0", "1", "0" };
    cover->updatePrivilege();
    // The second call has to reuse the five badges. The count at the end of the test would go
    // below zero if it added more.
    cover->updatePrivilege();
    int badges = 0;
    for (int i = 0; i < 5; ++i) {
        auto* badge = dynamic_cast<ImageView*>(cover->showView()->viewWithTag(100 + i));
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->frame().x(), 100 + 20 * i);
        const char* expected[] = { "person_vipDioamd", "person_redDioamd_dark", "person_yellowDioamd_dark", "person_blueDioamd",
            "person_noPhoneNum" };
        // The numbers are matched to the badges by position: "1" picks the lit picture and "0" the
        // dark one, or for the last badge the picture for no phone number.
        EXPECT_EQ(badge->image().name(), expected[i]) << i;
        ++badges;
    }
    for (auto& sub : cover->showView()->subviews())
        badges -= sub->tag() >= 100 && sub->tag() < 105;
    EXPECT_EQ(badges, 0);
}

TEST_F(QJPathCoverTest, TheStripTakesOnlyTheKeysGiven)
{
    auto cover = make<QJPathCover>(Rect { 0, 0, 320, 200 });
    // The gold icon joins the strip only once a gold value has been given.
    EXPECT_FALSE(cover->imageView_gold()->superview());
    cover->setInfo({ { QJPathCover::kUserName, "小明" }, { QJPathCover::kGold, "88" }, { QJPathCover::kGrowUp, "240" } });
    EXPECT_EQ(cover->userNameLabel()->text(), "小明");
    EXPECT_EQ(cover->golaLabel()->text(), "88");
    EXPECT_TRUE(cover->imageView_gold()->superview());
    EXPECT_EQ(cover->growingView()->growingVlaue(), "240");
    cover->setInfo({ { QJPathCover::kZorbit, "125" } });
    // The second set holds only the zorbit value, so the name from the first one stays.
    EXPECT_EQ(cover->userNameLabel()->text(), "小明");
    EXPECT_EQ(cover->zorbitLabel()->text(), "125");
    int heads = 0;
    cover->headClick = [&] { ++heads; };
    cover->avatarButton()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(heads, 1);
}

TEST_F(QJPathCoverTest, TheGrowthLevelFollowsTheValue)
{
    struct Case {
        const char* value;
        long level, crowns, suns, mouths, stars;
    };
    // Level n starts at 4n² + 16n: 20 for 1, 240 for 6, 5760 for 36, so 5759 is still level 35.
    // The icons write the level in sixes, with a crown worth 216, a sun 36, a mouth 6 and a star
    // 1; 35 is 5 mouths and 5 stars. Negative values fit the same curve with the sign of n
    // dropped: -12 belongs to -1 and -16, its lowest point, to -2. Below that there is no solution
    // and the level is 0, as it is for text that is not a number.
    for (const Case& c : { Case { "0", 0, 0, 0, 0, 0 }, { "19", 0, 0, 0, 0, 0 }, { "", 0, 0, 0, 0, 0 }, { "abc", 0, 0, 0, 0, 0 },
             { "20", 1, 0, 0, 0, 1 }, { "240", 6, 0, 0, 1, 0 }, { "5759", 35, 0, 0, 5, 5 }, { "5760", 36, 0, 1, 0, 0 },
             { "190080", 216, 1, 0, 0, 0 }, { "-12", 1, 0, 0, 0, 1 }, { "-16", 2, 0, 0, 0, 2 }, { "-17", 0, 0, 0, 0, 0 } }) {
        auto level = GrowingValueView::levelOf(c.value);
        EXPECT_EQ(level.level, c.level) << c.value;
        EXPECT_EQ(level.text, "LV" + std::to_string(c.level)) << c.value;
        EXPECT_EQ((std::vector<long> { level.crowns, level.suns, level.mouths, level.stars }),
            (std::vector<long> { c.crowns, c.suns, c.mouths, c.stars }))
            << c.value;
    }
    GrowingValueView view(Rect { 0, 0, 300, 20 });
    view.setGrowingVlaue("0");
    auto none = view.placement(300);
    // With no icons the text itself ends at the right edge.
    EXPECT_DOUBLE_EQ(none.textX + none.textWidth, 300);
    view.setGrowingVlaue("308"); // level 7: one mouth, one star
    auto seven = view.placement(300);
    // Two icons take 32 points at the right edge, and the text ends where they begin.
    EXPECT_DOUBLE_EQ(seven.textX + seven.textWidth, 300 - 32);
    view.setDrawType(1);
    auto left = view.placement(300);
    EXPECT_EQ(left.textX, 0);
    // Draw type 1 lays out from the left instead, with the text at 0 and the first icon directly
    // after it.
    EXPECT_DOUBLE_EQ(left.iconX.front(), left.textWidth);
}

}
