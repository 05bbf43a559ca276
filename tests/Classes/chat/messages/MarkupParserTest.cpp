/*
 * Pins down how chat markup becomes attributed text: which characters come out, which style they
 * carry, and where inline images reserve room. A parser keeps style between calls, so some tests
 * use a new parser per input while others run several calls on one and depend on their order. The
 * last tests cover escaping and compare two ways of cutting markup into pieces.
 */
#include "Classes/chat/messages/MarkupParser.h"

#include "platform/ui/Text.h"

#include <gtest/gtest.h>

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

struct MarkupCase {
    const char* name;
    const char* markup;
    // Picks the character that stands for an image and closes the text: a dot when true, a blank
    // when false.
    bool isContainImage;
    const char* shown; // the resulting text
    size_t images;
};

}

TEST(MarkupParser, MarkupTable)
{
    // To read a row: in "a < b and c > d" the part from < to > is dropped, which leaves "a " and "
    // d", and the closing blank makes "a  d ". In "I <3 you" no > follows, so the text stops after
    // "I " and the blank is added.
    const MarkupCase cases[] = {
        { "plain, blank closing", "hello", false, "hello ", 0 },
        { "plain, dot closing", "hello", true, "hello.", 0 },
        { "font tag shown nowhere", "<font color='red'>Hi</font> there", true, "Hi there.", 0 },
        { "image between texts", "a<img src='b.gif' width='23' height='23'>c", true, "a.c.", 1 },
        { "image without attributes", "<img>", false, "  ", 1 },
        { "less-than without greater-than ends the text", "I <3 you", false, "I  ", 0 },
        { "text between < and > is a tag body", "a < b and c > d", false, "a  d ", 0 },
        { "capitalised tags are dropped", "<FONT color='red'>x<IMG src='y'>", false, "x ", 0 },
        { "trailing line break dropped", "line\n", false, "line ", 0 },
        { "inner line break kept", "a\nb", false, "a\nb ", 0 },
        { "escaped less-than keeps its semicolon", "&lt;3 &gt", false, "<;3 > ", 0 },
        { "adjacent images", "<img src='a.png' width='17' height='17'><img src='b.png' width='17' height='17'>", true, "...", 2 },
    };
    for (const auto& c : cases) {
        // A new parser for each row, because colour or font set by one row would carry over to the
        // next.
        MarkupParser parser;
        AttributedString s = parser.attrStringFromMarkup(c.markup, c.isContainImage);
        EXPECT_EQ(s.string(), c.shown) << c.name;
        EXPECT_EQ(parser.images.size(), c.images) << c.name;
    }
}

TEST(MarkupParser, StyleLastsFromTagToTagAndCallToCall)
{
    // These calls share one parser and their order matters: the red set here is still expected
    // after the stroke and unknown-colour calls below.
    MarkupParser parser;
    AttributedString s = parser.attrStringFromMarkup("<font color='red'>Hi</font> there", false);
    EXPECT_EQ(s.attributesAt(0).color, Color::red());
    EXPECT_EQ(s.attributesAt(3).color, Color::red()); // "there": the closing tag changes nothing
    EXPECT_EQ(*s.attributesAt(0).font, Font::named("ArialMT", 24));

    parser.attrStringFromMarkup("<font strokeColor='gray'>x", false);
    EXPECT_FLOAT_EQ(parser.strokeWidth, -2.0f);
    EXPECT_EQ(parser.strokeColor, Color::gray());
    EXPECT_EQ(parser.color, Color::red()); // strokeColor is not color
    parser.attrStringFromMarkup("<font strokeColor=\"none\">x", false);
    EXPECT_FLOAT_EQ(parser.strokeWidth, 0.0f);
    parser.attrStringFromMarkup("<font color='#ff0000' face='Palatino-Roman'>x", false);
    EXPECT_EQ(parser.color, Color::red()); // a hex value is no word
    EXPECT_EQ(parser.font, "Palatino-Roman");
    parser.attrStringFromMarkup("<font color='pink'>x", false);
    EXPECT_EQ(parser.color, Color::red()); // an unknown word keeps the colour

    // The one-argument form differs: its stroke width is -3 instead of -2, it adds no closing
    // character, and it leaves line breaks and escapes as written.
    MarkupParser plain;
    plain.attrStringFromMarkup("<font strokeColor=\"gray\">x");
    EXPECT_FLOAT_EQ(plain.strokeWidth, -3.0f);
    EXPECT_EQ(plain.attrStringFromMarkup("line\n").string(), "line\n");
    EXPECT_EQ(plain.attrStringFromMarkup("&lt;").string(), "&lt;");
}

TEST(MarkupParser, ImagesReserveTheirBoxOnTheBaseline)
{
    MarkupParser parser;
    AttributedString s = parser.attrStringFromMarkup("a<img src='b.gif' width='23px' height='23'>c", true);
    ASSERT_EQ(parser.images.size(), 1u);
    // The last value is the image's character index: "a" takes 0, so the image is at 1. The "px"
    // suffix does not disturb the width.
    EXPECT_EQ(parser.images[0], (InlineImageEntry { 23, 23, "b.gif", 1 }));
    auto run = s.attributesAt(1).runDelegate;
    ASSERT_TRUE(run);
    EXPECT_EQ(run->width, 23);
    EXPECT_EQ(run->ascent, 23);
    EXPECT_EQ(run->descent, 0);
    // The text is "a.c.", so indices 1 and 3 are the image's dot and the closing dot. Both are
    // clear so that they take up room without being seen.
    EXPECT_EQ(s.attributesAt(1).color, Color::clear());
    EXPECT_EQ(s.attributesAt(3).color, Color::clear());

    auto boxes = text::runDelegateBoxes(s, TextStyle {}, 300);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].width(), 23);
    EXPECT_EQ(boxes[0].height(), 23);

    MarkupParser two;
    AttributedString pair = two.attrStringFromMarkup("<img src='a.png' width='17' height='17'><img src='b.png' width='19' height='19'>", true);
    ASSERT_EQ(two.images.size(), 2u);
    EXPECT_EQ(two.images[0].location, 0u);
    EXPECT_EQ(two.images[1].location, 1u);
    auto pairBoxes = text::runDelegateBoxes(pair, TextStyle {}, 300);
    ASSERT_EQ(pairBoxes.size(), 2u);
    // The second box starts exactly one first-image width, 17 points, to the right, so no gap lies
    // between neighbours.
    EXPECT_DOUBLE_EQ(pairBoxes[1].x() - pairBoxes[0].x(), 17);

    MarkupParser bare;
    bare.attrStringFromMarkup("<img src='x.png' width='abc'>", false);
    // A width that is no number and a missing height both give 0, yet the image is still listed.
    EXPECT_EQ(bare.images[0], (InlineImageEntry { 0, 0, "x.png", 0 }));
}

TEST(MarkupParser, EscapingRoundTrips)
{
    // The escapes carry no semicolon, since the parser would keep one as text, as the "&lt;3" row
    // above shows.
    EXPECT_EQ(MarkupParser::escapeMarkup("a<b>c"), "a&ltb&gtc");
    MarkupParser parser;
    EXPECT_EQ(parser.attrStringFromMarkup(MarkupParser::escapeMarkup("I <3 you <img src='x'>"), false).string(), "I <3 you <img src='x'> ");
    // The escaped img tag came back as plain text, so no image was registered.
    EXPECT_TRUE(parser.images.empty());
}

TEST(MarkupParser, HandCutPiecesMatchThePattern)
{
    // The inputs lean on edge cases where a hand-written cutter could part from the pattern: empty
    // text and tags, nested or unclosed brackets, and line endings.
    const char* inputs[] = {
        "", "plain", "a<b>c", "<>x<y>", "a<>b<c>", "I <3 you", "x\n", "x\r\n", "x\n\n", "<font color='red'>\n",
        "a < b > c < d", "<<a>>", "tag<at\nnewline>z\n", "end with <", "\xE2\x80\xA8", "a\xE2\x80\xA9",
    };
    for (const char* text : inputs) {
        for (bool chat : { true, false })
            EXPECT_EQ(MarkupParser::pieces(text, chat), MarkupParser::piecesByPattern(text, chat)) << text << " chat " << chat;
    }
}
