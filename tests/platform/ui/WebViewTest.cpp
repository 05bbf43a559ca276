// Web pages as a browser shows them: layout of small fixture pages, the
// page-script DOM, navigations through the delegate, bad pages, and a
// styled page drawn to PNG.
#include "UiFixture.h"

#include "platform/foundation/Clock.h"
#include "platform/net/URLCache.h"
#include "platform/ui/EventDispatcher.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "platform/ui/web/WebDom.h"
#include "platform/ui/web/WebPage.h"

#include "platform/foundation/RunLoop.h"
#include "tests/platform/net/HttpTestServer.h"
#include "tests/support/WorkLeftCheck.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

using namespace murrex::platform;
using namespace murrex::platform::ui;
using murrex::test::UiTest;

namespace {

struct Navigations : WebViewDelegate {
    std::vector<std::pair<std::string, WebNavigationType>> asked;
    int finished = 0;
    std::string failed;
    bool allow = false;
    bool shouldStartLoad(WebView&, const std::string& url, WebNavigationType type) override
    {
        asked.emplace_back(url, type);
        return allow;
    }
    void webViewDidFinishLoad(WebView&) override { ++finished; }
    void webViewDidFailLoad(WebView&, const std::string& e) override { failed = e; }
};

// Serves a few fixed addresses and remembers every address asked for.
struct Server {
    std::map<std::string, std::string> pages;
    std::vector<std::string> asked;
    std::vector<WebRequest> requests;
    Server()
    {
        WebView::setFetcher([this](const WebRequest& request, std::function<void(WebResponse)> done) {
            const std::string& url = request.url;
            asked.push_back(url);
            requests.push_back(request);
            auto it = pages.find(url);
            if (it == pages.end())
                done({ false, 404, "", "HTTP 404" });
            else
                done({ true, 200, it->second, "" });
        });
    }
    ~Server() { WebView::setFetcher(nullptr); }
};

std::string base64(std::string_view bytes)
{
    static const char* chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = unsigned(uint8_t(bytes[i])) << 16 | unsigned(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        out += { chars[v >> 18], chars[(v >> 12) & 63], chars[(v >> 6) & 63], chars[v & 63] };
    }
    if (i + 1 == bytes.size()) {
        unsigned v = unsigned(uint8_t(bytes[i])) << 16;
        out += { chars[v >> 18], chars[(v >> 12) & 63], '=', '=' };
    } else if (i + 2 == bytes.size()) {
        unsigned v = unsigned(uint8_t(bytes[i])) << 16 | unsigned(uint8_t(bytes[i + 1])) << 8;
        out += { chars[v >> 18], chars[(v >> 12) & 63], chars[(v >> 6) & 63], '=' };
    }
    return out;
}

std::string pngDataURL(Size size, Color color) { return "data:image/png;base64," + base64(*Image::filled(size, color, 1).pngData()); }

Rect boxOf(WebView& web, const std::string& id)
{
    std::string r = web.evaluateJavaScript("var r = document.getElementById('" + id
        + "').getBoundingClientRect(); [r.left, r.top, r.width, r.height].join(',')");
    double v[4] = {};
    sscanf(r.c_str(), "%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3]);
    return Rect(v[0], v[1], v[2], v[3]);
}

// Shows the view in a window and taps the middle of an element.
Ref<Window> tapElement(const Ref<WebView>& web, const std::string& id)
{
    Rect box = boxOf(*web, id);
    auto window = make<Window>();
    window->addSubview(web);
    window->makeKeyAndVisible();
    EventDispatcher::shared().touchDown({ box.midX(), box.midY() });
    EventDispatcher::shared().touchUp({ box.midX(), box.midY() });
    return window;
}

// The clock of the scripts' time budgets while it lives: it moves `step`
// at each look, so a budget is a count of looks rather than a time the
// machine's load decides.
struct ScriptClock final : Clock {
    mutable SteadyTime at {};
    Duration step { std::chrono::milliseconds(1) };
    ScriptClock() { WebView::setScriptClock(this); }
    ~ScriptClock() override { WebView::setScriptClock(nullptr); }
    SteadyTime now() const override { return at += step; }
    WallTime wallNow() const override { return WallTime(std::chrono::duration_cast<WallTime::duration>(at.time_since_epoch())); }
};

Ref<WebView> pageView(const std::string& body, Size size = { 320, 480 })
{
    auto web = make<WebView>(Rect(0, 0, size.width, size.height));
    web->loadHTML("<html><head><meta name=viewport content='width=device-width'><style>body { margin: 0 }</style></head><body>" + body + "</body></html>",
        "http://127.0.0.1/page.html");
    return web;
}

}

TEST_F(UiTest, WebPageLaysOutBoxesAsCssSays)
{
    std::string picture = pngDataURL({ 10, 20 }, Color::red());
    struct Case {
        const char* name;
        std::string body;
        Rect expected;
    } cases[] = {
        { "block with padding and border", "<div id=t style='height:50px;padding:5px;border:2px solid red'></div>", Rect(0, 0, 320, 64) },
        { "percent width", "<div id=t style='width:50%;height:10px'></div>", Rect(0, 0, 160, 10) },
        { "margins stack", "<div style='height:30px'></div><div id=t style='margin:10px 20px;height:20px'></div>", Rect(20, 40, 280, 20) },
        { "inline-block side by side",
            "<div style='font-size:0'><span style='display:inline-block;width:100px;height:30px'></span>"
            "<span id=t style='display:inline-block;width:50px;height:30px'></span></div>",
            Rect(100, 0, 50, 30) },
        { "list item indented", "<ul style='margin:0;padding-left:20px'><li id=t style='height:20px'>x</li></ul>", Rect(20, 0, 300, 20) },
        { "table cells share a row",
            "<table style='border-spacing:0;width:200px'><tr><td style='width:100px;height:40px;padding:0'>a</td>"
            "<td id=t style='padding:0'>b</td></tr></table>",
            Rect(100, 0, 100, 40) },
        { "picture at its own size", "<img id=t src='" + picture + "' style='display:block'>", Rect(0, 0, 10, 20) },
        { "picture at its attribute size", "<img id=t src='" + picture + "' width=40 height=30 style='display:block'>", Rect(0, 0, 40, 30) },
        { "float beside text", "<div id=t style='float:right;width:60px;height:20px'></div><p style='margin:0'>text</p>", Rect(260, 0, 60, 20) },
        { "hidden element has no box", "<div id=t style='display:none;height:20px'></div>", Rect(0, 0, 0, 0) },
        { "sibling margins collapse to the larger",
            "<div style='height:10px;margin-bottom:20px'></div><div id=t style='margin-top:30px;height:10px'></div>", Rect(0, 40, 320, 10) },
        { "paragraph margins collapse", "<p style='margin:16px 0;height:20px'>a</p><p id=t style='margin:16px 0'>b</p>",
            Rect(0, 52, 320, 19) },
        { "text field at its default width", "<input id=t value=abc>", Rect(0, 0, 160, 25) },
        { "bordered first box keeps its margin", "<div id=t style='margin:10px;border:1px solid red;height:20px'></div>", Rect(10, 10, 300, 22) },
        { "padded first box's margin collapses with its block's",
            "<div style='margin-top:5px'><div id=t style='margin-top:12px;padding:3px;height:10px'></div></div>", Rect(0, 12, 320, 16) },
        { "nested first margins collapse to the largest",
            "<div style='margin-top:5px'><div><div id=t style='margin-top:30px;height:20px'></div></div></div>", Rect(0, 30, 320, 20) },
        { "a margin taken over from a first child meets the box before",
            "<div style='height:10px;margin-bottom:10px'></div><div><div id=t style='margin-top:30px;height:20px'></div></div>", Rect(0, 40, 320, 20) },
    };
    for (auto& c : cases) {
        auto web = pageView(c.body);
        Rect box = boxOf(*web, "t");
        EXPECT_EQ(box, c.expected) << c.name;
    }
}

TEST_F(UiTest, WebPageHeightAndViewportWidth)
{
    auto web = pageView("<div style='height:300px'></div><p style='margin:0;height:40px'>x</p>");
    EXPECT_EQ(web->evaluateJavaScript("document.body.scrollHeight;"), "340");
    web->layoutIfNeeded();
    EXPECT_EQ(web->contentSize().height, 340);

    // A page laid out at 640 px, shrunk to fit a 320-point view.
    auto wide = make<WebView>(Rect(0, 0, 320, 480));
    wide->setScalesPageToFit(true);
    wide->loadHTML("<html><head><meta name=viewport content='width=640'><style>body{margin:0}</style></head>"
                   "<body><div style='height:200px'></div></body></html>");
    wide->layoutIfNeeded();
    EXPECT_EQ(wide->evaluateJavaScript("document.body.scrollWidth"), "640");
    EXPECT_EQ(wide->contentSize(), Size(320, 100));
    // Without scaling, device-width lays out at the view's width.
    auto narrow = make<WebView>(Rect(0, 0, 200, 480));
    narrow->loadHTML("<html><head><meta name=viewport content='width=device-width, initial-scale=1'></head><body></body></html>");
    EXPECT_EQ(narrow->evaluateJavaScript("document.body.scrollWidth"), "200");

    // A page that names no viewport was made for a desktop: laid out 980
    // px wide and shown whole, with or without scaling asked for.
    for (bool scales : { false, true }) {
        SCOPED_TRACE(scales);
        auto desktop = make<WebView>(Rect(0, 0, 320, 480));
        desktop->setScalesPageToFit(scales);
        desktop->loadHTML("<html><head><style>body{margin:0}</style></head><body><div style='height:490px'></div></body></html>");
        desktop->layoutIfNeeded();
        EXPECT_EQ(desktop->evaluateJavaScript("document.body.scrollWidth"), "980");
        EXPECT_EQ(desktop->contentSize(), Size(320, 160));
        // A narrower view shows it smaller still.
        desktop->setFrame(Rect(0, 0, 245, 480));
        desktop->layoutIfNeeded();
        EXPECT_EQ(desktop->contentSize(), Size(245, 122.5));
    }
}

TEST_F(UiTest, WebPageScriptsUseTheDom)
{
    const std::string page = "<div id=a><b>x</b></div><input id=f value=old><div id=box style='height:100px'></div>";
    struct Case {
        const char* script;
        const char* expected;
    } cases[] = {
        { "document.getElementById('a').innerHTML", "<b>x</b>" },
        { "document.getElementById('nope') === null", "true" },
        { "var a = document.getElementById('a'); a.innerHTML = '<p>1</p><p>2</p>'; a.innerText", "1\n2" },
        { "var a = document.getElementById('a'); a.innerText = '<b>'; a.innerHTML", "&lt;b&gt;" },
        { "document.getElementById('a') === document.getElementById('a')", "true" },
        { "var s = document.getElementById('a').style; s.display = 'none'; s.backgroundColor = 'red'; s.display + ' ' + s.backgroundColor",
            "none red" },
        { "var a = document.getElementById('a'); a.style.color = '#ff0000'; a.getAttribute('style')", "color: #ff0000;" },
        { "document.body.style.webkitUserSelect='none'; document.body.style.webkitTouchCallout='none'; document.body.getAttribute('style')",
            "-webkit-user-select: none; -webkit-touch-callout: none;" },
        { "document.documentElement.style.webkitTouchCallout='none'; document.documentElement.style.webkitTouchCallout", "none" },
        { "var a = document.getElementById('a'); a.className = 'x y'; a.className + '|' + a.getAttribute('class')", "x y|x y" },
        { "var f = document.getElementById('f'); var was = f.value; f.value = 'new'; was + '>' + f.value", "old>new" },
        { "document.body.scrollHeight == document.getElementById('box').offsetTop + 100", "true" },
        { "var box = document.getElementById('box'); box.style.height = '500px'; document.body.scrollHeight == box.offsetTop + 500", "true" },
        { "document.getElementById('box').offsetHeight", "100" },
        { "window.location.href", "http://127.0.0.1/page.html" },
        { "document.title = '标题'; document.title", "标题" },
        { "console.log('from the page'); 7", "7" },
        { "var n = 0; var t = setTimeout(function () { n = 1; }, 10); clearTimeout(t); typeof t", "number" },
        { "var d = document.createElement('p'); d.innerText = 'new'; document.body.appendChild(d); document.body.lastElementChild.innerText",
            "new" },
        { "document.getElementsByTagName('div').length", "2" },
        { "undefined", "" },
        { "null", "" },
    };
    for (auto& c : cases) {
        auto web = pageView(page);
        EXPECT_EQ(web->evaluateJavaScript(c.script), c.expected) << c.script;
    }
}

TEST_F(UiTest, WebPageDomChangeRelaysOutAndRedraws)
{
    auto web = pageView("<div id=box style='height:100px;background:#00f'></div>");
    web->layoutIfNeeded();
    EXPECT_EQ(web->contentSize().height, 100);
    web->clearNeedsDisplay();
    web->evaluateJavaScript("document.getElementById('box').style.height = '250px'");
    EXPECT_TRUE(web->needsDisplay());
    web->layoutIfNeeded();
    EXPECT_EQ(web->contentSize().height, 250);
}

TEST_F(UiTest, WebPageFunctionsAndTimersRunOnTheRunLoopClock)
{
    auto web = pageView("<div id=q></div><script>"
                        "function getAdvenQuestion(n) { document.getElementById('q').innerText = '问题 ' + n; return 'ok' + n; }"
                        "setTimeout(function () { document.title = 'later'; }, 500);"
                        "</script>");
    EXPECT_EQ(web->evaluateJavaScript("getAdvenQuestion(3)"), "ok3");
    EXPECT_NE(web->text().find("问题 3"), std::string::npos);
    advance(0.499);
    EXPECT_EQ(web->title(), "");
    advance(0.001);
    EXPECT_EQ(web->title(), "later");

    // A repeating timer cut off by the budget stops; the others go on.
    web->setScriptTimeBudget(std::chrono::milliseconds(20));
    web->evaluateJavaScript("var runs = 0, ticks = 0;"
                            "setInterval(function () { runs++; for (;;) {} }, 0);"
                            "setInterval(function () { ticks++; }, 0);");
    advance(0.1);
    EXPECT_EQ(web->evaluateJavaScript("runs"), "1");
    EXPECT_GT(std::stoi(web->evaluateJavaScript("ticks")), 10);
}

TEST_F(UiTest, WebPageScriptNavigationsGoThroughTheDelegate)
{
    Navigations nav;
    auto web = make<WebView>(Rect(0, 0, 320, 480));
    web->setDelegate(&nav);
    web->loadHTML("<head><meta name=viewport content='width=device-width'></head><body style='margin:0'><script>"
                  "function send() { window.location.href = 'objc:setTitle:%E6%A0%87%E9%A2%98||objc:startQuestion:90'; }"
                  "</script><div id=pay onclick=\"location.href='murrex://ui_recharge'\" style='height:50px'>充值</div>"
                  "<a id=help href='help.html' style='display:block;height:40px'>帮助</a></body>",
        "http://127.0.0.1/adventure/question.html");
    EXPECT_EQ(nav.finished, 1);
    web->evaluateJavaScript("send()");
    ASSERT_EQ(nav.asked.size(), 1u);
    EXPECT_EQ(nav.asked[0].first, "objc:setTitle:%E6%A0%87%E9%A2%98||objc:startQuestion:90");
    EXPECT_EQ(nav.asked[0].second, WebNavigationType::Other);

    // Taps: the handler's navigation, then a link resolved against the page.
    auto window = make<Window>();
    window->addSubview(web);
    window->makeKeyAndVisible();
    EventDispatcher::shared().touchDown({ 100, 25 });
    EventDispatcher::shared().touchUp({ 100, 25 });
    EventDispatcher::shared().touchDown({ 20, 70 });
    EventDispatcher::shared().touchUp({ 20, 70 });
    EventDispatcher::shared().touchDown({ 200, 300 }); // nothing there
    EventDispatcher::shared().touchUp({ 200, 300 });
    ASSERT_EQ(nav.asked.size(), 3u);
    EXPECT_EQ(nav.asked[1], std::make_pair(std::string("murrex://ui_recharge"), WebNavigationType::Other));
    EXPECT_EQ(nav.asked[2], std::make_pair(std::string("http://127.0.0.1/adventure/help.html"), WebNavigationType::LinkClicked));
    EXPECT_EQ(web->currentURL(), "http://127.0.0.1/adventure/question.html"); // the delegate kept them all
    web->setDelegate(nullptr);
}

TEST_F(UiTest, WebPageJavaScriptAddressesSetFromThemselvesEnd)
{
    auto web = make<WebView>(Rect(0, 0, 320, 480));
    web->loadHTML("<body><script>var n = 0; function f() { n++; location.href = 'javascript:f()'; } f();</script>"
                  "<script>document.title = 'went on';</script></body>",
        "http://127.0.0.1/page.html");
    EXPECT_EQ(web->title(), "went on");
    int n = std::stoi(web->evaluateJavaScript("n"));
    EXPECT_GT(n, 1); // a javascript: address set by a script still runs
    EXPECT_LT(n, 20);
    EXPECT_EQ(web->evaluateJavaScript("location.href = 'javascript:n = 0'; n"), std::to_string(n));
    EXPECT_EQ(web->evaluateJavaScript("n"), "0");
}

TEST_F(UiTest, WebPageFormsSubmitThroughTheDelegate)
{
    Navigations nav;
    auto web = make<WebView>(Rect(0, 0, 320, 480));
    web->setDelegate(&nav);
    web->loadHTML("<head><meta name=viewport content='width=device-width'></head><body style='margin:0'><form action='/pay/submit.php'><input type=hidden name=amount value=50>"
                  "<input name=note value='a b'><input id=go type=submit name=go value=OK style='display:block;height:40px;width:100px'>"
                  "</form></body>",
        "http://127.0.0.1/pay/index.html");
    auto window = tapElement(web, "go");
    ASSERT_EQ(nav.asked.size(), 1u);
    EXPECT_EQ(nav.asked[0].first, "http://127.0.0.1/pay/submit.php?amount=50&note=a%20b&go=OK");
    EXPECT_EQ(nav.asked[0].second, WebNavigationType::FormSubmitted);
    web->setDelegate(nullptr);
}

TEST_F(UiTest, WebPageScriptErrorsAndEndlessLoopsAreCutOff)
{
    auto web = make<WebView>(Rect(0, 0, 320, 480));
    web->setScriptTimeBudget(std::chrono::milliseconds(50));
    Navigations nav;
    nav.allow = true;
    web->setDelegate(&nav);
    web->loadHTML("<body><p>page text</p><script>throw new Error('boom');</script>"
                  "<script>while (true) {}</script>"
                  "<script>document.title = 'still running';</script></body>");
    EXPECT_EQ(nav.finished, 1);
    EXPECT_EQ(web->title(), "still running");
    EXPECT_EQ(web->page()->scriptErrors(), 2);
    EXPECT_EQ(web->evaluateJavaScript("for (;;) { try { for (;;) {} } catch (e) {} }"), "");
    EXPECT_EQ(web->evaluateJavaScript("undefinedFunction()"), "");
    EXPECT_EQ(web->evaluateJavaScript("1 + 1"), "2");
    // A heap past its memory budget fails the script, not the app.
    EXPECT_EQ(web->evaluateJavaScript("var s = 'x'; for (var i = 0; i < 40; i++) s = s + s; s.length"), "");
    EXPECT_EQ(web->evaluateJavaScript("var a = []; for (;;) a.push(new Array(10000).join('x') + a.length); 1"), "");
    EXPECT_EQ(web->evaluateJavaScript("s = null; a = null; 'alive'"), "alive");
    EXPECT_NE(web->text().find("page text"), std::string::npos);
    web->setDelegate(nullptr);
}

// Pages that would keep the main thread for themselves: each is stopped
// with its scripts once it has used its share of script time, stays as it
// was drawn, and leaves the loop free for everything else.
TEST_F(UiTest, HostilePagesAreStoppedAndStayAsDrawn)
{
    const std::string busy = "var t = Date.now(); while (Date.now() - t < 900) {}";
    struct Case {
        const char* name;
        std::string script;
    };
    const Case cases[] = {
        { "busy interval", "setInterval(function () { " + busy + " }, 4);" },
        { "busy timeout chain", "function f() { " + busy + " setTimeout(f, 0); } setTimeout(f, 0);" },
        { "100,000 timeouts", "var n = 0; for (var i = 0; i < 100000; i++) setTimeout(function () { n++; " + busy + " }, 50);" },
        { "growing page", "setInterval(function () { var b = document.getElementById('grow'); b.innerHTML = b.innerHTML + b.innerHTML + '<p>more</p>'; }, 10);" },
        { "memory", "var a = []; setInterval(function () { for (;;) a.push(new Array(1e5).join('x')); }, 4);" },
    };
    for (const Case& c : cases) {
        auto web = pageView("<p>hostile page</p><div id=grow><p>x</p></div><script>" + c.script + "</script>");
        bool posted = false;
        RunLoop::main().post([&] { posted = true; });
        // Bounded, so a page that is never stopped fails the test instead of
        // hanging it.
        for (int i = 0; i < 600 && !web->page()->scriptsStopped(); ++i)
            advance(0.1);
        EXPECT_TRUE(web->page()->scriptsStopped()) << c.name;
        advance(1);
        EXPECT_TRUE(posted) << c.name;
        EXPECT_NE(web->text().find("hostile page"), std::string::npos) << c.name;
        EXPECT_EQ(web->evaluateJavaScript("1 + 1"), "") << c.name;
    }
}

// An entry cut off by its deadline ends with its work bounded, however late
// the main thread gets back to it. Each allocation refused to a script makes
// the engine collect the whole heap up to ten times, compacting every object
// (which allocates and is refused again): a page that started 100,000 timers
// and had its small allocations refused while its error unwound kept the
// main thread for seconds. The budgets' clock moves at each look: a little
// (the deadline comes in the middle of the loop) or by 30 ms, as on a machine
// whose cores are all busy, where the main thread waits for one between two
// looks.
TEST_F(UiTest, AScriptPastItsDeadlineIsNotMadeToCollectItsHeapOverAndOver)
{
    for (Duration step : { Duration(std::chrono::microseconds(10)), Duration(std::chrono::milliseconds(30)) }) {
        SCOPED_TRACE(std::chrono::duration_cast<std::chrono::microseconds>(step).count());
        ScriptClock clock;
        clock.step = step;
        auto web = pageView("<p>hostile page</p><script>for (var i = 0; i < 100000; i++) setTimeout(function () {}, 50);</script>");
        EXPECT_TRUE(web->page()->scriptsStopped()) << "the page used its share of script time";
        EXPECT_LE(web->page()->scriptAllocationsRefused(), 10u);
        EXPECT_NE(web->text().find("hostile page"), std::string::npos);
    }
}

// A page whose script sends it to itself again and again stops after a few
// rounds on the page it has, logged without the query its address signs
// with; a person's tap on a link still goes.
TEST_F(UiTest, ANavigationLoopStops)
{
    Server server;
    server.pages["http://127.0.0.1/loop.html?pwd=d1g3st"] = "<p>looping</p><a id=out href='other.html'>other</a><script>location.href = location.href;</script>";
    server.pages["http://127.0.0.1/other.html"] = "<p>other</p>";
    Navigations nav;
    nav.allow = true;
    auto web = make<WebView>(Rect(0, 0, 320, 480));
    web->setDelegate(&nav);
    ::testing::internal::CaptureStderr();
    web->loadURL("http://127.0.0.1/loop.html?pwd=d1g3st");
    for (int i = 0; i < 100 && server.asked.size() < 50; ++i)
        RunLoop::main().drain();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("page http://127.0.0.1/loop.html is in a navigation loop"), std::string::npos) << log;
    EXPECT_EQ(log.find("d1g3st"), std::string::npos) << log;
    EXPECT_GE(server.asked.size(), 2u);
    EXPECT_LE(server.asked.size(), 12u);
    EXPECT_NE(web->text().find("looping"), std::string::npos);
    EXPECT_TRUE(web->followLink("other.html"));
    RunLoop::main().drain();
    EXPECT_NE(web->text().find("other"), std::string::npos);
    web->setDelegate(nullptr);
}

// A busy page that loads itself again a little over a second later, too
// slowly for the loop check: each new page of the view takes over what the
// one before used of the script time, so the view is stopped like any
// other busy page. A person's tap starts the next page afresh.
TEST_F(UiTest, ABusyPageThatReloadsItselfIsStopped)
{
    Server server;
    server.pages["http://127.0.0.1/loop.html"] = "<p>busy page</p><a id=out href='other.html'>other</a><script>"
                                                 "var t = Date.now(); while (Date.now() - t < 600) {}"
                                                 "setTimeout(function () { location.href = location.href; }, 1100);</script>";
    server.pages["http://127.0.0.1/other.html"] = "<p>other</p><script>document.title = 'ran';</script>";
    Navigations nav;
    nav.allow = true;
    auto web = make<WebView>(Rect(0, 0, 320, 480));
    web->setDelegate(&nav);
    web->loadURL("http://127.0.0.1/loop.html");
    RunLoop::main().drain();
    // Bounded, so a view that is never stopped fails the test instead of
    // hanging it.
    for (int i = 0; i < 12 && !(web->page() && web->page()->scriptsStopped()); ++i)
        advance(1.2);
    ASSERT_TRUE(web->page());
    EXPECT_TRUE(web->page()->scriptsStopped());
    size_t asked = server.asked.size();
    EXPECT_LE(asked, 4u);
    advance(5);
    EXPECT_EQ(server.asked.size(), asked);
    EXPECT_NE(web->text().find("busy page"), std::string::npos);

    EXPECT_TRUE(web->followLink("other.html"));
    RunLoop::main().drain();
    EXPECT_NE(web->text().find("other"), std::string::npos);
    EXPECT_EQ(web->title(), "ran");
    web->setDelegate(nullptr);
}

TEST_F(UiTest, WebPageDomCallsKeepTheScriptBudgets)
{
    // The budgets' clock moves a millisecond at each look: a budget of 200 ms
    // is two hundred looks, however busy the machine is.
    ScriptClock clock;
    std::string body;
    for (int i = 0; i < 2000; i++)
        body += "<p class=c>paragraph " + std::to_string(i) + " of the page</p>";
    auto web = pageView(body);
    web->setScriptTimeBudget(std::chrono::milliseconds(200));
    // The heap is made for the first of these: setting it up takes more looks
    // than the budget has, and is not the page's to pay for.
    EXPECT_EQ(web->evaluateJavaScript("var copies = 0; for (;;) { document.body.innerHTML; copies++; } 1"), "");
    EXPECT_EQ(web->evaluateJavaScript("var caught = 0; for (;;) { try { document.body.innerHTML; caught++; } catch (e) {} } 1"), "");

    // The rest checks what the scripts did and may do, not how long they
    // take: the clock stands still.
    clock.step = {};
    // Each call copies the whole page and looks at the clock first: without
    // that, thousands of copies run between two of the engine's own looks
    // (every few thousand instructions).
    EXPECT_EQ(web->evaluateJavaScript("copies > 0 && copies < 200 && caught < 200"), "true")
        << web->evaluateJavaScript("copies + ' copies, ' + caught + ' caught'");
    EXPECT_EQ(web->evaluateJavaScript("document.getElementsByTagName('p').length"), "2000");
    // The tree's own bytes are outside the script heap: writes past its budget are refused.
    EXPECT_EQ(web->evaluateJavaScript("var big = new Array(1024 * 1024 + 1).join('x'); var d = document.body;"
                                      "for (var i = 0; i < 40; i++) d.setAttribute('a' + i, big);"
                                      "d.getAttribute('a5') === big && d.getAttribute('a39') === null"),
        "true");
    EXPECT_EQ(web->evaluateJavaScript("d.innerHTML = big + big; document.getElementsByTagName('p').length"), "2000"); // refused: kept
    EXPECT_EQ(web->evaluateJavaScript("for (var i = 0; i < 40; i++) d.removeAttribute('a' + i); d.setAttribute('b', big);"
                                      "d.getAttribute('b') === big"),
        "true");
}

TEST_F(UiTest, WebPageScriptsReachThePageOnly)
{
    Server server;
    server.pages["http://127.0.0.1/site/a.png"] = *Image::filled({ 4, 4 }, Color::red(), 1).pngData();
    server.pages["http://127.0.0.1/site/style.css"] = "p { height: 33px; margin: 0 }";
    server.pages["http://127.0.0.1/site/lib.js"] = "document.title = 'from lib';";
    auto web = make<WebView>(Rect(0, 0, 320, 480));
    Navigations nav;
    web->setDelegate(&nav);
    web->loadHTML("<html><head><link rel=stylesheet href='style.css'><script src='lib.js'></script>"
                  "<script src='file:///etc/hostname'></script></head>"
                  "<body style='margin:0'><p id=p>x</p><img src='a.png'><img src='file:///etc/passwd'>"
                  "<div style=\"background: url('ftp://example.com/x.png')\">y</div></body></html>",
        "http://127.0.0.1/site/index.html");
    RunLoop::main().drain();
    EXPECT_EQ(nav.finished, 1);
    EXPECT_EQ(web->title(), "from lib");
    EXPECT_EQ(web->evaluateJavaScript("document.getElementById('p').offsetHeight"), "33");
    std::sort(server.asked.begin(), server.asked.end());
    EXPECT_EQ(server.asked, (std::vector<std::string> { "http://127.0.0.1/site/a.png", "http://127.0.0.1/site/lib.js", "http://127.0.0.1/site/style.css" }));
    for (const char* script : { "typeof require", "typeof Duktape", "typeof XMLHttpRequest", "typeof process", "typeof fetch" })
        EXPECT_EQ(web->evaluateJavaScript(script), "undefined") << script;
    web->setDelegate(nullptr);
}

TEST_F(UiTest, WebPageShowsWhatItCanOfBadPages)
{
    struct Case {
        const char* name;
        std::string html;
        const char* shown;
    } cases[] = {
        { "unclosed tags", "<div><p>unclosed <b>bold <table><td>cell</div><i>tail", "cell" },
        { "stray closers", "</div></span></p>text</td>", "text" },
        { "deep nesting", std::string(5000 * 5, ' ').replace(0, 0, [] {
              std::string s;
              for (int i = 0; i < 5000; ++i)
                  s += "<div>";
              return s + "deep";
          }()),
            "" },
        { "bad bytes", std::string("ok \xff\xfe text \0 more", 20), "ok" },
        { "huge picture header", "<img src='data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAJxAAACcQCAYAAAA='>after", "after" },
        { "garbage style", "<style>p { color: ; ;; } }}} @media {</style><p style='width:-5px;height:abc'>styled</p>", "styled" },
    };
    for (auto& c : cases) {
        Navigations nav;
        auto web = make<WebView>(Rect(0, 0, 320, 480));
        web->setDelegate(&nav);
        web->loadHTML(c.html);
        EXPECT_EQ(nav.finished, 1) << c.name;
        EXPECT_NE(web->text().find(c.shown), std::string::npos) << c.name;
        web->layoutIfNeeded();
        Renderer::renderView(*web, 1);
        web->setDelegate(nullptr);
    }
}

TEST_F(UiTest, WebDocumentKeepsItsBudgets)
{
    web::DomDocument doc;
    std::string deep;
    for (int i = 0; i < 1000; ++i)
        deep += "<span>";
    doc.parse(deep + "x");
    int depth = 0;
    for (web::DomNode* n = doc.body(); n && !n->children.empty(); n = n->children.front().get())
        ++depth;
    EXPECT_LE(depth, web::DomDocument::kMaxDepth);
    std::string many;
    for (size_t i = 0; i < web::DomDocument::kMaxTags + 100; ++i)
        many += "<b></b>";
    doc.parse(many);
    EXPECT_LE(doc.elementsByTag("b").size(), web::DomDocument::kMaxTags);
}

TEST_F(UiTest, WebDocumentTakesValidAttributeNamesOnly)
{
    // A name that could end the tag would write markup of its own, or forge
    // the node number the layout finds elements by.
    const char* bad[] = { "q\"><img src=x>", "x data-mx-node", "a=b", "a/b", "a'b", "<a", "" };
    auto web = pageView("<div id=d>text</div>");
    web->evaluateJavaScript("var d = document.getElementById('d')");
    for (const char* name : bad) {
        std::string quoted;
        for (char c : std::string(name))
            quoted += c == '\'' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        EXPECT_EQ(web->evaluateJavaScript("try { d.setAttribute('" + quoted + "', '9'); 'set' } catch (e) { e.name }"), "InvalidCharacterError") << name;
    }
    EXPECT_EQ(web->evaluateJavaScript("d.setAttribute('data-ok', '1'); d.getAttribute('data-ok')"), "1");
    // Ones the parser let through are not written into the layout either.
    web::DomDocument doc;
    doc.parse("<div a\"b=1 b'c=2 id=d>x</div>");
    ASSERT_NE(doc.elementById("d"), nullptr);
    doc.setAttribute(*doc.elementById("d"), "q\"><img src=y>", "1");
    std::string layout = doc.layoutHTML(nullptr);
    EXPECT_EQ(layout.find("src=\"y\""), std::string::npos) << layout;
    EXPECT_EQ(layout.find("a\""), std::string::npos) << layout;
    EXPECT_EQ(layout.find("b'c"), std::string::npos) << layout;
}

TEST_F(UiTest, WebDocumentKeepsTextThatEndsAFormInsideIt)
{
    // The HTML reader once left a form's last words outside it, so a check
    // box's label fell to a line of its own.
    struct Case {
        const char* html;
        const char* form;
    } cases[] = {
        { "<form><input type=checkbox> 记住</form>after", "<input type=\"checkbox\"> 记住" },
        { "<FORM>only text</FORM >after", "only text" },
        { "<form><b>x</b> tail<!-- </form> --></form>", "<b>x</b> tail<!-- </form> -->" },
        { "<form><script>var s = '</form>';</script>end</form>", "<script>var s = '<\\/form>';</script>end" },
        { "<form><textarea></form></textarea> t</form>", "<textarea>&lt;/form&gt;</textarea> t" },
        { "<form><a title='</form>' href=x>a</a> t</form>", "<a title=\"</form>\" href=\"x\">a</a> t" },
        { "<form><a title=\"x</FORM\">a</a> t</form>", "<a title=\"x</FORM\">a</a> t" },
    };
    for (auto& c : cases) {
        web::DomDocument doc;
        doc.parse(c.html);
        auto forms = doc.elementsByTag("form");
        ASSERT_EQ(forms.size(), 1u) << c.html;
        EXPECT_EQ(doc.innerHTML(*forms[0]), c.form) << c.html;
        // The same through a script's innerHTML.
        doc.setInnerHTML(*doc.body(), c.html);
        forms = doc.elementsByTag("form");
        ASSERT_EQ(forms.size(), 1u) << c.html;
        EXPECT_EQ(doc.innerHTML(*forms[0]), c.form) << c.html;
    }
    // Laid out, the label stays on its box's line.
    auto web = pageView("<form><span style='display:inline-block;width:100px;height:20px'></span> 记住</form>");
    EXPECT_LT(std::stod(web->evaluateJavaScript("document.body.scrollHeight")), 30);
}

TEST_F(UiTest, WebPageKeepsChineseMarksWithTheirCharacters)
{
    // Ten characters fill a line; the eleventh place holds a mark that may
    // neither start nor end a line, so the tenth character goes down with it
    // and the end of the first line stays blank.
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        { "closing mark", "一二三四五六七八九十。好" },
        { "opening mark", "一二三四五六七八九“十”" },
        { "closing after a link's text", "一二三四五六七八九<a href='x'>十，</a>好" },
    };
    auto lines = [](const char* text) {
        return pageView(std::string("<div style='width:200px;font-size:20px;line-height:20px;color:#000'>") + text + "</div>", { 320, 100 });
    };
    // Two lines of plain characters: a kept mark makes no line taller.
    std::string twoLines = lines("一二三四五六七八九十好好")->evaluateJavaScript("document.body.scrollHeight");
    for (auto& c : cases) {
        auto web = lines(c.text);
        web->layoutIfNeeded();
        EXPECT_EQ(web->evaluateJavaScript("document.body.scrollHeight"), twoLines) << c.name;
        Image shot = Renderer::renderView(*web, 1);
        ASSERT_FALSE(shot.isNull());
        auto ink = [&](int x0, int y0, int x1, int y1) {
            int n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    n += shot.colorAt(x, y).r < 0.5;
            return n;
        };
        EXPECT_EQ(ink(181, 0, 200, 20), 0) << c.name;
        EXPECT_GT(ink(0, 20, 20, 40), 0) << c.name;
    }
}

TEST_F(UiTest, WebPageKeepsMarksOnTheBaselineBesideBiggerText)
{
    // The kept group "分：" sits on the same baseline as "积" beside it,
    // not at the top of a line made tall by bigger text.
    auto web = pageView("<div style='font-size:16px;line-height:normal;color:#000'><span style='font-size:40px'>我</span>积分：100</div>");
    web->layoutIfNeeded();
    Image shot = Renderer::renderView(*web, 1);
    ASSERT_FALSE(shot.isNull());
    auto lowestInk = [&](int x0, int x1) {
        int lowest = -1;
        for (int y = 0; y < 80; ++y)
            for (int x = x0; x < x1; ++x)
                if (shot.colorAt(x, y).r < 0.5)
                    lowest = y;
        return lowest;
    };
    int plain = lowestInk(42, 54), kept = lowestInk(58, 70);
    ASSERT_GT(plain, 0);
    EXPECT_NEAR(kept, plain, 2);
}

TEST_F(UiTest, WebUrlsResolveAgainstThePage)
{
    struct Case {
        const char* href;
        const char* base;
        const char* expected;
    } cases[] = {
        { "faq.html", "http://h/help/index.html", "http://h/help/faq.html" },
        { "../a/./b.png", "http://h/x/y/z.html", "http://h/x/a/b.png" },
        { "/root.css", "https://h:8080/x/y", "https://h:8080/root.css" },
        { "//cdn/x.js", "https://h/", "https://cdn/x.js" },
        { "?page=2", "http://h/list.php?page=1", "http://h/list.php?page=2" },
        { "#top", "http://h/a.html#old", "http://h/a.html#top" },
        { "murrex://ui_recharge", "http://h/a.html", "murrex://ui_recharge" },
        { "a.html", "", "a.html" },
        { "x", "http://h", "http://h/x" },
    };
    for (auto& c : cases)
        EXPECT_EQ(web::resolveURL(c.href, c.base), c.expected) << c.href << " on " << c.base;
}

TEST_F(UiTest, WebPageFormsPostTheirFieldsWhenAsked)
{
    Server server;
    server.pages["http://127.0.0.1/pay/submit.php?from=page"] = "<title>已提交</title>";
    struct Kept : Navigations {
        std::vector<WebRequest> requests;
        bool shouldStartLoadWithRequest(WebView& view, const WebRequest& request, WebNavigationType type) override
        {
            requests.push_back(request);
            return Navigations::shouldStartLoadWithRequest(view, request, type);
        }
    } nav;
    nav.allow = true;
    auto web = make<WebView>(Rect(0, 0, 320, 480));
    web->setDelegate(&nav);
    web->loadHTML("<head><meta name=viewport content='width=device-width'></head><body style='margin:0'><form method=POST action='submit.php?from=page'><input name=note value='a&b'>"
                  "<input id=go type=submit value=OK style='display:block;height:40px;width:100px'></form></body>",
        "http://127.0.0.1/pay/index.html");
    auto window = tapElement(web, "go");
    RunLoop::main().drain();
    ASSERT_EQ(nav.requests.size(), 1u);
    EXPECT_EQ(nav.requests[0].method, "POST");
    EXPECT_EQ(nav.requests[0].url, "http://127.0.0.1/pay/submit.php?from=page");
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].method, "POST");
    EXPECT_EQ(server.requests[0].body, "note=a%26b");
    EXPECT_EQ(web->title(), "已提交");
    web->setDelegate(nullptr);
}

TEST_F(UiTest, WebViewSendsARequestsHeaderFieldsWithItsPageOnly)
{
    Server server;
    server.pages["http://127.0.0.1/a.html"] = "<title>A</title><img src='p.png'><a href='b.html'>b</a>";
    server.pages["http://127.0.0.1/b.html"] = "<title>B</title>";
    Navigations nav;
    nav.allow = true;
    auto web = make<WebView>(Rect(0, 0, 320, 480));
    web->setDelegate(&nav);
    WebRequest request("http://127.0.0.1/a.html");
    request.setHeader("X-Field", "one");
    request.setHeader("x-field", "two"); // replaces, in any case
    EXPECT_EQ(request.headers.size(), 1u);
    EXPECT_EQ(*request.header("X-FIELD"), "two");
    web->loadRequest(request);
    RunLoop::main().drain();
    EXPECT_EQ(web->title(), "A");
    ASSERT_EQ(server.requests.size(), 2u); // the page, then its picture
    EXPECT_EQ(*server.requests[0].header("x-field"), "two");
    EXPECT_EQ(server.requests[1].url, "http://127.0.0.1/p.png");
    EXPECT_TRUE(server.requests[1].headers.empty());

    // A link is a request of its own, without the fields; back and reload
    // send the first page's request again as it was.
    EXPECT_TRUE(web->followLink("b.html"));
    RunLoop::main().drain();
    EXPECT_TRUE(server.requests.back().headers.empty());
    auto lastPageRequest = [&] {
        for (auto it = server.requests.rbegin(); it != server.requests.rend(); ++it)
            if (it->url.ends_with(".html"))
                return *it;
        return WebRequest();
    };
    web->goBack();
    RunLoop::main().drain();
    EXPECT_EQ(web->title(), "A");
    EXPECT_NE(lastPageRequest().header("X-Field"), nullptr);
    size_t before = server.requests.size();
    web->reload();
    RunLoop::main().drain();
    EXPECT_GT(server.requests.size(), before);
    EXPECT_EQ(lastPageRequest().url, "http://127.0.0.1/a.html");
    EXPECT_NE(lastPageRequest().header("X-Field"), nullptr);
    EXPECT_NE(web->currentRequest().header("X-Field"), nullptr);
    web->setDelegate(nullptr);
}

TEST_F(UiTest, WebViewAsksAboutARedirectionOfARequestWithFields)
{
    std::vector<WebRequest> fetched;
    WebView::setFetcher([&](const WebRequest& request, std::function<void(WebResponse)> done) {
        fetched.push_back(request);
        if (request.url == "http://127.0.0.1/start")
            done({ false, 302, "", "HTTP 302", "http://elsewhere.example/landing" });
        else
            done({ true, 200, "<title>Landing</title>", "", "" });
    });
    Navigations nav;
    nav.allow = true;
    auto web = make<WebView>(Rect(0, 0, 320, 480));
    web->setDelegate(&nav);
    WebRequest request("http://127.0.0.1/start");
    request.setHeader("X-Token", "secret");
    web->loadRequest(request);
    RunLoop::main().drain();
    ASSERT_EQ(nav.asked.size(), 2u);
    EXPECT_EQ(nav.asked[1], std::make_pair(std::string("http://elsewhere.example/landing"), WebNavigationType::Other));
    ASSERT_EQ(fetched.size(), 2u);
    EXPECT_TRUE(fetched[1].headers.empty()); // the fields stay with the host they were meant for
    EXPECT_EQ(web->title(), "Landing");
    EXPECT_FALSE(web->canGoBack()); // the redirection took its page's place

    // Refused by the delegate: nothing loads.
    nav.asked.clear();
    nav.allow = false;
    struct FirstOnly : Navigations {
        bool shouldStartLoad(WebView&, const std::string& url, WebNavigationType) override { return url == "http://127.0.0.1/start"; }
    } first;
    web->setDelegate(&first);
    web->loadRequest(request);
    RunLoop::main().drain();
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(web->title(), "Landing");
    WebView::setFetcher(nullptr);
    web->setDelegate(nullptr);
}

TEST_F(UiTest, WebFormFieldsShowWhatTheyHold)
{
    // Red text on white fields: the value, a password's dots, a placeholder
    // (grey), a box's mark, a button's caption all draw inside their box.
    auto web = pageView("<div style='color:#f00;font-size:20px'>"
                        "<input id=v value=MMMM style='display:block;color:#f00;border:0'>"
                        "<input id=p type=password value=ab style='display:block;color:#f00;border:0'>"
                        "<input id=e placeholder=MMMM style='display:block;border:0'>"
                        "<input id=empty style='display:block;border:0'>"
                        "<input id=c type=checkbox checked style='display:block;color:#f00'>"
                        "<input id=b type=submit value=MMMM style='display:block;color:#f00;border:0;background:#fff'></div>");
    web->layoutIfNeeded();
    Image shot = Renderer::renderView(*web, 1);
    ASSERT_FALSE(shot.isNull());
    auto inkIn = [&](const std::string& id, bool grey) {
        Rect box = boxOf(*web, id);
        int found = 0;
        for (int y = int(box.minY()); y < int(box.maxY()); ++y)
            for (int x = int(box.minX()); x < int(box.maxX()); ++x) {
                Color c = shot.colorAt(x, y);
                bool red = c.r > 0.8 && c.g < 0.4 && c.b < 0.4;
                bool greyInk = std::abs(c.r - c.g) < 0.05 && c.r < 0.8 && c.r > 0.3;
                found += grey ? greyInk : red;
            }
        return found;
    };
    EXPECT_GT(inkIn("v", false), 20);
    EXPECT_GT(inkIn("p", false), 5);
    EXPECT_GT(inkIn("e", true), 20);
    EXPECT_EQ(inkIn("empty", false), 0);
    EXPECT_GT(inkIn("c", false), 5);
    EXPECT_GT(inkIn("b", false), 20);
    // A value a script sets is drawn too.
    int before = inkIn("empty", false);
    web->evaluateJavaScript("var f = document.getElementById('empty'); f.style.color = '#f00'; f.value = 'MMMM'");
    web->layoutIfNeeded();
    shot = Renderer::renderView(*web, 1);
    EXPECT_GT(inkIn("empty", false), before + 20);
}

TEST_F(UiTest, StyledWebPageDrawsToPng)
{
    std::string page = R"(<html><head><meta name="viewport" content="width=device-width"><style>
body { margin: 0; font-size: 15px; color: #333; background: #f4f4f4; }
.bar { background: #2a8cff; color: white; padding: 12px; font-size: 18px; font-weight: bold; }
.card { margin: 10px; padding: 10px; background: white; border: 1px solid #ddd; border-radius: 8px; }
table { border-collapse: collapse; width: 100%; }
td { border: 1px solid #ccc; padding: 4px; }
.price { color: #e4393c; font-weight: bold; text-align: right; }
ol { margin: 6px 0; padding-left: 24px; }
a { color: #2a8cff; }
</style></head><body>
<div class="bar">充值中心 😀</div>
<div class="card"><p style="margin:0 0 6px">选择充值金额：</p>
<table><tr><td>50 元</td><td class="price">¥49.50</td></tr><tr><td>100 元</td><td class="price">¥98.00</td></tr></table></div>
<div class="card"><ol><li>Free calls between friends</li><li>回拨通话按分钟计费</li></ol>
<img src=")" + pngDataURL({ 40, 20 }, Color::rgb(255, 200, 0))
        + R"(" style="border: 2px dashed #999"> <a href="faq.html">常见问题</a></div>
<div class="card"><form><input name="phone" value="13800000001"> <input type="submit" value="查询"><br>
<input name="code" placeholder="验证码"> <input type="checkbox" checked> 记住</form></div></body></html>)";
    auto web = make<WebView>(Rect(0, 0, 320, 400));
    web->loadHTML(page, "http://127.0.0.1/recharge/index.html");
    web->layoutIfNeeded();
    Image shot = Renderer::renderView(*web, 2);
    ASSERT_FALSE(shot.isNull());
    // The bar's blue at its left edge, the page's grey between the cards.
    Color bar = shot.colorAt(4, 4);
    EXPECT_NEAR(bar.b, 1.0, 0.02);
    EXPECT_NEAR(bar.r, 42 / 255.0, 0.02);
    // Left of the first card its margin shows the page's grey; inside it, white.
    double cardTop = std::stod(web->evaluateJavaScript("document.getElementsByTagName('div')[1].offsetTop"));
    Color margin = shot.colorAt(2 * 4, int(2 * (cardTop + 20)));
    EXPECT_NEAR(margin.r, 0xf4 / 255.0, 0.02);
    Color inside = shot.colorAt(2 * 14, int(2 * (cardTop + 4)));
    EXPECT_NEAR(inside.g, 1.0, 0.02);
    const char* keep = std::getenv("MURREX_SCREENSHOT_DIR");
    std::filesystem::path dir = keep ? std::filesystem::path(keep) : std::filesystem::temp_directory_path();
    EXPECT_TRUE(shot.writePNG(dir / "webview-styled.png"));
}

namespace {

// A URL cache that holds one address and counts what it was asked.
struct OneAddressCache : murrex::platform::URLCache {
    std::string address;
    murrex::platform::CachedURLResponse kept;
    std::vector<std::string> asked;
    std::shared_ptr<const murrex::platform::CachedURLResponse> cachedResponseForRequest(const murrex::platform::HttpRequest& request) override
    {
        asked.push_back(request.method + " " + request.url);
        if (request.url != address)
            return nullptr;
        return std::make_shared<murrex::platform::CachedURLResponse>(kept);
    }
    std::vector<murrex::platform::CachedURLResponse> offered;
    void storeCachedResponse(const murrex::platform::HttpRequest&, const murrex::platform::CachedURLResponse& response) override
    {
        offered.push_back(response);
    }
};

}

// The installed URL cache answers a page without the network only while
// its copy is fresh by the copy's own fields; otherwise the page is asked
// again, with the copy's validators, and a 304 or a network that fails
// shows the copy. What the network answered whole is offered to keep,
// unless it says "no-store".
TEST_F(UiTest, TheInstalledUrlCacheAnswersOnlyWhatHttpAllows)
{
    using murrex::platform::HttpHeaders;
    const int64_t now = murrex::platform::unixSeconds();
    struct Case {
        const char* what;
        HttpHeaders kept;    // none: nothing kept
        int64_t keptAgo;
        bool asked;          // the network is asked
        HttpHeaders conditional;
        WebResponse network;
        const char* shown;
        const char* offered; // the data offered to keep, if any
    } cases[] = {
        { "fresh by max-age", { { "Cache-Control", "max-age=600" } }, 10, false, {}, {}, "kept copy", nullptr },
        { "max-age passed, no validator", { { "Cache-Control", "max-age=60" } }, 120, true, {},
            { true, 200, "<p>new page</p>", "" }, "new page", "<p>new page</p>" },
        { "no lifetime: asked every time", {}, 0, true, {}, { true, 200, "<p>new page</p>", "" }, "new page", "<p>new page</p>" },
        { "no-cache, unchanged: 304", { { "Cache-Control", "no-cache" }, { "ETag", "\"v1\"" } }, 0, true,
            { { "If-None-Match", "\"v1\"" } }, { false, 304, "", "HTTP 304" }, "kept copy", "<p>kept copy</p>" },
        { "changed since its Last-Modified", { { "Last-Modified", "Tue, 14 Nov 2023 22:13:20 GMT" } }, 0, true,
            { { "If-Modified-Since", "Tue, 14 Nov 2023 22:13:20 GMT" } }, { true, 200, "<p>new page</p>", "" }, "new page", "<p>new page</p>" },
        { "the network fails: the copy", { { "Cache-Control", "no-cache" } }, 0, true, {}, { false, 0, "", "could not connect" }, "kept copy", nullptr },
        { "nothing kept, the answer says no-store", {}, -1, true, {}, { true, 200, "<p>new page</p>", "" }, "new page", nullptr },
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string address = "http://127.0.0.1/page.html";
        auto cache = std::make_shared<OneAddressCache>();
        if (c.keptAgo >= 0) {
            cache->address = address;
            cache->kept = { address, "text/html", "<p>kept copy</p>", "UTF8", c.kept, now - c.keptAgo };
        } else {
            c.network.headers = { { "Cache-Control", "no-store" } };
        }
        murrex::platform::URLCache::setShared(cache);
        std::vector<WebRequest> requests;
        WebView::setFetcher([&](const WebRequest& request, std::function<void(WebResponse)> done) {
            requests.push_back(request);
            done(c.network);
        });
        auto web = make<WebView>(Rect(0, 0, 320, 480));
        web->loadURL(address);
        RunLoop::main().drain();
        EXPECT_NE(web->text().find(c.shown), std::string::npos) << web->text();
        ASSERT_EQ(requests.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            HttpHeaders sent;
            for (const char* name : { "If-None-Match", "If-Modified-Since" })
                if (const std::string* value = requests[0].header(name))
                    sent.emplace_back(name, *value);
            EXPECT_EQ(sent, c.conditional);
        }
        if (c.offered) {
            ASSERT_EQ(cache->offered.size(), 1u);
            EXPECT_EQ(cache->offered[0].data, c.offered);
            EXPECT_GE(cache->offered[0].receivedAt, now);
        } else {
            EXPECT_TRUE(cache->offered.empty());
        }
        WebView::setFetcher(nullptr);
        murrex::platform::URLCache::setShared(nullptr);
    }
    // A 304 refreshes the copy: kept again with the 304's fields.
    auto cache = std::make_shared<OneAddressCache>();
    cache->address = "http://127.0.0.1/page.html";
    cache->kept = { cache->address, "text/html", "<p>kept copy</p>", "UTF8", { { "ETag", "\"v1\"" } }, now - 1000 };
    murrex::platform::URLCache::setShared(cache);
    WebView::setFetcher([](const WebRequest&, std::function<void(WebResponse)> done) {
        WebResponse notModified { false, 304, "", "HTTP 304" };
        notModified.headers = { { "Cache-Control", "max-age=60" } };
        done(notModified);
    });
    auto web = make<WebView>(Rect(0, 0, 320, 480));
    web->loadURL(cache->address);
    RunLoop::main().drain();
    ASSERT_EQ(cache->offered.size(), 1u);
    EXPECT_EQ(cache->offered[0].headers, (HttpHeaders { { "ETag", "\"v1\"" }, { "Cache-Control", "max-age=60" } }));
    EXPECT_GE(cache->offered[0].receivedAt, now);
    WebView::setFetcher(nullptr);
    murrex::platform::URLCache::setShared(nullptr);
}

namespace {

// A URL cache that keeps whatever it is offered, by the address it is
// offered under, and answers from it.
struct KeepingCache : murrex::platform::URLCache {
    std::map<std::string, murrex::platform::CachedURLResponse> kept;
    std::shared_ptr<const murrex::platform::CachedURLResponse> cachedResponseForRequest(const murrex::platform::HttpRequest& request) override
    {
        auto it = kept.find(request.url);
        return it == kept.end() ? nullptr : std::make_shared<murrex::platform::CachedURLResponse>(it->second);
    }
    void storeCachedResponse(const murrex::platform::HttpRequest& request, const murrex::platform::CachedURLResponse& response) override
    {
        kept[request.url] = response;
    }
};

struct CacheInstalled {
    std::shared_ptr<KeepingCache> cache = std::make_shared<KeepingCache>();
    CacheInstalled() { URLCache::setShared(cache); }
    ~CacheInstalled() { URLCache::setShared(nullptr); }
};

size_t askedFor(const murrex::test::HttpTestServer& server, const std::string& target)
{
    size_t n = 0;
    for (const auto& request : server.requests())
        n += request.target == target;
    return n;
}

}

// A page's redirection, fetched for real, is a navigation of its own at
// every hop: the delegate is asked about the address it leads to, the page
// shows under the address that answered it, and an answer is kept only
// under that address, never under the one that redirected. To another
// host: asked about, shown under that host's address, nothing kept under
// the first; refused by the redirect rule, that host hears nothing. To the
// same host: followed, kept under the final address, which answers the
// next load from the cache while the redirection is asked again.
TEST_F(UiTest, EveryHopOfAPagesRedirectionIsAskedAboutAndKeptOnlyWhereItWasAnswered)
{
    using murrex::test::HttpTestServer;
    using murrex::test::ServedRequest;
    using murrex::test::ServedResponse;
    const std::vector<std::pair<std::string, std::string>> keepLong { { "Content-Type", "text/html" }, { "Cache-Control", "max-age=9999" } };
    HttpTestServer other([&](const ServedRequest&) { return ServedResponse { 200, keepLong, "<title>Elsewhere</title><p>another host</p>" }; });
    const std::string landing = other.url("/landing");
    HttpTestServer service([&](const ServedRequest& request) {
        if (request.target == "/away")
            return ServedResponse { 302, { { "Location", landing }, { "Cache-Control", "max-age=9999" } }, "" };
        if (request.target == "/home")
            return ServedResponse { 302, { { "Location", "/final" } }, "" };
        return ServedResponse { 200, keepLong, "<title>Final</title><p>the service's page</p>" };
    });
    const std::string away = service.url("/away"), home = service.url("/home"), final = service.url("/final");
    CacheInstalled installed;
    auto& kept = installed.cache->kept;
    Navigations nav;
    nav.allow = true;
    auto web = make<WebView>(Rect(0, 0, 320, 480));
    web->setDelegate(&nav);
    auto load = [&](const std::string& url) {
        nav.asked.clear();
        nav.failed.clear();
        web->loadURL(url);
        ASSERT_TRUE(murrex::test::awaitBackgroundWork());
        RunLoop::main().drain();
    };

    // To another host, allowed by the delegate.
    load(away);
    ASSERT_EQ(nav.asked.size(), 2u);
    EXPECT_EQ(nav.asked[1], std::make_pair(landing, WebNavigationType::Other));
    EXPECT_EQ(web->currentURL(), landing);
    EXPECT_EQ(web->title(), "Elsewhere");
    EXPECT_FALSE(kept.contains(away));
    for (const auto& [address, response] : kept)
        EXPECT_NE(response.data.find(address == landing ? "another host" : "the service's page"), std::string::npos) << address;
    // Loaded again, the redirecting address is asked again.
    load(away);
    EXPECT_EQ(askedFor(service, "/away"), 2u);
    EXPECT_EQ(web->currentURL(), landing);

    // The redirect rule refuses it: the load fails, that host hears nothing.
    kept.clear();
    size_t otherHeard = other.requests().size();
    std::vector<std::string> ruled;
    WebView::setRedirectRule([&](const std::string&, const std::string& url) {
        ruled.push_back(url);
        return url.starts_with(service.url("/"));
    });
    auto web2 = make<WebView>(Rect(0, 0, 320, 480));
    web2->setDelegate(&nav);
    nav.asked.clear();
    web2->loadURL(away);
    ASSERT_TRUE(murrex::test::awaitBackgroundWork());
    RunLoop::main().drain();
    EXPECT_EQ(nav.asked.size(), 2u);
    EXPECT_EQ(ruled, std::vector<std::string> { landing });
    EXPECT_EQ(other.requests().size(), otherHeard);
    EXPECT_FALSE(nav.failed.empty());
    EXPECT_FALSE(web2->isLoading());
    EXPECT_NE(web2->currentURL(), away);
    EXPECT_TRUE(kept.empty());

    // To the same host: followed, shown and kept under the final address.
    load(home);
    ASSERT_EQ(nav.asked.size(), 2u);
    EXPECT_EQ(nav.asked[1], std::make_pair(final, WebNavigationType::Other));
    EXPECT_EQ(web->currentURL(), final);
    EXPECT_EQ(web->title(), "Final");
    EXPECT_FALSE(kept.contains(home));
    ASSERT_TRUE(kept.contains(final));
    EXPECT_NE(kept[final].data.find("the service's page"), std::string::npos);
    load(home);
    EXPECT_EQ(askedFor(service, "/home"), 2u);
    EXPECT_EQ(askedFor(service, "/final"), 1u); // fresh in the cache
    EXPECT_EQ(web->title(), "Final");
    WebView::setRedirectRule(nullptr);
    web->setDelegate(nullptr);
    web2->setDelegate(nullptr);
}

// A screen that refuses a redirection's hop for lack of its own header
// fields and loads it again with them, from within its answer, continues
// that redirection: the hops count on towards the cap, so a page that
// redirects to itself ends in a failed load after a few requests (the
// server answers a page after 40, which only a fault reaches); the
// redirecting addresses are not kept in the history, so back leads to the
// page before; and the rule hears the address the page was opened on at
// every hop.
TEST_F(UiTest, AHopTheScreenSendsAgainWithItsFieldsStaysOneRedirectionUpToTheCap)
{
    using murrex::test::HttpTestServer;
    using murrex::test::ServedRequest;
    using murrex::test::ServedResponse;
    std::atomic<int> loops { 0 };
    HttpTestServer server([&](const ServedRequest& request) {
        if (request.target == "/loop" && ++loops <= 40)
            return ServedResponse { 302, { { "Location", "/loop" } }, "" };
        if (request.target == "/one")
            return ServedResponse { 302, { { "Location", "/two" } }, "" };
        if (request.target == "/two")
            return ServedResponse { 301, { { "Location", "/end" } }, "" };
        return ServedResponse { 200, { { "Content-Type", "text/html" } }, "<title>" + request.target.substr(1) + "</title>" };
    });
    struct AddsItsFields : WebViewDelegate {
        int started = 0;
        std::string failed;
        bool shouldStartLoadWithRequest(WebView& web, const WebRequest& request, WebNavigationType) override
        {
            if (request.header("X-Screen"))
                return true;
            WebRequest withFields = request;
            withFields.setHeader("X-Screen", "1");
            web.loadRequest(withFields);
            return false;
        }
        void webViewDidStartLoad(WebView&) override { ++started; }
        void webViewDidFailLoad(WebView&, const std::string& e) override { failed = e; }
    } screen;
    std::vector<std::pair<std::string, std::string>> ruled;
    WebView::setRedirectRule([&](const std::string& opened, const std::string& target) {
        ruled.emplace_back(opened, target);
        return true;
    });
    WebView::setLoadFailureText("网络连接失败");
    auto web = make<WebView>(Rect(0, 0, 320, 480));
    web->setDelegate(&screen);
    auto load = [&](const std::string& path) {
        web->loadURL(server.url(path));
        ASSERT_TRUE(murrex::test::awaitBackgroundWork());
        RunLoop::main().drain();
    };
    // Back from the page a redirection ended on: the page before it, with
    // nothing recorded between them.
    auto backToTheStart = [&] {
        ASSERT_TRUE(web->canGoBack());
        web->goBack();
        ASSERT_TRUE(murrex::test::awaitBackgroundWork());
        RunLoop::main().drain();
        EXPECT_EQ(web->title(), "start");
        EXPECT_FALSE(web->canGoBack());
    };
    auto asked = [&](const std::string& path) {
        auto requests = server.requests();
        return std::count_if(requests.begin(), requests.end(), [&](const ServedRequest& r) { return r.target == path; });
    };
    load("/start");
    ASSERT_EQ(web->title(), "start");

    load("/loop");
    EXPECT_EQ(asked("/loop"), 6); // the first request and five hops
    EXPECT_FALSE(screen.failed.empty());
    EXPECT_EQ(web->loadFailureShown(), "网络连接失败");
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(screen.started, 2); // one navigation each
    ASSERT_EQ(ruled.size(), 5u);
    for (const auto& [opened, target] : ruled)
        EXPECT_EQ(opened, server.url("/loop"));
    backToTheStart();

    ruled.clear();
    load("/one");
    EXPECT_EQ(web->title(), "end");
    EXPECT_EQ(web->currentURL(), server.url("/end"));
    EXPECT_EQ(web->currentRequest().header("X-Screen") ? *web->currentRequest().header("X-Screen") : "", "1");
    EXPECT_EQ(ruled, (std::vector<std::pair<std::string, std::string>> { { server.url("/one"), server.url("/two") }, { server.url("/one"), server.url("/end") } }));
    backToTheStart();

    // A hop the rule refuses is refused in the screen's form too: nothing
    // is fetched there.
    WebView::setRedirectRule([&](const std::string&, const std::string& target) { return !target.ends_with("/two"); });
    size_t before = server.requests().size();
    load("/one");
    EXPECT_EQ(server.requests().size() - before, 1u);
    EXPECT_EQ(web->loadFailureShown(), "网络连接失败");
    WebView::setLoadFailureText("");
    WebView::setRedirectRule(nullptr);
    web->setDelegate(nullptr);
}

// A "304 Not Modified" for a page the cache does not hold (the request
// carried validators of its own) is asked again without them, and shows
// the page; a 304 to a request without validators is a failed load, not a
// blank page.
TEST_F(UiTest, ANotModifiedForAPageNotKeptIsAskedAgainWithoutValidators)
{
    using murrex::test::HttpTestServer;
    using murrex::test::ServedRequest;
    using murrex::test::ServedResponse;
    HttpTestServer server([](const ServedRequest& request) {
        if (request.target == "/always" || request.header("If-None-Match") || request.header("If-Modified-Since"))
            return ServedResponse { 304, { { "ETag", "\"v1\"" } }, "" };
        return ServedResponse { 200, { { "Content-Type", "text/html" } }, "<title>Whole</title><p>the whole page</p>" };
    });
    for (bool withCache : { true, false }) {
        SCOPED_TRACE(withCache ? "a cache that holds nothing" : "no cache");
        std::optional<CacheInstalled> installed;
        if (withCache)
            installed.emplace();
        Navigations nav;
        nav.allow = true;
        auto web = make<WebView>(Rect(0, 0, 320, 480));
        web->setDelegate(&nav);
        size_t before = server.requests().size();
        WebRequest request(server.url("/page"));
        request.setHeader("If-None-Match", "\"v1\"");
        request.setHeader("If-Modified-Since", "Tue, 14 Nov 2023 22:13:20 GMT");
        web->loadRequest(request);
        ASSERT_TRUE(murrex::test::awaitBackgroundWork());
        RunLoop::main().drain();
        EXPECT_EQ(web->title(), "Whole");
        EXPECT_EQ(nav.finished, 1);
        auto requests = server.requests();
        ASSERT_EQ(requests.size() - before, 2u);
        EXPECT_FALSE(requests.back().header("If-None-Match"));
        EXPECT_FALSE(requests.back().header("If-Modified-Since"));

        nav.finished = 0;
        web->loadURL(server.url("/always"));
        ASSERT_TRUE(murrex::test::awaitBackgroundWork());
        RunLoop::main().drain();
        EXPECT_EQ(nav.finished, 0);
        EXPECT_FALSE(nav.failed.empty());
        EXPECT_EQ(server.requests().size() - before, 3u);
        web->setDelegate(nullptr);
    }
}

// A page that cannot be had (the network failed, an error status, a
// redirection the rule refuses) says so in the page's place, in the words
// the application gives, instead of a blank view or the page before it
// standing as if it were the one asked for; the next load takes the words
// away. Without words, or for an address that is no web page (an action
// link a screen lets through), the view stays as it was.
TEST_F(UiTest, AFailedLoadSaysSoInThePagesPlaceUntilTheNextLoad)
{
    const std::string good = "http://127.0.0.1/good";
    WebView::setFetcher([&](const WebRequest& request, std::function<void(WebResponse)> done) {
        WebResponse r;
        if (request.url == good) {
            r = { true, 200, "<title>Good</title><p>the page</p>", "" };
        } else if (request.url.ends_with("/down")) {
            r = { false, 0, "", "couldn't connect" };
        } else if (request.url.ends_with("/away")) {
            r = { true, 302, "", "" };
            r.location = "http://elsewhere.example/landing";
        } else {
            r = { false, 404, "", "HTTP 404" };
        }
        done(r);
    });
    WebView::setRedirectRule([](const std::string&, const std::string& url) { return url.starts_with("http://127.0.0.1/"); });
    const char* words = "网络连接失败";
    for (bool withWords : { true, false }) {
        WebView::setLoadFailureText(withWords ? words : "");
        EXPECT_EQ(WebView::hasLoadFailureText(), withWords);
        for (const char* failing : { "http://127.0.0.1/down", "http://127.0.0.1/gone", "http://127.0.0.1/away", "murrex://copypast|x" }) {
            SCOPED_TRACE(std::string(failing) + (withWords ? " with words" : " without words"));
            const bool webAddress = std::string_view(failing).starts_with("http");
            Navigations nav;
            nav.allow = true;
            auto web = make<WebView>(Rect(0, 0, 320, 480));
            web->setDelegate(&nav);
            web->loadURL(good);
            RunLoop::main().drain();
            ASSERT_EQ(web->title(), "Good");
            web->loadURL(failing);
            RunLoop::main().drain();
            EXPECT_FALSE(nav.failed.empty());
            EXPECT_FALSE(web->isLoading());
            if (withWords && webAddress) {
                EXPECT_EQ(web->loadFailureShown(), words);
                EXPECT_EQ(web->page(), nullptr);
                EXPECT_EQ(web->title(), "");
                auto label = std::find_if(web->subviews().begin(), web->subviews().end(), [](const auto& v) {
                    return !v->isHidden() && dynamic_cast<Label*>(v.get());
                });
                ASSERT_NE(label, web->subviews().end());
                Rect frame = (*label)->frame();
                EXPECT_TRUE(frame.minX() >= 0 && frame.maxX() <= 320 && frame.minY() >= 0 && frame.maxY() <= 480) << frame.minY();
            } else {
                EXPECT_EQ(web->loadFailureShown(), "");
                EXPECT_EQ(web->title(), "Good");
            }
            web->loadURL(good);
            RunLoop::main().drain();
            EXPECT_EQ(web->loadFailureShown(), "");
            EXPECT_EQ(web->title(), "Good");
            web->setDelegate(nullptr);
        }
    }
    WebView::setLoadFailureText("");
    WebView::setRedirectRule(nullptr);
    WebView::setFetcher(nullptr);
}
