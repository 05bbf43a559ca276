// The call screen's keypad: layout, hit tests, presses that dial or not,
// and DTMF only in a direct call with a relay link.
#include "Classes/calls/dial/DialNotificationNames.h"
#include "Classes/calls/dial/PhoneKeyboardView.h"

#include "platform/device/SystemSounds.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/EventDispatcher.h"
#include "platform/ui/Window.h"

#include "DialFixture.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

using namespace platform::ui;

class PhoneKeyboardTest : public test::DialTest {
protected:
    void SetUp() override
    {
        DialTest::SetUp();
        dialHooks().sendDtmf = [this](char key) { m_dtmf += key; };
        m_observers.observe(kDialSmallKeyPad, [this](const platform::Notification& n) { m_posted += n.text(); });
        m_window = make<Window>(Rect(0, 0, 320, 568));
        m_window->makeKeyAndVisible();
        m_keypad = make<PhoneKeyboardView>();
        m_window->addSubview(m_keypad);
        platform::SystemSounds::shared().clearRecord();
    }
    void TearDown() override
    {
        m_observers.stopObserving();
        m_window.reset();
        DialTest::TearDown();
    }
    // Centre of a key on the screen (the view sits at 25, 58).
    Point centre(int index) const
    {
        Rect r = m_keypad->key(index).rect;
        return { 25 + r.origin.x + 45, 58 + r.origin.y + 27 };
    }
    void press(Point down, Point up)
    {
        EventDispatcher::shared().touchDown(down);
        EventDispatcher::shared().touchUp(up);
    }

    platform::ObserverScope m_observers;
    Ref<Window> m_window;
    Ref<PhoneKeyboardView> m_keypad;
    std::string m_dtmf;
    std::string m_posted;
};

TEST_F(PhoneKeyboardTest, KeysRowByRowAndHitTests)
{
    std::string order;
    for (int i = 0; i < 12; ++i)
        order += m_keypad->key(i).text;
    EXPECT_EQ(order, "123456789*0#");
    EXPECT_EQ(m_keypad->key(4).rect, Rect(90, 54, 90, 54));
    EXPECT_EQ(m_keypad->key(11).normal, "th_n_12bg.png");
    EXPECT_EQ(m_keypad->key(9).hover, "th_n_11sbg.png");
    EXPECT_EQ(m_keypad->HitTestButton({ 10, 10 }), 0);
    EXPECT_EQ(m_keypad->HitTestButton({ 269, 215 }), 11);
    EXPECT_EQ(m_keypad->HitTestButton({ 275, 10 }), -1);
}

TEST_F(PhoneKeyboardTest, PressesThatDialAndThatDoNot)
{
    m_keypad->setCallMode(2);
    press(centre(4), centre(4));
    EXPECT_EQ(m_posted, "5");
    EXPECT_EQ(m_dtmf, "5");
    // Down on "5", up on "6": nothing, and no key stays pressed.
    press(centre(4), centre(5));
    EXPECT_EQ(m_posted, "5");
    EXPECT_EQ(m_keypad->indexHitButton(), -1);
    // Down outside the keys, up on one: nothing.
    m_keypad->setFrame(Rect(0, 0, 320, 300)); // keys centred with a margin around them
    m_keypad->layoutSubviews();
    Rect r = m_keypad->key(0).rect;
    press({ 5, 5 }, { r.origin.x + 10, r.origin.y + 10 });
    EXPECT_EQ(m_posted, "5");
    // A free call: tone and notification, no DTMF.
    m_keypad->setCallMode(4);
    platform::SystemSounds::shared().clearRecord();
    m_keypad->OnKeyDial(11);
    EXPECT_EQ(m_posted, "5#");
    EXPECT_EQ(m_dtmf, "5");
    ASSERT_EQ(platform::SystemSounds::shared().played().size(), 1u);
    EXPECT_EQ(platform::SystemSounds::shared().played()[0].id, 1211u);
    // A direct call with no relay link: nothing fails.
    dialHooks().sendDtmf = nullptr;
    m_keypad->setCallMode(2);
    m_keypad->OnKeyDial(10);
    EXPECT_EQ(m_posted, "5#0");
}

}
}
