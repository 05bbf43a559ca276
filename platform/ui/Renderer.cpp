// The view tree to pixels.
#include "platform/ui/Renderer.h"
#include "platform/ui/Animator.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/Cairo.h"
#include "platform/ui/internal/TextEngine.h"

#include "platform/foundation/Clock.h"

#include <cmath>
#include <ctime>

namespace murrex::platform::ui {

namespace {

void drawView(cairo_t* cr, View& view)
{
    if (view.isHidden())
        return;
    Animator::Presentation p = Animator::presentation(view);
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
    if (group)
        cairo_push_group(cr);

    double radius = view.cornerRadius();
    if (!view.shadowColor().isClear() && !p.backgroundColor.isClear()) {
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
    if (!p.backgroundColor.isClear()) {
        cairo_set_source_rgba(cr, p.backgroundColor.r, p.backgroundColor.g, p.backgroundColor.b, p.backgroundColor.a);
        roundedRectPath(cr, b, radius);
        cairo_fill(cr);
    }
    cairo_save(cr);
    if (view.clipsToBounds()) {
        roundedRectPath(cr, b, radius);
        cairo_clip(cr);
    }
    {
        GraphicsContext g(cr);
        cairo_save(cr);
        view.draw(g);
        cairo_restore(cr);
        view.clearNeedsDisplay();
    }
    auto subs = view.subviews();
    for (auto& sub : subs)
        drawView(cr, *sub);
    cairo_restore(cr);
    if (view.borderWidth() > 0 && !view.borderColor().isClear()) {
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

void drawStatusBar(cairo_t* cr)
{
    StatusBar& bar = StatusBar::shared();
    if (bar.isHidden())
        return;
    Rect f = bar.frame();
    Color ink = bar.style() == StatusBarStyle::LightContent ? Color::whiteColor() : Color::black();
    std::time_t t = std::chrono::system_clock::to_time_t(wallNow());
    std::tm local {};
    localtime_r(&t, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M", &local);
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
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(steadyNow().time_since_epoch()).count();
        const int lead = int((ms / 83) % 12);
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

}

void Renderer::drawTree(void* context, View& view)
{
    auto* cr = static_cast<cairo_t*>(context);
    layoutTree(view);
    drawView(cr, view);
}

void Renderer::drawScreen(void* context)
{
    auto* cr = static_cast<cairo_t*>(context);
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
        drawTree(cr, *w);
    }
    if (!barDrawn)
        drawStatusBar(cr);
}

Image Renderer::renderView(View& view, double scale)
{
    view.layoutIfNeeded();
    Rect b = view.bounds();
    cairo_surface_t* s = newSurface(int(std::ceil(b.width() * scale)), int(std::ceil(b.height() * scale)));
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    // Place the view's own bounds at the origin, whatever its center.
    Animator::Presentation p = Animator::presentation(view);
    cairo_translate(cr, -p.center.x + b.width() / 2, -p.center.y + b.height() / 2);
    drawView(cr, view);
    cairo_destroy(cr);
    return imageFromSurface(s, scale);
}

Image Renderer::renderScreen(double scale)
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
