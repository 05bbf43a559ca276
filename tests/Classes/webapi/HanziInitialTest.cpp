/*
 * Pins the mapping from a UTF-16 unit to a pinyin initial: sample characters, the edges of the
 * covered block, and a sweep across the whole block.
 */
#include "Classes/webapi/HanziInitial.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

TEST(HanziInitial, LettersOfCommonCharacters)
{
    struct Case {
        char16_t unit;
        char letter;
    };
    // Some characters have several readings, and the table fixes one: 长 gives 'z' and 行 gives 'h'.
    const Case cases[] = {
        { u'一', 'y' }, { u'龥', 'y' }, { u'张', 'z' }, { u'三', 's' }, { u'李', 'l' }, { u'王', 'w' },
        { u'阿', 'a' }, { u'长', 'z' }, { u'行', 'h' }, { u'曾', 'c' }, { u'吕', 'l' }, { u'女', 'n' },
        { u'佛', 'f' }, { u'欧', 'o' }, { u'鄂', 'e' }, { u'中', 'z' }, { u'国', 'g' },
    };
    for (auto c : cases)
        EXPECT_EQ(hanziInitialLetter(c.unit), c.letter) << static_cast<unsigned>(c.unit);
}

TEST(HanziInitial, OutsideTheBlockIsHash)
{
    EXPECT_EQ(hanziInitialLetter(u'a'), '#');
    EXPECT_EQ(hanziInitialLetter(u'1'), '#');
    // 0x4DFF and 0x9FA6 sit directly outside the block 0x4E00 to 0x9FA5.
    EXPECT_EQ(hanziInitialLetter(0x4DFF), '#');
    EXPECT_EQ(hanziInitialLetter(0x9FA6), '#');
    EXPECT_EQ(hanziInitialLetter(0xFFFF), '#');
}

TEST(HanziInitial, EveryEntryIsALetterOtherThanIUV)
{
    for (char16_t unit = 0x4E00; unit <= 0x9FA5; ++unit) {
        // No pinyin syllable starts with i, u or v.
        char c = hanziInitialLetter(unit);
        ASSERT_TRUE(c >= 'a' && c <= 'z' && c != 'i' && c != 'u' && c != 'v') << std::hex << static_cast<unsigned>(unit) << " " << c;
    }
}

}
}
