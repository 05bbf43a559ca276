// The Adventure game in a free call between two clients against the
// stand-in service on 127.0.0.1: this client's call screen plays through
// its buttons and question page; the other client is a bare IM session
// whose player acts through the web API as its page would. Invitations,
// acceptances and questions travel through the service as IM commands in
// the name of the player who sent them.
#include "Classes/games/adventure/AdventureCallStage.h"
#include "Classes/games/adventure/AdventureScreens.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/WebApiCommerce.h"

#include "platform/device/LocalNotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/UserHandle.h"
#include "platform/net/UrlEscape.h"
#include "tests/Classes/calls/control/CallScreenFixture.h"
#include "tests/support/Patience.h"

#include <thread>

using namespace murrex;
using namespace murrex::calls;
using namespace murrex::calls::test;
using namespace std::chrono_literals;
namespace ControlEvent = platform::ui::ControlEvent;

namespace {

class AdventureCallTest : public CallScreenTest {
protected:
    void SetUp() override
    {
        CallScreenTest::SetUp();
        registerAdventureScreens();
        web = "http://127.0.0.1:" + std::to_string(service.ports().http) + "/";
        setServiceConfigValue("host.application", web);
        received.observe(ImNotificationNames::TrueHeartAdventure, [this](const platform::Notification& n) {
            if (auto* command = n.objectAs<AdventureCommandEvent>())
                commands.push_back(command->from + ">" + command->text);
        });
    }
    void TearDown() override
    {
        CallScreenTest::TearDown();
        callCompanionHooks() = {};
    }
    // A calls B; the Adventure game of A's screen once the call connected.
    AdventureCallStage* connected(BareCallee& callee)
    {
        AutoCallViewController* screen = callFromAToB(callee, BareCallee::Then::Accept);
        if (!screen)
            return nullptr;
        auto* stage = dynamic_cast<AdventureCallStage*>(screen->adventure());
        EXPECT_TRUE(stage);
        if (!stage || !waitAdvancing([&] { return stage->state() == AdventureButtonState::Idle; }))
            return nullptr;
        return stage;
    }
    // The call connected and B's invitation offered on A's screen.
    AdventureCallStage* invitedByB(BareCallee& callee)
    {
        AdventureCallStage* stage = connected(callee);
        if (!stage || !asB("invite") || !waitFor([&] { return stage->state() == AdventureButtonState::Invited; }))
            return nullptr;
        return stage;
    }
    // The service has taken A's acceptance (or crossed invitation) and its
    // reply is on the way when the call clears: the reply is dropped and
    // opens nothing. The main loop does not run meanwhile, so the reply
    // cannot have been handled before the call cleared.
    void replyAfterTheCallClearedOpensNothing(const std::function<void(AdventureCallStage&)>& send)
    {
        BareCallee callee;
        AdventureCallStage* stage = invitedByB(callee);
        ASSERT_TRUE(stage);
        send(*stage);
        ASSERT_TRUE(murrex::test::pollUntil([&] { return bool(games().back().accepted); }));
        stage->onCallCleared();
        EXPECT_TRUE(stage->pendingRequests().empty());
        EXPECT_TRUE(stage->acceptAdventureButton()->isEnabled());
        tick(1);
        EXPECT_EQ(stage->state(), AdventureButtonState::Hidden);
        EXPECT_FALSE(stage->adventureView()) << "no page opened for an ended call";
    }
    // B's player through the web API, signed as B.
    std::optional<std::string> asB(const std::string& type)
    {
        std::string url = signedAs(kB, [&] { return requestAdventure({ { "username", kB }, { "type", type }, { "buddy", kA }, { "from", "p2p" } }); });
        return httpGetSync(url);
    }
    std::optional<std::string> pageActionAsB(const std::string& path, const std::string& key, const std::string& value, int64_t match)
    {
        std::string pwd = signedAs(kB, [] { return signDoubleDigest(SignFamily::TrueHeart, currentCredentials()); });
        return httpGetSync(web + path + "?" + platform::buildQuery({ { "username", kB }, { "pwd", pwd }, { "buddy", kA }, { "matched_id", std::to_string(match) }, { key, value } }));
    }
    static std::string signedAs(const char* account, const std::function<std::string()>& build)
    {
        std::string own = fixedString(g_settings.account);
        setFixedText(g_settings.account, account);
        std::string url = build();
        setFixedText(g_settings.account, own);
        return url;
    }
    std::vector<murrex::testing::AdventureEndpoints::Game> games()
    {
        std::vector<murrex::testing::AdventureEndpoints::Game> list;
        service.withTrueHeart([&](murrex::testing::TrueHeartEndpoints& t) { list = t.adventure().games(); });
        return list;
    }
    static std::string linkHolding(platform::ui::WebView& view, const std::string& part)
    {
        for (const auto& link : view.links())
            if (link.find(part) != std::string::npos)
                return link;
        return "";
    }
    bool hasDelivered(const std::string& text)
    {
        for (const auto& n : platform::LocalNotificationCenter::shared().delivered())
            if (n.alertBody == text)
                return true;
        return false;
    }

    std::string web;
    platform::ObserverScope received;
    std::vector<std::string> commands;
};

}

TEST_F(AdventureCallTest, InvitationWaitsTenSecondsAndOnlyThePeerDrivesTheGame)
{
    BareCallee callee;
    AdventureCallStage* stage = connected(callee);
    ASSERT_TRUE(stage);
    EXPECT_FALSE(stage->adventureButton()->isHidden());
    EXPECT_EQ(stage->checkP2PIsTrueHeart(), 1);

    // Someone who is not in this call cannot invite, nor can the service
    // account.
    platform::NotificationCenter::defaultCenter().post(ImNotificationNames::TrueHeartAdventure,
        AdventureCommandEvent { "Andenture:0:invite:77", "13800000003" });
    platform::NotificationCenter::defaultCenter().post(ImNotificationNames::TrueHeartAdventure, AdventureCommandEvent { "Andenture:0:accept:77", "10000" });
    EXPECT_EQ(stage->state(), AdventureButtonState::Idle);
    EXPECT_FALSE(stage->advenMatchID());
    commands.clear();

    stage->adventureButton()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(stage->state(), AdventureButtonState::Waiting);
    ASSERT_TRUE(waitFor([&] { return stage->timerRunning(); }));
    EXPECT_EQ(AdventureCallStage::countdown(), 10);
    ASSERT_EQ(games().size(), 1u);
    EXPECT_EQ(games()[0].inviter, kA);
    EXPECT_EQ(games()[0].invitee, kB);
    ASSERT_TRUE(waitFor([&] { return !commands.empty(); }));
    EXPECT_EQ(commands[0], std::string(kA) + ">Andenture:0:invite:" + std::to_string(games()[0].id)) << "B hears it in A's name";

    // The reply's addresses are kept and both pictures fetched.
    EXPECT_EQ(storedAdventureUrls().page, web + "sincerev3/adventure_page.php");
    ASSERT_TRUE(waitFor([] { return std::filesystem::exists(adventureImageDocumentPath()) && std::filesystem::exists(adventureHanderImageDocumentPath()); }));
    ASSERT_TRUE(waitFor([] { return !platform::UserDefaults::account().string(AdventureDefaultsKeys::LastHandDownload).empty(); }));
    EXPECT_EQ(platform::UserDefaults::account().string(AdventureDefaultsKeys::LastWheelDownload), web + "sincerev3/adventure_wheel.png");
    EXPECT_TRUE(AdventureCallStage::getAdventureWheelImage());
    // A cached picture that went missing is fetched again when next needed,
    // its address unchanged.
    std::filesystem::remove(adventureImageDocumentPath());
    EXPECT_FALSE(AdventureCallStage::getAdventureWheelImage());
    EXPECT_EQ(stage->pendingRequests(), std::vector<std::string> { AdventureRequestKey::WheelImage });
    ASSERT_TRUE(waitFor([] { return std::filesystem::exists(adventureImageDocumentPath()); }));
    EXPECT_TRUE(AdventureCallStage::getAdventureWheelImage());

    tick(9);
    EXPECT_EQ(stage->state(), AdventureButtonState::Waiting);
    tick(1);
    EXPECT_EQ(stage->state(), AdventureButtonState::Idle) << "no answer in 10 s: the invite button returns";
    EXPECT_FALSE(stage->timerRunning());
}

// The pictures live in each account's folder and so do the stamps of their
// last downloads: a second account on the phone whose invitation names the
// same addresses fetches them into its own folder instead of building its
// wheel without them.
TEST_F(AdventureCallTest, AnotherAccountOnThePhoneFetchesItsOwnPictures)
{
    BareCallee callee;
    AdventureCallStage* stage = connected(callee);
    ASSERT_TRUE(stage);
    stage->adventureButton()->sendActions(ControlEvent::TouchUpInside);
    ASSERT_TRUE(waitFor([] { return std::filesystem::exists(adventureImageDocumentPath()) && std::filesystem::exists(adventureHanderImageDocumentPath()); }));
    ASSERT_TRUE(waitFor([&] { return stage->pendingRequests().empty(); }));
    const std::string wheel = storedAdventureUrls().wheel;
    ASSERT_FALSE(wheel.empty());
    EXPECT_EQ(platform::UserDefaults::account().string(AdventureDefaultsKeys::LastWheelDownload), wheel);

    // Another account's folder: the answer to its start names the same
    // pictures, which its folder does not hold.
    ASSERT_TRUE(platform::setUserFolder("13800000002"));
    EXPECT_FALSE(std::filesystem::exists(adventureImageDocumentPath()));
    stage->downloadAdventureWheelImage(wheel, "adventure_wheelimage", platform::UserHandle::current());
    stage->downloadAdventureWheelImage(storedAdventureUrls().hand, "adventure_handimage", platform::UserHandle::current());
    EXPECT_EQ(stage->pendingRequests().size(), 2u) << "both pictures are fetched for the second account";
    const bool fetched = waitFor([] { return std::filesystem::exists(adventureImageDocumentPath()) && std::filesystem::exists(adventureHanderImageDocumentPath()); });
    const std::string stamp = platform::UserDefaults::account().string(AdventureDefaultsKeys::LastWheelDownload);
    const bool wheelShown = bool(AdventureCallStage::getAdventureWheelImage());
    ASSERT_TRUE(platform::setUserFolder(""));
    EXPECT_TRUE(fetched);
    EXPECT_EQ(stamp, wheel);
    EXPECT_TRUE(wheelShown);
    // The first account's stamp and files are as they were.
    EXPECT_EQ(platform::UserDefaults::account().string(AdventureDefaultsKeys::LastWheelDownload), wheel);
    EXPECT_TRUE(std::filesystem::exists(adventureImageDocumentPath()));
}

TEST_F(AdventureCallTest, RoundAsTheAskerSpinAskAndSeeTheAnswer)
{
    BareCallee callee;
    AdventureCallStage* stage = connected(callee);
    ASSERT_TRUE(stage);
    stage->adventureButton()->sendActions(ControlEvent::TouchUpInside);
    ASSERT_TRUE(waitFor([&] { return stage->timerRunning(); }));

    // B accepts: the service tells A in B's name, and A asks.
    auto reply = asB("accept");
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->find("<retVal>0</retVal>"), std::string::npos) << *reply;
    ASSERT_TRUE(waitFor([&] { return stage->state() == AdventureButtonState::Playing; }));
    EXPECT_FALSE(stage->timerRunning());
    AdventureView* page = stage->adventureView();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->askFirst(), 1);
    const int64_t match = games()[0].id;
    EXPECT_EQ(stage->advenMatchID(), std::to_string(match));
    EXPECT_TRUE(hasDelivered("对方接受了您的真心话大冒险邀请"));
    ASSERT_TRUE(waitFor([&] { return page->webViewFinishLoad(); }));
    EXPECT_NE(page->webView()->currentURL().find("action=question"), std::string::npos);
    EXPECT_NE(page->webView()->currentURL().find("matched_id=" + std::to_string(match)), std::string::npos);
    EXPECT_NE(page->webView()->text().find("你是提问方"), std::string::npos);
    time.advance(0.35);
    EXPECT_TRUE(page->shown());

    // The page's spin link: title, then the wheel; nothing is loaded.
    const std::string spin = linkHolding(*page->webView(), "startQuestion");
    ASSERT_FALSE(spin.empty());
    EXPECT_FALSE(page->webView()->followLink(spin));
    EXPECT_EQ(page->navItem().title(), "提问时间");
    ASSERT_TRUE(page->wheelView());
    time.advance(0.3);
    EXPECT_TRUE(page->wheelView()->isAnimationing());
    time.advance(4.0);
    EXPECT_FALSE(page->wheelView()->isAnimationing());

    // A question: the service passes its number to B in A's name.
    const std::string ask = linkHolding(*page->webView(), "q=2");
    ASSERT_FALSE(ask.empty());
    EXPECT_TRUE(page->webView()->followLink(ask));
    ASSERT_TRUE(waitFor([&] { return !games().empty() && games()[0].question == 2; }));
    ASSERT_TRUE(waitFor([&] { return !commands.empty() && commands.back() == std::string(kA) + ">Andenture:0:question:2"; }));
    EXPECT_EQ(stage->state(), AdventureButtonState::Playing) << "A's own question, heard in A's name, is no command for A";

    // B answers; A's page shows it.
    ASSERT_TRUE(pageActionAsB("sincerev3/adventure_answer.php", "answer", "truth", match));
    ASSERT_TRUE(waitFor([&] { return page->webViewFinishLoad(); }));
    const std::string refresh = linkHolding(*page->webView(), "adventure_page.php");
    ASSERT_FALSE(refresh.empty());
    page->webView()->followLink(refresh);
    ASSERT_TRUE(waitFor([&] { return page->webViewFinishLoad() && page->webView()->text().find("对方的回答：真心话") != std::string::npos; }));

    // Back: the go-to button opens the same page again, unchanged.
    page->onGoBack();
    time.advance(0.35);
    EXPECT_FALSE(page->shown());
    stage->gotoAdventureButton()->sendActions(ControlEvent::TouchUpInside);
    time.advance(0.35);
    EXPECT_EQ(stage->adventureView(), page);
    EXPECT_TRUE(page->shown());
}

TEST_F(AdventureCallTest, RoundAsTheAnswererAcceptAndHearTheQuestion)
{
    BareCallee callee;
    AdventureCallStage* stage = connected(callee);
    ASSERT_TRUE(stage);

    auto reply = asB("invite");
    ASSERT_TRUE(reply);
    ASSERT_TRUE(waitFor([&] { return stage->state() == AdventureButtonState::Invited; }));
    EXPECT_EQ(AdventureCallStage::countdown(), 30);
    EXPECT_TRUE(stage->timerRunning());
    EXPECT_TRUE(hasDelivered("对方邀请您玩真心话大冒险"));
    const int64_t match = games()[0].id;
    EXPECT_EQ(stage->advenMatchID(), std::to_string(match));
    tick(29);
    EXPECT_EQ(stage->state(), AdventureButtonState::Invited) << "30 s to accept";

    stage->acceptAdventureButton()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_FALSE(stage->acceptAdventureButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return stage->state() == AdventureButtonState::Playing; }));
    EXPECT_TRUE(stage->acceptAdventureButton()->isEnabled());
    EXPECT_TRUE(games()[0].accepted);
    ASSERT_TRUE(waitFor([&] { return !commands.empty() && commands.back() == std::string(kA) + ">Andenture:0:accept:" + std::to_string(match); }));
    AdventureView* page = stage->adventureView();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->askFirst(), 2);
    ASSERT_TRUE(waitFor([&] { return page->webViewFinishLoad(); }));
    EXPECT_NE(page->webView()->text().find("等待对方提问"), std::string::npos);

    // B asks question 3: A hears it from B and its page shows it after a
    // refresh (or at once where the page's script runs).
    ASSERT_TRUE(pageActionAsB("sincerev3/adventure_ask.php", "q", "3", match));
    ASSERT_TRUE(waitFor([&] { return hasDelivered("对方向您提了个问题"); }));
    page->webView()->followLink(linkHolding(*page->webView(), "adventure_page.php"));
    ASSERT_TRUE(waitFor([&] { return page->webViewFinishLoad() && page->webView()->text().find("用三个词形容你自己") != std::string::npos; }));
    const std::string truth = linkHolding(*page->webView(), "answer=truth");
    ASSERT_FALSE(truth.empty());
    page->webView()->followLink(truth);
    ASSERT_TRUE(waitFor([&] { return games()[0].answer == "真心话"; }));

    // The call ends: no button, the page slides away.
    callee.call->Hungup();
    ASSERT_TRUE(waitAdvancing([&] { return stage->state() == AdventureButtonState::Hidden; }));
    time.advance(0.35);
    EXPECT_FALSE(page->shown());
}

TEST_F(AdventureCallTest, BothInviteAtOnceAndTheLaterInviterAnswers)
{
    BareCallee callee;
    AdventureCallStage* stage = invitedByB(callee);
    ASSERT_TRUE(stage);

    // A's own tap crossed B's invitation: the service starts the game with 100.
    stage->inviteAdventureGameAction();
    ASSERT_TRUE(waitFor([&] { return stage->pendingRequests().empty(); }));
    EXPECT_EQ(stage->state(), AdventureButtonState::Playing);
    EXPECT_TRUE(stage->acceptAdventureButton()->isHidden());
    EXPECT_FALSE(stage->gotoAdventureButton()->isHidden()) << "the go-to button reopens the page";
    EXPECT_FALSE(stage->timerRunning());
    ASSERT_TRUE(stage->adventureView());
    EXPECT_EQ(stage->adventureView()->askFirst(), 2);
    ASSERT_EQ(games().size(), 1u);
    EXPECT_TRUE(games()[0].accepted);
}

TEST_F(AdventureCallTest, AcceptanceReplyAfterTheCallClearedOpensNothing)
{
    replyAfterTheCallClearedOpensNothing([](AdventureCallStage& stage) { stage.acceptAdventureButton()->sendActions(ControlEvent::TouchUpInside); });
}

TEST_F(AdventureCallTest, CrossedInvitationReplyAfterTheCallClearedOpensNothing)
{
    replyAfterTheCallClearedOpensNothing([](AdventureCallStage& stage) { stage.inviteAdventureGameAction(); });
}

TEST_F(AdventureCallTest, RefusedInvitationBringsTheInviteButtonBackWithTheMessage)
{
    BareCallee callee;
    AdventureCallStage* stage = connected(callee);
    ASSERT_TRUE(stage);
    b.reset(); // B goes offline: the service cannot pass the invitation on
    stage->adventureButton()->sendActions(ControlEvent::TouchUpInside);
    ASSERT_TRUE(waitFor([&] { return stage->pendingRequests().empty() && stage->state() != AdventureButtonState::Waiting; }));
    EXPECT_EQ(stage->state(), AdventureButtonState::Idle);
    EXPECT_EQ(stage->lastTip(), "对方暂时无法接受邀请，请稍后再试");
}

TEST_F(AdventureCallTest, HeadPictureEnlargesInFreeCallsOnly)
{
    BareCallee callee;
    AdventureCallStage* stage = connected(callee);
    ASSERT_TRUE(stage);
    AutoCallViewController& screen = *AutoCallViewController::sharedInstance();
    screen.contactImage()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_FALSE(stage->maskView()) << "the default head does not enlarge";

    auto picture = platform::ui::Image::filled({ 100, 100 }, platform::ui::Color::rgb(90, 160, 220));
    screen.contactImage()->setBackgroundImage(picture);
    screen.contactImage()->setAccessibilityLabel("");
    screen.contactImage()->sendActions(ControlEvent::TouchUpInside);
    ASSERT_TRUE(stage->maskView());
    time.advance(0.25);
    const double w = screen.view()->bounds().width(), h = screen.view()->bounds().height();
    EXPECT_EQ(stage->expandView()->frame(), platform::ui::Rect(0, (h - w) / 2, w, w));
    EXPECT_DOUBLE_EQ(stage->maskView()->alpha(), 1);
    platform::ui::View* mask = stage->maskView();
    stage->tapClickd();
    time.advance(0.25);
    EXPECT_FALSE(mask->superview()) << "shrunk back and gone";

    screen.setCallMode(CallModeTrueHeart);
    screen.contactImage()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_FALSE(stage->maskView()) << "never in a TrueHeart call";
    screen.setCallMode(CallModeP2POut);
}
