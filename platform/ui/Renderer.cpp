// The view tree to pixels.
#include "platform/ui/Renderer.h"
#include "platform/ui/Animator.h"
#include "platform/ui/DrawingScope.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/KeptDrawings.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/Cairo.h"
#include "platform/ui/internal/ImagePixels.h"
#include "platform/ui/internal/TextEngine.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/ResidentMemory.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

namespace murrex::platform::ui {

namespace {

// How far a view's own drawing may reach past its bounds (antialiased
// edges, a label's overhang, a badge's ring). Its draw() is clipped there,
// so what was painted of a view is always inside its painted record.
constexpr double kInkMargin = 8;

Rect inkRect(const View& view, const Rect& b)
{
    double out = kInkMargin;
    if (!view.shadowColor().isClear()) {
        Size off = view.shadowOffset();
        out += std::max(std::fabs(off.width), std::fabs(off.height)) + std::max(1.0, view.shadowRadius()) * 0.5;
    }
    return b.inset(-out, -out);
}

// The damaged part of the kept picture being redrawn, in device pixels;
// none: everything.
struct Damage {
    std::optional<cairo_rectangle_int_t> box;
    double scale { 1 };
    // A screen update: pictures still to be decoded are drawn as their
    // stand-ins until a worker has decoded them.
    bool deferPictures { false };
    // A view drawn as if it were not faded (what it holds before its
    // alpha fades it over what lies under it).
    const View* unfaded { nullptr };
    bool touches(const Rect& points) const
    {
        if (!box)
            return true;
        if (points.isEmpty())
            return false;
        const int x0 = int(std::floor(points.x() * scale)), y0 = int(std::floor(points.y() * scale));
        const int x1 = int(std::ceil(points.maxX() * scale)), y1 = int(std::ceil(points.maxY() * scale));
        return x0 < box->x + box->width && box->x < x1 && y0 < box->y + box->height && box->y < y1;
    }
};

void drawView(cairo_t* cr, View& view, const Damage& damage)
{
    if (view.isHidden())
        return;
    if (!damage.touches(view.painted().subtree))
        return;
    Animator::Presentation p = Animator::presentation(view);
    if (&view == damage.unfaded)
        p.alpha = 1;
    if (p.alpha <= 0.01)
        return;
    Rect b = p.bounds;
    cairo_save(cr);
    cairo_translate(cr, p.center.x, p.center.y);
    if (!p.transform.isIdentity()) {
        cairo_matrix_t m { p.transform.a, p.transform.b, p.transform.c, p.transform.d, p.transform.tx, p.transform.ty };
        cairo_transform(cr, &m);
    }
    cairo_translate(cr, -b.width() / 2 - b.x(), -b.height() / 2 - b.y());

    bool group = p.alpha < 0.999;
    if (group) {
        // A group is a picture as large as the clip: on a screen update it
        // is only as large as what the subtree paints, which the damage
        // walk has just measured (in whole pixels, so nothing rasterises
        // differently; nothing is painted outside it).
        if (damage.box) {
            const Rect& area = view.painted().subtree;
            cairo_matrix_t m;
            cairo_get_matrix(cr, &m);
            cairo_identity_matrix(cr);
            const double x0 = std::floor(area.minX() * damage.scale), y0 = std::floor(area.minY() * damage.scale);
            cairo_rectangle(cr, x0, y0, std::ceil(area.maxX() * damage.scale) - x0, std::ceil(area.maxY() * damage.scale) - y0);
            cairo_clip(cr);
            cairo_set_matrix(cr, &m);
        }
        cairo_push_group(cr);
    }

    const bool own = damage.touches(view.painted().own);
    double radius = view.cornerRadius();
    if (own && !view.shadowColor().isClear() && !p.backgroundColor.isClear()) {
        // A soft shadow: a few widening translucent copies of the outline.
        Color sc = view.shadowColor();
        Size off = view.shadowOffset();
        int steps = std::max(1, int(view.shadowRadius()));
        for (int i = steps; i >= 1; --i) {
            cairo_set_source_rgba(cr, sc.r, sc.g, sc.b, sc.a / (steps + 1));
            roundedRectPath(cr, b.offset(off.width, off.height).inset(-i * 0.5, -i * 0.5), radius + i * 0.5);
            cairo_fill(cr);
        }
    }
    if (own && !p.backgroundColor.isClear()) {
        cairo_set_source_rgba(cr, p.backgroundColor.r, p.backgroundColor.g, p.backgroundColor.b, p.backgroundColor.a);
        roundedRectPath(cr, b, radius);
        cairo_fill(cr);
    }
    cairo_save(cr);
    if (view.clipsToBounds()) {
        roundedRectPath(cr, b, radius);
        cairo_clip(cr);
    }
    if (own) {
        GraphicsContext g = damage.deferPictures ? GraphicsContext(cr, view) : GraphicsContext(cr);
        cairo_save(cr);
        Rect ink = inkRect(view, b);
        cairo_rectangle(cr, ink.x(), ink.y(), ink.width(), ink.height());
        cairo_clip(cr);
        {
            DrawingScope drawing(view);
            view.draw(g);
        }
        cairo_restore(cr);
    }
    auto subs = view.subviews();
    for (auto& sub : subs)
        drawView(cr, *sub, damage);
    cairo_restore(cr);
    if (own && view.borderWidth() > 0 && !view.borderColor().isClear()) {
        Color c = view.borderColor();
        double w = view.borderWidth();
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
        cairo_set_line_width(cr, w);
        roundedRectPath(cr, b.inset(w / 2, w / 2), std::max(0.0, radius - w / 2));
        cairo_stroke(cr);
    }
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, p.alpha);
    }
    cairo_restore(cr);
}

// Walks a tree as it will be drawn, records where each view paints (in
// screen points) and adds to the damage what differs from the last frame:
// views that asked to be redrawn (with their subtrees), moved, resized,
// turned, faded, appeared or went.
class DamageWalk {
public:
    std::vector<Rect> damage;

    void walk(View& view, const AffineTransform& parent, const Rect& clip, double parentAlpha, bool forced)
    {
        View::Painted& rec = view.painted();
        bool redraw = forced || view.needsDisplay();
        view.clearNeedsDisplay();
        Animator::Presentation p = Animator::presentation(view);
        double alpha = parentAlpha * p.alpha;
        if (view.isHidden() || p.alpha <= 0.01 || clip.isEmpty()) {
            gone(view);
            return;
        }
        Rect b = p.bounds;
        AffineTransform local = AffineTransform::makeTranslation(-b.width() / 2 - b.x(), -b.height() / 2 - b.y())
                                    .concat(p.transform)
                                    .concat(AffineTransform::makeTranslation(p.center.x, p.center.y))
                                    .concat(parent);
        Rect own = local.apply(inkRect(view, b)).intersection(clip);
        if (redraw || own != rec.own || alpha != rec.alpha || p.backgroundColor != rec.background) {
            add(rec.own);
            add(own);
        }
        Rect inner = view.clipsToBounds() ? clip.intersection(local.apply(b)) : clip;
        Rect subtree = own;
        for (auto& sub : view.subviews()) {
            walk(*sub, local, inner, alpha, redraw);
            subtree = subtree.united(sub->painted().subtree);
        }
        rec.own = own;
        rec.subtree = subtree;
        rec.alpha = alpha;
        rec.background = p.backgroundColor;
    }

    // A view no longer drawn: the area it covered is repainted.
    void gone(View& view)
    {
        add(view.painted().subtree);
        view.forgetPainted();
        clearNeeds(view);
    }

    void add(const Rect& r)
    {
        if (!r.isEmpty())
            damage.push_back(r);
    }

private:
    static void clearNeeds(View& view)
    {
        view.clearNeedsDisplay();
        for (auto& sub : view.subviews())
            clearNeeds(*sub);
    }
};

std::string statusClock()
{
    std::time_t t = std::chrono::system_clock::to_time_t(wallNow());
    std::tm local {};
    localtime_r(&t, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M", &local);
    return clock;
}

int spinnerLead()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(steadyNow().time_since_epoch()).count();
    return int((ms / 83) % 12);
}

// Everything the status bar's picture depends on.
std::string statusBarState()
{
    StatusBar& bar = StatusBar::shared();
    if (bar.isHidden())
        return {};
    Rect f = bar.frame();
    std::string state = statusClock() + (bar.style() == StatusBarStyle::LightContent ? "L" : "D");
    state += std::to_string(f.x()) + "," + std::to_string(f.y()) + "," + std::to_string(f.width()) + "," + std::to_string(f.height());
    if (bar.networkActivityIndicatorVisible())
        state += "s" + std::to_string(spinnerLead());
    return state;
}

void drawStatusBar(cairo_t* cr)
{
    StatusBar& bar = StatusBar::shared();
    if (bar.isHidden())
        return;
    Rect f = bar.frame();
    Color ink = bar.style() == StatusBarStyle::LightContent ? Color::whiteColor() : Color::black();
    const std::string clock = statusClock();
    TextStyle style;
    style.font = Font::boldSystemFont(12);
    style.color = ink;
    style.alignment = TextAlignment::Center;
    style.numberOfLines = 1;
    drawText(cr, clock, style, Rect(f.x(), f.y() + 3, f.width(), 14));
    // Signal dots on the left, a battery on the right.
    cairo_set_source_rgba(cr, ink.r, ink.g, ink.b, ink.a);
    for (int i = 0; i < 5; ++i) {
        cairo_arc(cr, 8 + i * 6.5, 10, 2.5, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, f.maxX() - 30.5, 5.5, 22, 9);
    cairo_stroke(cr);
    cairo_rectangle(cr, f.maxX() - 29, 7, 19, 6);
    cairo_fill(cr);
    cairo_rectangle(cr, f.maxX() - 8, 8, 1.5, 4);
    cairo_fill(cr);
    // The network activity spinner beside the signal: twelve spokes, the
    // brightest one moving on with the clock.
    if (bar.networkActivityIndicatorVisible()) {
        const double cx = 48, cy = 10;
        const int lead = spinnerLead();
        cairo_set_line_width(cr, 1.5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (int i = 0; i < 12; ++i) {
            const double angle = i * M_PI / 6;
            const double alpha = 0.25 + 0.75 * double((i - lead + 12) % 12) / 11.0;
            cairo_set_source_rgba(cr, ink.r, ink.g, ink.b, ink.a * alpha);
            cairo_move_to(cr, cx + 3 * std::cos(angle), cy + 3 * std::sin(angle));
            cairo_line_to(cr, cx + 6 * std::cos(angle), cy + 6 * std::sin(angle));
            cairo_stroke(cr);
        }
    }
}

void layoutTree(View& view)
{
    view.layoutIfNeeded();
}

// The screen's windows back to front with the status bar between them.
void drawWindows(cairo_t* cr, const Damage& damage)
{
    Rect screen = Screen::main().bounds();
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 0, 0, screen.width(), screen.height());
    cairo_fill(cr);
    bool barDrawn = false;
    for (Window* w : Screen::main().windows()) {
        if (!barDrawn && w->windowLevel() >= WindowLevel::StatusBar) {
            drawStatusBar(cr);
            barDrawn = true;
        }
        Ref<View> keep = w->ref();
        drawView(cr, *w, damage);
    }
    if (!barDrawn)
        drawStatusBar(cr);
}

// Views that drew a picture's stand-in, with that picture: each is drawn
// again once a worker has decoded its picture. Main thread only.
struct WaitingPicture {
    std::weak_ptr<Responder> view;
    Image picture;
};

std::vector<WaitingPicture>& waitingPictures()
{
    // Never destroyed: views may outlive static destruction.
    static auto* waiting = new std::vector<WaitingPicture>;
    return *waiting;
}

// Before a screenshot: the pictures still decoding are waited for (or
// decoded here), so that it shows what the screen settles on.
void finishWaitingPictures()
{
    auto waiting = std::exchange(waitingPictures(), {});
    for (WaitingPicture& w : waiting) {
        (void)w.picture.impl()->pixels();
        if (auto view = std::static_pointer_cast<View>(w.view.lock()))
            view->setNeedsDisplay();
    }
}

// The picture of the screen kept between frames, and what it was drawn from.
struct KeptScreen {
    cairo_surface_t* surface { nullptr };
    double scale { 0 };
    std::vector<std::weak_ptr<Responder>> windows;
    std::vector<double> levels;
    Rect screen;
    std::string statusBar;
    bool whole { true };
    PixelRect sinceTaken;
};

KeptScreen& kept()
{
    // Never destroyed: views may outlive static destruction.
    static KeptScreen* k = new KeptScreen;
    return *k;
}

// The kept screen with a surface of the screen's size at `scale`, made anew
// when either changed.
KeptScreen& keptSurfaceAt(double scale)
{
    KeptScreen& k = kept();
    const Rect screen = Screen::main().bounds();
    if (!k.surface || k.scale != scale || k.screen != screen) {
        if (k.surface)
            cairo_surface_destroy(k.surface);
        k.surface = newSurface(int(screen.width() * scale), int(screen.height() * scale));
        k.scale = scale;
        k.screen = screen;
        k.whole = true;
    }
    return k;
}

PixelRect unite(const PixelRect& a, const PixelRect& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return { x0, y0, x1 - x0, y1 - y0 };
}

// Boxes that overlap, or lie so close that one box round both costs little
// more than the two, become one; many boxes become their bounding box.
void mergeBoxes(std::vector<PixelRect>& boxes)
{
    auto area = [](const PixelRect& r) { return int64_t(r.width) * r.height; };
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < boxes.size() && !merged; ++i)
            for (size_t j = i + 1; j < boxes.size() && !merged; ++j) {
                PixelRect both = unite(boxes[i], boxes[j]);
                if (area(both) * 3 <= (area(boxes[i]) + area(boxes[j])) * 4) {
                    boxes[i] = both;
                    boxes.erase(boxes.begin() + ptrdiff_t(j));
                    merged = true;
                }
            }
    }
    if (boxes.size() > 6) {
        PixelRect all;
        for (const PixelRect& b : boxes)
            all = unite(all, b);
        boxes = { all };
    }
}

}

void redrawWhenDecoded(View& view, const Image& picture)
{
    auto& waiting = waitingPictures();
    const bool known = std::ranges::any_of(waiting, [&](const WaitingPicture& w) {
        return w.picture.impl() == picture.impl() && w.view.lock().get() == static_cast<Responder*>(&view);
    });
    if (!known)
        waiting.push_back({ view.weak_from_this(), picture });
    (void)RunLoop::main(); // the worker's word goes to this thread's loop
    picture.impl()->awaited.store(true);
    if (picture.impl()->decoded.load())
        runOnMain([] { picturesDecoded(); });
    else
        picture.decodeInBackground();
}

void picturesDecoded()
{
    std::erase_if(waitingPictures(), [](const WaitingPicture& w) {
        auto view = std::static_pointer_cast<View>(w.view.lock());
        if (view && w.picture.impl()->waitsForPixels())
            return false;
        if (view)
            view->setNeedsDisplay();
        return true;
    });
}

void Renderer::drawTree(void* context, View& view)
{
    auto* cr = static_cast<cairo_t*>(context);
    layoutTree(view);
    drawView(cr, view, Damage {});
}

void Renderer::drawScreen(void* context)
{
    for (Window* w : Screen::main().windows()) {
        Ref<View> keep = w->ref();
        layoutTree(*w);
    }
    drawWindows(static_cast<cairo_t*>(context), Damage {});
}

void Renderer::invalidateScreen() { kept().whole = true; }

size_t Renderer::picturesAwaited() { return waitingPictures().size(); }

PixelRect Renderer::updateScreen(double scale)
{
    return updateKeptScreen(scale, true);
}

PixelRect Renderer::updateKeptScreen(double scale, bool deferPictures)
{
    KeptScreen& k = keptSurfaceAt(scale);
    const Rect screen = k.screen;
    const int width = cairo_image_surface_get_width(k.surface), height = cairo_image_surface_get_height(k.surface);
    // Lay out first: layout moves views, and the walk compares where they are.
    const std::vector<Window*> windows = Screen::main().windows();
    std::vector<Ref<View>> keep;
    for (Window* w : windows) {
        keep.push_back(w->ref());
        layoutTree(*w);
    }
    // Another set of windows (or another order) repaints everything.
    bool sameWindows = windows.size() == k.windows.size();
    for (size_t i = 0; sameWindows && i < windows.size(); ++i)
        sameWindows = k.windows[i].lock().get() == static_cast<Responder*>(windows[i]) && k.levels[i] == windows[i]->windowLevel();
    if (!sameWindows) {
        k.whole = true;
        k.windows.clear();
        k.levels.clear();
        for (Window* w : windows) {
            k.windows.push_back(w->weak_from_this());
            k.levels.push_back(w->windowLevel());
        }
    }
    DamageWalk walk;
    for (Rect r : View::takeVacatedAreas())
        walk.add(r);
    for (Window* w : windows)
        walk.walk(*w, AffineTransform {}, screen, 1.0, false);
    std::string bar = statusBarState();
    if (bar != k.statusBar) {
        walk.add(StatusBar::shared().frame());
        k.statusBar = bar;
    }

    // The changed areas in whole pixels, merged into a few separate boxes:
    // each is redrawn on its own under a plain rectangular clip, which
    // rasterises exactly as the unclipped screen does.
    std::vector<PixelRect> boxes;
    if (k.whole) {
        boxes.push_back({ 0, 0, width, height });
        k.whole = false;
    } else {
        for (const Rect& r : walk.damage) {
            int x0 = std::max(0, int(std::floor(r.minX() * scale))), y0 = std::max(0, int(std::floor(r.minY() * scale)));
            int x1 = std::min(width, int(std::ceil(r.maxX() * scale))), y1 = std::min(height, int(std::ceil(r.maxY() * scale)));
            if (x1 > x0 && y1 > y0)
                boxes.push_back({ x0, y0, x1 - x0, y1 - y0 });
        }
        mergeBoxes(boxes);
    }
    PixelRect drawn;
    for (const PixelRect& box : boxes) {
        cairo_t* cr = cairo_create(k.surface);
        cairo_rectangle(cr, box.x, box.y, box.width, box.height);
        cairo_clip(cr);
        cairo_scale(cr, scale, scale);
        drawWindows(cr, Damage { cairo_rectangle_int_t { box.x, box.y, box.width, box.height }, scale, deferPictures });
        cairo_destroy(cr);
        drawn = unite(drawn, box);
    }
    if (!boxes.empty())
        cairo_surface_flush(k.surface);
    k.sinceTaken = unite(k.sinceTaken, drawn);
    return drawn;
}

PixelRect Renderer::takeScreenChanges() { return std::exchange(kept().sinceTaken, {}); }

void* Renderer::screenSurface() { return kept().surface; }

Image Renderer::renderView(View& view, double scale, bool faded)
{
    view.layoutIfNeeded();
    Rect b = view.bounds();
    cairo_surface_t* s = newSurface(int(std::ceil(b.width() * scale)), int(std::ceil(b.height() * scale)));
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    // Place the view's own bounds at the origin, whatever its center.
    Animator::Presentation p = Animator::presentation(view);
    cairo_translate(cr, -p.center.x + b.width() / 2, -p.center.y + b.height() / 2);
    Damage whole;
    if (!faded)
        whole.unfaded = &view;
    drawView(cr, view, whole);
    cairo_destroy(cr);
    return imageFromSurface(s, scale);
}

std::thread Renderer::prepareFirstScreen(size_t startHeap)
{
    // The screen's surface is made here, untouched, and then the heap the
    // start will allocate from: the pages of both are made resident beside
    // the start, not one by one as the start comes to them. The thread holds
    // its own reference to the surface, which a new screen size replaces.
    cairo_surface_t* surface = cairo_surface_reference(keptSurfaceAt(Screen::main().scale()).surface);
    const MemoryRange screen { cairo_image_surface_get_data(surface),
        size_t(cairo_image_surface_get_stride(surface)) * size_t(cairo_image_surface_get_height(surface)) };
    std::vector<MemoryRange> heap = reserveHeap(startHeap);
    return std::thread([heap = std::move(heap), screen, surface] {
        // In the order the start comes to them. The first font map sets
        // Pango reading the font configuration on its own thread, which the
        // faces and the fonts' identity then wait for.
        (void)sharedPangoContext();
        for (const MemoryRange& range : heap)
            makeResident(range);
        openPinnedFaces();
        // Pictures with text kept from an earlier run are looked up by it.
        (void)installedFontsIdentity();
        makeResident(screen);
        cairo_surface_destroy(surface);
    });
}

Image Renderer::renderScreen(double scale)
{
    finishWaitingPictures();
    updateKeptScreen(scale, false);
    KeptScreen& k = kept();
    cairo_surface_t* s = newSurface(cairo_image_surface_get_width(k.surface), cairo_image_surface_get_height(k.surface));
    cairo_t* cr = cairo_create(s);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, k.surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return imageFromSurface(s, scale);
}

Image Renderer::renderWholeScreen(double scale)
{
    Rect screen = Screen::main().bounds();
    cairo_surface_t* s = newSurface(int(screen.width() * scale), int(screen.height() * scale));
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    drawScreen(cr);
    cairo_destroy(cr);
    return imageFromSurface(s, scale);
}

bool Renderer::writeScreenshot(const std::filesystem::path& path, double scale)
{
    return renderScreen(scale).writePNG(path);
}

}
