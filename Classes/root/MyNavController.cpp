// The view stack's pushes and pops (see MyNavController.h for the frames).
#include "Classes/root/MyNavController.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/ui/Animator.h"
#include "platform/ui/View.h"

#include <cxxabi.h>
#include <typeinfo>

namespace murrex {

using platform::ui::Animator;
using platform::ui::AnimationCurve;
using platform::ui::Rect;
using platform::ui::Transition;
using platform::ui::View;

MyNavController::MyNavController() = default;

// Animation completions and posted pops capture a copy of this flag together with the raw this
// pointer. Clearing it here makes those that run later skip their call into the destroyed object.
MyNavController::~MyNavController()
{
    *m_alive = false;
}

void MyNavController::loadView()
{
    ViewController::loadView();
    // Slides park views one full width or height outside the bounds; clipping keeps them from
    // being drawn there.
    view()->setClipsToBounds(true);
}

// Goes by the dynamic type, so a base pointer still yields the concrete class. If demangling
// fails, the mangled name is used instead.
std::string MyNavController::screenName(const ViewController* screen)
{
    if (!screen)
        return "(null)";
    const char* mangled = typeid(*screen).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : mangled;
    // The demangler allocates its result with malloc, so it is released with free once copied;
    // null is fine here.
    std::free(plain);
    // "murrex::friends::FriendInfoView" → "FriendInfoView".
    if (auto colon = name.rfind("::"); colon != std::string::npos)
        name.erase(0, colon + 2);
    return name;
}

// Names just the top screen as taking part in appearance changes; covered screens stay in the
// stack but are left out.
std::vector<ViewController*> MyNavController::appearanceChildren() const
{
    if (ViewController* top = getCurrentView())
        return { top };
    return {};
}

Rect MyNavController::stackFrame() const
{
    return const_cast<MyNavController*>(this)->view()->bounds();
}

// entering: where a pushed view starts and a popped one leaves to;
// otherwise where the covered view goes.
Rect MyNavController::offsetFrame(int kind, bool entering) const
{
    // In a 320 by 480 stack, kind 3 gives x = 320 when entering and x = -320 for the covered view,
    // so both move left together. Kinds outside 0 to 3 return the stack frame itself, which means
    // no movement.
    Rect r = stackFrame();
    double w = r.size.width, h = r.size.height;
    double sign = entering ? 1 : -1;
    switch (kind) {
    case 0: return r.offset(0, -h * sign);
    case 1: return r.offset(0, h * sign);
    case 2: return r.offset(-w * sign, 0);
    case 3: return r.offset(w * sign, 0);
    default: return r;
    }
}

// Makes the screen a child of this controller, leaving any other parent first. A screen that is
// already a child is left alone, so pushing or uncovering it again does not add it twice.
void MyNavController::adopt(ViewController* screen)
{
    if (screen && screen->parentViewController() != this) {
        screen->removeFromParentViewController();
        addChildViewController(screen->ref());
    }
}

void MyNavController::log(const std::string& line) const
{
    platform::logDebug("nav", line);
}

std::string MyNavController::PrintViews() const
{
    std::string out;
    int n = 1;
    for (auto& e : m_viewStack)
        out += std::to_string(n++) + "." + screenName(e.slot ? e.slot->get() : nullptr) + "\n";
    return out;
}

ViewController* MyNavController::getCurrentView() const
{
    // Reads through the slot each time, so if the owner puts another screen in the slot or empties
    // it, the answer changes without any push or pop.
    return m_curView ? m_curView->get() : nullptr;
}

bool MyNavController::FindInStack(const ViewController* screen) const
{
    if (!screen)
        return false;
    for (auto& e : m_viewStack)
        if (e.slot && e.slot->get() == screen)
            return true;
    return false;
}

// Searches from the top and stops at the first match, so a screen that was pushed twice keeps its
// lower entry. m_curView is not touched.
void MyNavController::RemoveFromStack(const ViewController* screen)
{
    for (auto it = m_viewStack.begin(); it != m_viewStack.end(); ++it)
        if (it->slot && it->slot->get() == screen) {
            m_viewStack.erase(it);
            return;
        }
}

void MyNavController::PushViewEx(Slot slot, int kind, bool flag)
{
    ViewController* pushed = slot ? slot->get() : nullptr;
    platform::Analytics::shared().beginPageView(screenName(pushed));
    if (m_bAnimating || !pushed)
        return;
    Rect stack = stackFrame();
    ViewController* current = getCurrentView();
    // The entry keeps kind and flag so that PopViewEx can run the same slide backwards.
    m_viewStack.push_front({ slot, {}, kind, flag });
    Rect start = offsetFrame(kind, true);
    Rect covered = flag ? offsetFrame(kind, false) : stack;

    adopt(pushed);
    View* pushedView = pushed->view();
    // Taking the view out first means the addSubview below puts it above the covered view, even if
    // it was already in the hierarchy.
    pushedView->removeFromSuperview();
    pushedView->setFrame(start);
    // Appearance calls come in pairs: what begins here is ended in animationDidStop. When the same
    // screen is pushed over itself, only one begin is sent, and only one end follows.
    pushed->beginAppearanceTransition(true, true);
    if (current && current != pushed)
        current->beginAppearanceTransition(false, true);
    view()->addSubview(pushedView->ref());
    log("PushViewEx, curView=" + screenName(pushed) + "\r\n" + PrintViews());

    m_bAnimating = true;
    // These references keep both screens alive during the slide, even if an owner empties a slot
    // meanwhile.
    m_prevView = current ? current->ref() : nullptr;
    m_appearing = pushed->ref();
    m_curView = slot;
    auto alive = m_alive;
    // The changes block captures locals by reference, so it relies on being run before animate
    // returns. The completion runs later and therefore captures only this and the alive flag by
    // value.
    Animator::animate(kSlideSeconds, 0, AnimationCurve::EaseInOut, [&] {
        if (flag && current && current != pushed)
            current->view()->setFrame(covered);
        // Index 0 is now the pushed entry, so index 1 is the one it covers. Its resting frame is
        // saved there as the starting point for the slide back.
        if (m_viewStack.size() > 1)
            m_viewStack[1].covered = covered;
        pushedView->setFrame(stack); }, [this, alive](bool) {
        if (*alive)
            animationDidStop("View PushEx");
    });
}

void MyNavController::PopViewEx(Slot slot, bool)
{
    platform::Analytics::shared().endPageView(screenName(slot ? slot->get() : nullptr));
    if (m_bAnimating)
        return;
    // Matches the same slot, or another slot holding the same screen. Two different slots that are
    // both empty do not match.
    bool onTop = m_curView && slot && (m_curView == slot || (m_curView->get() && m_curView->get() == slot->get()));
    if (onTop && !m_viewStack.empty()) {
        // A copy, because pop_front destroys the entry while its kind and flag are still needed.
        // The screen is likewise held by its own reference, so it outlives a change to the slot.
        Entry top = m_viewStack.front();
        m_viewStack.pop_front();
        Ref<ViewController> leaving = *m_curView;
        log("PopViewEx, curView=" + screenName(leaving.get()) + "\r\n" + PrintViews());
        if (!m_viewStack.empty()) {
            Entry& below = m_viewStack.front();
            ViewController* belowScreen = below.slot ? below.slot->get() : nullptr;
            Rect stack = stackFrame();
            Rect leave = offsetFrame(top.kind, true);
            m_popView = leaving;
            m_curView = below.slot;
            if (leaving)
                leaving->beginAppearanceTransition(false, true);
            if (belowScreen) {
                adopt(belowScreen);
                View* belowView = belowScreen->view();
                // With the flag set, the lower view starts where the push left it: for kind 3 at
                // width 320 it slides from -320 to 0 while the leaving view goes from 0 to 320.
                belowView->setFrame(top.flag ? below.covered : stack);
                // The end of a push takes the covered view out of the hierarchy, so it has to be
                // put back, at index 0 to lie beneath the leaving view.
                if (belowView->superview() != view()) {
                    belowView->removeFromSuperview();
                    view()->insertSubview(belowView->ref(), 0);
                }
                if (belowScreen != leaving.get())
                    belowScreen->beginAppearanceTransition(true, true);
                m_appearing = belowScreen->ref();
            }
            m_bAnimating = true;
            auto alive = m_alive;
            View* leavingView = leaving ? leaving->view() : nullptr;
            View* belowView = belowScreen ? belowScreen->view() : nullptr;
            bool flag = top.flag;
            Animator::animate(kSlideSeconds, 0, AnimationCurve::EaseInOut, [&] {
                if (leavingView)
                    leavingView->setFrame(leave);
                if (flag && belowView)
                    belowView->setFrame(stack); }, [this, alive](bool) {
                if (*alive)
                    animationDidStop("View PopEx");
            });
        } else {
            // The last screen has nothing to uncover, so it goes without a slide, and OnViewPopped
            // runs before this method returns.
            m_curView = nullptr;
            if (leaving) {
                leaving->beginAppearanceTransition(false, false);
                leaving->endAppearanceTransition();
            }
            firePopped(leaving, false);
        }
    }
    // Also runs when the slot was not on top, and right after a slide has started rather than when
    // it ends. A request dropped during an animation does not reach it.
    if (m_afterSidePop)
        m_afterSidePop();
}

void MyNavController::PushView(Slot slot, bool animated)
{
    ViewController* pushed = slot ? slot->get() : nullptr;
    if (m_bAnimating || !pushed)
        return;
    ViewController* current = getCurrentView();
    adopt(pushed);
    View* pushedView = pushed->view();
    pushedView->setFrame(stackFrame());
    // Captured by value because the flip takes the block over. Kind -1 without a flag makes a
    // later PopViewEx of this entry stay in place.
    auto changes = [this, slot, pushed, current, pushedView] {
        if (current && current != pushed)
            current->view()->removeFromSuperview();
        m_viewStack.push_front({ slot, {}, -1, false });
        if (pushedView->superview() != view()) {
            pushedView->removeFromSuperview();
            view()->insertSubview(pushedView->ref(), 0);
        }
        m_curView = slot;
    };
    // The first screen has nothing to flip from, so it takes the immediate path below even when
    // animation was asked for.
    pushed->beginAppearanceTransition(true, animated && current);
    if (current && current != pushed)
        current->beginAppearanceTransition(false, animated);
    if (animated && current) {
        m_bAnimating = true;
        m_prevView = current->ref();
        m_appearing = pushed->ref();
        auto alive = m_alive;
        Animator::transition(*view(), kFlipSeconds, Transition::FlipFromLeft, changes, [this, alive](bool) {
            if (*alive)
                animationDidStop("View Push");
        });
        return;
    }
    changes();
    pushed->endAppearanceTransition();
    if (current && current != pushed) {
        current->endAppearanceTransition();
        if (!FindInStack(current) || getCurrentView() != current)
            current->view()->removeFromSuperview();
    }
}

// Takes no slot: whatever is on top goes. With a flip, the stack itself changes inside the
// transition block, and OnViewPopped follows from animationDidStop.
void MyNavController::PopView(bool animated)
{
    if (m_bAnimating || m_viewStack.empty() || !getCurrentView())
        return;
    Ref<ViewController> leaving = *m_curView;
    if (animated) {
        m_bAnimating = true;
        auto alive = m_alive;
        leaving->beginAppearanceTransition(false, true);
        Animator::transition(*view(), kFlipSeconds, Transition::FlipFromRight, [this, leaving] {
            leaving->view()->removeFromSuperview();
            m_viewStack.pop_front();
            m_popView = leaving;
            m_curView = nullptr;
            if (!m_viewStack.empty()) {
                Entry& below = m_viewStack.front();
                m_curView = below.slot;
                if (ViewController* screen = getCurrentView()) {
                    adopt(screen);
                    screen->beginAppearanceTransition(true, true);
                    screen->view()->setFrame(stackFrame());
                    view()->insertSubview(screen->view()->ref(), 0);
                    m_appearing = screen->ref();
                }
            } }, [this, alive](bool) {
            if (*alive)
                animationDidStop("View Pop");
        });
        return;
    }
    Entry top = m_viewStack.front();
    m_viewStack.pop_front();
    log("PopView, curView=" + screenName(leaving.get()) + "\r\n" + PrintViews());
    leaving->beginAppearanceTransition(false, false);
    m_curView = nullptr;
    if (!m_viewStack.empty()) {
        Entry& below = m_viewStack.front();
        Rect stack = stackFrame();
        m_curView = below.slot;
        if (ViewController* screen = getCurrentView()) {
            adopt(screen);
            View* belowView = screen->view();
            belowView->setFrame(top.flag ? below.covered : stack);
            // Without animation both views go straight to where a slide would have left them.
            leaving->view()->setFrame(offsetFrame(top.kind, true));
            if (top.flag)
                belowView->setFrame(stack);
            if (belowView->superview() != view()) {
                belowView->removeFromSuperview();
                view()->insertSubview(belowView->ref(), 0);
            }
            if (screen != leaving.get()) {
                screen->beginAppearanceTransition(true, false);
                screen->endAppearanceTransition();
            }
        }
    }
    // The appearance pair is closed before OnViewPopped, which may detach the screen.
    leaving->endAppearanceTransition();
    firePopped(leaving, false);
}

void MyNavController::animationDidStop(const std::string& id)
{
    // Cleared before any callback below, so a screen that pushes or pops from its appearance
    // callback is not refused. The held references are moved to locals for the same reason: a new
    // animation may fill the members again.
    m_bAnimating = false;
    log("#### MyNavController Animation Stop");
    Ref<ViewController> appearing = std::move(m_appearing);
    if (id == "View Push" || id == "View PushEx") {
        Ref<ViewController> prev = std::move(m_prevView);
        // When a screen was pushed over itself, the previous screen is also the current one and
        // its view must stay.
        if (prev && prev.get() != getCurrentView()) {
            prev->view()->removeFromSuperview();
            prev->endAppearanceTransition();
        }
        if (appearing)
            appearing->endAppearanceTransition();
        return;
    }
    Ref<ViewController> popped = std::move(m_popView);
    // If one screen is both leaving and appearing, it is ended once, through the appearing branch.
    if (popped && popped != appearing)
        popped->endAppearanceTransition();
    if (appearing)
        appearing->endAppearanceTransition();
    firePopped(popped, true);
}

void MyNavController::firePopped(Ref<ViewController> screen, bool deferred)
{
    if (!screen)
        return;
    if (!deferred) {
        OnViewPopped(screen.get());
        return;
    }
    auto alive = m_alive;
    // The posted block holds a reference, so the screen lives until OnViewPopped has seen it, even
    // if its slot was emptied.
    platform::RunLoop::main().post([this, alive, screen] {
        if (*alive)
            OnViewPopped(screen.get());
    });
}

void MyNavController::OnViewPopped(ViewController* screen)
{
    // A screen may sit in the stack twice, or be pushed again before a deferred call arrives; then
    // it must keep its view and parent.
    if (!screen || FindInStack(screen))
        return;
    // Asking isViewLoaded first avoids loading a view only to remove it.
    if (screen->isViewLoaded() && screen->view()->superview() == view())
        screen->view()->removeFromSuperview();
    if (screen->parentViewController() == this)
        screen->removeFromParentViewController();
}

}
