// The navigation stack and its slide transitions.
#include "platform/ui/NavigationController.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/NavigationTitle.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace murrex::platform::ui {

namespace {
constexpr double kSlideSeconds = 0.35;
}

// The navigation controller's own view: lays out bar and content.
class NavigationContentView final : public View {
public:
    explicit NavigationContentView(NavigationController* owner) : View(Screen::main().bounds()), m_owner(owner) { }
    void layoutSubviews() override
    {
        if (m_owner)
            m_owner->layoutContent();
    }
    // A plain pointer, set to null by the controller's destructor, since others may hold the view
    // longer than the controller lives.
    NavigationController* m_owner;
};

NavigationController::NavigationController()
{
    m_bar = make<NavigationBar>();
    m_bar->onBack = [this] {
        // Taps during a slide are ignored. popViewController() by itself would end the running
        // slide at once and start another.
        if (!isTransitioning())
            popViewController(true);
    };
    Appearance::styleNavigationController(*this);
}

NavigationController::NavigationController(Ref<ViewController> root)
    : NavigationController()
{
    if (root)
        setViewControllers({ std::move(root) });
}

NavigationController::~NavigationController()
{
    // Checked first because asking for view() would otherwise load one just to tear it down.
    if (isViewLoaded())
        if (auto* v = dynamic_cast<NavigationContentView*>(view()))
            v->m_owner = nullptr;
}

// The bar is added after the container so that it lies above the screens. setView() comes before
// the first screen loads, because a push or pop made during that load already works with this
// controller's view and container.
void NavigationController::loadView()
{
    auto v = make<NavigationContentView>(this);
    v->setBackgroundColor(Color::whiteColor());
    v->setAutoresizingMask(Autoresizing::FlexibleSize);
    v->setClipsToBounds(true);
    m_container = make<View>(v->bounds());
    v->addSubview(m_container);
    v->addSubview(m_bar);
    setView(v);
    if (auto* first = topViewController()) {
        // Loading the first screen may push or pop (a root that opens its
        // first screen from viewDidLoad): what goes on screen is whatever
        // is on top once it has loaded.
        first->view();
        // A push during the load may have put the top view in place already; the superview check
        // avoids adding it a second time.
        if (auto* top = topViewController(); top && top->view()->superview() != m_container.get())
            m_container->addSubview(top->view()->ref());
    }
    updateBar();
    layoutContent();
}

// The area below the bar: with a view 568 high and a bar of 64 it starts at 64 and is 504 high. A
// hidden bar gives the whole bounds, and before the view loads the screen stands in for it.
Rect NavigationController::contentFrame() const
{
    Rect b = isViewLoaded() ? const_cast<NavigationController*>(this)->view()->bounds() : Screen::main().bounds();
    if (m_barHidden)
        return b;
    double barHeight = m_bar->frame().height();
    return { 0, barHeight, b.width(), std::max(0.0, b.height() - barHeight) };
}

// The bar is placed first because contentFrame() reads its height. A hidden bar keeps its size and
// sits just above the top edge, at -64 for an inset of 20, so an animated change slides it in or
// out.
void NavigationController::layoutContent()
{
    if (!isViewLoaded())
        return;
    Rect b = view()->bounds();
    double inset = StatusBar::shared().isHidden() ? 0 : StatusBar::shared().height();
    m_bar->setTopInset(inset);
    m_bar->setFrame(Rect(0, m_barHidden ? -(NavigationBar::kHeight + inset) : 0, b.width(), NavigationBar::kHeight + inset));
    m_container->setFrame(b);
    // During a slide the transition owns the frames of both screens, and setting one here would
    // disturb the movement. The finishing step gives the top view its place.
    if (!isTransitioning())
        if (auto* top = topViewController())
            top->view()->setFrame(contentFrame());
}

// Follows the chain of presented controllers from the top screen to its end. If the top presents A
// and A presents B, the answer is B; with nothing presented it is the top itself.
ViewController* NavigationController::visibleViewController() const
{
    ViewController* top = topViewController();
    if (!top)
        return nullptr;
    ViewController* p = top->presentedViewController();
    while (p && p->presentedViewController())
        p = p->presentedViewController();
    return p ? p : top;
}

std::vector<ViewController*> NavigationController::appearanceChildren() const
{
    if (auto* top = topViewController())
        return { top };
    return {};
}

// The items go in stack order, bottom first, because the bar takes the last as its title and the
// one before it for the back button.
void NavigationController::updateBar()
{
    std::vector<NavigationItem*> items;
    for (auto& c : m_stack)
        items.push_back(&c->navigationItem());
    m_bar->setItems(std::move(items));
}

void NavigationController::titleDidChange(ViewController*) { m_bar->rebuild(); }

void navigationTitleDidChange(NavigationController& navigation, ViewController* controller) { navigation.titleDidChange(controller); }

// The stored step is moved out and cleared before it runs. It calls appearance methods and the
// delegate, which may push or pop and so come back here; they must not find the same step again.
void NavigationController::finishPendingTransition()
{
    if (m_finishTransition) {
        auto finish = std::move(m_finishTransition);
        m_finishTransition = nullptr;
        finish();
    }
}

// Expects m_stack to hold the new order already. The bar is updated first, then the incoming view
// is loaded, the delegate told, the appearance calls begun and the view placed. The finishing step
// undoes what is no longer needed, either at once or when the slide ends. Controllers in removed
// stay children until then, or are detached straight away if this view has not loaded.
void NavigationController::transition(Ref<ViewController> from, Ref<ViewController> to, bool push, bool animated, std::vector<Ref<ViewController>> removed)
{
    // The second test also counts a view that is in a window while isVisible() is still false,
    // unless the controller is being dismissed.
    bool visible = isVisible() || (isViewLoaded() && view()->window() && !isBeingDismissed());
    bool loaded = isViewLoaded();
    if (visible)
        Renderer::invalidateScreen();
    updateBar();
    // A tab bar hides for pushed screens that ask it to.
    for (ViewController* up = parentViewController(); up; up = up->parentViewController()) {
        if (up->asTabBarController()) {
            if (up->isViewLoaded())
                up->view()->setNeedsLayout();
            break;
        }
    }
    if (!loaded) {
        // Nothing on screen yet: the stack changes, the views follow when it loads.
        for (auto& r : removed) {
            r->removeFromParentViewController();
        }
        return;
    }
    if (to)
        to->view();
    if (m_delegate && to)
        m_delegate->willShowViewController(*this, *to, animated);
    if (visible) {
        if (from && from != to)
            from->beginAppearanceTransition(false, animated);
        if (to && from != to)
            to->beginAppearanceTransition(true, animated);
    }
    Rect frame = contentFrame();
    if (to && from != to) {
        to->view()->setFrame(frame);
        // When popping, the incoming view goes under the outgoing one, which then slides away and
        // uncovers it.
        if (push || !from)
            m_container->addSubview(to->view()->ref());
        else
            m_container->insertSubviewBelow(to->view()->ref(), from->view());
    }
    Ref<NavigationController> self = std::static_pointer_cast<NavigationController>(ref());
    // Everything is captured by value: a popped controller has left the stack, and these
    // references keep it alive until its view is removed. The captured visible flag makes each
    // begun appearance call get its matching end, even if visibility changes during the slide.
    // While stored, the step also holds this controller, until finishPendingTransition() clears
    // it.
    auto finish = [self, from, to, visible, animated, removed, frame] {
        if (from && from != to) {
            from->view()->removeFromSuperview();
            from->view()->setTransform({});
        }
        if (to)
            to->view()->setFrame(frame);
        for (auto& r : removed)
            r->removeFromParentViewController();
        if (visible) {
            if (from && from != to)
                from->endAppearanceTransition();
            if (to && from != to)
                to->endAppearanceTransition();
        }
        if (self->m_delegate && to)
            self->m_delegate->didShowViewController(*self, *to, animated);
    };
    if (animated && visible && from && to && from != to && Animator::animationsEnabled()) {
        // Stored before the animation starts, so that another push or pop can complete this one
        // early instead of waiting for it.
        m_finishTransition = finish;
        double w = frame.width();
        // The upper screen travels the full width and the lower one 30 percent of it. At a width
        // of 320 a push brings the new screen in from 320 while the old one moves to -96; a pop
        // runs the same paths backwards.
        Rect toStart = frame.offset(push ? w : -w * 0.3, 0);
        Rect fromEnd = frame.offset(push ? -w * 0.3 : w, 0);
        to->view()->setFrame(toStart);
        Animator::animate(kSlideSeconds, 0, AnimationCurve::EaseInOut,
            [&] {
                to->view()->setFrame(frame);
                from->view()->setFrame(fromEnd);
            },
            [self](bool) { self->finishPendingTransition(); });
    } else {
        // Without a slide the same step runs before transition() returns, so callers see the views
        // and callbacks settled.
        finish();
    }
}

void NavigationController::setViewControllers(std::vector<Ref<ViewController>> controllers, bool animated)
{
    finishPendingTransition();
    controllers.erase(std::remove(controllers.begin(), controllers.end(), nullptr), controllers.end());
    Ref<ViewController> from = m_stack.empty() ? nullptr : m_stack.back();
    std::vector<Ref<ViewController>> removed;
    // Collected before m_stack is overwritten, since this is the last moment when the old and new
    // lists can be compared.
    for (auto& c : m_stack)
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end())
            removed.push_back(c);
    m_stack = std::move(controllers);
    for (auto& c : m_stack)
        if (c->parentViewController() != this)
            addChildViewController(c);
    Ref<ViewController> to = m_stack.empty() ? nullptr : m_stack.back();
    // The slide goes forward if the old top is still in the stack or there was none. From A, B to
    // A, B, C it is a push; from A, B to just C it is a pop, because B is gone. If the top stays
    // the same, nothing slides.
    bool push = !from || std::find(m_stack.begin(), m_stack.end(), from) != m_stack.end();
    transition(from, to, push, animated, std::move(removed));
}

void NavigationController::pushViewController(Ref<ViewController> controller, bool animated)
{
    // A null or a controller already in the stack is ignored before any running slide is cut
    // short.
    if (!controller || std::find(m_stack.begin(), m_stack.end(), controller) != m_stack.end())
        return;
    finishPendingTransition();
    Ref<ViewController> from = m_stack.empty() ? nullptr : m_stack.back();
    addChildViewController(controller);
    m_stack.push_back(controller);
    transition(from, controller, true, animated, {});
}

Ref<ViewController> NavigationController::popViewController(bool animated)
{
    finishPendingTransition();
    // The last controller is never popped; the caller gets null instead. A slide still running has
    // been completed by then all the same.
    if (m_stack.size() < 2)
        return nullptr;
    Ref<ViewController> from = m_stack.back();
    m_stack.pop_back();
    transition(from, m_stack.back(), false, animated, { from });
    return from;
}

// The target stays and everything above it goes. With A, B, C, D and target B, the result is C and
// D in that order, and the slide shows D leaving straight to B. A target that is missing or
// already on top gives an empty result.
std::vector<Ref<ViewController>> NavigationController::popToViewController(ViewController* target, bool animated)
{
    finishPendingTransition();
    auto it = std::find_if(m_stack.begin(), m_stack.end(), [&](auto& c) { return c.get() == target; });
    if (it == m_stack.end() || it + 1 == m_stack.end())
        return {};
    // Copied before the erase, which would otherwise drop the stack's references and invalidate
    // the range.
    std::vector<Ref<ViewController>> popped(it + 1, m_stack.end());
    Ref<ViewController> from = m_stack.back();
    m_stack.erase(it + 1, m_stack.end());
    transition(from, m_stack.back(), false, animated, popped);
    return popped;
}

std::vector<Ref<ViewController>> NavigationController::popToRootViewController(bool animated)
{
    if (m_stack.empty())
        return {};
    return popToViewController(m_stack.front().get(), animated);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    if (hidden == m_barHidden)
        return;
    m_barHidden = hidden;
    // Before the view loads the flag is enough: loadView() ends with layoutContent(), which
    // applies it.
    if (!isViewLoaded())
        return;
    if (animated && Animator::animationsEnabled())
        Animator::animate(0.25, [&] { layoutContent(); });
    else
        layoutContent();
}

}
