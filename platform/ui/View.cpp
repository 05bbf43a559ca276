// The view tree: geometry, hierarchy, hit testing and layout.
#include "platform/ui/View.h"
#include "platform/ui/DrawingScope.h"
#include "platform/ui/ViewChanges.h"
#include "platform/ui/internal/Cairo.h"

#include <algorithm>
#include <utility>

namespace murrex::platform::ui {

namespace {
// Keeps a tree of views in which a parent holds its subviews by Ref and a subview knows its parent
// by a bare pointer. A view is placed by centre, bounds and transform, and its frame is worked out
// from these. The setters for geometry and alpha skip equal values, note a change made during
// drawing, report old and new value to the hooks, and then store it. Changes of hierarchy also put
// the area a view was painted in on s_vacated, which takeVacatedAreas() hands over. Layout and hit
// testing walk down the tree; coordinate conversion, tint and responders walk up.
void noteChangeWhileDrawing(const View& changed, const char* what);
// One set of hooks serves all views. A hook may be null, so it is tested before each call.
ViewChangeHooks g_viewChangeHooks;
}

void setViewChangeHooks(ViewChangeHooks hooks) { g_viewChangeHooks = hooks; }

// A frame of (10, 20, 100, 40) gives the centre (60, 40) and the bounds (0, 0, 100, 40). The
// members are set directly, so no hook hears of the starting geometry.
View::View(Rect frame)
{
    m_center = frame.center();
    m_bounds = Rect(0, 0, frame.width(), frame.height());
}

View::~View()
{
    forgetStretchedPictures(this);
    if (g_viewChangeHooks.viewDestroyed)
        g_viewChangeHooks.viewDestroyed(this);
    // A subview can outlive its parent if someone else holds a Ref to it; its bare parent pointer
    // would then dangle.
    for (auto& sub : m_subviews)
        sub->m_superview = nullptr;
    detachGestureRecognizers();
}

// ---- geometry

Rect View::frame() const
{
    // The box is built around zero so that the transform turns and scales it about the centre. The
    // origin of the bounds is left out: scrolling does not move the frame.
    Rect local(-m_bounds.width() / 2, -m_bounds.height() / 2, m_bounds.width(), m_bounds.height());
    if (m_transform.isIdentity())
        return local.offset(m_center.x, m_center.y);
    return m_transform.apply(local).offset(m_center.x, m_center.y);
}

void View::setFrame(const Rect& f)
{
    // The size is taken over just when there is no transform; otherwise only the centre moves. The
    // origin of the bounds is kept, so a scrolled view stays scrolled.
    if (m_transform.isIdentity()) {
        Rect b = m_bounds;
        b.size = f.size;
        setBounds(b);
    }
    setCenter(f.center());
}

void View::setBounds(const Rect& b)
{
    if (b == m_bounds)
        return;
    noteChangeWhileDrawing(*this, "resizes or scrolls");
    if (g_viewChangeHooks.recordChange)
        g_viewChangeHooks.recordChange(*this, AnimatedProperty::Bounds, m_bounds, b);
    // The old size is kept because resizeSubviews() needs the difference, and it reads the new
    // size from m_bounds, which must be stored by then.
    Size old = m_bounds.size;
    m_bounds = b;
    if (old != b.size) {
        setNeedsLayout();
        setNeedsDisplay();
        if (m_autoresizesSubviews)
            resizeSubviews(old);
    } else {
        // Scrolled: what the view draws itself (a text view's lines, a
        // page) moves under the same frame.
        setNeedsDisplay();
    }
}

void View::setCenter(Point c)
{
    // Equal centres stop here, so setting a frame again records no animation and does not bump the
    // generation.
    if (c == m_center)
        return;
    noteChangeWhileDrawing(*this, "moves");
    if (g_viewChangeHooks.recordChange)
        g_viewChangeHooks.recordChange(*this, AnimatedProperty::Center, m_center, c);
    m_center = c;
    // The renderer finds moved views itself: nothing needs redrawing as such.
    ++s_displayGeneration;
}

void View::setTransform(const AffineTransform& t)
{
    if (t == m_transform)
        return;
    noteChangeWhileDrawing(*this, "turns or scales");
    if (g_viewChangeHooks.recordChange)
        g_viewChangeHooks.recordChange(*this, AnimatedProperty::Transform, m_transform, t);
    m_transform = t;
    setNeedsDisplay();
}

void View::setContentMode(ContentMode mode)
{
    m_contentMode = mode;
    setNeedsDisplay();
}

void View::resizeSubviews(Size old)
{
    // If the width grows from 100 to 160 and a subview has a flexible left margin and width, each
    // gets 30: x and width both rise by 30 and the gap on the right stays the same.
    double dw = m_bounds.width() - old.width;
    double dh = m_bounds.height() - old.height;
    for (auto& sub : m_subviews) {
        unsigned m = sub->m_autoresizingMask;
        if (m == Autoresizing::None)
            continue;
        Rect f = sub->frame();
        // The change is shared between the flexible parts, as the phone does.
        auto share = [](double delta, bool a, bool b, bool c, double& pa, double& pb) {
            // A flexible far margin takes its share of the change too, but nothing is stored for
            // it: it is what remains beyond the subview.
            int n = int(a) + int(b) + int(c);
            if (n == 0)
                return;
            double part = delta / n;
            if (a)
                pa += part;
            if (b)
                pb += part;
        };
        double x = f.x(), w = f.width(), y = f.y(), h = f.height();
        share(dw, m & Autoresizing::FlexibleLeftMargin, m & Autoresizing::FlexibleWidth, m & Autoresizing::FlexibleRightMargin, x, w);
        share(dh, m & Autoresizing::FlexibleTopMargin, m & Autoresizing::FlexibleHeight, m & Autoresizing::FlexibleBottomMargin, y, h);
        // A shrinking parent can take more than the subview has, so the size stops at 0.
        sub->setFrame(Rect(x, y, std::max(0.0, w), std::max(0.0, h)));
    }
}

AffineTransform View::transformToSuperview() const
{
    // Moves the centre of the bounds to zero, applies the transform there, then moves to m_center.
    // Scrolling is included: with bounds (0, 50, 100, 100) and centre (50, 50), the point (0, 50)
    // lands on (0, 0).
    return AffineTransform::makeTranslation(-m_bounds.x() - m_bounds.width() / 2, -m_bounds.y() - m_bounds.height() / 2)
        .concat(m_transform)
        .concat(AffineTransform::makeTranslation(m_center.x, m_center.y));
}

namespace {

// From v's bounds to the window (or the root of its tree).
AffineTransform toRoot(const View* v)
{
    // The loop ends before the root, so the root's own centre and transform are not applied and
    // the result is in the root's bounds coordinates.
    AffineTransform t;
    for (; v && v->superview(); v = v->superview())
        t = t.concat(v->transformToSuperview());
    return t;
}

}

// Goes up to the root and down again to the other view, so both must be in the same tree for the
// result to mean anything. With a null view the point stays in root coordinates.
Point View::convertPoint(Point p, const View* to) const
{
    Point root = toRoot(this).apply(p);
    return to ? toRoot(to).inverted().apply(root) : root;
}

Point View::convertPointFrom(Point p, const View* from) const
{
    Point root = from ? toRoot(from).apply(p) : p;
    return toRoot(this).inverted().apply(root);
}

Rect View::convertRect(const Rect& r, const View* to) const
{
    // The two transforms are joined before use, so the rectangle is mapped in one go.
    AffineTransform t = toRoot(this);
    if (to)
        t = t.concat(toRoot(to).inverted());
    return t.apply(r);
}

// ---- appearance

void View::setBackgroundColor(const Color& c)
{
    if (c == m_backgroundColor)
        return;
    if (g_viewChangeHooks.recordChange)
        g_viewChangeHooks.recordChange(*this, AnimatedProperty::BackgroundColor, m_backgroundColor, c);
    m_backgroundColor = c;
    setNeedsDisplay();
}

void View::setAlpha(double a)
{
    // Limited before it is compared, so setting 1.5 on an opaque view is no change.
    a = std::clamp(a, 0.0, 1.0);
    if (a == m_alpha)
        return;
    noteChangeWhileDrawing(*this, "fades");
    if (g_viewChangeHooks.recordChange)
        g_viewChangeHooks.recordChange(*this, AnimatedProperty::Alpha, m_alpha, a);
    m_alpha = a;
    setNeedsDisplay();
}

// Unlike alpha, hiding is not reported to recordChange.
void View::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    noteChangeWhileDrawing(*this, hidden ? "hides" : "shows");
    // Stored before the keyboard is given up, so callbacks run by that already see the view as
    // hidden.
    m_hidden = hidden;
    if (hidden && Responder::firstResponder()) {
        // A hidden field cannot keep the keyboard.
        if (auto* v = dynamic_cast<View*>(Responder::firstResponder()); v && (v == this || v->isDescendantOf(this)))
            v->resignFirstResponder();
    }
    setNeedsDisplay();
}

// The nearest view upwards with a tint of its own decides, starting with this one; without any,
// the default tint applies.
Color View::tintColor() const
{
    for (const View* v = this; v; v = v->m_superview)
        if (v->m_hasTint)
            return v->m_tintColor;
    return Color::tint();
}

// Looks at itself first and then depth first from the back, so with duplicate tags the first one
// met wins.
View* View::viewWithTag(int tag)
{
    if (m_tag == tag)
        return this;
    for (auto& sub : m_subviews)
        if (View* found = sub->viewWithTag(tag))
            return found;
    return nullptr;
}

// ---- hierarchy

Window* View::window() const
{
    const View* v = this;
    while (v->m_superview)
        v = v->m_superview;
    // The topmost view tells whether it is a window; a tree not placed in one yields nullptr.
    return const_cast<View*>(v)->asWindow();
}

View* View::windowView() const
{
    const View* v = this;
    while (v->m_superview)
        v = v->m_superview;
    View* root = const_cast<View*>(v);
    return root->asWindow() ? root : nullptr;
}

void View::attach(Ref<View> view, size_t index)
{
    // Adding a view to itself or to one of its own descendants would close a loop, and the walks
    // up the tree would not end.
    if (!view || view.get() == this || isDescendantOf(view.get()))
        return;
    noteChangeWhileDrawing(*this, view->m_superview == this ? "reorders its subviews" : "adds a subview");
    // Read before the links change, since window() follows them.
    Window* oldWindow = view->window();
    if (view->m_superview == this) {
        auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
        size_t at = size_t(it - m_subviews.begin());
        m_subviews.erase(it);
        // The index was counted with the view still in its place. Moving A in [A, B, C] to index 2
        // leaves [B, C], so index 1 is used and gives [B, A, C].
        if (index > at)
            --index;
        m_subviews.insert(m_subviews.begin() + std::min(index, m_subviews.size()), view);
        // Over or under other views now: what it covers is drawn again.
        view->vacate();
        ++s_displayGeneration;
        return;
    }
    view->willMoveToSuperview(this);
    if (view->m_superview) {
        // The painted area is recorded while the old record still exists. The Ref passed in keeps
        // the view alive once the old parent's list lets go of it.
        view->vacate();
        View* old = view->m_superview;
        old->willRemoveSubview(view.get());
        auto& list = old->m_subviews;
        list.erase(std::remove(list.begin(), list.end(), view), list.end());
    }
    m_subviews.insert(m_subviews.begin() + std::min(index, m_subviews.size()), view);
    view->m_superview = this;
    // Comes after the view is linked in, so callbacks find the new parent and window in place.
    view->notifyWindowChange(oldWindow, window());
    view->didMoveToSuperview();
    didAddSubview(view.get());
    view->setNeedsLayout();
    ++s_displayGeneration;
}

void View::addSubview(Ref<View> view) { attach(std::move(view), m_subviews.size()); }
void View::insertSubview(Ref<View> view, size_t index) { attach(std::move(view), index); }

// The sibling's own index puts the view just beneath it. If the sibling is not a subview here, the
// view goes on top.
void View::insertSubviewBelow(Ref<View> view, View* sibling)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& v) { return v.get() == sibling; });
    attach(std::move(view), it == m_subviews.end() ? m_subviews.size() : size_t(it - m_subviews.begin()));
}

void View::insertSubviewAbove(Ref<View> view, View* sibling)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& v) { return v.get() == sibling; });
    // One past the sibling is just above it; an unknown sibling again means the top.
    attach(std::move(view), it == m_subviews.end() ? m_subviews.size() : size_t(it - m_subviews.begin()) + 1);
}

void View::removeFromSuperview()
{
    View* parent = m_superview;
    if (!parent)
        return;
    noteChangeWhileDrawing(*parent, "removes a subview");
    // The parent's list may hold the last Ref, and erasing it would destroy this view in the
    // middle of the method.
    Ref<View> keep = ref();
    Window* oldWindow = window();
    willMoveToSuperview(nullptr);
    vacate();
    parent->willRemoveSubview(this);
    auto& list = parent->m_subviews;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    m_superview = nullptr;
    notifyWindowChange(oldWindow, nullptr);
    didMoveToSuperview();
    ++s_displayGeneration;
}

void View::notifyWindowChange(Window* oldWindow, Window* newWindow)
{
    if (oldWindow == newWindow)
        return;
    // A view leaving its window gives up the keyboard before it is told of the move, if it or a
    // descendant holds it.
    if (!newWindow && Responder::firstResponder()) {
        if (auto* v = dynamic_cast<View*>(Responder::firstResponder()); v && (v == this || v->isDescendantOf(this)))
            v->resignFirstResponder();
    }
    // Copy: a callback may change the subviews.
    auto subs = m_subviews;
    // The news that a move is coming goes from parent to children, the news that it is done from
    // children to parent.
    willMoveToWindow(newWindow);
    for (auto& s : subs)
        s->notifyWindowChange(oldWindow, newWindow);
    didMoveToWindow();
}

void View::bringSubviewToFront(View* view)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& v) { return v.get() == view; });
    if (it == m_subviews.end())
        return;
    noteChangeWhileDrawing(*this, "reorders its subviews");
    // The others keep their order: B brought forward in [A, B, C, D] gives [A, C, D, B].
    std::rotate(it, it + 1, m_subviews.end());
    view->vacate();
    ++s_displayGeneration;
}

void View::sendSubviewToBack(View* view)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& v) { return v.get() == view; });
    if (it == m_subviews.end())
        return;
    noteChangeWhileDrawing(*this, "reorders its subviews");
    // C sent back in [A, B, C, D] gives [C, A, B, D].
    std::rotate(m_subviews.begin(), it, it + 1);
    view->vacate();
    ++s_displayGeneration;
}

// An index out of range makes the call do nothing.
void View::exchangeSubviews(size_t a, size_t b)
{
    if (a < m_subviews.size() && b < m_subviews.size()) {
        noteChangeWhileDrawing(*this, "reorders its subviews");
        std::swap(m_subviews[a], m_subviews[b]);
        m_subviews[a]->vacate();
        m_subviews[b]->vacate();
        ++s_displayGeneration;
    }
}

// A view counts as a descendant of itself; attach() relies on this walk to refuse loops.
bool View::isDescendantOf(const View* view) const
{
    for (const View* v = this; v; v = v->m_superview)
        if (v == view)
            return true;
    return false;
}

// One hidden or nearly transparent ancestor is enough to make the view invisible. The alphas are
// tested one by one, not multiplied. The root then has to be a window on screen.
bool View::isVisibleOnScreen() const
{
    const View* v = this;
    for (; v; v = v->m_superview) {
        if (v->m_hidden || v->m_alpha <= 0.01)
            return false;
        if (!v->m_superview)
            break;
    }
    return v && v->isWindowOnScreen();
}

// ---- painting records

void View::forgetPainted()
{
    // An empty record ends the walk here, without visiting the subviews.
    if (m_painted.subtree.isEmpty() && m_painted.own.isEmpty())
        return;
    m_painted = {};
    for (auto& sub : m_subviews)
        sub->forgetPainted();
}

void View::vacate()
{
    // Saved before forgetPainted() clears it. The rectangle covers the subtree, so one entry
    // stands for the subviews as well.
    if (!m_painted.subtree.isEmpty())
        s_vacated.push_back(m_painted.subtree);
    forgetPainted();
}

// The list is emptied as it is handed over, so an area is reported once.
std::vector<Rect> View::takeVacatedAreas() { return std::exchange(s_vacated, {}); }

// ---- drawing only draws

namespace {

// The view being drawn, or null outside drawing; a DrawingScope sets it.
View* s_drawing = nullptr;

std::vector<ChangeWhileDrawing>& drawingChanges()
{
    // Never destroyed: views may outlive static destruction.
    static auto* changes = new std::vector<ChangeWhileDrawing>;
    return *changes;
}

void noteChangeWhileDrawing(const View& changed, const char* what)
{
    if (!s_drawing)
        return;
    auto& changes = drawingChanges();
    std::erase_if(changes, [](const ChangeWhileDrawing& c) { return c.drawer.expired(); });
    // One entry is kept per drawing view, the first change it made, so a view that does it on each
    // frame does not fill the list.
    for (const auto& c : changes)
        if (c.drawer.lock().get() == static_cast<Responder*>(s_drawing))
            return;
    std::string change = what;
    // Names the changed view if it is not the one being drawn, as in "moves (TextView)".
    if (&changed != s_drawing)
        change += std::string(" (") + changed.className() + ")";
    changes.push_back({ s_drawing->weak_from_this(), change });
}

}

// Scopes nest: the previous view is remembered and put back at the end, so a view drawn inside
// another does not end the outer one's scope.
DrawingScope::DrawingScope(View& view)
    : m_previous(std::exchange(s_drawing, &view))
{
}

DrawingScope::~DrawingScope() { s_drawing = m_previous; }

// Returns a copy and leaves the entries in place, apart from those whose view is gone.
std::vector<ChangeWhileDrawing> changesWhileDrawing()
{
    auto& changes = drawingChanges();
    std::erase_if(changes, [](const ChangeWhileDrawing& c) { return c.drawer.expired(); });
    return changes;
}

// ---- interaction

bool View::pointInside(Point p) const { return m_bounds.contains(p); }

View* View::hitTest(Point p)
{
    if (m_hidden || !m_userInteractionEnabled || m_alpha <= 0.01)
        return nullptr;
    bool inside = pointInside(p);
    // Without clipping, subviews that stick out of the bounds can still be hit; the view itself
    // answers just for points inside.
    if (!inside && m_clipsToBounds)
        return nullptr;
    // The last subview lies on top, so the search runs backwards and the topmost hit wins.
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        View* sub = it->get();
        Point local = sub->transformToSuperview().inverted().apply(p);
        if (View* hit = sub->hitTest(local))
            return hit;
    }
    return inside ? this : nullptr;
}

Responder* View::nextResponder() const
{
    // A view with a view controller passes events to that first, otherwise straight to its
    // superview.
    if (m_viewControllerResponder)
        return m_viewControllerResponder;
    return m_superview;
}

// ---- layout

void View::layoutIfNeeded()
{
    if (m_needsLayout) {
        // Cleared before the call, so a setNeedsLayout() made during layout is kept for the next
        // pass.
        m_needsLayout = false;
        layoutSubviews();
    }
    // A copy, as laying out may add or remove subviews. The walk goes on down even if this view
    // needed no layout itself.
    auto subs = m_subviews;
    for (auto& s : subs)
        s->layoutIfNeeded();
}

void View::sizeToFit()
{
    Size s = sizeThatFits(m_bounds.size);
    Rect f = frame();
    // The top left corner of the frame stays where it is, and the view grows or shrinks to the
    // right and downwards.
    setFrame(Rect(f.origin, s));
}

}
