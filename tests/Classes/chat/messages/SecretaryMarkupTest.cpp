/*
 * Checks how text with embedded link tags becomes plain display text plus a list of links, and
 * what following such a link does. The two reader tests pass a string that is rewritten in place,
 * together with a SecretaryValues that collects the decrypted tag values. The last test fills such
 * values by hand and replaces the process-wide bubble hooks with recorders, so an action shows up
 * as a screen name or a tab number.
 */
#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/messages/SecretaryMarkup.h"
#include "Classes/webapi/TeaCipher.h"

#include <gtest/gtest.h>

using namespace murrex;

namespace {

struct ReaderCase {
    const char* name;
    std::string text;
    std::string rewritten;
    // The number in an entry is the link's start in the rewritten text, counted in characters:
    // after 你好 it is 2, not the 6 bytes of its UTF-8 form.
    std::vector<BubbleLinkEntry> entries;
};

}

TEST(SecretaryMarkup, BubbleReaderTable)
{
    const std::string number = teaEncryptHexString("13912345678", secretaryMarkupKey());
    // A repeated tag loses its markers too, but only the first pair becomes a link. An unknown tag
    // is dropped when a known link follows it and kept when the link came first.
    const ReaderCase cases[] = {
        { "action pair", "abcd<ui_dial>dial</ui_dial> now", "abcddial now", { { "ui_dial", "dial", 4 } } },
        { "empty pair gives no link and goes", "a<ui_msg></ui_msg>b", "ab", {} },
        { "second pair stays as text", "<ui_dial>x</ui_dial> <ui_dial>y</ui_dial>", "x y", { { "ui_dial", "x", 0 } } },
        { "unknown tag before a link goes", "<b>hi <recommend>go</recommend>", "hi go", { { "recommend", "go", 3 } } },
        { "unknown tag after a link stays", "<recommend>go</recommend> <b>x", "go <b>x", { { "recommend", "go", 0 } } },
        { "value tag one-character value", "see <ui_gotoweb|a>site</ui_gotoweb>", "see site", { { "ui_gotoweb", "site", 4 } } },
        { "user page", "call <ui_userinfo|" + number + ">Tom</ui_userinfo>!", "call Tom!", { { "ui_userinfo", "Tom", 5 } } },
        { "CJK positions count characters", "你好<ui_dial>拨号</ui_dial>", "你好拨号", { { "ui_dial", "拨号", 2 } } },
    };
    for (const auto& c : cases) {
        // The reader rewrites its argument, so each const row is copied first.
        std::string text = c.text;
        SecretaryValues values;
        auto entries = readBubbleMarkup(text, values);
        // A row without links still yields an engaged, empty list; an empty optional is the
        // separate result checked at the end of this test.
        ASSERT_TRUE(entries) << c.name;
        EXPECT_EQ(text, c.rewritten) << c.name;
        EXPECT_EQ(*entries, c.entries) << c.name;
    }

    std::string text = "call <ui_userinfo|" + number + ">Tom</ui_userinfo>";
    SecretaryValues values;
    readBubbleMarkup(text, values);
    EXPECT_EQ(values.murrexPhoneNumber, "13912345678");

    std::string stop = "<ui_webview|" + number + ">page</ui_webview> >>more";
    SecretaryValues stopValues;
    EXPECT_FALSE(readBubbleMarkup(stop, stopValues));
}

TEST(SecretaryMarkup, TipsReaderReadsOnlyWebViewValues)
{
    const std::string url = teaEncryptHexString("https://example.com/a", secretaryMarkupKey());
    std::string text = "open <ui_webview|" + url + ">page</ui_webview> >> ok <ui_userinfo|abc>x</ui_userinfo>";
    SecretaryValues values;
    auto entries = readTipsMarkup(text, values);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].linkType, "ui_webview");
    EXPECT_EQ(entries[0].cmdLink, "page");
    EXPECT_EQ(values.loadUrl, "https://example.com/a");
    // The text does hold a ui_userinfo tag, yet its value is not taken over.
    EXPECT_TRUE(values.murrexPhoneNumber.empty());
    EXPECT_EQ(getXiaoMiShuLabel("</ui_dial>"), "/ui_dial");
}

TEST(SecretaryMarkup, LinkActionsGoToTheRootScreens)
{
    std::vector<std::string> shown;
    std::vector<int> tabs;
    auto& hooks = bubbleHooks();
    hooks.showScreen = [&](const std::string& name, const std::vector<std::string>& args) {
        // Only the first argument is kept, joined by a colon. Names that end in a colon themselves
        // therefore show two: "ShowFriendRecommendView:" with "0" gives
        // "ShowFriendRecommendView::0".
        shown.push_back(name + (args.empty() ? "" : ":" + args.front()));
    };
    hooks.showMainTab = [&](int tab) { tabs.push_back(tab); };
    hooks.isFriendPhoneNumber = [](const std::string& n) { return n == "13912345678"; };
    SecretaryValues values;
    values.murrexPhoneNumber = "13912345678";
    values.loadUrl = "https://example.com";
    for (const char* name : { "recommend", "getpoints", "ui_dial", "ui_setting", "ui_invite", "ui_recharge", "ui_userinfo", "ui_webview" })
        EXPECT_TRUE(performBubbleLinkAction(name, values, true)) << name;
    EXPECT_FALSE(performBubbleLinkAction("nonsense", values, true));
    EXPECT_TRUE(performBubbleLinkAction("ui_gamelist", values, true)); // named, does nothing
    // Eight names give five screens here and two tabs below. The eighth, ui_webview, leaves no
    // trace because skipLink is still empty, although loadUrl is set.
    EXPECT_EQ(shown, (std::vector<std::string> { "ShowFriendRecommendView::0", "ShowPayView", "ShowSignAndShareView::2",
                         "showNewRechargeWay", "ShowFriendInfo::::13912345678" }));
    EXPECT_EQ(tabs, (std::vector<int> { 0, 4 }));
    // The bubble's web page comes from its own value; empty does nothing.
    shown.clear();
    values.skipLink = "https://example.com/b";
    // The flag picks the address: true takes skipLink, false takes loadUrl.
    performBubbleLinkAction("ui_webview", values, true);
    performBubbleLinkAction("ui_webview", values, false);
    EXPECT_EQ(shown, (std::vector<std::string> { "showCustomWebViewWithUrl::https://example.com/b", "showCustomWebViewWithUrl::https://example.com" }));
    // The recorders capture locals by reference, so they must not stay in the shared hooks after
    // this test returns.
    hooks = BubbleHooks {};
}
