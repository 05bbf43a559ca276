// The layout check: one walk over the drawn trees that notes, for every
// visible view, where it lands on screen, how much of it its clipping
// ancestors leave and in which order it is painted; the rules then read
// those notes. Text is laid out by the same Pango path that draws it, so
// "does not fit" means exactly what the screenshot shows.
// The rules are in the files named in internal/LayoutChecker.h.
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Button.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/LayoutChecker.h"

#include <cxxabi.h>
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

namespace murrex::platform::ui {

namespace {

ScreenStackProbe& stackProbe()
{
    static ScreenStackProbe probe;
    return probe;
}

std::string demangled(const std::type_info& type)
{
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : type.name();
    std::free(name);
    if (auto colon = out.rfind("::"); colon != std::string::npos && out.find('<') == std::string::npos)
        out = out.substr(colon + 2);
    return out;
}

std::string segmentName(const View* v)
{
    if (ViewController* c = v->viewController())
        return demangled(typeid(*c));
    return demangled(typeid(*v));
}

}

namespace layoutcheck {

std::set<std::string>& overlayClasses()
{
    static std::set<std::string> classes;
    return classes;
}

std::set<std::string>& overlayTexts()
{
    static std::set<std::string> texts;
    return texts;
}

std::set<std::string>& pageClasses()
{
    static std::set<std::string> classes;
    return classes;
}

std::set<std::string>& wayBackTexts()
{
    static std::set<std::string> texts { "Back", "Close" };
    return texts;
}

// The class of the nearest controller whose view holds `v`.
std::string controllerClass(const View* v)
{
    for (; v; v = v->superview())
        if (ViewController* c = v->viewController())
            return demangled(typeid(*c));
    return {};
}

std::string describe(const Rect& r)
{
    auto n = [](double v) { return std::to_string(int(std::lround(v))); };
    return "(" + n(r.x()) + "," + n(r.y()) + " " + n(r.width()) + "x" + n(r.height()) + ")";
}

std::string quoted(const std::string& text)
{
    // At most 20 characters, cut between characters.
    std::string s = text;
    if (g_utf8_validate(text.data(), gssize(text.size()), nullptr) && g_utf8_strlen(text.data(), gssize(text.size())) > 20)
        s = std::string(text.data(), size_t(g_utf8_offset_to_pointer(text.data(), 20) - text.data())) + "…";
    std::replace(s.begin(), s.end(), '\n', ' ');
    return "\"" + s + "\"";
}

Checker::Checker(const LayoutCheckInput& input)
    : m_input(input)
{
}

std::vector<LayoutFinding> Checker::run()
{
    Window* keyboard = Keyboard::shared().panelWindow();
    for (View* w : m_input.windows) {
        if (!w || w->isHidden())
            continue;
        // Each window over the application's is a modal layer of its own
        // (alerts, sheets), except the keyboard, which is part of the
        // screen the application shows.
        if (!m_notes.empty() && w != keyboard) {
            ++m_layer;
            m_windowStarts.insert(m_notes.size());
        }
        w->layoutIfNeeded();
        // Views convert to their window; the window stands on the screen.
        Rect wr = w->frame();
        Rect local = w->convertRect(w->bounds(), nullptr);
        m_origin = { wr.x() - local.x(), wr.y() - local.y() };
        walk(w, wr, wr, std::nullopt, 1.0, { wr, nullptr });
    }
    for (auto& n : m_notes) {
        if (auto* label = dynamic_cast<Label*>(n.view))
            checkLabel(n, *label);
        if (auto* image = dynamic_cast<ImageView*>(n.view)) {
            checkImage(n, *image);
            const Image& shown = image->isHighlighted() && image->highlightedImage() ? image->highlightedImage() : image->image();
            if (shown) {
                Rect bounds = image->bounds();
                bool clips = image->contentMode() == ContentMode::AspectFill || image->clipsToBounds();
                readPictureText(n, shown, ImageView::contentRect(image->contentMode(), shown.size(), bounds), 1,
                    clips ? std::optional<Rect>(bounds) : std::nullopt);
            }
        }
        // A button's background picture, drawn over its bounds.
        if (auto* button = dynamic_cast<Button*>(n.view)) {
            if (Image face = button->backgroundImage(button->state()))
                readPictureText(n, face, button->bounds(), 1, std::nullopt);
        }
        if (dynamic_cast<Control*>(n.view))
            checkControl(n);
        checkInSheet(n);
        if (auto* text = dynamic_cast<TextView*>(n.view))
            checkTextView(n, *text);
        if (auto* drawn = dynamic_cast<DrawsText*>(n.view))
            readDrawnText(n, *drawn);
    }
    checkOverlaps();
    checkCovered();
    checkStack();
    checkDrawing();
    checkContrast();
    checkOverlays();
    checkCutText();
    checkEdgeMargin();
    checkColumns();
    checkBaselines();
    checkCrowdedIcons();
    checkInlinePictures();
    checkFloatingOverText();
    checkLeftoverPaint();
    checkEmptyIndex();
    checkTilesOverVideo();
    return std::move(m_findings);
}

void Checker::walk(View* v, const Rect& window, const Rect& clip, std::optional<Rect> ownClip, double alpha, Fixed fixed)
{
    if (v->isHidden())
        return;
    alpha *= v->alpha();
    if (alpha <= 0.01)
        return;
    Note n;
    n.view = v;
    n.origin = m_origin;
    n.rect = toScreen(n, v, v->bounds());
    n.visible = n.rect.intersection(clip);
    n.unwindowed = ownClip ? n.rect.intersection(*ownClip) : n.rect;
    n.window = window;
    n.alpha = alpha;
    n.fixedClip = fixed.clip;
    n.scroller = fixed.scroller;
    // A dimming backdrop across the window (over all of it, or the page
    // under a search bar) starts a modal layer: what lies under it is
    // out of play.
    Color bg = v->backgroundColor();
    bool across = n.rect.minX() <= window.minX() + 1 && n.rect.maxX() >= window.maxX() - 1 && n.rect.height() >= window.height() * 0.4;
    double dim = bg.a * alpha;
    if (dim >= 0.2 && dim < 0.99 && across && !m_notes.empty()) {
        ++m_layer;
        n.backdrop = true;
    }
    n.layer = m_layer;
    n.order = int(m_notes.size());
    n.cover = coverOf(n, v, n.visible, alpha);
    m_index[v] = m_notes.size();
    m_notes.push_back(n);
    Rect nextClip = clip;
    std::optional<Rect> nextOwn = ownClip;
    if (v->clipsToBounds()) {
        nextClip = clip.intersection(n.rect);
        nextOwn = ownClip ? ownClip->intersection(n.rect) : n.rect;
    }
    Fixed nextFixed = fixed;
    if (auto* list = dynamic_cast<ScrollView*>(v)) {
        // Content passes a list's ends as it scrolls; a list that
        // scrolls only up and down keeps its sides (its own, when it
        // clips, and those around it).
        Rect open(-1e6, -1e6, 2e6, 2e6);
        if (list->contentSize().width <= list->bounds().width() + 1) {
            Rect sides = v->clipsToBounds() ? fixed.clip.intersection(n.rect) : fixed.clip;
            open = Rect(sides.x(), -1e6, sides.width(), 2e6);
        }
        nextFixed = { open, v };
    }
    else if (v->clipsToBounds())
        nextFixed.clip = fixed.clip.intersection(n.rect);
    for (auto& sub : v->subviews())
        walk(sub.get(), window, nextClip, nextOwn, alpha, nextFixed);
}

// An opaque background hides its whole rect; an opaque picture (judged
// by a few points of it) the rect it is drawn in.
Rect Checker::coverOf(const Note& n, View* v, const Rect& visible, double alpha)
{
    if (alpha < 0.99)
        return {};
    if (v->backgroundColor().a >= 0.99)
        return visible;
    // A navigation bar paints its own colour over its bounds.
    if (auto* bar = dynamic_cast<NavigationBar*>(v); bar && bar->barTintColor().a >= 0.99)
        return visible;
    auto* iv = dynamic_cast<ImageView*>(v);
    if (!iv || !iv->image() || !looksOpaque(iv->image()))
        return {};
    const Image& image = iv->image();
    Rect drawn = toScreen(n, v, ImageView::contentRect(v->contentMode(), image.size(), v->bounds()));
    return drawn.intersection(visible);
}

// A picture judged by a few points of it: opaque across its middle.
bool Checker::looksOpaque(const Image& image)
{
    for (double fx : { 0.25, 0.5, 0.75 })
        for (double fy : { 0.25, 0.5, 0.75 })
            if (image.colorAt(int(image.pixelWidth() * fx), int(image.pixelHeight() * fy)).a < 0.9)
                return false;
    return true;
}

void Checker::add(const char* rule, const View* v, std::string detail)
{
    m_findings.push_back({ rule, viewPath(v), std::move(detail) });
}

// The rect a person should see of a label (its text) or a control.
std::vector<Rect> Checker::shownParts(const Note& n) const
{
    if (auto it = m_labelInk.find(n.view); it != m_labelInk.end())
        return it->second;
    if (!dynamic_cast<Control*>(n.view) || !meaningful(n.visible))
        return {};
    // A button without a face shows only its picture (its title is a
    // label of its own); one with a face shows all of it.
    if (auto* b = dynamic_cast<Button*>(n.view); b && b->backgroundColor().a < 0.05 && !b->backgroundImage(b->state())) {
        ImageView* iv = b->imageView();
        if (!iv || iv->isHidden() || !iv->image())
            return {};
        Rect drawn = toScreen(n, iv, ImageView::contentRect(iv->contentMode(), iv->image().size(), iv->bounds())).intersection(n.visible);
        return meaningful(drawn) ? std::vector<Rect> { drawn } : std::vector<Rect> {};
    }
    return { n.visible };
}

// Wholly covered by one opaque view above it: out of sight on purpose
// (a screen pushed over another, a sheet over a page).
bool Checker::hiddenUnder(View* v)
{
    if (auto known = m_hidden.find(v); known != m_hidden.end())
        return known->second;
    bool hidden = hiddenUnderUncached(v);
    m_hidden[v] = hidden;
    return hidden;
}

bool Checker::hiddenUnderUncached(View* v)
{
    auto& n = m_notes[m_index[v]];
    auto parts = shownParts(n);
    if (parts.empty())
        return false;
    Rect all = parts.front();
    for (auto& p : parts)
        all = all.united(p);
    for (size_t k = size_t(n.order) + 1; k < m_notes.size(); ++k) {
        auto& o = m_notes[k];
        if (o.layer == n.layer && isOpaque(o) && !o.view->isDescendantOf(v) && covers(o.cover, all))
            return true;
    }
    return false;
}

// The rect lies under an opaque view drawn after `after` (a bar over
// a scrolled page): what happens beneath it is out of sight.
bool Checker::hiddenAfter(const Note& after, View* own, const Rect& r) const
{
    for (size_t k = size_t(after.order) + 1; k < m_notes.size(); ++k) {
        auto& q = m_notes[k];
        if (q.layer == after.layer && isOpaque(q) && !q.view->isDescendantOf(own) && !q.view->isDescendantOf(after.view) && covers(q.cover, r))
            return true;
    }
    return false;
}

bool Checker::coveredWhole(const Note& n) const
{
    for (size_t k = size_t(n.order) + 1; k < m_notes.size(); ++k) {
        auto& o = m_notes[k];
        if (isOpaque(o) && !o.view->isDescendantOf(n.view) && covers(o.cover, n.visible))
            return true;
    }
    return false;
}

bool Checker::insideProgressBox(const View& v)
{
    for (const View* up = v.superview(); up; up = up->superview())
        if (dynamic_cast<const ProgressHUD*>(up))
            return true;
    return false;
}

// b lies within `levels` levels above a.
bool Checker::near(View* a, View* b, int levels)
{
    const View* pa = a->superview();
    for (int i = 0; i < levels && pa; ++i, pa = pa->superview())
        if (b->isDescendantOf(pa))
            return true;
    return false;
}

bool Checker::inControl(View* v)
{
    for (View* a = v->superview(); a; a = a->superview())
        if (dynamic_cast<Control*>(a))
            return true;
    return false;
}

bool Checker::onProgressBox(View* v)
{
    for (View* a = v->superview(); a; a = a->superview())
        if (dynamic_cast<ProgressHUD*>(a))
            return true;
    return false;
}

}

bool isLayoutRule(const std::string& name)
{
    for (const char* r : { LayoutRule::ClippedLabel, LayoutRule::LineBreak, LayoutRule::OverlappingLabels, LayoutRule::Covered,
             LayoutRule::OutsideWindow, LayoutRule::TabBar, LayoutRule::NoWayBack, LayoutRule::Placeholder, LayoutRule::LowScale,
             LayoutRule::ChangesWhileDrawing, LayoutRule::LowContrast, LayoutRule::TwoOverlays, LayoutRule::CutText, LayoutRule::EdgeMargin,
             LayoutRule::OutOfLine, LayoutRule::Baseline, LayoutRule::CrowdedIcons, LayoutRule::LeftoverPaint, LayoutRule::EmptyIndex,
             LayoutRule::TileOverVideo, LayoutRule::RawMarkup, LayoutRule::AddedText, LayoutRule::FloatingOverText,
             LayoutRule::EmojiBaseline })
        if (name == r)
            return true;
    return false;
}

void setScreenStackProbe(ScreenStackProbe probe) { stackProbe() = std::move(probe); }

std::optional<ScreenStackState> currentScreenStack()
{
    if (!stackProbe())
        return std::nullopt;
    return stackProbe()();
}

void addWayBackText(std::string text) { layoutcheck::wayBackTexts().insert(std::move(text)); }

void addOverlayClass(std::string className) { layoutcheck::overlayClasses().insert(std::move(className)); }

void addOverlayText(std::string text) { layoutcheck::overlayTexts().insert(std::move(text)); }

void addPageClass(std::string className) { layoutcheck::pageClasses().insert(std::move(className)); }

std::vector<LayoutFinding> checkLayout(const LayoutCheckInput& input) { return layoutcheck::Checker(input).run(); }

std::vector<LayoutFinding> checkScreenLayout()
{
    LayoutCheckInput input;
    for (Window* w : Screen::main().windows())
        input.windows.push_back(w);
    input.stack = currentScreenStack();
    input.scale = Screen::main().scale();
    input.drawn = Renderer::renderScreen(input.scale);
    input.wholeDrawn = Renderer::renderWholeScreen(input.scale);
    input.statusBar = true;
    return checkLayout(input);
}

std::string viewPath(const View* view)
{
    std::vector<std::string> segments;
    for (const View* v = view; v; v = v->superview()) {
        std::string name = segmentName(v);
        if (View* parent = v->superview()) {
            int index = 0, count = 0;
            for (auto& sibling : parent->subviews()) {
                if (segmentName(sibling.get()) != name)
                    continue;
                if (sibling.get() == v)
                    index = count;
                ++count;
            }
            if (count > 1)
                name += "[" + std::to_string(index) + "]";
        }
        segments.push_back(name);
        if (v->viewController() && v != view)
            break;
    }
    std::string out;
    for (auto it = segments.rbegin(); it != segments.rend(); ++it)
        out += (out.empty() ? "" : "/") + *it;
    return out;
}


}
