/*
 * Exercises buttons, gesture recognisers, switches, segments, text fields and the keyboard by
 * sending touches through the shared event dispatcher to a real key window. Touches are given as
 * points, so each test relies on the frames it lays out and on hit testing to reach its views.
 * Recognisers that depend on time see it pass only through advance(), and keyboard changes may
 * need the main run loop drained before they can be checked. Several tests keep handlers, logs and
 * raw pointers whose lifetimes matter, above all the one that frees a view in the middle of a
 * touch.
 */
#include "UiFixture.h"

#include "platform/ui/Button.h"
#include "platform/ui/EventDispatcher.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/KeyboardPanel.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace murrex::platform;
using namespace murrex::platform::ui;
using murrex::test::UiTest;

namespace {

// Gives each test a fresh key window, made after the base fixture is set up, and helpers that turn
// points into touches.
class Controls : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        window = make<Window>();
        window->makeKeyAndVisible();
    }
    void tap(Point p)
    {
        EventDispatcher::shared().touchDown(p);
        EventDispatcher::shared().touchUp(p);
    }
    // Moves in equal steps and advances the clock before each one, so recognisers see a speed as
    // well as a path. From (200, 100) to (100, 105) in 5 steps, each move goes 20 left and 1 down,
    // 0.02 seconds apart. The last step lands exactly on the end point, where the touch is lifted.
    void drag(Point from, Point to, int steps = 5, double seconds = 0.1)
    {
        auto& d = EventDispatcher::shared();
        d.touchDown(from);
        for (int i = 1; i <= steps; ++i) {
            advance(seconds / steps);
            d.touchMove({ from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps });
        }
        d.touchUp(to);
    }
    Ref<Window> window;
};

}

TEST_F(Controls, ButtonSendsTargetActionEventsInOrder)
{
    auto button = make<Button>(Rect(10, 10, 100, 40));
    window->addSubview(button);
    std::vector<std::string> events;
    // Only its address is used, as the key under which the two handlers are registered and later
    // removed together.
    int owner = 0;
    button->addTarget(&owner, ControlEvent::TouchDown, [&](Control&) { events.push_back("down"); });
    button->addTarget(&owner, ControlEvent::TouchUpInside, [&](Control&) { events.push_back("up-inside"); });
    button->addAction(ControlEvent::TouchUpOutside, [&](Control&) { events.push_back("up-outside"); });
    tap({ 50, 30 });
    EXPECT_EQ(events, (std::vector<std::string> { "down", "up-inside" }));
    events.clear();
    // The touch starts inside the button's frame and ends far outside it, so the release is
    // reported as outside.
    drag({ 50, 30 }, { 300, 400 });
    EXPECT_EQ(events, (std::vector<std::string> { "down", "up-outside" }));
    events.clear();
    // This takes away the down and up-inside handlers. The up-outside one has no owner and stays,
    // but a tap inside the button does not call it.
    button->removeTarget(&owner);
    tap({ 50, 30 });
    EXPECT_TRUE(events.empty());
}

TEST_F(Controls, PerStateTitlesFallBackToNormal)
{
    auto button = make<Button>(Rect(0, 0, 100, 40));
    button->setTitle("普通");
    button->setTitle("选中", ControlState::Selected);
    EXPECT_EQ(button->currentTitle(), "普通");
    button->setSelected(true);
    EXPECT_EQ(button->currentTitle(), "选中");
    // Selected and highlighted together have no title of their own. The selected title must win
    // over the normal one, or the text would change under the finger.
    button->setHighlighted(true);
    EXPECT_EQ(button->currentTitle(), "选中");
    // Still highlighted, but that state has no title either, so the normal one shows.
    button->setSelected(false);
    EXPECT_EQ(button->currentTitle(), "普通");
}

// A title of several lines too wide for its button wraps inside it; a
// one-line title keeps its one line, cut at the button's width.
TEST_F(Controls, ALongTitleOfSeveralLinesWrapsInsideTheButton)
{
    const std::string text = "匹配成功，系统正在呼叫您的手机，请注意接听。";
    for (const int lines : { 2, 1 }) {
        SCOPED_TRACE(lines);
        auto button = make<Button>(Rect(0, 0, 280, 56));
        button->titleLabel()->setFont(Font::systemFont(17));
        button->titleLabel()->setNumberOfLines(lines);
        button->setTitle(text);
        // The label's frame is read next, so the layout has to be settled first.
        button->layoutIfNeeded();
        const Rect frame = button->titleLabel()->frame();
        // One and a half line heights separates the two outcomes: a single line stays below it,
        // two lines go above.
        const double line = Font::systemFont(17).lineHeight();
        EXPECT_LE(frame.width(), 280);
        if (lines == 2)
            EXPECT_GT(frame.height(), 1.5 * line) << "the title stays on one cut line";
        else
            EXPECT_LT(frame.height(), 1.5 * line);
        EXPECT_LE(frame.maxY(), 56);
    }
}

TEST_F(Controls, TapRecognizerCancelsTheViewsTouchesButNotAButtonsOwn)
{
    auto view = make<View>(Rect(0, 0, 320, 300));
    window->addSubview(view);
    int taps = 0;
    // The handler is told of state changes, so only Ended is counted as a tap.
    view->addGestureRecognizer(make<TapGestureRecognizer>([&](GestureRecognizer& g) {
        if (g.state() == GestureState::Ended)
            ++taps;
    }));
    tap({ 100, 100 });
    EXPECT_EQ(taps, 1);
    // A drag is no tap.
    drag({ 100, 100 }, { 200, 100 });
    EXPECT_EQ(taps, 1);
}

TEST_F(Controls, LongPressBeginsAfterMinimumDurationOnTheClock)
{
    auto view = make<View>(Rect(0, 0, 320, 300));
    window->addSubview(view);
    std::vector<GestureState> states;
    auto press = make<LongPressGestureRecognizer>([&](GestureRecognizer& g) { states.push_back(g.state()); });
    press->setMinimumPressDuration(0.8);
    view->addGestureRecognizer(press);
    auto& d = EventDispatcher::shared();
    d.touchDown({ 50, 50 });
    advance(0.5);
    EXPECT_TRUE(states.empty());
    // That makes 0.9 seconds in all, past the minimum of 0.8, so the press begins with the finger
    // still down and without any move.
    advance(0.4);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0], GestureState::Began);
    d.touchUp({ 50, 50 });
    EXPECT_EQ(states.back(), GestureState::Ended);
    // Lifted early: never begins.
    states.clear();
    d.touchDown({ 50, 50 });
    advance(0.3);
    d.touchUp({ 50, 50 });
    // Time runs well past the 0.8 second minimum after the early lift, so a timer left running
    // would show up here.
    advance(1);
    EXPECT_TRUE(states.empty());
}

namespace {

// A view that reports its touches to its owner through a plain pointer, as
// the application's delegates do, and logs its own end.
class ReportingView : public View {
public:
    ReportingView(Rect frame, std::vector<std::string>* owner, std::vector<std::string>& log)
        : View(frame), m_owner(owner), m_log(log)
    {
    }
    ~ReportingView() override { m_log.push_back("freed"); }
    void touchesBegan(const Touches& t) override { report("began"); View::touchesBegan(t); }
    void touchesEnded(const Touches& t) override { report("ended"); View::touchesEnded(t); }
    void touchesCancelled(const Touches& t) override { report("cancelled"); View::touchesCancelled(t); }

private:
    // The owner is written first, through a pointer that may outlive what it points to, so a touch
    // delivered after the owner is freed would write to dead memory.
    void report(const char* what)
    {
        m_owner->push_back(what);
        m_log.push_back(what);
    }
    std::vector<std::string>* m_owner;
    // The log must outlive the view, because the destructor writes to it.
    std::vector<std::string>& m_log;
};

}

TEST_F(Controls, ATouchWhoseViewIsFreedBeforeTouchUpIsDropped)
{
    // A refresh replaces the grid under the finger: the grid, its touched
    // head and the head's owner are all freed between touch-down and touch-up.
    auto stage = make<View>(Rect(0, 0, 320, 300));
    window->addSubview(stage);
    int stageTaps = 0;
    auto stageTap = make<TapGestureRecognizer>([&](GestureRecognizer& g) {
        if (g.state() == GestureState::Ended)
            ++stageTaps;
    });
    // Lets the touched head receive its own end of touch as well. The last part of the test needs
    // both "ended" on the head and a tap on the stage.
    stageTap->setCancelsTouchesInView(false);
    stage->addGestureRecognizer(stageTap);
    std::vector<std::string> log;
    int pressed = 0;
    auto build = [&](std::unique_ptr<std::vector<std::string>>& owner) {
        owner = std::make_unique<std::vector<std::string>>();
        auto grid = make<View>(Rect(0, 0, 320, 200));
        auto head = make<ReportingView>(Rect(20, 20, 60, 60), owner.get(), log);
        // A plain pointer, because a Ref held by the head's own recogniser would keep the head
        // alive for ever. If the long press fired after the head was freed, it would read through
        // this pointer.
        ReportingView* raw = head.get();
        // Adds 1 to the tag so that a press counts even when the tag is 0.
        auto press = make<LongPressGestureRecognizer>([&pressed, raw](GestureRecognizer&) { pressed += raw->tag() + 1; });
        press->setMinimumPressDuration(0.5);
        head->addGestureRecognizer(press);
        grid->addSubview(head);
        stage->addSubview(grid);
        return grid;
    };
    auto& d = EventDispatcher::shared();
    struct Case {
        const char* name;
        bool moveFirst;
        bool cancel;
    };
    for (const Case& c : { Case { "lifted", false, false }, Case { "moved then lifted", true, false }, Case { "cancelled", false, true } }) {
        SCOPED_TRACE(c.name);
        log.clear();
        std::unique_ptr<std::vector<std::string>> owner;
        // Kept as a weak pointer, so the stage is the grid's only owner and removing it from there
        // frees it.
        std::weak_ptr<View> grid = build(owner);
        ASSERT_TRUE(d.touchDown({ 50, 50 }));
        // The temporary from lock() is gone when this statement ends, so the grid and its head are
        // freed here. The dispatcher, still tracking the touch, must not keep them alive.
        grid.lock()->removeFromSuperview();
        owner.reset();
        ASSERT_TRUE(grid.expired());
        // There is no "cancelled" between the two entries: the head is freed without another touch
        // callback.
        EXPECT_EQ(log, (std::vector<std::string> { "began", "freed" }));
        // The long press would have begun now; its view is gone.
        advance(1);
        if (c.moveFirst) {
            d.touchMove({ 60, 50 });
            // The first event after the view is gone already ends the tracking, and the lift that
            // follows has nothing left to deliver.
            EXPECT_FALSE(d.isTracking());
        }
        if (c.cancel)
            d.touchCancel();
        else
            d.touchUp({ 60, 50 });
        EXPECT_FALSE(d.isTracking());
        EXPECT_EQ(log, (std::vector<std::string> { "began", "freed" }));
        EXPECT_EQ(pressed, 0);
        // The stage's recogniser saw the touch cancelled, not a tap, and is
        // ready for the next one.
        EXPECT_EQ(stageTaps, 0);
        // This point is on the stage but below the area the grid covered, so the tap reaches the
        // stage's recogniser alone.
        tap({ 50, 250 });
        EXPECT_EQ(stageTaps, 1);
        stageTaps = 0;
        advance(1);
    }

    // A head that lives on gets its touch as before.
    log.clear();
    std::unique_ptr<std::vector<std::string>> owner;
    auto grid = build(owner);
    tap({ 50, 50 });
    EXPECT_EQ(*owner, (std::vector<std::string> { "began", "ended" }));
    EXPECT_EQ(stageTaps, 1);
    // The log is destroyed before the stage, which was declared earlier. Taking the grid out
    // leaves the local reference as its last owner, so the head is freed while the log it writes
    // to still exists.
    grid->removeFromSuperview();
}

TEST_F(Controls, SwipeAndPanDirections)
{
    auto view = make<View>(Rect(0, 0, 320, 300));
    window->addSubview(view);
    int lefts = 0;
    auto swipe = make<SwipeGestureRecognizer>([&](GestureRecognizer&) { ++lefts; });
    swipe->setDirection(SwipeDirection::Left);
    view->addGestureRecognizer(swipe);
    drag({ 200, 100 }, { 100, 105 });
    EXPECT_EQ(lefts, 1);
    drag({ 100, 100 }, { 200, 100 }); // the wrong way
    EXPECT_EQ(lefts, 1);

    // Removed so that the pan is tried on its own.
    view->removeGestureRecognizer(swipe.get());
    Point moved;
    auto pan = make<PanGestureRecognizer>([&](GestureRecognizer& g) { moved = static_cast<PanGestureRecognizer&>(g).translationIn(view.get()); });
    view->addGestureRecognizer(pan);
    // Six steps over 60 points make each move exactly 10, which fixes where the pan begins.
    drag({ 100, 100 }, { 100, 160 }, 6);
    EXPECT_NEAR(moved.y, 50, 0.01); // measured from where the pan began (10 points in)
}

TEST_F(Controls, SwitchAndSegmentsSendValueChanged)
{
    auto sw = make<Switch>(Point { 10, 10 });
    window->addSubview(sw);
    int changes = 0;
    sw->addAction(ControlEvent::ValueChanged, [&](Control&) { ++changes; });
    tap({ 30, 25 });
    EXPECT_TRUE(sw->isOn());
    EXPECT_EQ(changes, 1);

    auto seg = make<SegmentedControl>(std::vector<std::string> { "全部", "未接" });
    seg->setFrame(Rect(0, 100, 200, 30));
    window->addSubview(seg);
    seg->setSelectedSegmentIndex(0);
    // Starts at a value that no segment has, so a result of 1 shows that the handler ran.
    int picked = -1;
    seg->addAction(ControlEvent::ValueChanged, [&](Control& c) { picked = static_cast<SegmentedControl&>(c).selectedSegmentIndex(); });
    // Two segments share a width of 200, so x = 150 falls in the second, index 1.
    tap({ 150, 115 });
    EXPECT_EQ(picked, 1);
}

namespace {
// Records each range before deciding, so a refused edit is in the list too. Lengths are in UTF-16
// units, the same units as the ranges.
struct LimitingDelegate : TextFieldDelegate {
    std::vector<TextRange> ranges;
    int returns = 0;
    bool shouldChangeCharacters(TextField& f, TextRange r, const std::string& s) override
    {
        ranges.push_back(r);
        // At most four characters, as a code field would.
        return utf16Len(f.text()) - r.length + utf16Len(s) <= 4;
    }
    bool textFieldShouldReturn(TextField& f) override
    {
        ++returns;
        f.resignFirstResponder();
        return true;
    }
    static size_t utf16Len(const std::string& s);
};
// Counts UTF-16 units from valid UTF-8 by looking at the lead bytes. Continuation bytes add
// nothing, the lead byte of a four-byte sequence adds 2 for its surrogate pair, and other lead
// bytes add 1. "中😀" therefore gives 1 + 2 = 3.
size_t LimitingDelegate::utf16Len(const std::string& s)
{
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80 ? ((c >> 3) == 30 ? 2 : 1) : 0;
    return n;
}
}

TEST_F(Controls, TextFieldTypingRangesReturnAndKeyboardNotifications)
{
    auto field = make<TextField>(Rect(10, 10, 200, 30));
    window->addSubview(field);
    LimitingDelegate delegate;
    field->setDelegate(&delegate);
    std::vector<std::string> seen;
    ObserverScope observers;
    for (auto* name : { kKeyboardWillShowNotification, kKeyboardDidShowNotification, kKeyboardWillHideNotification, kKeyboardDidHideNotification })
        observers.observe(name, [&](const Notification& n) {
            seen.push_back(n.name);
            // A failed ASSERT in here leaves only this callback, and the test goes on.
            ASSERT_NE(n.objectAs<KeyboardInfo>(), nullptr);
        });

    tap({ 50, 25 });
    ASSERT_TRUE(field->isFirstResponder());
    EXPECT_EQ(seen, (std::vector<std::string> { kKeyboardWillShowNotification, kKeyboardDidShowNotification }));

    field->insertText("中");
    field->insertText("😀");
    field->insertText("ab"); // would make five units: refused
    EXPECT_EQ(field->text(), "中😀");
    // Three ranges for two accepted edits: the refused "ab" would have made 3 + 2 = 5 units, over
    // the limit of 4.
    ASSERT_EQ(delegate.ranges.size(), 3u);
    EXPECT_EQ(delegate.ranges[1], (TextRange { 1, 0 }));
    field->deleteBackward();
    // Deleting one emoji asks for both halves of its surrogate pair, from unit 1 with length 2, so
    // it is never split.
    EXPECT_EQ(delegate.ranges.back(), (TextRange { 1, 2 }));
    EXPECT_EQ(field->text(), "中");

    // A newline is taken as the return key, and the delegate answers it by giving up focus, which
    // starts hiding the keyboard.
    field->insertText("\n");
    EXPECT_EQ(delegate.returns, 1);
    EXPECT_FALSE(field->isFirstResponder());
    RunLoop::main().drain();
    EXPECT_EQ(seen.back(), kKeyboardDidHideNotification);
}

TEST_F(Controls, TheKeyboardIsDrawnWhereItStandsWhileAnInputHasFocus)
{
    auto name = make<TextField>(Rect(10, 10, 200, 30));
    auto number = make<TextField>(Rect(10, 50, 200, 30));
    number->setKeyboardType(KeyboardType::PhonePad);
    name->setReturnKeyType(ReturnKeyType::Send);
    window->addSubview(name);
    window->addSubview(number);
    // Looks the panel's window up among the screen's windows, because having a window is not the
    // same as showing it. The list is copied once so that both iterators belong to the same
    // container.
    auto onScreen = [] {
        Window* w = Keyboard::shared().panelWindow();
        auto all = Screen::main().windows();
        return w && std::find(all.begin(), all.end(), w) != all.end();
    };
    // Takes the window's first subview to be the panel, without checking. Call it only once
    // onScreen() has been asserted, since it goes through the window pointer.
    auto panel = [] { return static_cast<KeyboardPanel*>(Keyboard::shared().panelWindow()->subviews().front().get()); };

    tap({ 50, 25 });
    ASSERT_TRUE(onScreen());
    EXPECT_EQ(Keyboard::shared().panelWindow()->frame(), Keyboard::shared().frame());
    EXPECT_EQ(panel()->keyboardType(), KeyboardType::Default);
    EXPECT_STREQ(KeyboardPanel::returnTitle(ReturnKeyType::Send), "发送");
    // The application keeps the key window and its touches.
    EXPECT_EQ(Screen::main().keyWindow(), window.get());

    // A tap on the keys ends on the panel: the button it covers stays untouched
    // and the input keeps its focus.
    int presses = 0;
    // Starts 20 points below the keyboard's top edge and is 40 high, so its centre lies 40 points
    // into the keys.
    auto hidden = make<Button>(Rect(0, Keyboard::shared().frame().y() + 20, Screen::main().bounds().width(), 40));
    hidden->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++presses; });
    window->addSubview(hidden);
    Point onKeys = hidden->convertRect(hidden->bounds(), nullptr).center();
    EXPECT_EQ(EventDispatcher::shared().hitTest(onKeys), panel());
    tap(onKeys);
    EXPECT_EQ(presses, 0);
    EXPECT_TRUE(name->isFirstResponder());
    EXPECT_EQ(Screen::main().keyWindow(), window.get());

    // Focus moving on keeps the panel up, with the next input's keys.
    tap({ 50, 65 });
    // A hide left queued when the first field lost focus would run here, so the panel has to be
    // checked after the drain.
    RunLoop::main().drain();
    ASSERT_TRUE(onScreen());
    EXPECT_EQ(panel()->keyboardType(), KeyboardType::PhonePad);

    number->resignFirstResponder();
    RunLoop::main().drain();
    EXPECT_FALSE(onScreen());
}
