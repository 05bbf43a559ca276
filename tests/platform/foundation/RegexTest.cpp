/*
 * Checks the regular expressions over UTF-8 text: look-around, Unicode classes, lazy groups, whole
 * matches, replacement, compile errors and use of one pattern by nested and concurrent searches.
 * compile gives an empty result for a bad pattern, so the tests assert on it before searching. A
 * match is handed the searched text again to read a group, so both must belong together.
 */
#include "platform/foundation/Regex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace murrex::platform;

TEST(Regex, LookBehindAndUnicodeClassesOverCjkText)
{
    // Look-around only tests the neighbours, so the match is the digits alone, without 充值 or 元.
    auto amount = Regex::compile("(?<=充值)\\d+(?=元)");
    ASSERT_TRUE(amount);
    const std::string text = "您已充值50元，赠送充值100元";
    auto matches = amount->allMatches(text);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].group(text), "50");
    EXPECT_EQ(matches[1].group(text), "100");
    // Offsets are UTF-8 bytes: "您已充值" is four three-byte characters.
    EXPECT_EQ(matches[0].range().offset, 12u);
    EXPECT_EQ(matches[0].range().length, 2u);

    auto han = Regex::compile("\\p{Han}+");
    ASSERT_TRUE(han);
    auto m = han->firstMatch("abc 张三丰 def");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->group("abc 张三丰 def"), "张三丰");

    // The 1 is refused because 号 stands before it. The look-behind tests just one character: in
    // "号12" the 2 follows a digit and would match.
    auto notAfterHan = Regex::compile("(?<!\\p{Han})\\d+");
    ASSERT_TRUE(notAfterHan);
    const std::string mixed = "号1 x22";
    auto found = notAfterHan->allMatches(mixed);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].group(mixed), "22");
}

TEST(Regex, EmojiCodesAndTagPieces)
{
    // The + asks for at least one character after the slash, so "[/]" is no code and two matches
    // remain.
    auto code = Regex::compile("\\[/[\\w\\u4e00-\\u9fa5]+\\]");
    ASSERT_TRUE(code);
    const std::string text = "你好[/微笑]和[/smile][/]";
    auto codes = code->allMatches(text);
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[0].group(text), "[/微笑]");
    EXPECT_EQ(codes[1].group(text), "[/smile]");

    // Each match is the text up to the next tag, then the tag, or the end of the text for the last
    // piece. DotMatchesAll lets the first group cross the line break; without it the first piece
    // would be "b", not "a\nb".
    auto pieces = Regex::compile("(.*?)(<[^>]+>|\\Z)", Regex::CaseInsensitive | Regex::DotMatchesAll);
    ASSERT_TRUE(pieces);
    const std::string markup = "a\nb<font color=red>红</FONT>";
    auto all = pieces->allMatches(markup);
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[0].group(markup, 1), "a\nb");
    EXPECT_EQ(all[0].group(markup, 2), "<font color=red>");
    EXPECT_EQ(all[1].group(markup, 1), "红");
    EXPECT_EQ(all[1].group(markup, 2), "</FONT>");
}

TEST(Regex, WholeMatchReplaceAndBadPatterns)
{
    auto password = Regex::compile("[a-zA-Z0-9_]{6,12}");
    ASSERT_TRUE(password);
    EXPECT_TRUE(password->matchesWhole("abc_123"));
    EXPECT_FALSE(password->matchesWhole("abc 123"));
    // The last six characters alone would pass, so search finds them, but a whole match must also
    // cover the two Han characters.
    EXPECT_FALSE(password->matchesWhole("密码123456"));
    EXPECT_TRUE(password->search("密码123456"));

    auto tags = Regex::compile("<[^>]+>");
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->replaceAll("<b>粗体</b>文字", ""), "粗体文字");
    // In the replacement \$ is a plain dollar sign between the two groups, so "a@b" becomes "b$a";
    // the space between matches is kept.
    auto swap = Regex::compile("(\\w+)@(\\w+)");
    EXPECT_EQ(swap->replaceAll("a@b c@d", "$2\\$$1"), "b$a d$c");

    std::string error;
    EXPECT_FALSE(Regex::compile("(unclosed", Regex::None, &error));
    EXPECT_FALSE(error.empty());
    // Invalid UTF-8 input is read, not a crash.
    EXPECT_FALSE(tags->search(std::string("\xff\xfe\xc3", 3)));
}

// A pattern keeps one matcher for its next search: a search while another
// holds it (inside its loop, or on another thread) makes its own, and a
// kept matcher answers for the new text alone.
TEST(Regex, SearchesOfOnePatternOneInsideAnotherAndOnThreads)
{
    auto digits = Regex::compile("\\d+");
    ASSERT_TRUE(digits);
    const std::string outer = "1 22 333";
    std::vector<std::string> inner;
    // The inner search runs while the outer results are still being walked: "x1y4" gives 1 and 4,
    // then "x22y4" gives 22 and 4, and the outer loop must still reach 333.
    for (const auto& m : digits->allMatches(outer)) {
        const std::string within = "x" + std::string(m.group(outer)) + "y4";
        for (const auto& n : digits->allMatches(within))
            inner.emplace_back(n.group(within));
    }
    EXPECT_EQ(inner, (std::vector<std::string> { "1", "4", "22", "4", "333", "4" }));
    EXPECT_FALSE(digits->search("none here"));
    EXPECT_TRUE(digits->matchesWhole("5678"));
    EXPECT_FALSE(digits->matchesWhole("56 78"));
    auto first = digits->firstMatch("ab 90 12");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->group("ab 90 12"), "90");

    std::vector<std::thread> threads;
    std::atomic<int> wrong { 0 };
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, as the loop changes it while the threads run. The first number
        // differs for every thread and round (thread 2, round 5 searches "n2005 m5"), so a result
        // mixed up between threads shows.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                const std::string text = "n" + std::to_string(t * 1000 + i) + " m" + std::to_string(i);
                auto all = digits->allMatches(text);
                // The size is tested first, so all[0] and all[1] are read only when they exist.
                if (all.size() != 2 || all[0].group(text) != std::to_string(t * 1000 + i) || all[1].group(text) != std::to_string(i))
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
