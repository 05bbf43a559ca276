// Emoji codes: the two tables and their resource lists, whole-code delete,
// insertion at the caret and the animated-code count.
#include "Classes/chat/input/EmojiCodes.h"
#include "platform/ui/Unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace murrex;
using emoji::Set;

TEST(EmojiCodes, TablesAndResourceLists)
{
    EXPECT_EQ(emoji::count(Set::Still), 51);
    EXPECT_EQ(emoji::count(Set::Animated), 102);
    EXPECT_EQ(emoji::code(Set::Still, 0), "[/微笑]");
    EXPECT_EQ(emoji::code(Set::Still, 28), "[/OK]");
    EXPECT_EQ(emoji::code(Set::Still, 50), "[/飞机]");
    EXPECT_EQ(emoji::code(Set::Animated, 0), "[/微笑_GIF]");
    EXPECT_EQ(emoji::code(Set::Animated, 101), "[/右太极_GIF]");
    EXPECT_EQ(emoji::code(Set::Animated, 102), "");
    EXPECT_EQ(emoji::imageFile(Set::Still, 0), "emo01.png");
    EXPECT_EQ(emoji::imageFile(Set::Still, 8), "emo09.png");
    EXPECT_EQ(emoji::imageFile(Set::Still, 9), "emo10.png");
    EXPECT_EQ(emoji::imageFile(Set::Still, 50), "emo51.png");
    EXPECT_EQ(emoji::imageFile(Set::Animated, 101), "emo102.gif");

    EXPECT_EQ(emoji::resourceList("emojiIndex").size(), 51u);
    EXPECT_EQ(emoji::resourceList("emoji").size(), 51u);
    EXPECT_EQ(emoji::resourceList("QQEmojiIndex").size(), 102u);
    EXPECT_EQ(emoji::resourceList("QQEmoji").size(), 102u);
    EXPECT_TRUE(emoji::resourceList("other").empty());
    EXPECT_EQ(emoji::resourceList("emojiIndex").at("2"), "[/色]");
    EXPECT_EQ(emoji::resourceList("emoji").at("[/色]"), "emo03.png");
    EXPECT_EQ(emoji::resourceList("QQEmojiIndex").at("42"), "[/糗大了_GIF]");
    EXPECT_EQ(emoji::resourceList("QQEmoji").at("[/糗大了_GIF]"), "emo43.gif");

    // Every code is 4-6 (still) or 8-10 (animated) UTF-16 units, names are
    // unique within a set, and every image has a glyph to draw it.
    for (Set set : { Set::Still, Set::Animated }) {
        std::set<std::string> names;
        for (int k = 0; k < emoji::count(set); ++k) {
            EXPECT_TRUE(names.insert(std::string(emoji::name(set, k))).second) << k;
            EXPECT_FALSE(emoji::glyphForImageFile(emoji::imageFile(set, k)).empty()) << k;
            EXPECT_EQ(emoji::indexOfCode(set, emoji::code(set, k)), k);
            size_t units = platform::ui::utf16Length(emoji::code(set, k));
            EXPECT_TRUE(std::ranges::find(emoji::kCodeLengths, int(units)) != std::end(emoji::kCodeLengths)) << k;
        }
    }
    EXPECT_TRUE(emoji::isEmojiCode("[/微笑]"));
    EXPECT_TRUE(emoji::isEmojiCode("[/微笑_GIF]"));
    EXPECT_FALSE(emoji::isEmojiCode("[/xyz]"));
    EXPECT_FALSE(emoji::isAnimatedCode("[/微笑]"));
    EXPECT_EQ(emoji::imageFileForCode("[/酷_GIF]"), "emo16.gif");
    EXPECT_EQ(emoji::imageFileForCode("[/酷]"), "emo07.png");
}

TEST(EmojiCodes, DeleteCountTable)
{
    struct Case {
        const char* text;
        int64_t location;
        int32_t count;
    };
    // Locations and counts in UTF-16 units.
    const Case cases[] = {
        { "", 0, 0 },
        { "abc", 0, 0 },
        { "abc", emoji::kNoLocation, 0 },
        { "abc", 3, 1 },
        { "ab[/色]", 6, 4 },           // length 4
        { "ab[/微笑]", 7, 5 },         // length 5
        { "ab[/三明治]", 8, 6 },       // length 6
        { "ab[/OK]", 7, 5 },           // Latin name
        { "ab[/色_GIF]", 10, 8 },      // length 8
        { "ab[/微笑_GIF]", 11, 9 },    // length 9
        { "ab[/糗大了_GIF]", 12, 10 }, // length 10
        { "ab[/xyz]", 8, 1 },          // shaped like a code, in no table
        { "x]", 2, 1 },
        { "[/微笑]", 2, 1 },           // caret inside a code
        { "[/色][/酷]", 8, 4 },
        { "[/色][/酷]", 4, 4 },
        { "你好[/微笑]世界", 7, 5 },   // CJK around the code
        { "你好[/微笑]世界", 9, 1 },
        { "😀[/微笑]", 7, 5 },         // a surrogate pair before it
        { "a[/微笑_GIF]b[/色]", 10, 9 },
        { "a[/微笑_GIF]b[/色]", 15, 4 },
        { "]", 1, 1 },
        { "[/色]", 99, 1 },            // past the end: one unit, clamped
    };
    for (const auto& c : cases)
        EXPECT_EQ(emoji::deleteCount(c.text, c.location), c.count) << c.text << " @" << c.location;
}

TEST(EmojiCodes, DeleteBeforeCaretRemovesWholeCodes)
{
    emoji::Edit e { "ab[/微笑_GIF]", 11, 0 };
    e = emoji::deleteBeforeCaret(e);
    EXPECT_EQ(e.text, "ab");
    EXPECT_EQ(e.selectionLocation, 2);
    e = { "[/色][/酷]", 8, 0 };
    e = emoji::deleteBeforeCaret(e);
    EXPECT_EQ(e.text, "[/色]");
    e = emoji::deleteBeforeCaret(e);
    EXPECT_EQ(e.text, "");
    e = emoji::deleteBeforeCaret(e);
    EXPECT_EQ(e.text, "");
    // No caret: nothing.
    e = { "abc", emoji::kNoLocation, 0 };
    EXPECT_EQ(emoji::deleteBeforeCaret(e).text, "abc");
}

TEST(EmojiCodes, InsertAtCaret)
{
    // Front, middle and end; the caret ends behind the code.
    auto e = emoji::insertCode({ "abc", 0, 0 }, "[/色]");
    EXPECT_EQ(e.text, "[/色]abc");
    EXPECT_EQ(e.selectionLocation, 4);
    e = emoji::insertCode({ "你好", 1, 0 }, "[/微笑_GIF]");
    EXPECT_EQ(e.text, "你[/微笑_GIF]好");
    EXPECT_EQ(e.selectionLocation, 10);
    e = emoji::insertCode({ "ab", 2, 0 }, "[/酷]");
    EXPECT_EQ(e.text, "ab[/酷]");
    EXPECT_EQ(e.selectionLocation, 6);
    // Empty text: the code alone, selection untouched.
    e = emoji::insertCode({ "", 0, 0 }, "[/酷]");
    EXPECT_EQ(e.text, "[/酷]");
    EXPECT_EQ(e.selectionLocation, 0);
    // No caret: appended, selection untouched.
    e = emoji::insertCode({ "ab", emoji::kNoLocation, 0 }, "[/酷]");
    EXPECT_EQ(e.text, "ab[/酷]");
    EXPECT_EQ(e.selectionLocation, emoji::kNoLocation);
}

TEST(EmojiCodes, CodeShapedTextsAndAnimatedCount)
{
    auto found = emoji::codeShapedTexts("a[/微笑_GIF]b[/xyz][/色]c[/微笑_GIF]");
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[1], "[/xyz]");
    EXPECT_EQ(emoji::animatedCodeCount(found), 2);
    EXPECT_TRUE(emoji::codeShapedTexts("[/ ] [/] plain").empty());
}
