// The cycling label on the manual clock: which pair shows, where it moves,
// and what an interrupted transition leaves behind.
#include "Classes/widgets/ZQCyclingLabel.h"

#include "platform/ui/Animator.h"

#include "UiFixture.h"

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

class CyclingLabelTest : public murrex::test::UiTest {
protected:
    Ref<ZQCyclingLabel> makeBanner(int effect)
    {
        auto label = make<ZQCyclingLabel>(Rect(10, 0, 120, 20), effect);
        label->setTransitionDuration(0.5);
        return label;
    }
};

}

TEST_F(CyclingLabelTest, WithoutAnimationTheTextShowsAtOnce)
{
    auto banner = makeBanner(3);
    banner->setText("", false);
    EXPECT_EQ(banner->currentLabel(), banner->labels()[1].get());
    EXPECT_TRUE(banner->labels()[0]->isHidden());
    EXPECT_TRUE(banner->images()[1]->isHidden()); // empty text: no logo

    banner->setText(" ", false);
    EXPECT_EQ(banner->text(), " ");
    EXPECT_FALSE(banner->images()[0]->isHidden()); // a blank still has the logo
    EXPECT_EQ(banner->images()[0]->frame(), Rect(0, 0, 14, 12));
    EXPECT_EQ(banner->labels()[0]->frame(), Rect(17, 0, 120, 20));
    EXPECT_TRUE(banner->labels()[1]->isHidden());
}

TEST_F(CyclingLabelTest, ScrollUpMovesTextAndLogoFromBelowToTheMiddle)
{
    auto banner = makeBanner(16);
    banner->setText("", false);
    banner->setText("新消息", true);
    Label& in = *banner->labels()[0];
    Label& out = *banner->labels()[1];
    ImageView& logo = *banner->images()[0];
    // The model holds the end; the screen starts just below the view.
    EXPECT_DOUBLE_EQ(in.frame().y(), 0);
    EXPECT_DOUBLE_EQ(Animator::presentation(in).center.y - 10, 20);
    EXPECT_DOUBLE_EQ(Animator::presentation(logo).center.y - 6, 20);
    EXPECT_DOUBLE_EQ(out.frame().y(), -20);
    advance(0.25);
    EXPECT_FALSE(out.isHidden());
    advance(0.25);
    EXPECT_DOUBLE_EQ(logo.frame().y(), 4); // round(20 / 2) - 12 / 2
    EXPECT_TRUE(out.isHidden());
    EXPECT_FALSE(in.isHidden());
}

TEST_F(CyclingLabelTest, ScrollDownLeavesTheLogoInPlace)
{
    auto banner = makeBanner(32);
    banner->setText("一", false);
    banner->setText("二", true);
    EXPECT_DOUBLE_EQ(Animator::presentation(*banner->labels()[0]).center.y - 10, -20);
    EXPECT_DOUBLE_EQ(Animator::presentation(*banner->images()[0]).center.y - 6, 0);
    EXPECT_DOUBLE_EQ(banner->labels()[1]->frame().y(), 20);
}

TEST_F(CyclingLabelTest, EffectZeroCrossFadesTheLogoButEffectThreeDoesNot)
{
    auto zero = make<ZQCyclingLabel>(Rect(0, 0, 120, 20), 0);
    EXPECT_FALSE(zero->hasTransitionSteps());
    zero->setText("一", false);
    zero->setText("二", true);
    EXPECT_DOUBLE_EQ(Animator::presentation(*zero->images()[0]).alpha, 0);
    EXPECT_DOUBLE_EQ(Animator::presentation(*zero->labels()[0]).alpha, 0);

    auto three = make<ZQCyclingLabel>(Rect(0, 0, 120, 20), 3);
    three->setText("一", false);
    three->setText("二", true);
    EXPECT_DOUBLE_EQ(Animator::presentation(*three->images()[0]).alpha, 1); // new logo at once
    EXPECT_DOUBLE_EQ(Animator::presentation(*three->labels()[0]).alpha, 0);
    EXPECT_FALSE(three->images()[1]->isHidden()); // old logo stays until the end
    advance(0.3);
    EXPECT_TRUE(three->images()[1]->isHidden());

    // Setting 0 later keeps the earlier steps.
    three->setTransitionEffect(0);
    EXPECT_TRUE(three->hasTransitionSteps());
}

TEST_F(CyclingLabelTest, InterruptedTransitionLeavesTheOldLabelVisible)
{
    auto banner = makeBanner(3);
    banner->setText("一", false); // label 1 shows
    banner->setText("二", true); // label 0 comes in, label 1 leaves
    advance(0.2);
    banner->setText("三", true); // label 1 comes back, interrupting
    // The first transition was cut short: its outgoing label is not hidden.
    EXPECT_FALSE(banner->labels()[1]->isHidden());
    advance(0.5);
    EXPECT_EQ(banner->text(), "三");
    EXPECT_FALSE(banner->labels()[1]->isHidden());
    EXPECT_TRUE(banner->labels()[0]->isHidden()); // the second one finished
}

TEST_F(CyclingLabelTest, AppearanceGoesToBothLabels)
{
    auto banner = makeBanner(16);
    banner->setFont(Font::systemFont(13));
    banner->setTextColor(Color::whiteColor());
    for (auto& label : banner->labels()) {
        EXPECT_EQ(label->font(), Font::systemFont(13));
        EXPECT_EQ(label->textColor(), Color::whiteColor());
    }
}

// A long text shrinks no further than the minimum font size on both labels,
// and the baseline rule decides where the shrunk line sits.
TEST_F(CyclingLabelTest, MinimumFontSizeAndBaselineAdjustmentReachBothLabels)
{
    auto banner = makeBanner(0);
    banner->setFont(Font::systemFont(20));
    banner->setNumberOfLines(1);
    banner->setAdjustsFontSizeToFitWidth(true);
    banner->setMinimumFontSize(14);
    banner->setBaselineAdjustment(BaselineAdjustment::AlignCenters);
    banner->setText("一段很长很长很长很长很长很长的文字", false);
    EXPECT_DOUBLE_EQ(banner->minimumFontSize(), 14);
    EXPECT_EQ(banner->baselineAdjustment(), BaselineAdjustment::AlignCenters);
    for (auto& label : banner->labels()) {
        EXPECT_DOUBLE_EQ(label->minimumFontSize(), 14);
        EXPECT_EQ(label->baselineAdjustment(), BaselineAdjustment::AlignCenters);
    }
    Label& shown = *banner->currentLabel();
    EXPECT_DOUBLE_EQ(shown.fittedFont().size(), 14);
    Rect centred = shown.textRect();
    EXPECT_NEAR(centred.midY(), shown.bounds().midY(), 0.5);

    // On the baseline the full-size line would have: lower than centred.
    banner->setBaselineAdjustment(BaselineAdjustment::AlignBaselines);
    Rect onBaseline = shown.textRect();
    double fullTop = std::max(0.0, (shown.bounds().height() - shown.sizeThatFits({}).height) / 2);
    EXPECT_GT(onBaseline.y(), centred.y());
    EXPECT_NEAR(onBaseline.y() + Font::systemFont(14).ascender(), fullTop + Font::systemFont(20).ascender(), 0.01);
    banner->setBaselineAdjustment(BaselineAdjustment::None);
    EXPECT_LT(shown.textRect().y(), onBaseline.y());

    // A short text is not shrunk and stays centred whatever the rule.
    banner->setText("短", false);
    EXPECT_DOUBLE_EQ(banner->currentLabel()->fittedFont().size(), 20);
}
