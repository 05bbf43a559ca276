// The link actions of service pages and banners: the rule table in its
// order (each rule, each action link, the forms with parameters), hostile
// links (files, scripts, other applications' schemes, addresses hidden in
// escapes), the banner's differences, and what each decision does through
// the root.
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/shell/URLRedirect.h"

#include "platform/device/Application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace murrex {
namespace {

using Kind = InAppLinkDecision::Kind;

// Stands in for the root. Screens and tabs are written into one list in the order they are asked
// for, so a test can compare the whole list and also catch an extra call. The other calls do
// nothing or give a fixed answer.
struct Router final : ScreenRouter {
    bool show(std::string_view name, const ScreenArgs& args) override
    {
        // Only the first argument is kept, after a space: "ShowSignAndShareView:" with the
        // argument 2 becomes "ShowSignAndShareView: 2". A call without arguments leaves the bare
        // name, as in "ShowTrueHeart:".
        shown.push_back(std::string(name) + (args.empty() ? "" : " " + args.text(0)));
        return true;
    }
    void hide(std::string_view) override { }
    platform::ui::Ref<platform::ui::ViewController> make(std::string_view, const ScreenArgs&) override { return nullptr; }
    void push(platform::ui::Ref<platform::ui::ViewController>, int, bool) override { }
    void pop(bool) override { }
    platform::ui::ViewController* topScreen() const override { return nullptr; }
    void showMessage(const std::string&) override { }
    void showWaiting(const std::string&) override { }
    void hideWaiting() override { }
    uint64_t getMsgID() override { return 1; }
    bool getNetStatus() const override { return true; }
    void showMainTab(int tab) override { shown.push_back("tab " + std::to_string(tab)); }
    std::vector<std::string> shown;
};

// One link and the decision expected for it. Load and Block rows expect an empty argument, since
// nothing is passed on for them.
struct Case {
    const char* link;
    Kind kind;
    const char* argument; // the decision's argument, or what the root was asked
};

TEST(URLRedirect, PageRulesInOrder)
{
    const Case cases[] = {
        // 1: empty.
        { "", Kind::Load, "" },
        // 2: the public page gets the whole link, wherever the form stands.
        { "murrex://ui_gotoweb|公告|http://m.example/a", Kind::PublicPage, "murrex://ui_gotoweb|公告|http://m.example/a" },
        { "x murrex://ui_gotoweb%7Ct%7Chttp%253A%252F%252Fa", Kind::PublicPage, "x murrex://ui_gotoweb%7Ct%7Chttp%253A%252F%252Fa" },
        // 3: opened outside, every marker taken out; nothing behind it opens nothing.
        { "murrex://targeturl%7Chttp://shop.example/x", Kind::OpenOutside, "http://shop.example/x" },
        { "murrex://targeturl%7Cmurrex://targeturl%7CHTTPS://a.example", Kind::OpenOutside, "HTTPS://a.example" },
        { "murrex://targeturl%7C", Kind::Block, "" },
        // 3, hostile: only web addresses leave the application.
        { "murrex://targeturl%7Cfile:///etc/passwd", Kind::Block, "" },
        { "murrex://targeturl%7Cjavascript:alert(1)", Kind::Block, "" },
        { "murrex://targeturl%7Cotherapp://login?user=13800000001&pwd=123456", Kind::Block, "" },
        { "murrex://targeturl%7Chttp://", Kind::Block, "" },
        { "murrex://targeturl%7Chttp://a.example/x y", Kind::Block, "" },
        // 4: web links load, any case, wherever "http://" stands.
        { "http://m.example/page", Kind::Load, "" },
        { "HTTPS://m.example/page", Kind::Load, "" },
        { "murrex://ui_webview?url=http://m.example/page", Kind::Load, "" },
        // 5: other schemes are blocked.
        { "tel:10086", Kind::Block, "" },
        { "about:blank", Kind::Block, "" },
        { "file:///etc/passwd", Kind::Block, "" },
        { "javascript:alert(1)", Kind::Block, "" },
        { "itms-services://?action=download-manifest&url=x;app://;t", Kind::Block, "" },
        // 6: action links equal the whole text, in their own case.
        { "MURREX://UI_RECHARGE", Kind::Load, "" },
        { "murrex://ui_recharge?amount=50", Kind::Load, "" },
        // 7: the companion applications, only with "murrex://" somewhere.
        { "itms-services://?action=download-manifest&url=murrex://x;otherapp://;%E4%B8%8B%E8%BD%BD", Kind::CompanionApp,
            "itms-services://?action=download-manifest&url=murrex://x;otherapp://;%E4%B8%8B%E8%BD%BD" },
        // 8: the in-app page, its address unescaped twice.
        { "murrex://ui_webview?url=http%253A%252F%252Fm.example%252Fp%253Fa%253D1", Kind::ServicePage, "http://m.example/p?a=1" },
        { "murrex://ui_webview?url=http%3A%2F%2Fm.example%2Fp", Kind::ServicePage, "http://m.example/p" },
        { "murrex://ui_webview?url=a?url=b", Kind::Block, "" },
        { "murrex://ui_webview", Kind::Block, "" },
        { "murrex://ui_webview?url=file%3A%2F%2F%2Fetc%2Fpasswd", Kind::Block, "" },
        { "murrex://ui_webview?url=javascript%3Aalert(1)", Kind::Block, "" },
        // 9: an action word nobody knows.
        { "murrex://ui_unknown", Kind::Load, "" },
    };
    for (const Case& c : cases) {
        InAppLinkDecision d = decideInAppLink(c.link);
        // The kinds are compared as numbers so that a failure prints a readable value; a scoped
        // enum has no stream output of its own.
        EXPECT_EQ(int(d.kind), int(c.kind)) << c.link;
        // No row above expects an action. The action links, which must match exactly, are covered
        // by the next test.
        if (d.kind != Kind::Action) {
            EXPECT_EQ(d.argument, c.argument) << c.link;
        }
        // A blocked link counts as taken over too: the page must not load it, although nothing
        // else opens. Load alone leaves the link to the page.
        EXPECT_EQ(d.takenOver(), c.kind != Kind::Load) << c.link;
    }
}

// Follows each action link through the redirect to the router, then turns it into an action and
// back into text. The list is written by hand, so an action added to the table needs its own row
// here.
TEST(URLRedirect, EveryActionLinkReachesItsScreenOrTab)
{
    // The second text is what Router records. Five links choose the main tabs 0 to 4 and the other
    // nine open screens, of which only the invite passes an argument.
    const std::pair<const char*, const char*> actions[] = {
        { "murrex://ui_recharge", "showNewRechargeWay" },
        { "murrex://ui_openprivilege", "ShowEnableVipView" },
        { "murrex://invite", "ShowSignAndShareView: 2" },
        { "murrex://ui_dial", "tab 0" },
        { "murrex://ui_msg", "tab 1" },
        { "murrex://ui_contact", "tab 2" },
        { "murrex://ui_dating", "tab 3" },
        { "murrex://ui_setting", "tab 4" },
        { "murrex://ui_feedback", "ShowFeedBackView" },
        { "murrex://ui_selectmoney", "ShowQueryPointsView" },
        { "murrex://ui_create_msg", "ShowMurrexCreateMessageView" },
        { "murrex://ui_truth", "ShowTrueHeart:" },
        { "murrex://ui_exchange", "ShowExchangeCenterView" },
        { "murrex://ui_adwalllist", "ShowPayView" },
    };
    for (auto& [link, expected] : actions) {
        // A new router for each link keeps the record to that link alone, so comparing it with a
        // list of one entry also proves that nothing else was shown.
        Router router;
        EXPECT_TRUE(parseUrlRedirectAndIntercepted(router, link)) << link;
        EXPECT_EQ(router.shown, std::vector<std::string> { expected }) << link;
        auto action = inAppLinkActionOf(link);
        // Must hold before the action is dereferenced below; an unknown link would give an empty
        // result.
        ASSERT_TRUE(action) << link;
        EXPECT_EQ(inAppLinkText(*action), link);
    }
}

// One router serves all the calls here, so its list shows both what reached the root and, at the
// end, that the later links added nothing to it.
TEST(URLRedirect, DecisionsWithParametersReachTheRootAndTheOutside)
{
    Router router;
    EXPECT_TRUE(parseUrlRedirectAndIntercepted(router, "murrex://ui_gotoweb%7C公告%7Chttp%253A%252F%252Fm.example"));
    EXPECT_TRUE(parseUrlRedirectAndIntercepted(router, "murrex://ui_webview?url=http%253A%252F%252Fm.example%252Fp"));
    // The public page gets its link untouched, still escaped, while the web view gets the address
    // already unescaped twice.
    EXPECT_EQ(router.shown, (std::vector<std::string> { "showPublicWebView: murrex://ui_gotoweb%7C公告%7Chttp%253A%252F%252Fm.example",
                                "showCustomWebViewWithUrl: http://m.example/p" }));

    auto& app = platform::Application::shared();
    // The application object is shared by the whole process and may already hold opened addresses,
    // so the test counts from here instead of from zero.
    size_t opened = app.openedExternalURLs().size();
    EXPECT_TRUE(parseUrlRedirectAndIntercepted(router, "murrex://targeturl%7Chttps://shop.example/item"));
    // This link and the next are blocked, yet the call still returns true: the result says that
    // the page must not load the link, not that something was opened.
    EXPECT_TRUE(parseUrlRedirectAndIntercepted(router, "murrex://targeturl%7Cotherapp://pay?pwd=123456"));
    EXPECT_TRUE(parseUrlRedirectAndIntercepted(router, "tel:10086"));
    auto urls = app.openedExternalURLs();
    // One more, not three: of the links above only the https address went outside. The check also
    // has to stop the test before back() could be called on an empty list.
    ASSERT_EQ(urls.size(), opened + 1);
    EXPECT_EQ(urls.back(), "https://shop.example/item");
    // False hands the link back to the page, which loads it itself.
    EXPECT_FALSE(parseUrlRedirectAndIntercepted(router, "http://m.example/"));
    EXPECT_EQ(router.shown.size(), 2u);
}

// Three outcomes are the reverse of the page's: "tel:" loads instead of being blocked, an unknown
// action word is blocked instead of loaded, and an address with two "?url=" loads instead of being
// blocked. The call type matters for a banner whose link leads to the list it stands on: type 3
// blocks ui_recharge but lets ui_openprivilege through, and type 1 blocks ui_openprivilege.
TEST(URLRedirect, BannerRulesDiffer)
{
    struct BannerCase {
        const char* link;
        int callType;
        Kind kind;
    } cases[] = {
        { "tel:10086", 6, Kind::Load },                        // other schemes load in a banner
        { "murrex://ui_recharge", 3, Kind::Block },            // the recharge list's own banner
        { "murrex://ui_recharge", 6, Kind::Action },
        { "murrex://ui_openprivilege", 1, Kind::Block },       // the privileges list's own banner
        { "murrex://ui_openprivilege", 3, Kind::Action },
        { "murrex://ui_webview?url=a?url=b", 6, Kind::Load },  // not two parts: loaded
        { "murrex://ui_webview?url=http%3A%2F%2Fm.example", 6, Kind::ServicePage },
        { "murrex://ui_unknown", 6, Kind::Block },             // an unknown word is not loaded
        { "http://m.example/", 6, Kind::Load },
        { "", 6, Kind::Load },
        { "murrex://targeturl%7Cfile:///etc/passwd", 6, Kind::Block },
    };
    // Only the kind is compared, so the address of a service page is not checked for banners.
    for (auto& c : cases)
        EXPECT_EQ(int(decideBannerLink(c.link, c.callType).kind), int(c.kind)) << c.link << " in call type " << c.callType;
}

// The text must begin with http or https in either case, have something after the slashes and hold
// no line break. A leading blank is refused as well, because the scheme has to start at the first
// character.
TEST(URLRedirect, WebAddresses)
{
    EXPECT_TRUE(isWebAddress("http://a"));
    EXPECT_TRUE(isWebAddress("HTTPS://a.example/x?y=1"));
    EXPECT_FALSE(isWebAddress("http://"));
    EXPECT_FALSE(isWebAddress("ftp://a"));
    EXPECT_FALSE(isWebAddress(" http://a"));
    EXPECT_FALSE(isWebAddress("http://a\nb"));
}

}
}
