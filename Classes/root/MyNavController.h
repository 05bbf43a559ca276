// The application's own view stack: a controller whose view hosts the view
// of the screen on top of a stack of screens, with its own slide and flip
// animations. The root controller is one; every screen the root shows goes
// through it.
//
// The stack records slots, not screens: a slot is the variable that holds a
// screen, so a Show and its Hide name the same thing and the slot's owner
// decides how long the screen lives. Index 0 of the stack is the top.
//
//   push kind | pushed view starts   | covered view (flag) goes | popped view leaves to
//   ----------+----------------------+--------------------------+----------------------
//   0         | one height above     | one height below         | one height above
//   1         | one height below     | one height above         | one height below
//   2         | one width left       | one width right          | one width left
//   3         | one width right      | one width left           | one width right
//   other     | in place             | stays                    | stays
//
// Side slides take 0.4 s, flips 0.35 s. One animation at a time: while one
// runs (isAnimating) every push and pop is dropped, though a side push or
// pop still logs its analytics page step first. The end of an animation
// comes from the run loop on the process clock; a popped screen is handed
// to OnViewPopped one run-loop pass later (at once for a pop without
// animation).
//
// Pushed screens become child controllers of the stack and get the
// appearance callbacks as they come and go.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

#include <deque>
#include <functional>
#include <string>

namespace murrex {

using platform::ui::Ref;
using platform::ui::ViewController;

class MyNavController : public platform::ui::ViewController {
public:
    using Slot = Ref<ViewController>*;

    static constexpr double kSlideSeconds = 0.4;
    static constexpr double kFlipSeconds = 0.35;

    MyNavController();
    ~MyNavController() override;

    // Side-slide push of the screen held by the slot.
    void PushViewEx(Slot slot, int kind, bool flag);
    // Side-slide pop of the slot's screen with the animation recorded at its
    // push; nothing when that screen is not on top.
    void PopViewEx(Slot slot, bool ignored = true);
    // Plain push and pop, optionally with a flip.
    void PushView(Slot slot, bool animated);
    void PopView(bool animated);

    bool FindInStack(const ViewController* screen) const;
    // Removes the top-most entry holding the screen; no view changes.
    void RemoveFromStack(const ViewController* screen);
    ViewController* getCurrentView() const;
    Slot currentSlot() const { return m_curView; }
    bool isAnimating() const { return m_bAnimating; }
    size_t stackDepth() const { return m_viewStack.size(); }
    // "1.TabController\n2.…", numbered from the top.
    std::string PrintViews() const;

    // Called after a pop with the screen that left; subclasses extend it.
    virtual void OnViewPopped(ViewController* screen);

    // The class name of a screen, as analytics page names and the console
    // lines show it ("TalkView").
    static std::string screenName(const ViewController* screen);

    void loadView() override;

protected:
    // After every side-slide pop request (the tab screen re-frames itself).
    std::function<void()> m_afterSidePop;
    std::vector<ViewController*> appearanceChildren() const override;

private:
    struct Entry {
        Slot slot { nullptr };
        platform::ui::Rect covered;
        int kind { -1 };
        bool flag { false };
    };

    platform::ui::Rect stackFrame() const;
    platform::ui::Rect offsetFrame(int kind, bool entering) const;
    void adopt(ViewController* screen);
    void animationDidStop(const std::string& id);
    void finishPush();
    void firePopped(Ref<ViewController> screen, bool deferred);
    void log(const std::string& line) const;

    std::deque<Entry> m_viewStack;
    Slot m_curView { nullptr };
    Ref<ViewController> m_prevView;
    Ref<ViewController> m_popView;
    Ref<ViewController> m_appearing;
    bool m_bAnimating { false };
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
