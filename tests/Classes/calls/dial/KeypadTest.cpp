// The keypad: keys and their tones, the 21-character limit, delete and the
// number bar's long press, copy and paste with their normalisation, the
// number checks and the deferred hand-over.
#include "Classes/calls/dial/DialNotificationNames.h"
#include "Classes/calls/dial/KeypadController.h"
#include "Classes/common/FixedText.h"
#include "Classes/shell/GlobalSettings.h"

#include "platform/device/SystemSounds.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/EventDispatcher.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"

#include "DialFixture.h"

#include "tests/support/EndScreens.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

using namespace platform::ui;

// Runs the keypad without the dial tab: posted notifications are noted as short strings in
// m_posted, in order, so a test can check both what was sent and in which sequence.
class KeypadTest : public test::DialTest {
protected:
    void SetUp() override
    {
        DialTest::SetUp();
        m_observers.observe(kDialNumberChanged, [this](const platform::Notification& n) { m_posted.push_back("number:" + n.text()); });
        // Anything other than a bool true in the notification is noted as "bar:hide".
        m_observers.observe(kDialShowNumberBar, [this](const platform::Notification& n) {
            const bool* show = n.objectAs<bool>();
            m_posted.push_back(show && *show ? "bar:show" : "bar:hide");
        });
        m_host = make<View>(Rect(0, 519, 320, 49));
        m_keypad = make<KeypadController>(&m_router, m_host.get());
        // Asking for the view loads it, which is done before MyInit. The sound record is cleared
        // afterwards so that tests count only their own key tones.
        m_keypad->view();
        m_keypad->MyInit();
        platform::SystemSounds::shared().clearRecord();
    }
    void TearDown() override
    {
        murrex::test::endScreens();
        for (auto* alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        // Observing stops before the keypad goes, so a post made while it is torn down is not
        // recorded.
        m_observers.stopObserving();
        m_keypad.reset();
        DialTest::TearDown();
    }
    // Presses the key whose text begins with each character. A character that no key carries is
    // skipped silently, so a typo in a test shows up as a shorter number.
    void type(const std::string& keys)
    {
        for (char c : keys) {
            for (int tag = 0; tag < 12; ++tag)
                if (KeypadController::keyText(tag)[0] == c)
                    m_keypad->onKeyClick(tag);
        }
    }

    platform::ObserverScope m_observers;
    std::vector<std::string> m_posted;
    Ref<View> m_host;
    Ref<KeypadController> m_keypad;
};

TEST_F(KeypadTest, KeysPlayTheirTonesUpToTwentyOneCharacters)
{
    type("1234567890*#");
    std::vector<uint32_t> tones;
    for (auto& played : platform::SystemSounds::shared().played())
        tones.push_back(played.id);
    // A digit's tone is 1200 plus the digit, and * and # follow with 1210 and 1211.
    EXPECT_EQ(tones, (std::vector<uint32_t> { 1201, 1202, 1203, 1204, 1205, 1206, 1207, 1208, 1209, 1200, 1210, 1211 }));
    EXPECT_EQ(m_posted.back(), "bar:show");
    EXPECT_EQ(m_posted[m_posted.size() - 2], "number:1234567890*#");

    // Twelve characters plus nine reach exactly 21. The next key is therefore the first one
    // refused, and it must make no tone and post nothing.
    type("123456789");
    EXPECT_EQ(m_keypad->getPhoneNumber().size(), 21u);
    platform::SystemSounds::shared().clearRecord();
    m_posted.clear();
    type("5");
    EXPECT_EQ(m_keypad->getPhoneNumber().size(), 21u);
    EXPECT_TRUE(platform::SystemSounds::shared().played().empty());
    EXPECT_TRUE(m_posted.empty());
}

TEST_F(KeypadTest, DeleteOnEmptyAndLastCharacter)
{
    m_keypad->onBackClick();
    // Deleting from an empty number still posts both notifications, which the long-press test
    // relies on.
    EXPECT_EQ(m_posted, (std::vector<std::string> { "bar:hide", "number:" }));
    type("12");
    m_posted.clear();
    m_keypad->onBackClick();
    EXPECT_EQ(m_posted, (std::vector<std::string> { "number:1" }));
    m_keypad->onBackClick();
    // The bar is hidden only when the last character goes, and before the empty number is posted.
    EXPECT_EQ(m_posted, (std::vector<std::string> { "number:1", "bar:hide", "number:" }));
}

TEST_F(KeypadTest, LongPressOnTheBarsDeleteClearsOnce)
{
    auto window = make<Window>(Rect(0, 0, 320, 568));
    window->makeKeyAndVisible();
    window->addSubview(m_host);
    auto* bar = m_keypad->teleNumberAttributionView();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->superview(), m_host.get());
    EXPECT_EQ(bar->frame(), Rect(70, 0, 260, 49));
    type("13912345678");
    m_posted.clear();

    auto& events = EventDispatcher::shared();
    // Window coordinates: the host starts at y 519 and the bar at x 70, so this is the point (220,
    // 20) inside the bar.
    const Point deleteButton { 70 + 220, 519 + 20 };
    events.touchDown(deleteButton);
    // After 0.3 seconds the press is still too short; by 0.6 the number is cleared, while the
    // finger is down.
    advance(0.3);
    EXPECT_EQ(m_keypad->getPhoneNumber(), "13912345678");
    advance(0.3);
    EXPECT_EQ(m_keypad->getPhoneNumber(), "");
    events.touchUp(deleteButton);
    advance(0.1);
    // Lifting the finger must not count as a tap as well: a delete on the empty number would add a
    // second pair of posts.
    EXPECT_EQ(m_posted, (std::vector<std::string> { "bar:hide", "number:" }));

    // A tap deletes one character; a tap between the buttons does nothing.
    type("139");
    m_posted.clear();
    events.touchDown(deleteButton);
    events.touchUp(deleteButton);
    EXPECT_EQ(m_keypad->getPhoneNumber(), "13");
    events.touchDown({ 70 + 190, 519 + 20 });
    events.touchUp({ 70 + 190, 519 + 20 });
    EXPECT_EQ(m_keypad->getPhoneNumber(), "13");
}

TEST_F(KeypadTest, IsPureInt)
{
    // One leading sign and spaces around the number are accepted; spaces inside, a sign alone and
    // full-width digits are not.
    const std::vector<std::pair<std::string, bool>> cases = {
        { "13800000002", true }, { " 42 ", true }, { "+12", true }, { "-7", true }, { "", false }, { "+", false },
        { "12a3", false }, { "1 2", false }, { "１２", false }, { "12.5", false },
    };
    for (auto& [text, pure] : cases)
        EXPECT_EQ(KeypadController::isPureInt(text), pure) << text;
}

TEST_F(KeypadTest, PasteNormalisesAndRefusesWhatIsNoNumber)
{
    struct PasteCase {
        std::string before;
        std::string pasted;
        std::string after;
    };
    // Spaces, brackets, hyphens and line ends are dropped, then a leading +86, 0086 or 86. An
    // accepted paste replaces what was typed, so "55" vanishes in the second case, while text with
    // letters leaves it in place.
    const std::vector<PasteCase> cases = {
        { "", "+86 (138) 0000-0002", "13800000002" },
        { "55", "0086 139 1234 5678\n", "13912345678" },
        { "", "86-186-1111-2222", "18611112222" },
        { "55", "call 12345", "55" },
        { "", "123456789012345678901234567890", "123456789012345678901234567890" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted);
        // The delete key takes one character per call, so the loop empties a number of whatever
        // length the last case left.
        while (!m_keypad->getPhoneNumber().empty())
            m_keypad->onBackClick();
        type(c.before);
        m_posted.clear();
        Pasteboard::general().setString(c.pasted);
        m_keypad->myPaste();
        EXPECT_EQ(m_keypad->getPhoneNumber(), c.after);
        if (!c.after.empty()) {
            // The refused paste is covered too: it posts the old "55" again and shows the bar.
            EXPECT_EQ(m_posted, (std::vector<std::string> { "number:" + c.after, "bar:show" }));
        }
    }
    // A pasted number is not held to 21 characters, but keys stop there.
    type("1");
    EXPECT_EQ(m_keypad->getPhoneNumber().size(), 30u);

    // Copy takes the number; the menu offers the two commands.
    m_keypad->myCopy();
    EXPECT_EQ(Pasteboard::general().string(), "123456789012345678901234567890");
    m_keypad->onCopyAndPaste(Rect(76, 20, 168, 44), m_host.get());
    // The keypad answers for its own command names and turns down the standard "copy:".
    EXPECT_TRUE(m_keypad->canPerformAction("myPaste:"));
    EXPECT_FALSE(m_keypad->canPerformAction("copy:"));
    MenuController::shared().setMenuVisible(false);
}

TEST_F(KeypadTest, NumberChecksBeforeTheHandOver)
{
    struct DialCase {
        const char* account;
        std::string number;
        bool handedOver;
        const char* message;
    };
    const char* wrong = "您拨打的号码有误,请重试.";
    const char* review = "您拨打的号码有误：\n中国大陆手机请拨:手机号码.\n中国大陆固话请拨:区号+号码.\n国际电话请拨:00+国家码+号码";
    // Two characters are too few and * is refused, while "123" passes. The 11-digit number is held
    // back for the review accounts, with or without 86 or 0086, yet passes for the ordinary
    // account.
    const std::vector<DialCase> cases = {
        { "13800000001", "12", false, wrong },
        { "13800000001", "12*4", false, wrong },
        { "13800000001", "123", true, nullptr },
        { "14700000001", "14012345678", false, review },
        { "14700000001", "8614012345678", false, review },
        { "14700000002", "008614012345678", false, review },
        { "14700000001", "1401234567", true, nullptr },
        { "13800000001", "14012345678", true, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        signInAs(c.account);
        m_calls.clear();
        m_router.messages.clear();
        m_posted.clear();
        while (!m_keypad->getPhoneNumber().empty())
            m_keypad->onBackClick();
        type(c.number);
        m_keypad->doDial();
        if (!c.handedOver) {
            EXPECT_EQ(m_router.messages, (std::vector<std::string> { c.message }));
            // A refused number stays in the keypad so that it can be corrected.
            EXPECT_EQ(m_keypad->getPhoneNumber(), c.number);
            advance(0.1);
            EXPECT_TRUE(m_calls.empty());
            continue;
        }
        // Cleared at once, called after the current event.
        EXPECT_EQ(m_keypad->getPhoneNumber(), "");
        EXPECT_TRUE(m_calls.empty());
        m_posted.clear();
        advance(0.1);
        EXPECT_EQ(m_calls, (std::vector<test::PlacedCall> { { "make2", c.number, false } }));
        // The deferred step first puts the number back and hides the bar, then clears it again,
        // which gives the last two posts.
        EXPECT_EQ(m_posted, (std::vector<std::string> { "number:" + c.number, "bar:hide", "bar:hide", "number:" }));
    }
}

TEST_F(KeypadTest, LocalNumberAsksForTheAreaCode)
{
    {
        std::lock_guard lock(globalSettingsMutex());
        setFixedText(g_settings.areaCode, "020");
        g_settings.areaCodePrompt = 1;
    }
    // Eight digits without an area code, with the prompt switched on, lead to the question instead
    // of a call.
    type("87654321");
    m_keypad->onDial();
    auto alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "请选择");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(1), "拨打：020-87654321");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(2), "更改区号设置");
    // Button 2 only opens the area code screen. Nothing is dialled and the number is kept.
    alerts[0]->tapButton(2);
    EXPECT_EQ(m_router.shown, (std::vector<std::string> { "ShowAreaCodeView::" }));
    EXPECT_EQ(m_keypad->getPhoneNumber(), "87654321");

    // A mobile number does not ask.
    while (!m_keypad->getPhoneNumber().empty())
        m_keypad->onBackClick();
    type("13912345678");
    m_keypad->onDial();
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    advance(0.1);
    EXPECT_EQ(m_calls.size(), 1u);
}

TEST_F(KeypadTest, AddToAddressBook)
{
    m_keypad->onAddContact();
    EXPECT_EQ(m_router.messages, (std::vector<std::string> { "请输入要添加的联系人的号码" }));
}

}
}
