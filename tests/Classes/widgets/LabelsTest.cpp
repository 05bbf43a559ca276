// Keyword labels: which range takes the keyword colour, default colours,
// the emoji preview cut, and what the link label's tags do.
#include "Classes/widgets/CustomLabel.h"
#include "Classes/widgets/HyperLinkLabel.h"
#include "Classes/widgets/MurRexLabel.h"
#include "Classes/widgets/UIColorLabel.h"
#include "Classes/widgets/WidgetHooks.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Text.h"

#include "UiFixture.h"

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

// Feeds text, keywords and touches to the labels and reads back what they produced: colours in the
// attributed text, subviews, clip rectangles, and a log of hook calls and notifications. The range
// search is checked alone first, then the labels that colour its result. Colours are read through
// one helper that takes a position in UTF-16 units and needs a label whose attributed text is
// already set. The widget hooks are shared by the process, so the tests that fill them empty them
// again before their captured locals go away.
std::optional<Color> colorAt(const Label& label, size_t index)
{
    return label.attributedText()->attributesAt(index).color;
}

}

TEST(KeywordHighlight, FirstCaseInsensitiveMatchInUtf16Units)
{
    // Expected ranges are start and length. In "王小明 Wang" three characters and a space come first,
    // so the match is { 4, 4 }. Full-width letters match without regard to case too. An empty
    // keyword, an empty text, or a keyword longer than the text gives no range.
    struct Case {
        const char* text;
        const char* keyword;
        std::optional<TextRange> expected;
    } cases[] = {
        { "Zhang San", "san", TextRange { 6, 3 } },
        { "san san", "san", TextRange { 0, 3 } },
        { "张三丰", "三", TextRange { 1, 1 } },
        { "王小明 Wang", "WANG", TextRange { 4, 4 } },
        { "李四李四", "李四", TextRange { 0, 2 } },
        { "😀张三", "张", TextRange { 2, 1 } }, // the emoji is two UTF-16 units
        { "ＡＢＣ全角", "ａｂｃ", TextRange { 0, 3 } },
        { "张三", "", std::nullopt },
        { "", "张", std::nullopt },
        { "张三", "王", std::nullopt },
        { "张", "张三", std::nullopt },
    };
    // The text and keyword are added to the failure message because the rows share one assertion.
    for (const auto& c : cases)
        EXPECT_EQ(firstKeywordRange(c.text, c.keyword), c.expected) << c.text << " / " << c.keyword;
}

TEST(KeywordHighlight, CustomLabelColoursOnlyTheFirstMatch)
{
    CustomLabel label;
    // Units 0 and 1 are the match, 2 is the space, and 3 begins the second occurrence, which has
    // to stay in the plain colour.
    label.cnv_setUILabelText("张三 张三", "张三");
    ASSERT_TRUE(label.attributedText());
    EXPECT_EQ(colorAt(label, 0), keywordHighlightGreen());
    EXPECT_EQ(colorAt(label, 1), keywordHighlightGreen());
    EXPECT_EQ(colorAt(label, 2), Color::black());
    EXPECT_EQ(colorAt(label, 3), Color::black());
    // No font was set on this label, so this is the size used by default.
    EXPECT_EQ(label.attributedText()->attributesAt(0).font, Font::systemFont(16));
}

// Leaving the keyword colour out of a style call and making no style call at all are two different
// states. The first stores white, the second falls back to green, so the two defaults cannot be
// merged.
TEST(KeywordHighlight, StyleSetterDefaultsKeywordToWhiteButNeverSettingItGivesGreen)
{
    MurRexLabel set;
    set.cnv_setUIlabelTextColor(Color::red(), std::nullopt, std::nullopt);
    set.cnv_setUILabelText("Zhang San", "san");
    EXPECT_EQ(colorAt(set, 6), Color::whiteColor());
    EXPECT_EQ(colorAt(set, 0), Color::red());

    MurRexLabel never;
    never.cnv_setUILabelText("Zhang San", "san");
    EXPECT_EQ(colorAt(never, 6), keywordHighlightGreen());
}

TEST(KeywordHighlight, MatchPositionsColourSingleCharacters)
{
    CustomLabel label;
    // The text has units 0 to 2, so position 9 lies past the end and is skipped without disturbing
    // the other two.
    label.cnv_setMultiUILabelText("张三丰", { 0, 2, 9 });
    EXPECT_EQ(colorAt(label, 0), keywordHighlightGreen());
    EXPECT_EQ(colorAt(label, 1), Color::black());
    EXPECT_EQ(colorAt(label, 2), keywordHighlightGreen());
}

TEST(KeywordHighlight, EmojiPathCutsToThirtyUnitsAndClearsOldGifViews)
{
    CustomLabel label;
    // An image view that reports the class name of the animation views. The plain View added
    // beside it is the control that has to survive the cleanup.
    class Gif : public ImageView {
    public:
        const char* className() const override { return "TWGIFImageView"; }
    };
    label.addSubview(make<Gif>());
    label.addSubview(make<View>());
    std::string seen;
    // The hook takes over building the text, so what it receives is the text after the cut. It
    // writes to a local by reference and is removed right after the call.
    widgetHooks().buildEmojiText = [&](const std::string& text, const Color&, const std::string&, const Color&, Label&, const Font&) { seen = text; };
    // The last argument selects the emoji path. Forty letters go in and thirty reach the hook.
    label.cnv_setUILabelText(std::string(40, 'a'), "", true);
    widgetHooks().buildEmojiText = nullptr;
    EXPECT_EQ(seen, std::string(30, 'a'));
    ASSERT_EQ(label.subviews().size(), 1u);
    EXPECT_STREQ(label.subviews()[0]->className(), "View");

    // Without a markup builder the plain keyword text stands in.
    label.cnv_setUILabelText("[微笑]今天好天气今天好天气今天好天气今天好天气今天好天气今天好天气", "天气", true);
    // The input is 4 units of "[微笑]" plus six times 5, which makes 34, so the cut to 30 applies on
    // this path as well.
    EXPECT_EQ(label.attributedText()->length(), 30u);
}

TEST(StyledLabels, HyperLinkTagsPostOrOpenScreens)
{
    std::vector<std::string> log;
    auto& hooks = widgetHooks();
    hooks.showFriendRecommendView = [&](int type) { log.push_back("recommend" + std::to_string(type)); };
    hooks.showStatementView = [&] { log.push_back("statement"); };
    hooks.showPayView = [&] { log.push_back("pay"); };
    hooks.showSystemHelpView = [&] { log.push_back("help"); };
    platform::ObserverScope scope;
    for (const char* name : { "INVITEMSGfrt", "FAEDHHE", "nfJFjkej" }) {
        scope.observe(name, [&log](const platform::Notification& n) {
            // Only some of the notifications carry a number. objectAs gives null for the rest, and
            // these are logged by name alone.
            const int* tag = n.objectAs<int>();
            log.push_back(n.name + (tag ? std::to_string(*tag) : ""));
        });
    }
    // Tag 7 opens help, and the only "help" entry is the last one, so tag 8 adds nothing. The
    // eight entries therefore come from tags 1 to 7, and the count of entries is not one for each
    // tag.
    for (int tag : { 1, 2, 3, 4, 5, 6, 7, 8 }) {
        HyperLinkLabel label;
        label.setTag(tag);
        label.touchesBegan({});
    }
    // Tag 7 without a chat screen still opens help.
    EXPECT_EQ(log, (std::vector<std::string> { "INVITEMSGfrt1", "INVITEMSGfrt2", "recommend0", "FAEDHHE", "nfJFjkej", "statement", "pay", "help" }));

    bool keypadHidden = false;
    // The hook logs as well as setting the flag, so finding "help" at the end of the log proves
    // that the keypad is hidden before the help screen opens.
    hooks.hideTalkKeypad = [&] {
        keypadHidden = true;
        log.push_back("keypad");
    };
    HyperLinkLabel help;
    help.setTag(7);
    help.touchesBegan({});
    EXPECT_TRUE(keypadHidden);
    EXPECT_EQ(log.back(), "help");
    // Drops the lambdas that hold references to log and keypadHidden before those locals are
    // destroyed.
    hooks = WidgetHooks {};
}

TEST(StyledLabels, ColorLabelClipsTheFragmentColumns)
{
    UIColorLabel right(Rect(0, 0, 200, 20));
    right.setFont(Font::systemFont(14));
    right.setText("余额 100 元");
    EXPECT_FALSE(right.fragmentClip());
    right.SetFrText("");
    // An empty fragment counts as none, so there is no clip of zero width to handle.
    EXPECT_FALSE(right.fragmentClip());
    right.SetFrText("100");
    auto clip = right.fragmentClip();
    ASSERT_TRUE(clip);
    // Widths are measured with the label's own font instead of written as numbers, so the test
    // holds whatever the font metrics are.
    const double textWidth = text::measure(right.text(), right.font()).width;
    const double prefix = text::measure("余额 ", right.font()).width;
    // This label aligns right: its text begins at 200 minus the text width, and the fragment
    // begins after the words before it. With a text 80 wide and a prefix of 35, x would be 155.
    EXPECT_DOUBLE_EQ(clip->x(), 200 - textWidth + prefix);
    // The clip is 1.03 narrower than the measured fragment.
    EXPECT_DOUBLE_EQ(clip->width(), text::measure("100", right.font()).width - 1.03);

    UIColorLabel1 left(Rect(0, 0, 200, 20));
    left.setFont(Font::systemFont(14));
    left.setText("余额 100 元");
    left.SetFrText("100");
    // This label aligns left, so the offset is the width of the prefix alone and the label's own
    // width plays no part.
    EXPECT_DOUBLE_EQ(left.fragmentClip()->x(), prefix);
}
