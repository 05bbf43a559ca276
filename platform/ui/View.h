// A rectangle on screen that draws itself and holds subviews.
//
// Geometry follows the phone: a view has a center and bounds in its
// superview's coordinates and a transform about its center; frame is
// derived from them. Changes to center, bounds, alpha, transform and
// background colour inside an animation block animate (see Animator).
// Subclasses draw in draw() and lay out their subviews in layoutSubviews().
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace murrex::platform::ui {

namespace Autoresizing {
enum : unsigned {
    None = 0,
    FlexibleLeftMargin = 1 << 0,
    FlexibleWidth = 1 << 1,
    FlexibleRightMargin = 1 << 2,
    FlexibleTopMargin = 1 << 3,
    FlexibleHeight = 1 << 4,
    FlexibleBottomMargin = 1 << 5,
    FlexibleSize = FlexibleWidth | FlexibleHeight,
};
}

enum class ContentMode { ScaleToFill, AspectFit, AspectFill, Redraw, Center, Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight };

class View : public Responder {
public:
    View() = default;
    explicit View(Rect frame);
    ~View() override;

    // The class name the headless driver matches ("Button", "Label", ...).
    virtual const char* className() const { return "View"; }
    Ref<View> ref() { return std::static_pointer_cast<View>(shared_from_this()); }

    // ---- geometry
    Rect frame() const;
    void setFrame(const Rect& frame);
    Rect bounds() const { return m_bounds; }
    void setBounds(const Rect& bounds);
    Point center() const { return m_center; }
    void setCenter(Point center);
    const AffineTransform& transform() const { return m_transform; }
    void setTransform(const AffineTransform& transform);
    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool on) { m_autoresizesSubviews = on; }
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode);

    // The transform from this view's bounds to its superview's bounds.
    AffineTransform transformToSuperview() const;
    Point convertPoint(Point p, const View* to) const;     // to == nullptr: the window
    Point convertPointFrom(Point p, const View* from) const;
    Rect convertRect(const Rect& r, const View* to) const;

    // ---- appearance
    const Color& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const Color& color);
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double r) { m_cornerRadius = r; setNeedsDisplay(); }
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double w) { m_borderWidth = w; setNeedsDisplay(); }
    const Color& borderColor() const { return m_borderColor; }
    void setBorderColor(const Color& c) { m_borderColor = c; setNeedsDisplay(); }
    bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool clips) { m_clipsToBounds = clips; setNeedsDisplay(); }
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    void setShadow(const Color& color, Size offset, double radius) { m_shadowColor = color; m_shadowOffset = offset; m_shadowRadius = radius; setNeedsDisplay(); }
    const Color& shadowColor() const { return m_shadowColor; }
    Size shadowOffset() const { return m_shadowOffset; }
    double shadowRadius() const { return m_shadowRadius; }
    // The tint inherited from the superview when unset.
    Color tintColor() const;
    void setTintColor(const Color& c) { m_tintColor = c; m_hasTint = true; setNeedsDisplay(); }

    // ---- identity
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // This view or the first descendant (depth first) with the tag.
    View* viewWithTag(int tag);
    // A name for the driver and diagnostics ("accessibility label").
    const std::string& accessibilityLabel() const { return m_accessibilityLabel; }
    void setAccessibilityLabel(std::string label) { m_accessibilityLabel = std::move(label); }
    // What the driver matches for "find by text" (titles, label texts).
    virtual std::string textForSearch() const { return m_accessibilityLabel; }
    // Where in the view (its own points) a person finds `text` that
    // textForSearch holds; nullopt: anywhere (a driver taps the centre).
    virtual std::optional<Point> pointForText(const std::string& text) const { (void)text; return std::nullopt; }

    // ---- hierarchy
    View* superview() const { return m_superview; }
    const std::vector<Ref<View>>& subviews() const { return m_subviews; }
    Window* window() const;
    // The same window as the view it is (nullptr outside one).
    View* windowView() const;
    // The window this view is, if it is one (Window says so).
    virtual Window* asWindow() { return nullptr; }
    // A window that is on the screen.
    virtual bool isWindowOnScreen() const { return false; }
    void addSubview(Ref<View> view);
    void insertSubview(Ref<View> view, size_t index);
    void insertSubviewBelow(Ref<View> view, View* sibling);
    void insertSubviewAbove(Ref<View> view, View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(View* view);
    void sendSubviewToBack(View* view);
    void exchangeSubviews(size_t a, size_t b);
    bool isDescendantOf(const View* view) const;
    // Hidden here or in any ancestor, or not in a window.
    bool isVisibleOnScreen() const;

    // ---- interaction
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool on) { m_userInteractionEnabled = on; }
    bool isExclusiveTouch() const { return m_exclusiveTouch; }
    void setExclusiveTouch(bool on) { m_exclusiveTouch = on; }
    // point is in this view's bounds.
    virtual View* hitTest(Point point);
    virtual bool pointInside(Point point) const;
    void addGestureRecognizer(Ref<GestureRecognizer> recognizer);
    void removeGestureRecognizer(GestureRecognizer* recognizer);
    const std::vector<Ref<GestureRecognizer>>& gestureRecognizers() const { return m_gestureRecognizers; }

    Responder* nextResponder() const override;
    // The controller whose view this is, if any.
    ViewController* viewController() const { return m_viewController; }

    // ---- layout and drawing
    void setNeedsLayout() { m_needsLayout = true; }
    bool needsLayout() const { return m_needsLayout; }
    // Lays out this view and its subtree where needed.
    void layoutIfNeeded();
    virtual void layoutSubviews() { }
    void setNeedsDisplay() { m_needsDisplay = true; ++s_displayGeneration; }
    bool needsDisplay() const { return m_needsDisplay; }
    void clearNeedsDisplay() { m_needsDisplay = false; }
    // Draws the content (above the background, below the subviews) in bounds.
    virtual void draw(GraphicsContext&) { }
    virtual Size sizeThatFits(Size size) const { (void)size; return m_bounds.size; }
    void sizeToFit();
    // Bumped on every setNeedsDisplay anywhere: the window repaints on change.
    static uint64_t displayGeneration() { return s_displayGeneration; }

    // What the renderer last painted of this view, in screen points: its own
    // drawing (background, content, border, shadow) and its whole subtree,
    // both inside the clips of its ancestors; empty when nothing was painted.
    // The renderer keeps these to find what changed between two frames.
    struct Painted {
        Rect own;
        Rect subtree;
        double alpha { 0 };
        Color background;
    };
    Painted& painted() { return m_painted; }
    // Forgets what was painted of this subtree (it is off the screen now).
    void forgetPainted();
    // The areas views left behind when they were taken out of a tree since
    // the last call (the renderer repaints them).
    static std::vector<Rect> takeVacatedAreas();

    // Called around hierarchy changes.
    virtual void willMoveToSuperview(View*) { }
    virtual void didMoveToSuperview() { }
    virtual void willMoveToWindow(Window*) { }
    virtual void didMoveToWindow() { }
    virtual void didAddSubview(View*) { }
    virtual void willRemoveSubview(View*) { }

protected:
    // Resizes subviews by their masks after this view's size changed.
    void resizeSubviews(Size oldSize);

private:
    friend class ViewController;
    // Leaves every recognizer without a view (GestureRecognizer.cpp, beside
    // adding and removing them).
    void detachGestureRecognizers();
    void attach(Ref<View> view, size_t index);
    // Remembers the area this subtree covered on screen, as it leaves.
    void vacate();
    void notifyWindowChange(Window* oldWindow, Window* newWindow);

    Point m_center;
    Rect m_bounds;
    AffineTransform m_transform;
    unsigned m_autoresizingMask { Autoresizing::None };
    bool m_autoresizesSubviews { true };
    ContentMode m_contentMode { ContentMode::ScaleToFill };
    Color m_backgroundColor { Color::clear() };
    double m_alpha { 1 };
    bool m_hidden { false };
    double m_cornerRadius { 0 };
    double m_borderWidth { 0 };
    Color m_borderColor { Color::black() };
    bool m_clipsToBounds { false };
    bool m_opaque { false };
    Color m_shadowColor { Color::clear() };
    Size m_shadowOffset { 0, -3 };
    double m_shadowRadius { 3 };
    Color m_tintColor;
    bool m_hasTint { false };
    int m_tag { 0 };
    std::string m_accessibilityLabel;
    View* m_superview { nullptr };
    std::vector<Ref<View>> m_subviews;
    bool m_userInteractionEnabled { true };
    bool m_exclusiveTouch { false };
    std::vector<Ref<GestureRecognizer>> m_gestureRecognizers;
    ViewController* m_viewController { nullptr };
    // The same controller as the next responder (set with it).
    Responder* m_viewControllerResponder { nullptr };
    bool m_needsLayout { true };
    bool m_needsDisplay { true };
    Painted m_painted;
    static inline uint64_t s_displayGeneration { 0 };
    static inline std::vector<Rect> s_vacated;
};

}
