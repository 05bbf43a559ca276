/*
 * Checks how the shared KXBubbleData_Add turns message text into attributed labels: emoji codes
 * become inline pictures, numbers and web addresses become links, and markup typed by a peer stays
 * visible text. A label is built first, which lays out its text and records where the pictures go,
 * and drawImage then adds the picture views. Taps on links come back to the builder as the label's
 * delegate, which passes them on through the process-wide bubble hooks.
 */
#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/messages/KXBubbleData_Add.h"
#include "Classes/chat/messages/KXBubblePresentView.h"
#include "Classes/chat/messages/TWGIFImageView.h"

#include "platform/device/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Unicode.h"

#include <gtest/gtest.h>

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

// The builder, the picture resolver and the hooks outlive each test. SetUp replaces the emoji
// table every time, while TearDown resets the hooks and the resolver so that no lambda from a
// finished test stays behind.
class TextBuilder : public ::testing::Test {
protected:
    void SetUp() override
    {
        builder().set_emojiDict({ { "[/smile]", "smile.png" }, { "[/wave]", "wave.gif" }, { "[/微笑]", "weixiao.png" } });
        // Every name resolves to the same 20 by 20 picture, so the tests need no files, and the
        // sizes they expect come from the image tags and not from the artwork.
        TWGIFImageView::setArtworkResolver([](const std::string&) { return Image::filled({ 20, 20 }, Color::yellow()); });
    }
    void TearDown() override
    {
        bubbleHooks() = BubbleHooks {};
        TWGIFImageView::setArtworkResolver(nullptr);
    }
    static KXBubbleData_Add& builder() { return KXBubbleData_Add::sharedInstance(); }

    // The links of a laid-out label, as (address, text) pairs.
    static std::vector<std::pair<std::string, std::string>> links(const PDAttributedLabel& label)
    {
        std::vector<std::pair<std::string, std::string>> out;
        const auto& s = *label.attributedText();
        std::optional<std::string> current;
        std::string text;
        // Runs one step past the last character: there the link counts as absent, which closes a
        // link that reaches the end of the text.
        for (size_t i = 0; i <= s.length(); ++i) {
            std::optional<std::string> link = i < s.length() ? s.attributesAt(i).link : std::nullopt;
            // A new pair begins only where the address changes, so a link split over several
            // attribute runs still comes out as one.
            if (link != current) {
                if (current)
                    out.emplace_back(*current, text);
                current = link;
                text.clear();
            }
            if (link) {
                // Attributes are indexed by UTF-16 unit but the string is UTF-8, so both ends are
                // converted: 拨 is one unit and three bytes.
                size_t from = utf8OffsetOfUtf16(s.string(), i), to = utf8OffsetOfUtf16(s.string(), i + 1);
                text += s.string().substr(from, to - from);
            }
        }
        return out;
    }
};

}

TEST_F(TextBuilder, EmojiCodesBecomeImageTags)
{
    // The flag makes a picture 6 points larger, 23 against 17, and a .gif is 2 points larger than
    // a .png in either case. Codes missing from the table are left as typed.
    const struct {
        const char* text;
        bool offset;
        const char* expected;
    } cases[] = {
        { "hi[/smile]", true, "hi<img src='smile.png' width='23' height='23'>" },
        { "hi[/smile]", false, "hi<img src='smile.png' width='17' height='17'>" },
        { "[/wave]", true, "<img src='wave.gif' width='25' height='25'>" },
        { "[/wave]", false, "<img src='wave.gif' width='19' height='19'>" },
        { "[/unknown] stays", true, "[/unknown] stays" },
        { "[/微笑]", false, "<img src='weixiao.png' width='17' height='17'>" },
        { "[/smile][/smile]", false, "<img src='smile.png' width='17' height='17'><img src='smile.png' width='17' height='17'>" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(builder().transformString(c.text, c.offset), c.expected) << c.text;
}

TEST_F(TextBuilder, MessageLabelLinksAndSizes)
{
    // The width of 181 is the limit for line breaking; the height of 0 is replaced when the
    // builder fits the label.
    PDAttributedLabel label(Rect { 0, 0, 181, 0 });
    // Phone numbers get a "tel:" address while a web address is its own target, and the comma
    // after the number stays outside the link.
    builder().creatAttributedLabel("call 80000 or 13912345678, see http://a.b/c", label, Font::named("STHeitiSC-Light", 16));
    auto found = links(label);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], (std::pair<std::string, std::string> { "tel:80000", "80000" }));
    EXPECT_EQ(found[1], (std::pair<std::string, std::string> { "tel:13912345678", "13912345678" }));
    EXPECT_EQ(found[2], (std::pair<std::string, std::string> { "http://a.b/c", "http://a.b/c" }));
    EXPECT_LE(label.frame().width(), 181);
    EXPECT_GT(label.frame().height(), 16);
    EXPECT_EQ(label.delegate(), &builder());

    PDAttributedLabel forbidden(Rect { 0, 0, 181, 0 });
    builder().creatAttributedLabel("SKYPE.COM http://a.b 13912345678", forbidden, Font::systemFont(16));
    auto only = links(forbidden);
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0].first, "tel:13912345678");
}

TEST_F(TextBuilder, PeerTextIsShownAsWritten)
{
    PDAttributedLabel label(Rect { 0, 0, 181, 0 });
    // The builder writes image tags itself for emoji codes, so tags typed by a peer must not reach
    // the markup parser as tags. Otherwise a message could name a local file to be loaded as a
    // picture.
    builder().creatAttributedLabel("I <3 you <img src='/etc/passwd' width='999'> <font color='red'>x", label, Font::systemFont(16));
    EXPECT_EQ(label.attributedText()->string(), "I <3 you <img src='/etc/passwd' width='999'> <font color='red'>x.");
    // An empty list shows that the typed img tag was not taken as a picture.
    EXPECT_TRUE(label._images().empty());
}

TEST_F(TextBuilder, InlineImagesStandInTheirLinesAndTheLabelMovesUp)
{
    PDAttributedLabel label(Rect { 0, 10, 181, 0 });
    builder().creatAttributedLabel("a[/smile]b[/wave]", label, Font::systemFont(16));
    ASSERT_EQ(label._images().size(), 2u);
    ASSERT_EQ(label._imageInfoArr().size(), 2u);
    const auto& first = label._imageInfoArr()[0];
    EXPECT_EQ(first.fileName, "smile.png");
    // 23 is the .png size with the flag on, so message labels use the larger emoji.
    EXPECT_EQ(first.V.width(), 23);
    EXPECT_DOUBLE_EQ(first.R.y(), label.bounds().height() - first.V.y() - 23);
    EXPECT_GT(label._imageInfoArr()[1].V.x(), first.V.x());
    // Laying out again replaces the records, never doubles them.
    label.redrawNow();
    EXPECT_EQ(label._imageInfoArr().size(), 2u);

    // Adds the picture views and lifts the label by 4, from 10 to 6. A label without pictures
    // keeps its place, as the plain one below shows.
    builder().drawImage(label, true);
    EXPECT_EQ(label.frame().y(), 6);
    size_t gifs = 0;
    for (const auto& v : label.subviews()) {
        // Still pictures use the same view class as animated ones, so the .png and the .gif are
        // both counted.
        if (std::string(v->className()) == "TWGIFImageView") {
            ++gifs;
            if (gifs == 1) {
                // Its size and left edge from the box; its middle level
                // with the middle of 16-point ideographs, 0.38 of their
                // size above the baseline the box stands on.
                Rect expected = first.V.inset(1, 1);
                // The inset box is 21 high and 0.38 * 16 is 6.08, so the view's top lies 6.08 +
                // 10.5 = 16.58 above the bottom of the box.
                expected.origin.y = first.V.maxY() - 0.38 * 16 - expected.height() / 2;
                EXPECT_EQ(v->frame(), expected);
            }
        }
    }
    EXPECT_EQ(gifs, 2u);

    PDAttributedLabel plain(Rect { 0, 10, 181, 0 });
    builder().creatAttributedLabel("no pictures", plain, Font::systemFont(16));
    builder().drawImage(plain, true);
    EXPECT_EQ(plain.frame().y(), 10);
}

TEST_F(TextBuilder, KeyWordLabels)
{
    PDAttributedLabel coloured(Rect { 0, 0, 200, 40 });
    builder().creatAttributedLabel("回赠 and 回赠", Color::whiteColor(), "回赠", Color::orange(), coloured, Font::systemFont(14));
    EXPECT_EQ(coloured.attributedText()->attributesAt(0).color, Color::orange());
    // Index 8 is the last character of the second 回赠, so only the first occurrence of the keyword
    // takes the keyword colour.
    EXPECT_EQ(coloured.attributedText()->attributesAt(8).color, Color::whiteColor());
    EXPECT_TRUE(links(coloured).empty());

    PDAttributedLabel linked(Rect { 0, 0, 200, 0 });
    // With the flag set, the last argument becomes the address behind the keyword. Without it, as
    // above, the keyword is only coloured.
    builder().creatAttributedLabel("想更深入的了解TA吗？马上和TA玩下大冒险游戏吧！", Color::whiteColor(), "和TA玩下大冒险游戏", Color::orange(), linked,
        Font::boldSystemFont(14), true, "LetSpeak");
    auto found = links(linked);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], (std::pair<std::string, std::string> { "LetSpeak", "和TA玩下大冒险游戏" }));
    EXPECT_GT(linked.frame().height(), 0);

    PDAttributedLabel missing(Rect { 0, 0, 200, 0 });
    // A keyword that does not occur is no error: the text is shown without a link.
    builder().creatAttributedLabel("nothing here", Color::whiteColor(), "absent", Color::orange(), missing, Font::systemFont(14), true, "X");
    EXPECT_TRUE(links(missing).empty());
}

TEST_F(TextBuilder, SharedTapHandler)
{
    std::vector<std::string> calls;
    bubbleHooks().VOIPMakeCall = [&](const std::string& n) { calls.push_back("call " + n); };
    bubbleHooks().showScreen = [&](const std::string& name, const std::vector<std::string>& args) {
        calls.push_back(name + (args.empty() ? "" : " " + args.front()));
    };
    PDAttributedLabel label;
    // False means that the builder has dealt with the tap itself; true leaves the address to the
    // label. The file address also gives false, but nothing is called for it, so the tap simply
    // ends there.
    EXPECT_FALSE(builder().attributedLabelShouldFollowLink(label, "tel:80000"));
    EXPECT_TRUE(builder().attributedLabelShouldFollowLink(label, "https://example.com"));
    EXPECT_FALSE(builder().attributedLabelShouldFollowLink(label, "getpoints"));
    EXPECT_FALSE(builder().attributedLabelShouldFollowLink(label, "file:///etc/passwd"));
    // The builder is shared by all labels and holds just the latest address. The label's own
    // address must win, or a tap on an older message would open the page of a newer one.
    label.setLoadUrl("https://example.com/own");
    builder().setLoadUrl("https://example.com/latest");
    builder().attributedLabelShouldFollowLink(label, "ui_webview");
    EXPECT_EQ(calls, (std::vector<std::string> { "call 80000", "ShowPayView", "showCustomWebViewWithUrl: https://example.com/own" }));

    // A label never hands anything but a web address to the system.
    auto before = platform::Application::shared().openedExternalURLs().size();
    // followLink is the label's own path to the system and does not rely on the delegate's answer
    // alone, so the count of opened addresses must not move.
    label.followLink("file:///etc/passwd");
    EXPECT_EQ(platform::Application::shared().openedExternalURLs().size(), before);
}

TEST_F(TextBuilder, TipsLabelsLinkTheirTagsOnlyForTheService)
{
    PDAttributedLabel service(Rect { 0, 0, 200, 0 });
    builder().creatTipsMessageLabel("go <ui_dial>dial</ui_dial> now", Color::whiteColor(), Color::black(), service, Font::systemFont(14));
    // The trailing space is added by the tips builder; the peer label below gets it too.
    EXPECT_EQ(service.attributedText()->string(), "go dial now ");
    auto found = links(service);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], (std::pair<std::string, std::string> { "ui_dial", "dial" }));

    PDAttributedLabel peer(Rect { 0, 0, 200, 0 });
    // The same tags in plain-text mode stay visible and give no link, so a peer cannot place
    // working action links in a tip.
    builder().creatTipsMessageLabel("go <ui_dial>dial</ui_dial>", Color::whiteColor(), Color::black(), peer, Font::systemFont(14),
        MarkupTrust::PlainText);
    EXPECT_EQ(peer.attributedText()->string(), "go <ui_dial>dial</ui_dial> ");
    EXPECT_TRUE(links(peer).empty());
}

// A message's links are styled before its label is fitted, each once: the
// label is as large as its styled text measures, its pictures stand where
// that text puts them, and laying it out again adds no runs (a new run would
// make the text a new one to lay out).
TEST_F(TextBuilder, LinksAreStyledOnceBeforeTheLabelIsFitted)
{
    for (const char* text : { "see http://example.com/a [/smile] 好的，明天见。", "13912345678[/wave]今天晚上一起吃饭吗？好的，七点在老地方见", "call 80000[/smile]", "没有链接[/smile]" }) {
        SCOPED_TRACE(text);
        PDAttributedLabel label(Rect { 0, 0, 181, 0 });
        builder().creatAttributedLabel(text, label, Font::named("STHeitiSC-Light", 16));
        EXPECT_EQ(label.frame().size, label.fittedSize(181));
        // The run count and picture places are taken after the first build, so the comparison
        // after redrawNow shows whether a second layout changed anything.
        const size_t runs = label.attributedText()->runs().size();
        const auto placed = label._imageInfoArr();
        ASSERT_EQ(placed.size(), 1u);
        label.redrawNow();
        EXPECT_EQ(label.attributedText()->runs().size(), runs);
        ASSERT_EQ(label._imageInfoArr().size(), 1u);
        EXPECT_EQ(label._imageInfoArr()[0].V, placed[0].V);
        // Another look for the links styles them all again.
        if (!links(label).empty()) {
            label.setLinkColor(Color::red());
            label.redrawNow();
            // Finds the first character of the link in each text: h of http, 1 of the mobile
            // number or 8 of 80000. The result is a byte offset, so it is converted before the
            // attributes are read.
            const size_t first = label.attributedText()->string().find_first_of("1h8");
            EXPECT_EQ(label.attributedText()->attributesAt(utf16IndexOfUtf8(label.attributedText()->string(), first)).color, Color::red());
        }
    }
}
