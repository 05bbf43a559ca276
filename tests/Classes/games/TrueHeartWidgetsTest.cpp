// The TrueHeart widgets on their own: the level badge, the heartbeat under
// the manual clock, the in-call tip's music setting and reports, the
// six-button panel's video decision, the set-up screen's choice cells and
// the start notice window.
#include "Classes/discover/ScenePersonalsViewController.h"
#include "Classes/discover/ScenePositionStore.h"
#include "Classes/games/trueheart/CustomAlertView.h"
#include "Classes/games/trueheart/HeartBeatAnimation.h"
#include "Classes/games/trueheart/TrueHeartCallButtonsView.h"
#include "Classes/games/trueheart/TrueHeartController.h"
#include "Classes/games/trueheart/TrueHeartEvaluateView.h"
#include "Classes/games/trueheart/TrueHeartSelectCell.h"
#include "Classes/games/trueheart/TrueHeartScreens.h"
#include "Classes/games/trueheart/TrueHeartTypes.h"
#include "Classes/shell/Artwork.h"
#include "Classes/games/trueheart/TureHeatTipView.h"
#include "Classes/shell/GlobalSettings.h"
#include "core/core_files/MurrexCore/MediaFunctions.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "tests/Classes/im/ImTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace murrex;
using namespace murrex::platform::ui;
using platform::PlistValue;
using platform::UserDefaults;

namespace {

// Gives the widget tests a private data directory, default settings and a clock that stands still
// until a test advances it, so that animations and delays can be checked at exact moments.
class TrueHeartWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data root is set before anything else because the stores used by the tests lie below
        // it. The settings are a process-wide global, so they are reset here or one test's sex
        // would leak into the next.
        platform::setDataRoot(data.path());
        setGlobalSettingsDefaults(g_settings);
        registerTrueHeartArtwork(ArtworkTable::shared());
    }
    void TearDown() override
    {
        // Speaker and microphone state outlives a test: the panel test switches the real speaker
        // flag. Both are put back whether or not the test passed.
        core::setSpeakerOn(false);
        core::setMicrophoneOn(true);
    }
    // Stores the list as the game does under its cost key, from which the mode cells read. The
    // positions are those of the start reply, so { "45", "8", "1" } means 45 seconds, 8 Zorbit and
    // the yellow privilege.
    static void setCosts(std::vector<std::string> costs)
    {
        PlistValue::Array list;
        for (auto& c : costs)
            list.emplace_back(c);
        UserDefaults::account().set(TrueHeartDefaultsKeys::Cost, PlistValue(std::move(list)));
    }
    murrex::test::TempDir data;
    im::test::ManualClockScope time;
};

}

TEST_F(TrueHeartWidgetsTest, BadgeShowsRateLevelKeywordAndWhose)
{
    // A rate of "0" or an empty one shows "无", meaning no rating yet, but "0%" is a real rate and
    // is shown as it stands.
    struct Case {
        const char* rate;
        const char* level;
        const char* shownRate;
        const char* keyword;
    } cases[] = {
        { "0", "Lv:5", "无", "5" },
        { "", "5", "无", "" },
        { "0%", "a:b:c", "0%", "" },
        { "87%", "等级:Lv2", "87%", "Lv2" },
    };
    // One badge serves all rows, so each call also has to replace what the row before left in the
    // labels.
    auto badge = make<TrueHeartEvaluateView>(Rect(0, 0, 83, 76));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        badge->setDengJiAndHaoPinValue(c.rate, c.level, true);
        EXPECT_EQ(badge->haoPinLabe()->text(), c.shownRate);
        EXPECT_EQ(badge->dengJiLabel()->text(), c.level) << "the whole level shows";
        EXPECT_EQ(badge->tipLabel()->text(), "我的好评率");
    }
    badge->setDengJiAndHaoPinValue("1", "Lv:1", false);
    EXPECT_EQ(badge->tipLabel()->text(), "TA的好评率");
}

TEST_F(TrueHeartWidgetsTest, HeartbeatBeatsEveryFiveSecondsAndStopsGrey)
{
    // Kind 0 draws the curve and the heart. Its top lies 30 above verticalBase(), so the expected
    // 338 puts the base at 368 on this screen.
    auto beat = make<HeartBeatAnimation>(0);
    EXPECT_DOUBLE_EQ(beat->frame().minY(), HeartBeatAnimation::verticalBase() - 30);
    EXPECT_DOUBLE_EQ(beat->frame().minY(), 338) << "a 640 x 1136 screen";
    beat->Start();
    // A second start while beating must not set up a second run; the single Stop below has to
    // silence everything.
    beat->Start();
    EXPECT_TRUE(beat->isBeating());
    EXPECT_TRUE(beat->curveView()->isAnimating()) << "a beat at once";
    time.advance(1.2);
    EXPECT_FALSE(Animator::hasAnimations(*beat->heartView())) << "the heart pulses from 1.5 s";
    // Stopped at 1.2 s, before the pulse is due at 1.5 s. The extra second takes the clock to 2.2
    // s, where a pulse left pending would have started.
    beat->Stop();
    time.advance(1);
    EXPECT_FALSE(Animator::hasAnimations(*beat->heartView())) << "a stop within 1.5 s cancels the pulse";
    EXPECT_FALSE(beat->curveView()->isAnimating());
    EXPECT_FALSE(beat->isBeating());

    beat->Start();
    // This time the clock passes 1.5 s, so the heart pulses; five more seconds reach the next beat
    // and the view must still be beating.
    time.advance(1.6);
    EXPECT_TRUE(Animator::hasAnimations(*beat->heartView()));
    time.advance(5);
    EXPECT_TRUE(beat->isBeating());
    beat->Stop();

    // Kind 1 builds no subviews, so Start and Stop must cope with a missing heart and curve.
    // Reaching the end without a crash is the check.
    auto gold = make<HeartBeatAnimation>(1);
    EXPECT_TRUE(gold->subviews().empty());
    gold->Start();
    gold->Stop();
}

namespace {

// Writes down each report as text so that a test can compare the whole sequence. answersMicReport
// lets a test play a delegate that does not handle the microphone tip.
struct TipReports final : TureHeatTipViewDelegate {
    std::vector<std::string> seen;
    bool answersMicReport = true;
    void clickTureHeatTipView(TureHeatTipView& tip) override { seen.push_back("click " + std::to_string(tip.getTipType())); }
    void tureHeatHandsFreeTipClick(TureHeatTipView&, bool playing) override { seen.push_back(playing ? "music on" : "music off"); }
    void tureHeatHandsMicTipClick(TureHeatTipView&) override { seen.push_back("mic"); }
    bool answersMic() const override { return answersMicReport; }
};

}

TEST_F(TrueHeartWidgetsTest, TipMusicSettingAndReportsByType)
{
    TipReports reports;
    // The key has to be absent at first, because the test checks that merely reading the setting
    // writes the default "on" back to the store.
    UserDefaults::standard().remove(TrueHeartDefaultsKeys::TipMusicPlaying);
    auto handsFree = make<TureHeatTipView>(Rect(260, 60, 60, 40));
    handsFree->setDelegate(&reports);
    handsFree->setTipType(1);
    handsFree->setTrueHeartMuteMode();
    EXPECT_TRUE(UserDefaults::standard().contains(TrueHeartDefaultsKeys::TipMusicPlaying)) << "the first read stores on";
    EXPECT_EQ(handsFree->icon()->accessibilityLabel(), "等待音乐开");
    // A touch on a type 1 tip flips the stored setting, redraws the icon and reports the new
    // state, so music that was on yields "music off".
    handsFree->touchesEnded({});
    EXPECT_FALSE(TureHeatTipView::musicIsPlaying());
    EXPECT_EQ(handsFree->icon()->accessibilityLabel(), "等待音乐关");
    EXPECT_EQ(reports.seen, (std::vector<std::string> { "music off" }));

    reports.seen.clear();
    // Touch and link are both tried on each tip, which is why types 4 and 7 appear twice in the
    // expected list. The link call returns true for types 0 and 3 too, although they report
    // nothing.
    for (int type : { 0, 3, 4, 7 }) {
        auto tip = make<TureHeatTipView>(Rect(20, 190, 280, 49));
        tip->setDelegate(&reports);
        tip->setTipType(type);
        tip->setMessage("匹配失败，试试选择全国扩大匹配范围", Color::black(), "选择全国", Color::black(), "TrueHeartQuanGuoMode",
            Font::boldSystemFont(14));
        tip->touchesEnded({});
        EXPECT_TRUE(tip->attributedLabelShouldFollowLink(*tip->messageLabel(), "TrueHeartQuanGuoMode"));
    }
    EXPECT_EQ(reports.seen, (std::vector<std::string> { "click 4", "click 4", "click 7", "click 7" }))
        << "types 0 and 3 report nothing; 4 to 7 report a touch and a link alike";

    reports.seen.clear();
    reports.answersMicReport = false;
    auto mic = make<TureHeatTipView>(Rect(0, 0, 60, 40));
    mic->setDelegate(&reports);
    mic->setTipType(2);
    mic->setTrueHeartMicMode();
    // The pointer is kept only to be compared: a redraw would replace the icon view, so an
    // unchanged address shows that the tip left itself alone when its delegate does not answer.
    View* icon = mic->icon();
    mic->touchesEnded({});
    EXPECT_EQ(mic->icon(), icon) << "no report, no redraw";
    EXPECT_TRUE(reports.seen.empty());
}

TEST_F(TrueHeartWidgetsTest, LongTipMessageGrowsTheTipAndStaysCentred)
{
    // The tip starts only 20 high, too little for a text that wraps at this width. It must grow
    // downwards, with its top fixed at 190, and keep the label in the vertical middle to within
    // half a point.
    auto tip = make<TureHeatTipView>(Rect(20, 190, 280, 20));
    tip->setMessage("匹配失败，试试选择全国扩大匹配范围，匹配失败，试试选择全国扩大匹配范围，匹配失败", Color::black(), "选择全国", Color::black(),
        "TrueHeartQuanGuoMode", Font::boldSystemFont(14));
    EXPECT_GT(tip->frame().height(), 20);
    EXPECT_DOUBLE_EQ(tip->frame().minY(), 190);
    EXPECT_NEAR(tip->messageLabel()->center().y, tip->frame().height() / 2, 0.5);
}

namespace {

// Records the panel's reports in order. Hands-free also flips the real speaker flag, because the
// panel leaves the switching to its delegate and the mode check below looks at the result.
struct PanelTaps final : TrueHeartCallButtonsViewDelegate {
    std::vector<std::string> seen;
    void trueHeartCallButtonAddFriend(TrueHeartCallButtonsView&) override { seen.push_back("friend"); }
    void trueHeartCallButtonGift(TrueHeartCallButtonsView&) override { seen.push_back("gift"); }
    void trueHeartCallButtonVideoShowTip(TrueHeartCallButtonsView&) override { seen.push_back("video offer"); }
    void trueHeartCallButtonVideo(TrueHeartCallButtonsView&) override { seen.push_back("video"); }
    void trueHeartCallButtonHandsFree(TrueHeartCallButtonsView&) override
    {
        seen.push_back("hands-free");
        core::setSpeakerOn(!core::isSpeakerOn());
    }
    void trueHeartCallButtonMute(TrueHeartCallButtonsView&) override { seen.push_back("mute"); }
    void trueHeartCallButtonLahei(TrueHeartCallButtonsView&) override { seen.push_back("block"); }
};

}

TEST_F(TrueHeartWidgetsTest, PanelVideoDecisionModesAndFee)
{
    PanelTaps taps;
    auto panel = make<TrueHeartCallButtonsView>(Rect(19, 0, 282, 92), 0);
    panel->setDelegate(&taps);
    // Pressed first, the button reports the offer to pay. Under the title "接受视频" the user is
    // accepting the partner's video and it starts directly. The third press follows the fee and
    // starts the video without a second offer.
    panel->startVideo();
    panel->setVideoButtonTitle("接受视频");
    panel->startVideo();
    panel->setVideoButtonTitle("视频");
    EXPECT_TRUE(panel->takeVideoFee());
    EXPECT_FALSE(panel->takeVideoFee()) << "one fee a call";
    panel->startVideo();
    EXPECT_EQ(taps.seen, (std::vector<std::string> { "video offer", "video", "video" }));

    taps.seen.clear();
    // Mode 5 wants the loudspeaker on, but the delegate's action is a toggle. The panel must look
    // at the current state first, or a speaker that is already on would be switched off.
    core::setSpeakerOn(true);
    panel->setCallButtonsViewMode(5);
    EXPECT_TRUE(taps.seen.empty()) << "a loudspeaker already on stays on";
    core::setSpeakerOn(false);
    panel->setCallButtonsViewMode(5);
    EXPECT_EQ(taps.seen, (std::vector<std::string> { "hands-free" }));
    EXPECT_TRUE(core::isSpeakerOn());

    // Mode 6 disables the top right button, and a panel built with kind 1 has it disabled from the
    // start.
    panel->setCallButtonsViewMode(6);
    EXPECT_FALSE(panel->rightTopButton()->isEnabled());
    auto gold = make<TrueHeartCallButtonsView>(Rect(19, 0, 282, 92), 1);
    EXPECT_FALSE(gold->rightTopButton()->isEnabled());
}

TEST_F(TrueHeartWidgetsTest, PartnerSexCellMarksAndStoresChoices)
{
    // The left button names the opposite sex, so its meaning depends on the user. The stored value
    // does not: "1" is 男生 for everybody. Hence "1" marks the right button for a man and the left
    // one for a woman. Nothing stored selects the opposite sex, and an unknown value such as "7"
    // marks neither button.
    struct Case {
        int ownMale;
        const char* stored;
        const char* left;
        bool leftMarked;
        bool noMark;
    } cases[] = {
        { 1, nullptr, "女生", true, false },
        { 1, "1", "女生", false, false },
        { 0, "0", "男生", false, false },
        { 0, "1", "男生", true, false },
        { 1, "7", "女生", false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ownMale) + (c.stored ? c.stored : "-"));
        g_settings.isMale = uint8_t(c.ownMale);
        // An absent key and a stored value are different cases, so a row without a value has to
        // remove what the previous row wrote.
        if (c.stored)
            UserDefaults::account().set(TrueHeartDefaultsKeys::SelectSex, PlistValue(std::string(c.stored)));
        else
            UserDefaults::account().remove(TrueHeartDefaultsKeys::SelectSex);
        auto cell = make<TrueHeartSelectCell>();
        cell->initCellWithRow(0);
        EXPECT_EQ(cell->buttonL()->title(), c.left);
        EXPECT_EQ(cell->noMark(), c.noMark);
        if (!c.noMark) {
            EXPECT_EQ(cell->buttonLeftSelected(), c.leftMarked);
        }
    }
    g_settings.isMale = 1;
    auto cell = make<TrueHeartSelectCell>();
    cell->initCellWithRow(0);
    cell->changeButtonState(*cell->buttonR());
    EXPECT_EQ(UserDefaults::account().string(TrueHeartDefaultsKeys::SelectSex), "1") << "a male user tapping 男生";

    // The same cell is now set up as the place row, where the left button is 同城 and stores "0"
    // under a key of its own. isTheSameCity() then answers from the store, not from this cell.
    cell->initCellWithRow(1);
    EXPECT_EQ(cell->buttonL()->title(), "同城");
    cell->changeButtonState(*cell->buttonL());
    EXPECT_EQ(UserDefaults::account().string(TrueHeartDefaultsKeys::SelectLoc), "0");
    EXPECT_TRUE(TrueHeartSelectCell::isTheSameCity());

    // The city label hides when the cell is laid out, not while it draws.
    cell->labelCity()->setHidden(false);
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_TRUE(cell->labelCity()->isHidden());
    cell->labelCity()->setHidden(false);
    // The label was shown again by hand after the layout. Drawing must not hide it once more,
    // which would happen if the hiding sat in the drawing code.
    Renderer::renderView(*cell);
    EXPECT_FALSE(cell->labelCity()->isHidden()) << "drawing only draws";
}

TEST_F(TrueHeartWidgetsTest, ModeRowsMarkStoredRowAndForceRowOneForYellowUsers)
{
    // Cells decide on their mark while they are being set up, so fresh ones are built after each
    // change to the store.
    auto rows = [] {
        std::vector<Ref<TrueHeartSelectCell1>> cells;
        for (int row = 0; row < 3; ++row) {
            cells.push_back(make<TrueHeartSelectCell1>());
            cells.back()->initCellWithRow(row);
        }
        return cells;
    };
    auto marked = [](const std::vector<Ref<TrueHeartSelectCell1>>& cells) {
        std::vector<bool> out;
        for (auto& c : cells)
            out.push_back(c->beSelected());
        return out;
    };
    EXPECT_EQ(marked(rows()), (std::vector<bool> { true, false, false })) << "nothing stored: row 0";
    UserDefaults::account().set(TrueHeartDefaultsKeys::SelectMode, PlistValue(std::string("2")));
    EXPECT_EQ(marked(rows()), (std::vector<bool> { false, false, true }));
    // The third cost entry, "1", grants the yellow privilege. It overrides the stored choice: row
    // 2 is still saved, yet row 1 is marked.
    setCosts({ "45", "8", "1" });
    auto yellow = rows();
    EXPECT_EQ(marked(yellow), (std::vector<bool> { false, true, false }));
    EXPECT_EQ(yellow[0]->label2()->text(), "（需8Zorbit,通话45秒后扣除）");
    ASSERT_TRUE(yellow[1]->yellowLine());
    // Table cells are set up again when they are reused. The yellow line must be replaced then,
    // not added a second time, so the attributed labels in the content view are counted.
    yellow[1]->initCellWithRow(1);
    int lines = 0;
    for (auto& sub : yellow[1]->contentView()->subviews())
        lines += std::string(sub->className()) == "PDAttributedLabel";
    EXPECT_EQ(lines, 1) << "set up twice, one yellow-diamond line";
}

TEST_F(TrueHeartWidgetsTest, StartNoticeWindowGrowsWithTheTextAndReportsThePress)
{
    // The height of a one-line text is the yardstick: the window adds a fixed 83 to the text
    // height. The button starts 22 + text + 10 from the top, which leaves 51 of the 83 for the
    // button and the space below it.
    const double line = CustomAlertView::noticeHeight("一行");
    auto window = make<CustomAlertView>("一行");
    EXPECT_DOUBLE_EQ(window->myView()->frame().height(), line + 83);
    auto notice = make<CustomAlertView>(CustomAlertView::firstGameNotice());
    EXPECT_GT(notice->myView()->frame().height(), line + 83);
    EXPECT_DOUBLE_EQ(notice->cancelButton()->frame().minY(), 22 + CustomAlertView::noticeHeight(CustomAlertView::firstGameNotice()) + 10);
    int pressed = 0;
    notice->onPress = [&] { ++pressed; };
    notice->show();
    EXPECT_EQ(notice->windowLevel(), WindowLevel::Alert);
    notice->pressCancelButton(*notice->cancelButton());
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(notice->backGroundView()->superview(), nullptr) << "the dimming goes at the press";
    // The window itself goes after a short animation on the manual clock, later than the dimming,
    // which is removed during the press.
    time.advance(0.3);
    EXPECT_FALSE(notice->isOnScreen());
}

namespace {

TEST_F(TrueHeartWidgetsTest, SameCityPlaceComesFromTheOpenSceneList)
{
    auto& defaults = UserDefaults::standard();
    defaults.set(TrueHeartDefaultsKeys::FirstUseGps, PlistValue(std::string("not_first_use")));
    // Stores a place and asks a newly made controller for it, so no result of an earlier call can
    // linger in the object under test.
    auto place = [&](PlistValue::Dictionary stored) {
        defaults.set(ScenePosition::kLocationInfo, PlistValue(std::move(stored)));
        auto setUp = make<TrueHeartController>();
        setUp->getUserLocationByGPS(false);
        return setUp->userLocation();
    };
    const std::string shenzhen = processOriginalLoc("广东省-深圳市");
    // Were the expected place empty, the checks below could not tell a found place from none.
    ASSERT_FALSE(shenzhen.empty());
    // No scene list open: only the ranking's location manager could name
    // a place, and it has none here.
    EXPECT_EQ(place({ { "State", "广东省" }, { "City", "深圳市" } }), "");
    // An open scene list names its stored place and keeps its position fresh.
    auto scenes = make<ScenePersonalsViewController>(ScenePersonalsViewController::Actions {});
    // The call is made for its effect, its result is dropped: the scene list has to be open, not
    // merely constructed, before it can name a place.
    scenes->view();
    EXPECT_EQ(place({ { "State", "广东省" }, { "City", "深圳市" } }), shenzhen);
    // Half a place is none.
    EXPECT_EQ(place({ { "State", "广东省" } }), "");
    EXPECT_EQ(place({ { "City", "深圳市" } }), "");
    scenes = nullptr;
    EXPECT_EQ(place({ { "State", "广东省" } }), "");
}

}

