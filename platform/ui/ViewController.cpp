// View loading, appearance order, containment and modal presentation.
#include "platform/ui/ViewController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Animator.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/NavigationTitle.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"

#include "platform/foundation/Log.h"

#include <algorithm>

namespace murrex::platform::ui {

namespace {
// Seconds for both the slide up in presentViewController and the slide down in
// dismissViewController.
constexpr double kModalSeconds = 0.3;
}

ViewController::ViewController() = default;

// Views, children and the presented controller point back here with plain pointers, and shared
// references elsewhere can keep them alive longer than this controller, so each link is cleared.
// The view's link is cleared only if it still names this controller.
ViewController::~ViewController()
{
    if (m_view && m_view->m_viewController == this) {
        m_view->m_viewController = nullptr;
        m_view->m_viewControllerResponder = nullptr;
    }
    for (auto& c : m_children)
        c->m_parent = nullptr;
    if (m_presented)
        m_presented->m_presenting = nullptr;
}

// Loads on first use. m_view is set before viewDidLoad runs, so that hook may call view() freely;
// calling it inside loadView before setView would start loading again without end.
View* ViewController::view()
{
    if (!m_view) {
        loadView();
        if (!m_view)
            setView(make<View>(Screen::main().bounds()));
        viewDidLoad();
    }
    return m_view.get();
}

void ViewController::setView(Ref<View> view)
{
    // The old view may by now belong to another controller, whose link must stay.
    if (m_view && m_view->m_viewController == this) {
        m_view->m_viewController = nullptr;
        m_view->m_viewControllerResponder = nullptr;
    }
    m_view = std::move(view);
    if (m_view) {
        m_view->m_viewController = this;
        m_view->m_viewControllerResponder = this;
    }
}

void ViewController::loadView()
{
    auto v = make<View>(Screen::main().bounds());
    v->setBackgroundColor(Color::whiteColor());
    v->setAutoresizingMask(Autoresizing::FlexibleSize);
    setView(std::move(v));
}

void ViewController::didReceiveMemoryWarning()
{
    for (auto& c : m_children)
        c->didReceiveMemoryWarning();
    // Drops the view only when it is loaded, out of any window and fully Disappeared, not in
    // mid-transition. The next view() call loads a new one and runs viewDidLoad again, so that
    // hook can run more than once in a controller's life.
    if (m_view && !m_view->window() && m_appearance == AppearanceState::Disappeared) {
        setView(nullptr);
        viewDidUnload();
    }
}

void ViewController::setTitle(std::string title)
{
    m_title = std::move(title);
    // An item not yet created needs nothing here, since navigationItem() copies m_title when it
    // makes one.
    if (m_navigationItem)
        m_navigationItem->setTitle(m_title);
    if (auto* nav = navigationController())
        navigationTitleDidChange(*nav, this);
}

NavigationItem& ViewController::navigationItem()
{
    if (!m_navigationItem) {
        m_navigationItem = std::make_unique<NavigationItem>();
        m_navigationItem->setTitle(m_title);
    }
    return *m_navigationItem;
}

TabBarItem& ViewController::tabBarItem()
{
    if (!m_tabBarItem) {
        m_tabBarItem = std::make_unique<TabBarItem>();
        m_tabBarItem->setTitle(m_title);
    }
    return *m_tabBarItem;
}

// ---- containment

void ViewController::addChildViewController(Ref<ViewController> child)
{
    if (!child || child.get() == this)
        return;
    if (child->m_parent == this)
        return;
    // Leaving the old parent first keeps a child in one parent's list at a time.
    if (child->m_parent)
        child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    child->m_parent = this;
    m_children.push_back(std::move(child));
}

void ViewController::removeFromParentViewController()
{
    ViewController* parent = m_parent;
    if (!parent)
        return;
    // The parent's list may hold the last reference, so without this one the erase could destroy
    // the controller before the lines below use it.
    Ref<ViewController> keep = ref();
    auto& list = parent->m_children;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    m_parent = nullptr;
    didMoveToParentViewController(nullptr);
}

NavigationController* ViewController::navigationController() const
{
    // The search starts at the parent, so a navigation controller never finds itself, and the
    // nearest one wins.
    for (ViewController* p = m_parent; p; p = p->m_parent)
        if (auto* nav = p->asNavigationController())
            return nav;
    return nullptr;
}

TabBarController* ViewController::tabBarController() const
{
    for (ViewController* p = m_parent; p; p = p->m_parent)
        if (auto* tab = p->asTabBarController())
            return tab;
    return nullptr;
}

Responder* ViewController::nextResponder() const
{
    // A presented view sits in the window, so its events go there first; the presenter is next
    // only while the view has no superview.
    if (m_view && m_view->superview())
        return m_view->superview();
    if (m_presenting)
        return m_presenting;
    return m_parent;
}

// ---- appearance

std::vector<ViewController*> ViewController::appearanceChildren() const
{
    std::vector<ViewController*> out;
    // Checking isViewLoaded first avoids loading a child's view just to ask where it is. The
    // pointers returned do not keep the children alive.
    for (auto& c : m_children)
        if (c->isViewLoaded() && m_view && c->m_view->isDescendantOf(m_view.get()))
            out.push_back(c.get());
    return out;
}

// Repeating the current direction does nothing, but reversing midway is allowed: begin(true),
// begin(false), end gives viewWillAppear, viewWillDisappear, viewDidDisappear, with no
// viewDidAppear.
void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    if (appearing) {
        if (m_appearance == AppearanceState::Appeared || m_appearance == AppearanceState::Appearing)
            return;
        // Loads the view before viewWillAppear; the setNeedsLayout at the end relies on it too.
        view();
        m_appearance = AppearanceState::Appearing;
        m_transitionAnimated = animated;
        viewWillAppear(animated);
    } else {
        if (m_appearance == AppearanceState::Disappeared || m_appearance == AppearanceState::Disappearing)
            return;
        m_appearance = AppearanceState::Disappearing;
        m_transitionAnimated = animated;
        viewWillDisappear(animated);
    }
    for (auto* c : appearanceChildren())
        c->beginAppearanceTransition(appearing, animated);
    // Every showing is laid out by its container again, as the first was:
    // whatever a screen's appearing steps set its frame to, a navigation
    // controller puts its top below the bar before the next drawing.
    if (appearing)
        m_view->setNeedsLayout();
}

void ViewController::endAppearanceTransition()
{
    // Copied first, because a child's hook could begin a new transition and overwrite the member.
    // Children finish before their parent here, while in beginAppearanceTransition the parent goes
    // first. Without an open transition nothing happens.
    bool animated = m_transitionAnimated;
    if (m_appearance == AppearanceState::Appearing) {
        m_appearance = AppearanceState::Appeared;
        for (auto* c : appearanceChildren())
            c->endAppearanceTransition();
        viewDidAppear(animated);
    } else if (m_appearance == AppearanceState::Disappearing) {
        m_appearance = AppearanceState::Disappeared;
        for (auto* c : appearanceChildren())
            c->endAppearanceTransition();
        viewDidDisappear(animated);
    }
}

// ---- modal presentation

void ViewController::presentViewController(Ref<ViewController> controller, bool animated, std::function<void()> completion)
{
    if (!controller || controller.get() == this)
        return;
    Renderer::invalidateScreen();
    // One controller presents at most one other; a further one must be presented by the one on
    // top. A refused call never runs completion.
    if (m_presented) {
        logWarning("ui", "a controller that already presents one cannot present another");
        return;
    }
    if (controller->m_presenting) {
        logWarning("ui", "the controller is already presented");
        return;
    }
    View* window = m_view ? m_view->windowView() : nullptr;
    if (!window)
        window = Screen::main().mainWindowView();
    if (!window) {
        logWarning("ui", "present: no window on screen");
        return;
    }
    // Both links are set before view() below may load the view, so its loading hooks run with them
    // in place.
    m_presented = controller;
    controller->m_presenting = this;
    controller->m_beingPresented = true;

    View* v = controller->view();
    Rect full = window->bounds();
    v->setFrame(full);
    v->setAutoresizingMask(Autoresizing::FlexibleSize);

    // Captured by done, so the end call is made only if the begin call was.
    bool covered = isVisible();
    if (covered)
        beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    window->addSubview(v->ref());

    Ref<ViewController> self = ref();
    // Holds references to both controllers, so they live until the animation ends.
    auto done = [self, controller, covered, completion](bool) {
        controller->m_beingPresented = false;
        if (covered)
            self->endAppearanceTransition();
        controller->endAppearanceTransition();
        if (completion)
            completion();
    };
    if (animated && Animator::animationsEnabled()) {
        // Set outside the animation block, so the jump to the start is not animated. In a 320 by
        // 480 window the view starts at y 480 and slides to 0.
        v->setFrame(full.offset(0, full.height()));
        Animator::animate(kModalSeconds, 0, AnimationCurve::EaseOut, [&] { v->setFrame(full); }, done);
    } else {
        // Runs completion before presentViewController returns.
        done(true);
    }
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    Renderer::invalidateScreen();
    if (!m_presented) {
        // A presented controller may dismiss itself: the call passes to its presenter.
        if (m_presenting)
            m_presenting->dismissViewController(animated, std::move(completion));
        else if (completion)
            completion();
        return;
    }
    Ref<ViewController> presented = m_presented;
    // A second call during the slide is ignored, and its completion is not run.
    if (presented->m_beingDismissed)
        return;
    // What the presented controller presents in turn goes first, at once.
    if (presented->m_presented)
        presented->dismissViewController(false);
    presented->m_beingDismissed = true;
    // Out of a window this controller is not showing, so it gets no appearance calls.
    bool uncover = m_view && m_view->window();
    presented->beginAppearanceTransition(false, animated);
    if (uncover)
        beginAppearanceTransition(true, animated);

    Ref<ViewController> self = ref();
    View* v = presented->view();
    auto done = [self, presented, uncover, completion](bool) {
        presented->view()->removeFromSuperview();
        // The links are cleared before the end calls, so viewDidAppear or completion can present
        // another controller without being refused.
        presented->m_beingDismissed = false;
        presented->m_presenting = nullptr;
        if (self->m_presented == presented)
            self->m_presented = nullptr;
        presented->endAppearanceTransition();
        if (uncover)
            self->endAppearanceTransition();
        if (completion)
            completion();
    };
    if (animated && Animator::animationsEnabled()) {
        Rect f = v->frame();
        Animator::animate(kModalSeconds, 0, AnimationCurve::EaseIn, [&] { v->setFrame(f.offset(0, f.height())); }, done);
    } else {
        done(true);
    }
}

}
