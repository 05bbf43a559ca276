// The growing text view (heights for 1-5 lines, scrolling, the line break
// after a send, refused deletes) and the two input bars hosted by the
// preview screen: saved text across voice mode, panels, hold-to-talk.
#include "Classes/chat/input/ChatInputScreens.h"
#include "Classes/chat/input/InputBarPreview.h"
#include "Classes/chat/input/KVGrowingTextView.h"
#include "Classes/shell/Artwork.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/UiFixture.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

struct Heights : KVGrowingTextViewDelegate {
    std::vector<std::string> log;
    std::optional<bool> returns;
    void growingTextViewWillChangeHeight(KVGrowingTextView&, float h) override { log.push_back("will:" + std::to_string(int(h))); }
    void growingTextViewDidChangeHeight(KVGrowingTextView&, float h) override { log.push_back("did:" + std::to_string(int(h))); }
    void growingTextViewDidChange(KVGrowingTextView&) override { log.push_back("change"); }
    std::optional<bool> growingTextViewShouldReturn(KVGrowingTextView& v) override
    {
        log.push_back("return");
        v.setText("");
        return returns;
    }
};

class InputBars : public murrex::test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(murrex::platform::setDataRoot(m_dir.path()));
        murrex::platform::UserDefaults::standard().remove(EmojiContentView::kChoiceKey);
        window = make<Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        window = nullptr;
        UiTest::TearDown();
    }
    Ref<KVGrowingTextView> growing(KVGrowingTextViewDelegate* d)
    {
        auto v = make<KVGrowingTextView>(Rect(32, 6, 227, 44), d);
        v->setContentInset({});
        v->setMinNumberOfLines(1);
        v->setMaxNumberOfLines(4);
        v->setFont(Font::systemFont(16));
        v->sizeToFit();
        window->addSubview(v);
        return v;
    }
    Ref<InputBarPreview> host(InputBarPreview::Bar bar)
    {
        auto screen = make<InputBarPreview>(bar);
        window->setRootViewController(screen);
        screen->view();
        return screen;
    }
    // The chat bar with its artwork drawn, as the app draws it.
    Ref<InputBarPreview> drawnChatBar()
    {
        auto& art = murrex::ArtworkTable::shared();
        art.install();
        murrex::registerChatInputArtwork(art);
        return host(InputBarPreview::Bar::Chat);
    }
    // The chat bar at two pixels a point, with or without its page dots.
    static Image chatBarShot(MurrexContainView& bar, bool dots)
    {
        bar.pageControl()->setHidden(!dots);
        return Renderer::renderView(bar, 2);
    }
    murrex::test::TempDir m_dir;
    Ref<Window> window;
};

}

TEST_F(InputBars, GrowingHeightsForOneToFiveLines)
{
    Heights d;
    auto v = growing(&d);
    int minHeight = v->minHeight();
    int maxHeight = v->maxHeight();
    EXPECT_EQ(v->frame().height(), minHeight);
    EXPECT_GT(maxHeight, 3 * minHeight / 2);
    // sizeThatFits answers the minimum while empty.
    EXPECT_EQ(v->sizeThatFits({ 227, 500 }).height, minHeight);

    std::vector<int> heights;
    std::string text = "第1行";
    for (int lines = 1; lines <= 5; ++lines) {
        if (lines > 1)
            text += "\n第" + std::to_string(lines) + "行";
        v->setText(text);
        advance(0.2);
        heights.push_back(int(v->frame().height()));
    }
    EXPECT_EQ(heights[0], minHeight);
    EXPECT_LT(heights[0], heights[1]);
    EXPECT_LT(heights[1], heights[2]);
    EXPECT_LT(heights[2], heights[3]);
    EXPECT_EQ(heights[3], maxHeight);
    EXPECT_EQ(heights[4], maxHeight);
    // Scrolling came on at the fourth line and the indicators flashed once.
    EXPECT_TRUE(v->isScrollable());
    EXPECT_EQ(v->internalTextView()->flashCount(), 1);
    // Back to three lines: smaller, no scrolling.
    v->setText("a\nb\nc");
    advance(0.2);
    EXPECT_EQ(int(v->frame().height()), heights[2]);
    EXPECT_FALSE(v->isScrollable());

    // setText reports like typing: will, did (after the animation), change.
    d.log.clear();
    v->setText("x");
    advance(0.2);
    EXPECT_EQ(d.log, (std::vector<std::string> { "will:" + std::to_string(minHeight), "change", "did:" + std::to_string(minHeight) }));
    // The overlay hides while there is text.
    EXPECT_EQ(v->placeLabel()->alpha(), 0);
    v->setText("");
    EXPECT_EQ(v->placeLabel()->alpha(), 1);
    v->setDelegate(nullptr);
}

TEST_F(InputBars, TypingIntoASecondAndThirdLineKeepsTheFirstInView)
{
    Heights d;
    auto v = growing(&d);
    v->internalTextView()->becomeFirstResponder();
    // Typed a character at a time: the caret scrolls the one-line view
    // before it grows, and the grown view must not stay scrolled.
    for (const char* piece : { "这是一条比较长的短信内容，", "用来看看输入框在两行的时候", "下面会不会多出一条细线" }) {
        v->internalTextView()->insertText(piece);
        advance(0.2);
    }
    EXPECT_GT(v->frame().height(), v->minHeight());
    EXPECT_LT(v->frame().height(), v->maxHeight());
    EXPECT_EQ(v->internalTextView()->contentOffset().y, 0);
    v->setDelegate(nullptr);
}

TEST_F(InputBars, InnerTextViewCorrectsItsInsetsAndOffsets)
{
    Heights d;
    auto v = growing(&d);
    KVTextViewInternal& t = *v->internalTextView();
    // No top inset ever; a bottom inset above 8 is dropped.
    t.setContentInset({ 6, 0, 5, 0 });
    EXPECT_EQ(t.contentInset().top, 0);
    EXPECT_EQ(t.contentInset().bottom, 5);
    t.setContentInset({ 0, 0, 12, 0 });
    EXPECT_EQ(t.contentInset().bottom, 0);
    // A tall content (the field at its most lines scrolls): an offset
    // inside it keeps 8 below the last line; one past the end comes back.
    t.setScrollEnabled(true);
    double visible = t.bounds().height();
    t.setContentSize({ t.bounds().width(), visible + 100 });
    t.setContentOffset({ 0, 40 });
    EXPECT_EQ(t.contentOffset().y, 40);
    EXPECT_EQ(t.contentInset().bottom, 8);
    t.setContentOffset({ 0, 500 });
    EXPECT_EQ(t.contentOffset().y, 100);
    // A shrinking content drops the insets; an offset past a content
    // shorter than the view rests at the first line.
    t.setContentSize({ t.bounds().width(), visible - 10 });
    EXPECT_EQ(t.contentInset().bottom, 0);
    t.setContentOffset({ 0, 30 });
    EXPECT_EQ(t.contentOffset().y, 0);
    v->setDelegate(nullptr);
}

TEST_F(InputBars, SendLeavesAnEmptyFieldAndEmptyDeletesAreRefused)
{
    Heights d;
    d.returns = false;
    auto v = growing(&d);
    ASSERT_TRUE(v->becomeFirstResponder());
    v->internalTextView()->insertText("你好");
    d.log.clear();
    // Return: the host sends and empties; the line break lands and is cleared.
    v->internalTextView()->insertText("\n");
    EXPECT_EQ(v->text(), "");
    EXPECT_TRUE(v->isTextFirstResponder());
    EXPECT_EQ(d.log.front(), "return");
    // A delete in an empty field: nothing, no report.
    d.log.clear();
    v->internalTextView()->deleteBackward();
    EXPECT_TRUE(d.log.empty());
    v->setDelegate(nullptr);
}

TEST_F(InputBars, ChatBarPageDotsStandClearOfTheFieldAndTheBarsEdge)
{
    auto screen = drawnChatBar();
    auto* bar = screen->chatBar();
    ASSERT_TRUE(bar);
    // The bar without its dots, then with them.
    Image bare = chatBarShot(*bar, false);
    Image shot = chatBarShot(*bar, true);
    auto near = [](uint32_t p, uint32_t rgb, int tolerance) {
        for (int shift : { 16, 8, 0 })
            if (std::abs(int((p >> shift) & 0xff) - int((rgb >> shift) & 0xff)) > tolerance)
                return false;
        return true;
    };
    // The current page's blue dot.
    int left = -1, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < shot.pixelHeight(); ++y)
        for (int x = 0; x < shot.pixelWidth(); ++x)
            if (near(shot.pixel(x, y), 0x00abec, 24)) {
                left = left < 0 ? x : std::min(left, x);
                right = std::max(right, x);
                top = top < 0 ? y : top;
                bottom = y;
            }
    ASSERT_GE(top, 0) << "no dot drawn";
    // Over the dot's width, the field (its border or its white under-line)
    // ends above a clear row of the bar's ground (its colour at the bottom
    // edge), and a clear row of it stays below the dot.
    ASSERT_LT(bottom + 1, shot.pixelHeight()) << "the dots reach the bar's edge";
    for (int x = left; x <= right; ++x) {
        uint32_t ground = bare.pixel(x, bare.pixelHeight() - 1);
        int field = top - 1;
        while (field >= 0 && near(bare.pixel(x, field), ground, 3))
            --field;
        ASSERT_GE(field, 0) << "no field above the dots at x " << x;
        EXPECT_LT(field, top - 1) << "the dots touch the field at x " << x;
        EXPECT_TRUE(near(shot.pixel(x, top - 1), bare.pixel(x, top - 1), 3)) << "the dot's edge is on the field at x " << x;
        EXPECT_TRUE(near(shot.pixel(x, bottom + 1), ground, 3)) << "the dots touch the bar's edge at x " << x;
    }
    EXPECT_EQ(bar->pageControl()->indicatorDiameter(), 3);
}

TEST_F(InputBars, ChatBarFieldShowsItsWhiteOnlyInsideItsRoundedFrame)
{
    auto screen = drawnChatBar();
    auto* bar = screen->chatBar();
    ASSERT_TRUE(bar);
    Image shot = chatBarShot(*bar, false);
    // The field's frame: the text view's column, the bar's height; its
    // rounded border 5.5 points in from the top and the bottom.
    const Rect text = bar->textView()->frame();
    const Rect border(text.x() + 0.5, 5.5, text.width() - 1, bar->bounds().height() - 11);
    ASSERT_GT(text.maxY(), border.maxY()) << "the text view no longer reaches under the border";
    // How far a point lies outside the rounded border (negative inside).
    auto outside = [&](double x, double y) {
        const double r = 5;
        double cx = std::clamp(x, border.x() + r, border.maxX() - r);
        double cy = std::clamp(y, border.y() + r, border.maxY() - r);
        return std::hypot(x - cx, y - cy) - r;
    };
    int white = 0, looked = 0;
    for (int py = 0; py < shot.pixelHeight(); ++py)
        for (int px = 0; px < shot.pixelWidth(); ++px) {
            double x = (px + 0.5) / 2, y = (py + 0.5) / 2;
            // Within the text view's square, clear of the border's line.
            if (!text.contains({ x, y }) || outside(x, y) < 1)
                continue;
            ++looked;
            if ((shot.pixel(px, py) & 0xffffff) == 0xffffff)
                ++white;
        }
    EXPECT_GT(looked, 0);
    EXPECT_EQ(white, 0) << "the text view's white shows outside the field's frame";
}

TEST_F(InputBars, ChatBarSavedTextAndPanels)
{
    auto screen = host(InputBarPreview::Bar::Chat);
    auto* bar = screen->chatBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->frame(), Rect(0, 568 - 44, 320, 44));
    // Text, voice mode, keyboard: the text comes back with the keyboard.
    bar->textView()->setText("晚上见");
    bar->addBtn()->sendActions(ControlEvent::TouchDown);
    EXPECT_TRUE(bar->isVoiceMode());
    EXPECT_EQ(bar->textView()->text(), "");
    EXPECT_EQ(bar->textString(), "晚上见");
    bar->addBtn()->sendActions(ControlEvent::TouchDown); // already in voice mode: nothing
    EXPECT_EQ(bar->textString(), "晚上见");
    bar->keyboardBtnClick();
    EXPECT_FALSE(bar->isVoiceMode());
    EXPECT_EQ(bar->textView()->text(), "晚上见");
    EXPECT_TRUE(bar->textView()->isTextFirstResponder());

    // Voice mode, a mention put in meanwhile, the emoji button: the mention
    // stays and the saved text is dropped.
    bar->addBtn()->sendActions(ControlEvent::TouchDown);
    bar->textView()->setText("@张三 ");
    bar->emojiIconButton()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(bar->textView()->text(), "@张三 ");
    EXPECT_EQ(bar->textString(), "");
    EXPECT_TRUE(bar->emojiContentView()->superview());
    murrex::platform::RunLoop::main().drain(); // the keyboard goes down

    // "+" with the keyboard up shows the panel and closes the keyboard;
    // again, the keyboard comes back.
    bar->textView()->becomeFirstResponder();
    EXPECT_FALSE(bar->emojiContentView()->superview());
    bar->emojiButton()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_TRUE(bar->multiMediaContentView()->superview());
    EXPECT_FALSE(bar->textView()->isTextFirstResponder());
    EXPECT_EQ(bar->multiMediaContentView()->frame().height(), 195);
    murrex::platform::RunLoop::main().drain(); // the keyboard goes down
    bar->emojiButton()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_TRUE(bar->textView()->isTextFirstResponder());
    EXPECT_FALSE(bar->multiMediaContentView()->superview());

    // Leaving the chat keeps the text, drops the saved text and the panels.
    bar->setTextString("x");
    bar->resetContainView();
    EXPECT_EQ(bar->textView()->text(), "@张三 ");
    EXPECT_EQ(bar->textString(), "");
    EXPECT_FALSE(bar->textView()->isTextFirstResponder());
}

TEST_F(InputBars, ChatBarHoldToTalkThroughTheOverlay)
{
    auto screen = host(InputBarPreview::Bar::Chat);
    auto* bar = screen->chatBar();
    bar->addBtn()->sendActions(ControlEvent::TouchDown);
    bar->pressButton()->sendActions(ControlEvent::TouchDown);
    EXPECT_TRUE(bar->isTalkButtonHeld());
    EXPECT_TRUE(bar->audioRecoreAnimationView()->superview());
    // Other buttons do nothing while held.
    bar->keyboardBtnClick();
    EXPECT_TRUE(bar->isVoiceMode());
    advance(25.5);
    bar->pressButton()->sendActions(ControlEvent::TouchUpOutside);
    EXPECT_FALSE(bar->audioRecoreAnimationView()->superview());
    EXPECT_EQ(screen->sent(), (std::vector<std::string> { "[语音] 25''" }));
    EXPECT_EQ(screen->log(), (std::vector<std::string> { "recording:start", "recording:start", "recording:start", "recording:stop" }));

    // Past the limit: sent at 60 s, the later lift sends nothing.
    bar->pressButton()->sendActions(ControlEvent::TouchDown);
    advance(70);
    EXPECT_FALSE(bar->isTalkButtonHeld());
    bar->pressButton()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(screen->sent().back(), "[语音] 60''");
    EXPECT_EQ(screen->sent().size(), 2u);
}

TEST_F(InputBars, SmsBarSignStripAndSavedText)
{
    auto screen = host(InputBarPreview::Bar::SMS);
    auto* bar = screen->smsBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->frame(), Rect(0, 568 - 66, 320, 66));
    EXPECT_EQ(bar->textView()->frame().y(), 22 + 6);
    EXPECT_EQ(bar->signShow()->text(), "  —— 来自Zorbit的短信");
    // Text, voice mode, keyboard: back; more typing, emoji: what was typed stays.
    bar->textView()->setText("明天");
    bar->addBtn()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_TRUE(bar->isVoiceMode());
    bar->keyboardBtnClick();
    EXPECT_EQ(bar->textView()->text(), "明天");
    bar->textView()->setText("明天见");
    bar->emojiIconButton()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(bar->textView()->text(), "明天见");
    // The emoji panel under the SMS bar: no tabs, no send key, 180 high.
    EXPECT_TRUE(bar->emojiContentView()->staticEmojiButton()->isHidden());
    EXPECT_EQ(bar->emojiContentView()->frame().height(), 180);
    // The "+" panel: the picture and the camera only.
    EXPECT_TRUE(bar->multiMediaContentView()->presentImageView()->isHidden());
    EXPECT_EQ(bar->multiMediaContentView()->takePictureImageView()->frame(), Rect(80, 0, 80, 80));
    // A recording sends no status.
    bar->addBtn()->sendActions(ControlEvent::TouchUpInside);
    bar->pressButton()->sendActions(ControlEvent::TouchDown);
    EXPECT_TRUE(bar->micIcon()->isHighlighted());
    advance(3.5);
    bar->pressButton()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_FALSE(bar->micIcon()->isHighlighted());
    EXPECT_EQ(screen->sent(), (std::vector<std::string> { "[语音] 3''" }));
    EXPECT_TRUE(screen->log().empty());
    // The strip opens the signature editor; leaving empties the text.
    bar->signButtonClick();
    EXPECT_EQ(screen->log(), (std::vector<std::string> { "signature" }));
    bar->textView()->setText("草稿");
    bar->resetSMSEntryView();
    EXPECT_EQ(bar->textView()->text(), "");
}
