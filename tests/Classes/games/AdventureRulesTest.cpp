// The Adventure game's pieces on their own: the button state table, the
// readers of the page's commands, the peer's IM commands and the service's
// replies, the stored address set and the page address, the wheel's turn
// under the manual clock, the question page's failed load and refresh, and
// the buttons' room on the call screen.
#include "Classes/calls/control/AutoCallViewController.h"
#include "Classes/calls/control/CallGameHooks.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/games/KeyedRequests.h"
#include "Classes/games/adventure/AdventureCallStage.h"
#include "Classes/games/adventure/AdventureScreens.h"
#include "Classes/games/adventure/AdventureTypes.h"
#include "Classes/games/adventure/AdventureView.h"
#include "Classes/games/adventure/WheelView.h"
#include "Classes/shell/Artwork.h"

#include "platform/device/Application.h"
#include "platform/device/LocalNotificationCenter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Screen.h"
#include "tests/Classes/im/ImTestSupport.h"
#include "tests/support/RawHttpListener.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>

#include <cmath>
#include <numbers>

using namespace murrex;
using namespace murrex::platform::ui;
using platform::UserDefaults;

namespace {

// Each test starts from a fresh data root, a configured set of service hosts and a clock moved by
// hand, so animations and delays run only when a test calls time.advance. SetUp changes
// process-wide settings, and TearDown puts back the ones that would otherwise reach the next test.
class AdventureRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root is process-wide, so what the code under test writes below it goes to this
        // test's own temporary directory.
        platform::setDataRoot(data.path());
        // The service's pages live on these two; every other host is a stranger.
        setServiceConfigValue("host.application", "http://127.0.0.1");
        setServiceConfigValue("host.pay", "https://127.0.0.1");
        setServiceConfigValue("host.web", "http://127.0.0.1:9");
    }
    void TearDown() override
    {
        // The fetcher that PageServer installs captures a pointer to a local of the test, which is
        // gone by now. Clearing it keeps a later web view from calling into a dead object.
        WebView::setFetcher(nullptr);
        resetServiceConfig();
    }
    murrex::test::TempDir data;
    // Declared after data, so it is destroyed first: the manual clock ends while the temporary
    // directory still exists.
    im::test::ManualClockScope time;
};

// Flattens a navigation into one string, so a table row can state the whole outcome, the order of
// the commands included. The kind comes first, with isCommand winning over loads, then the
// commands as they were read, then the recharge mark. A title followed by a 90 degree spin gives
// "command title:x spin:90". A bare "command" means the address was taken as a command address but
// held nothing to run.
std::string describe(const AdventureNavigation& n)
{
    std::string text = n.isCommand ? "command" : n.loads ? "load" : "stay";
    for (const auto& c : n.commands)
        text += c.verb == AdventurePageCommand::Verb::StartQuestion ? " spin:" + std::to_string(c.angle) : " title:" + c.title;
    if (n.opensRecharge)
        text += " recharge";
    return text;
}

}

// Each row feeds one event to one state on its own; no row builds on the one before. Rows where
// both states are equal matter as much as the others: they fix which events a state must ignore,
// such as a countdown that runs out while the game is already playing.
TEST_F(AdventureRulesTest, ButtonStateTable)
{
    using S = AdventureButtonState;
    using E = AdventureEvent;
    struct Case {
        S from;
        E event;
        S to;
    } cases[] = {
        { S::Hidden, E::Connected, S::Idle },
        { S::Idle, E::InviteTapped, S::Waiting },
        { S::Waiting, E::InviteWaits, S::Waiting },
        { S::Waiting, E::InviteStarts, S::Playing },
        // Both invited at once: the 100 finds this side offered the peer's
        // invitation (or its wait already ran out) and still starts the game.
        { S::Invited, E::InviteStarts, S::Playing },
        { S::Idle, E::InviteStarts, S::Playing },
        { S::Waiting, E::InviteRefused, S::Idle },
        { S::Waiting, E::CountdownEnded, S::Idle },
        { S::Invited, E::AcceptStarts, S::Playing },
        { S::Invited, E::AcceptOther, S::Invited },
        { S::Invited, E::CountdownEnded, S::Idle },
        { S::Playing, E::CountdownEnded, S::Playing },
        // The peer's commands act from every state, hidden included.
        { S::Hidden, E::InviteReceived, S::Invited },
        { S::Waiting, E::InviteReceived, S::Invited },
        { S::Playing, E::InviteReceived, S::Invited },
        { S::Hidden, E::AcceptReceived, S::Playing },
        { S::Waiting, E::AcceptReceived, S::Playing },
        { S::Idle, E::AcceptReceived, S::Playing },
        // Every state ends with the call.
        { S::Playing, E::Cleared, S::Hidden },
        { S::Invited, E::Cleared, S::Hidden },
        { S::Waiting, E::Cleared, S::Hidden },
        // Late replies change nothing once the state moved on.
        { S::Hidden, E::InviteStarts, S::Hidden },
        { S::Hidden, E::InviteRefused, S::Hidden },
        { S::Idle, E::AcceptStarts, S::Idle },
        { S::Hidden, E::InviteTapped, S::Hidden },
    };
    // The check is an EXPECT, so one run reports every wrong row instead of stopping at the first.
    for (const auto& c : cases)
        EXPECT_EQ(nextAdventureButtonState(c.from, c.event), c.to)
            << adventureButtonStateName(c.from) << " + event " << int(c.event) << " gave " << adventureButtonStateName(nextAdventureButtonState(c.from, c.event));
}

// The rows fix the order of reading. Percent escapes are undone before the leading word is
// compared, so "%6Fbjc" is a command, yet the comparison minds case and "OBJC" is not. "||"
// separates commands and ":" their parts, with surplus parts dropped. Since decoding comes first,
// "objc:setTitle:%3Aafter" turns into "objc:setTitle::after", whose argument is empty, so no title
// is read.
TEST_F(AdventureRulesTest, PageCommandReader)
{
    struct Case {
        const char* address;
        const char* read;
    } cases[] = {
        { "objc:setTitle:问题||objc:startQuestion:90", "command title:问题 spin:90" },
        { "objc:startQuestion:-90", "command spin:-90" },
        { "objc:setTitle:%E7%9C%9F%E5%BF%83%E8%AF%9D", "command title:真心话" },
        { "objc:setTitle:a:b", "command title:a" },
        { "objc:setTitle:%3Aafter", "command" },
        { "objc:startQuestion", "command" },
        { "objc:startQuestion:", "command" },
        { " objc:setTitle:x", "stay" },
        { "objcx:setTitle:x", "stay" },
        { "objc", "stay" },
        { "%6Fbjc:setTitle:x", "command title:x" },
        { "OBJC:setTitle:x", "stay" },
        { "objc:rotate:90||objc:setTitle:ok", "command title:ok" },
        { "objc::90", "command" },
        { "objc:setTitle:a||", "command title:a" },
        { "||||", "stay" },
        { "objc:startQuestion:90:extra", "command spin:90" },
        { "objc:startQuestion:abc", "command spin:0" },
        { "objc:setTitle:a||http://127.0.0.1/adventure/question.html", "command title:a" },
        { "http://127.0.0.1/objc/page.html", "load" },
        { "http://127.0.0.1/adventure/question.html?next=objc:setTitle:x", "load" },
        { "http://127.0.0.1/a.html||objc:setTitle:x", "load" },
        { "http://peer.example/objc:setTitle:x", "stay" },
        { "http://127.0.0.1/adventure/question.html", "load" },
        { "https://127.0.0.1/adventure/question.html", "load" },
        { "http://127.0.0.1:80/adventure/question.html", "load" },
        { "http://127.0.0.1:8080/adventure/question.html", "stay" },
        { "http://peer.example/adventure/question.html", "stay" },
        { "http://127.0.0.1@peer.example/adventure/question.html", "stay" },
        { "murrex://ui_recharge", "stay recharge" },
        { "murrex://ui_recharge2", "stay" },
        { "murrex%3A%2F%2Fui_recharge", "stay recharge" },
        { "about:blank", "stay" },
        { "file:///etc/passwd", "stay" },
        { "HTTP://127.0.0.1/", "stay" },
        { "", "stay" },
    };
    // Rows carry no name, so the address itself is printed to tell them apart.
    for (const auto& c : cases)
        EXPECT_EQ(describe(readAdventureNavigation(c.address)), c.read) << c.address;
}

// The first part must be exactly "Andenture"; the second is not checked, as both 0 and x pass. The
// third picks the kind and the fourth is its argument. "Andenture:x:accept:abc:more" thus gives
// Accept with match id "abc", and the fifth part is dropped. For a question the argument goes into
// the number and leaves the match id unset; a number too large for an int reads as 0.
TEST_F(AdventureRulesTest, PeerCommandReader)
{
    struct Case {
        const char* text;
        bool read;
        AdventureCmdText::Kind kind;
        // No value means the text had no match id to give. An unknown kind still keeps one:
        // "dance:1" reads as Other with "1".
        std::optional<std::string> matchId;
        int question;
    } cases[] = {
        { "Andenture:0:invite:1001", true, AdventureCmdText::Kind::Invite, "1001", 0 },
        { "Andenture:x:accept:abc:more", true, AdventureCmdText::Kind::Accept, "abc", 0 },
        { "Andenture:0:accept", true, AdventureCmdText::Kind::Accept, std::nullopt, 0 },
        { "Andenture:0:question:7", true, AdventureCmdText::Kind::Question, std::nullopt, 7 },
        { "Andenture:0:question:", true, AdventureCmdText::Kind::Question, std::nullopt, 0 },
        { "Andenture:0:question", true, AdventureCmdText::Kind::Question, std::nullopt, 0 },
        { "Andenture:0:question:99999999999999", true, AdventureCmdText::Kind::Question, std::nullopt, 0 },
        { "Andenture:0:dance:1", true, AdventureCmdText::Kind::Other, "1", 0 },
        { "Andenture", true, AdventureCmdText::Kind::Other, std::nullopt, 0 },
        { "Adventure:0:invite:1", false, {}, {}, 0 },
        { " Andenture:0:invite:1", false, {}, {}, 0 },
        { "", false, {}, {}, 0 },
    };
    for (const auto& c : cases) {
        auto read = readAdventureCmdText(c.text);
        ASSERT_EQ(read.has_value(), c.read) << c.text;
        // Rows that expect nothing to be read end here; their remaining fields are fillers and are
        // not compared.
        if (!read)
            continue;
        EXPECT_EQ(read->kind, c.kind) << c.text;
        EXPECT_EQ(read->matchId, c.matchId) << c.text;
        EXPECT_EQ(read->question, c.question) << c.text;
    }
}

// Three small readers checked in turn. The reply needs no enclosing element: the tags may stand
// side by side, and a tag that is absent leaves its field empty.
TEST_F(AdventureRulesTest, ReplyReaderNetworkCheckAndPageType)
{
    // A code such as 106 is read as it stands without counting as a success, and the message and
    // page still come through beside it.
    AdventureReply reply = readAdventureReply("<retVal>106</retVal><msg>忙</msg><adven_webpage>p</adven_webpage>");
    EXPECT_EQ(reply.retVal, 106);
    EXPECT_EQ(reply.msg, "忙");
    EXPECT_EQ(reply.urls.page, "p");
    EXPECT_TRUE(reply.urls.hand.empty());
    EXPECT_FALSE(adventureReplySucceeded(reply));
    // Only a whole-number code is read; without one the reply neither
    // waits nor starts.
    const struct {
        // The code is read strictly, unlike the angle of a page command, where "abc" becomes 0.
        // Here 0 is a real answer that means wait, so falling back to it would turn an error page
        // into a waiting invitation.
        const char* body;
        int retVal;
    } codes[] = {
        { "<retVal>0</retVal>", AdventureRetWait },
        { "<retVal>100</retVal>", AdventureRetStart },
        { "<msg>x</msg>", AdventureRetUnread },
        { "<html>error</html>", AdventureRetUnread },
        { "<retVal></retVal>", AdventureRetUnread },
        { "<retVal>0x</retVal>", AdventureRetUnread },
        { "<retVal> 0</retVal>", AdventureRetUnread },
    };
    for (const auto& c : codes) {
        EXPECT_EQ(readAdventureReply(c.body).retVal, c.retVal) << c.body;
        // This shortcut holds because every readable code in the table is a success. A row with a
        // code like 106 would need an expected success of its own.
        EXPECT_EQ(adventureReplySucceeded(readAdventureReply(c.body)), c.retVal != AdventureRetUnread) << c.body;
    }

    // The own network is judged before the peer's: with "2g" on both sides the tip is the one
    // about the own network. Only the exact lower-case names refuse, so "3G" and an empty name
    // pass.
    struct Net {
        const char *own, *peer, *tip;
    } nets[] = {
        { "3g", "wifi", "仅支持WIFI网络大冒险" },
        { "2g", "2g", "仅支持WIFI网络大冒险" },
        { "wifi", "2g", "对方网络环境暂不支持大冒险" },
        { "", "3g", "对方网络环境暂不支持大冒险" },
        { "wifi", "wifi", "" },
        { "", "", "" },
        { "4g", "3G", "" },
    };
    // An empty tip in the table stands for no refusal, which value_or maps to the same empty
    // string.
    for (const auto& n : nets)
        EXPECT_EQ(adventureNetworkRefusal(n.own, n.peer).value_or(""), n.tip) << n.own << "/" << n.peer;

    // Types 1 and 2 are the two that adventureWebViewRequestUrl builds an address for. Any other
    // word, the empty one included, falls to 3, with which AdventureView loads nothing.
    EXPECT_EQ(adventurePageType("selfRequest"), 1);
    EXPECT_EQ(adventurePageType("otherAnswer"), 2);
    EXPECT_EQ(adventurePageType(""), 3);
}

// A full set is stored first and an incomplete one after it. Reading back the first set shows that
// the refused one overwrote nothing, not even the fields it did hold.
TEST_F(AdventureRulesTest, AddressSetIsAllOrNothingAndPageAddressEscapes)
{
    EXPECT_TRUE(storeAdventureUrls({ "http://s/page", "http://s/wheel.png", "http://s/hand.png" }));
    EXPECT_FALSE(storeAdventureUrls({ "http://t/page", "http://t/wheel.png", "" })) << "an empty hand address stores nothing";
    AdventureUrls stored = storedAdventureUrls();
    EXPECT_EQ(stored.page, "http://s/page");
    EXPECT_EQ(stored.hand, "http://s/hand.png");

    // The arguments after the page are the user name, the signature, the buddy and the match id.
    // Type 1 asks for the question action and type 2 for the answer. The whole string is compared,
    // so the order of the parameters is fixed too. An empty match id keeps its name with no value,
    // while another type or an empty page gives an empty string instead of half an address.
    EXPECT_EQ(adventureWebViewRequestUrl(1, "http://s/page", "13800000001", "sig", "13800000002", "1001"),
        "http://s/page?username=13800000001&pwd=sig&action=question&platform=ios&buddy=13800000002&matched_id=1001");
    EXPECT_EQ(adventureWebViewRequestUrl(2, "http://s/page", "a", "s", "b", ""), "http://s/page?username=a&pwd=s&action=answer&platform=ios&buddy=b&matched_id=");
    EXPECT_EQ(adventureWebViewRequestUrl(0, "http://s/page", "a", "s", "b", "1"), "");
    EXPECT_EQ(adventureWebViewRequestUrl(3, "http://s/page", "a", "s", "b", "1"), "");
    EXPECT_EQ(adventureWebViewRequestUrl(1, "", "a", "s", "b", "1"), "");
    // A match id from the peer cannot add parameters to the page address.
    EXPECT_EQ(adventureWebViewRequestUrl(1, "http://s/page", "a", "s", "b", "1&action=answer"),
        "http://s/page?username=a&pwd=s&action=question&platform=ios&buddy=b&matched_id=1%26action%3Danswer");

    const std::string wheel = adventureImageDocumentPath();
    EXPECT_EQ(std::filesystem::path(wheel).filename(), "AdventureWheel.png");
    EXPECT_EQ(std::filesystem::path(wheel).parent_path(), platform::documentsDir() / "TrueHeartAdventure");
    // The test itself makes no directory, so it must exist as a result of the calls above; whoever
    // saves a picture there can rely on that.
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(wheel).parent_path()));
    EXPECT_EQ(std::filesystem::path(adventureHanderImageDocumentPath()).filename(), "AdventureWheelHander.png");
}

namespace {

// Counts the calls instead of setting a flag, so a test can tell an end that has not come from one
// reported twice.
struct WheelWatcher final : UIWheelViewAnimationDelegate {
    int ends = 0;
    void wheelViewAnimationDidEnd() override { ++ends; }
};

// Reads the transform as it is shown on the screen at this moment, not the value the view was set
// to. For a rotation a is the cosine and b the sine, so atan2 gives -180 to 180 degrees, and
// adding 360 before fmod folds that into 0 to 360: -90 becomes 270. Full turns drop out, so six
// turns plus 90 reads as 90.
double shownDegrees(const View& view)
{
    AffineTransform t = Animator::presentation(view).transform;
    double degrees = std::atan2(t.b, t.a) * 180 / std::numbers::pi;
    return std::fmod(degrees + 360, 360);
}

}

// Follows one spin through its whole life by hand: shown and turning at 0.3 s, still turning at
// 2.3 s, ended and reported at 4.3 s, then sent away after a further second. A change to a
// duration in WheelView has to be carried into these steps.
TEST_F(AdventureRulesTest, WheelTurnsSixTurnsPlusTheAngleAndLeavesASecondLater)
{
    struct Case {
        int angle;
        // The resting angle is the asked one modulo a full turn: 405 is one turn and 45, and -90
        // is 270 clockwise.
        double rests; // degrees clockwise, 0..360
    } cases[] = { { 0, 0 }, { 90, 90 }, { -90, 270 }, { 405, 45 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        // 2160 is six full turns. An angle of 90 gives 2250 degrees, about 39.27 radians; an angle
        // of -90 gives 2070, still positive, so the wheel turns the same way round.
        EXPECT_FLOAT_EQ(wheelTurnRadians(c.angle), float((c.angle + 2160) * std::numbers::pi / 180));
        auto parent = make<View>(Screen::main().bounds());
        auto wheel = make<WheelView>(Image::filled({ 280, 280 }, Color::rgb(200, 80, 40)), Image());
        WheelWatcher watcher;
        wheel->setDelegate(&watcher);
        wheel->showInView(*parent, c.angle);
        // An ASSERT, because the two lines below index into the list. Subviews are stacked from
        // back to front, so the order is what keeps the hand visible over the wheel.
        ASSERT_EQ(parent->subviews().size(), 3u) << "backdrop, wheel above it, hand above the wheel";
        EXPECT_EQ(parent->subviews()[1].get(), wheel->imageView());
        EXPECT_EQ(parent->subviews()[2].get(), wheel->pointerView());
        time.advance(0.3);
        EXPECT_TRUE(wheel->isAnimationing());
        EXPECT_DOUBLE_EQ(wheel->alpha(), 0.3);
        EXPECT_EQ(wheel->imageView()->frame(), WheelView::wheelShownFrame(Screen::main().bounds().height()));
        time.advance(2.0);
        EXPECT_EQ(watcher.ends, 0);
        // 4.3 s since the spin was asked for. The delegate heard nothing at 2.3 s, so the one call
        // falls between the two checks.
        time.advance(2.0);
        EXPECT_EQ(watcher.ends, 1) << "told once the 4 s turn ends";
        EXPECT_FALSE(wheel->isAnimationing());
        EXPECT_NEAR(shownDegrees(*wheel->imageView()), c.rests, 0.01) << "rests at the angle";
        // Two steps, because the leaving only starts once the second of rest is over: the first
        // step reaches that start and the second gives its animation time to finish.
        time.advance(1.0);
        time.advance(0.3);
        EXPECT_DOUBLE_EQ(wheel->alpha(), 0);
        EXPECT_EQ(wheel->imageView()->frame(), WheelView::wheelRestingFrame());
        EXPECT_TRUE(Animator::animationKeys(*wheel->imageView()).empty()) << "back at no turn for the next spin";
        EXPECT_NEAR(shownDegrees(*wheel->imageView()), 0, 0.01);
    }
}

// The wheel is sent away one second into its turn. Advancing 5 s more goes well past the moment
// the turn would have ended, so an end report left pending would have been counted.
TEST_F(AdventureRulesTest, ForcedHideCutsTheTurnWithoutTellingTheDelegate)
{
    auto parent = make<View>(Screen::main().bounds());
    auto wheel = make<WheelView>(Image(), Image());
    WheelWatcher watcher;
    wheel->setDelegate(&watcher);
    wheel->showInView(*parent, 90);
    time.advance(1.0);
    // The turn has to be under way here; otherwise the zero count below would also hold for a
    // wheel that never started.
    ASSERT_TRUE(wheel->isAnimationing());
    wheel->hide();
    time.advance(5.0);
    EXPECT_EQ(watcher.ends, 0);
    EXPECT_FALSE(wheel->isAnimationing()) << "a wheel sent away no longer spins";
    EXPECT_EQ(wheel->imageView()->frame(), WheelView::wheelRestingFrame());
}

// The game's tip to the status bar: in front it is no notification (the
// user would see nothing), in the background it is one; either way the
// other notifications, reminders or not, stay scheduled.
TEST_F(AdventureRulesTest, StatusBarTipKeepsOtherNotificationsAndIsNoNotificationInFront)
{
    // The centre is shared by the whole process, so it is emptied here and again at the end.
    auto& center = platform::LocalNotificationCenter::shared();
    center.cancelAll();
    center.clearDelivered();
    // A day ahead, so that none of the three comes due while the test runs.
    const auto later = platform::wallNow() + std::chrono::hours(24);
    // The empty string stands for a notification with no key at all. With two different keys and
    // one without, cancelling by key as well as cancelling everything would change the count
    // checked below.
    for (const char* key : { "A_month_off_line_notice", "call", "" }) {
        platform::LocalNotification n;
        n.alertBody = std::string("kept ") + key;
        if (*key)
            n.userInfo = { { "key", platform::PlistValue(std::string(key)) } };
        n.fireDate = later;
        center.schedule(std::move(n));
    }
    struct Case {
        bool inFront;
        size_t delivered;
    } cases[] = { { true, 0 }, { false, 1 } };
    auto& app = platform::Application::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inFront);
        center.clearDelivered();
        // Launching puts the app in front, and only the second case leaves that state. Terminating
        // at the end of the row lets the next one launch anew.
        app.launch();
        if (!c.inFront)
            app.enterBackground();
        AdventureCallStage::showAdventurestatusBarTipMessage("对方邀请您玩真心话大冒险");
        // An ASSERT, since the text check below reads the first delivered entry.
        ASSERT_EQ(center.delivered().size(), c.delivered);
        if (c.delivered) {
            EXPECT_EQ(center.delivered()[0].alertBody, "对方邀请您玩真心话大冒险");
        }
        // Still three, and not four: the tip is delivered at once and does not join the scheduled
        // ones.
        EXPECT_EQ(center.scheduled().size(), 3u);
        app.terminate();
    }
    center.cancelAll();
    center.clearDelivered();
}

namespace {

// A fetcher that fails while `failing` is set and serves a small page
// otherwise, counting its requests.
struct PageServer {
    // Read at the time of each request, so a test can flip it between two loads.
    bool failing = true;
    std::vector<std::string> asked;
    // The installed function keeps a pointer to this object, so the server has to live as long as
    // pages may load; the tests declare it before the panel, and TearDown removes the fetcher. The
    // answer is given before the fetcher returns, and the request is noted ahead of it, so asked
    // holds failed loads as well.
    void install()
    {
        WebView::setFetcher([this](const WebRequest& request, std::function<void(WebResponse)> done) {
            asked.push_back(request.url);
            WebResponse response;
            response.ok = !failing;
            response.status = failing ? 0 : 200;
            response.error = failing ? "connection refused" : "";
            response.body = "<html><body><a href=\"objc:setTitle:问题||objc:startQuestion:90\">spin</a></body></html>";
            done(response);
        });
    }
};

// Supplies the view with what it needs from the app and records which lists it opens. The page
// address is built for any role, with everything but 1 taken as the answer page, so a panel of
// type 3 that asks for nothing does so by its own choice. The calls vector must outlive the view.
AdventureViewHost hostFor(std::vector<std::string>* calls)
{
    AdventureViewHost host;
    host.pageAddress = [](int role) { return "http://127.0.0.1:9/adventure_page.php?action=" + std::string(role == 1 ? "question" : "answer"); };
    host.showGiftList = [calls] { calls->push_back("gifts"); };
    host.showPurchaseList = [calls] { calls->push_back("purchase"); };
    return host;
}

}

// The first load fails at once, but the refresh panel appears only after 3 s: absent at 2.9 s,
// present at 3.1 s. The button then loads the remembered failing address again, and a good answer
// leaves the panel gone.
TEST_F(AdventureRulesTest, FailedLoadBlanksAfterThreeSecondsAndRefreshLoadsAgain)
{
    PageServer server;
    server.install();
    std::vector<std::string> calls;
    auto panel = make<AdventureView>(1, hostFor(&calls));
    // Lets the work queued by making the panel run before the requests are counted.
    platform::RunLoop::main().drain();
    ASSERT_EQ(server.asked.size(), 1u);
    EXPECT_EQ(server.asked[0], "http://127.0.0.1:9/adventure_page.php?action=question");
    EXPECT_FALSE(panel->webViewFinishLoad());
    time.advance(2.9);
    EXPECT_FALSE(panel->refreshView()) << "the error waits 3 s";
    time.advance(0.2);
    ASSERT_TRUE(panel->refreshView());
    EXPECT_EQ(panel->currentFailUrl(), server.asked[0]);
    // The panel starts 64 points down and gives up the same 64 of its height, so its lower edge
    // meets the bottom of the screen.
    EXPECT_EQ(panel->refreshView()->frame(), Rect(0, 64, Screen::main().bounds().width(), Screen::main().bounds().height() - 64));
    EXPECT_EQ(panel->refreshButton()->frame(), Rect(85, 85, 150, 60));

    // A second failure before the refresh keeps the one refresh panel.
    View* first = panel->refreshView();
    // Reports a failure directly, without a fetch, so the count of requests stays at one until the
    // button is tapped. The pointer comparison below shows that the panel was kept, not replaced
    // by a like one.
    panel->webViewDidFailLoad(*panel->webView(), "again");
    time.advance(3.0);
    EXPECT_EQ(panel->refreshView(), first);

    // Set before the tap, since the tap is what sends the second request.
    server.failing = false;
    panel->refreshButton()->sendActions(ControlEvent::TouchUpInside);
    platform::RunLoop::main().drain();
    EXPECT_FALSE(panel->refreshView());
    ASSERT_EQ(server.asked.size(), 2u);
    EXPECT_EQ(server.asked[1], server.asked[0]);
    EXPECT_TRUE(panel->webViewFinishLoad());
    EXPECT_EQ(panel->webView()->currentURL(), server.asked[0]);
}

// Both halves report a failure by hand and wait out the 3 s delay after which the refresh panel
// would appear. Nothing may show, because there is no web address that a refresh could load again.
TEST_F(AdventureRulesTest, TypeThreeLoadsNothingAndAFailureWithoutAddressShowsNothing)
{
    PageServer server;
    server.install();
    std::vector<std::string> calls;
    auto panel = make<AdventureView>(3, hostFor(&calls));
    platform::RunLoop::main().drain();
    EXPECT_TRUE(server.asked.empty());
    panel->webViewDidFailLoad(*panel->webView(), "x");
    time.advance(3.0);
    EXPECT_FALSE(panel->refreshView());
    EXPECT_TRUE(panel->currentFailUrl().empty());

    // Nor does a failure while the view holds anything but a web address.
    panel->webView()->loadHTML("", "murrex://ui_recharge");
    panel->webViewDidFailLoad(*panel->webView(), "x");
    time.advance(3.0);
    EXPECT_FALSE(panel->refreshView());
    EXPECT_TRUE(panel->currentFailUrl().empty());
}

// Walks one panel through every kind of link. followLink returns whether the view takes the
// navigation itself: false for commands and the app's own addresses, true for a page of the
// service. The request count is the proof that a command never turned into a load.
TEST_F(AdventureRulesTest, PageNavigationsRunCommandsAndNeverLoadThem)
{
    PageServer server;
    server.failing = false;
    server.install();
    std::vector<std::string> calls;
    auto parent = make<View>(Screen::main().bounds());
    auto panel = make<AdventureView>(2, hostFor(&calls));
    panel->showInView(*parent);
    // Long enough for the panel to finish coming in, after which it reports itself as shown.
    time.advance(0.35);
    EXPECT_TRUE(panel->shown());
    platform::RunLoop::main().drain();
    ASSERT_EQ(server.asked.size(), 1u);

    EXPECT_FALSE(panel->webView()->followLink("objc:setTitle:%E9%97%AE%E9%A2%98||objc:startQuestion:90"));
    EXPECT_EQ(panel->navItem().title(), "问题") << "the title first, decoded";
    ASSERT_TRUE(panel->wheelView()) << "then the spin";
    EXPECT_EQ(panel->wheelView()->superview(), panel.get());
    // An empty title is still taken as a command, so nothing loads, but the title in place is
    // kept.
    EXPECT_FALSE(panel->webView()->followLink("objc:setTitle:"));
    EXPECT_EQ(panel->navItem().title(), "问题");
    EXPECT_EQ(server.asked.size(), 1u) << "no command address was loaded";
    // The word elsewhere in an address is no command: the service's page
    // of that name loads.
    EXPECT_TRUE(panel->webView()->followLink("http://127.0.0.1:9/objc/page"));
    platform::RunLoop::main().drain();
    EXPECT_EQ(server.asked.size(), 2u);

    // The app's own addresses open their screen and leave the page as it is:
    // no fetch refused, no blank page 3 s later.
    const std::string page = panel->webView()->currentRequest().url;
    EXPECT_FALSE(panel->webView()->followLink("murrex://ui_recharge"));
    EXPECT_FALSE(panel->webView()->followLink("murrex://other"));
    // One entry: the recharge address opened the purchase list and the unknown address opened
    // nothing.
    EXPECT_EQ(calls, std::vector<std::string> { "purchase" });
    platform::RunLoop::main().drain();
    // Just past the 3 s after which a failed load would show the refresh panel, so a refused fetch
    // would be visible by now.
    time.advance(3.1);
    EXPECT_EQ(panel->webView()->currentRequest().url, page);
    EXPECT_FALSE(panel->refreshView());
    EXPECT_TRUE(panel->webViewFinishLoad());

    // Sent to the background mid-turn: the wheel goes at once.
    time.advance(1.0);
    // The 3.1 s above and the 1.0 s here put the wheel 4.1 s after its command and still turning,
    // while the wheel test finds it ended at 4.3 s. The margin is narrow: a longer step in this
    // test would let the turn end by itself.
    ASSERT_TRUE(panel->wheelView()->isAnimationing());
    platform::NotificationCenter::defaultCenter().post(kStopWheelAnimation);
    time.advance(0.3);
    EXPECT_EQ(panel->wheelView()->imageView()->frame(), WheelView::wheelRestingFrame());

    panel->onGoBack();
    time.advance(0.35);
    EXPECT_FALSE(panel->shown());
    EXPECT_EQ(panel->superview(), parent.get()) << "hidden, still in the view tree";
}

// In a free call the Adventure buttons stand between the two controls of
// the row over the call's grid, with clear room on either side, and all of
// them stay on the screen.
TEST_F(AdventureRulesTest, ButtonsStandClearOfTheCallScreensRow)
{
    // The stage reaches the call screen through process-wide hooks, so registration comes before
    // the screen is made and the hooks are emptied at the end.
    registerAdventureScreens();
    auto screen = make<calls::AutoCallViewController>();
    View& root = *screen->view();
    auto* stage = dynamic_cast<AdventureCallStage*>(screen->adventure());
    ASSERT_TRUE(stage);
    screen->setCallMode(calls::CallModeP2POut);
    // The mode is set first, because this call arranges the controls for the mode in force.
    screen->UpdateModeUI();
    // The buttons may sit in different parents, so each frame is brought into the root view's
    // coordinates before any two are compared.
    auto onScreen = [&](View& v) { return v.superview()->convertRect(v.frame(), &root); };
    auto within = [&](const Rect& r) { return r.minX() >= 0 && r.minY() >= 0 && r.maxX() <= root.bounds().width() && r.maxY() <= root.bounds().height(); };
    for (Button* game : { stage->adventureButton(), stage->waitingAdventureButton(), stage->acceptAdventureButton(), stage->gotoAdventureButton() }) {
        const Rect g = onScreen(*game);
        EXPECT_TRUE(within(g)) << game->accessibilityLabel();
        for (Button* control : { screen->muteButton(), screen->handsfreeButton() }) {
            const Rect c = onScreen(*control);
            EXPECT_TRUE(within(c)) << c.x();
            // The largest of the four signed gaps: left, right, above and below. Two buttons are
            // apart as soon as one gap is positive: a game button ending at x 100 and a control
            // starting at 110 have 10 points of room. If they overlap, all four are negative and
            // so is the result.
            const double room = std::max({ c.minX() - g.maxX(), g.minX() - c.maxX(), c.minY() - g.maxY(), g.minY() - c.maxY() });
            EXPECT_GE(room, 8) << game->accessibilityLabel() << " and the control at x " << c.x();
        }
    }
    // The screen goes first, while the hooks still stand, so its teardown does not run against
    // emptied ones. The root view and the stage taken from it must not be used after this.
    screen = nullptr;
    calls::callCompanionHooks() = {};
}

// The games' requests, the pictures a reply names among them, go only to
// the service's hosts: another host, or a redirection to one, fails and
// that host hears nothing.
TEST(KeyedRequestsHosts, OnlyTheServiceHostsAreAsked)
{
    platform::RunLoop::main();
    std::atomic<int> decoyHeard { 0 };
    // The decoy answers properly, so a request that did reach it would show twice: as a success in
    // the answers and in the count.
    test::RawHttpListener decoy([&](int connection, const std::string&) {
        ++decoyHeard;
        test::RawHttpListener::answer(connection, 200, "decoy");
    });
    const std::string away = decoy.base() + "/wheel.png";
    test::RawHttpListener home([&](int connection, const std::string& head) {
        if (test::RawHttpListener::target(head) == "/away") {
            // Written by hand because a redirection needs its own status and Location header. The
            // zero length and the close tell the client that the reply is complete, and
            // MSG_NOSIGNAL keeps a client that has already hung up from ending the test with
            // SIGPIPE.
            std::string reply = "HTTP/1.1 302 Found\r\nLocation: " + away + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(connection);
            return;
        }
        test::RawHttpListener::answer(connection, 200, "wheel");
    });
    resetServiceConfig();
    // Only the home listener is made a service host; the decoy is left out of the configuration.
    setServiceConfigValue("host.application", home.base());
    KeyedRequests requests(3);
    std::map<std::string, std::pair<bool, std::string>> answers;
    for (const auto& [key, url] : std::vector<std::pair<std::string, std::string>> {
             { "decoy", away }, { "redirected", home.base() + "/away" }, { "home", home.base() + "/wheel.png" } })
        requests.start(key, url, [&answers, key](bool ok, const std::string& body) { answers[key] = { ok, body }; });
    // Real sockets are used here, so the test waits for all three callbacks, and 15 s is only the
    // upper bound. The answers map has no lock, which requires that the callbacks run on this
    // loop.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return answers.size() == 3; }, std::chrono::seconds(15)));
    EXPECT_FALSE(answers["decoy"].first);
    EXPECT_FALSE(answers["redirected"].first);
    EXPECT_TRUE(answers["home"].first);
    EXPECT_EQ(answers["home"].second, "wheel");
    // Checked apart from the two failures: a redirection that was followed and only then rejected
    // would fail as well, but the decoy would have heard it.
    EXPECT_EQ(decoyHeard, 0);
    resetServiceConfig();
}
