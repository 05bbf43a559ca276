// The layout check's rules of what the drawn screen shows: an artwork
// placeholder or a blurred picture, text too close in colour to the
// ground it is drawn on (read from the screenshot), and paint a redraw
// left behind or missed (the kept screen against one drawn afresh).
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/internal/LayoutChecker.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/StatusBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace murrex::platform::ui::layoutcheck {

void Checker::checkImage(const Note& n, ImageView& view)
{
    if (!meaningful(n.visible))
        return;
    const Image& image = view.isHighlighted() && view.highlightedImage() ? view.highlightedImage() : view.image();
    if (!image)
        return;
    if (image.isPlaceholder()) {
        add(LayoutRule::Placeholder, n.view, "draws the placeholder of \"" + image.name() + "\"");
        return;
    }
    if (image.isStretchable() || image.pixelWidth() <= 2 || image.pixelHeight() <= 2 || looksUniform(image))
        return;
    Rect drawn = toScreen(n, &view, ImageView::contentRect(view.contentMode(), image.size(), view.bounds()));
    if (drawn.isEmpty())
        return;
    double density = std::min(image.pixelWidth() / drawn.width(), image.pixelHeight() / drawn.height());
    // Some softness is no fault (a photo a little larger than it was
    // taken); below three quarters of the screen's scale it is a blur.
    if (density < m_input.scale * 0.75 - 0.02)
        add(LayoutRule::LowScale, n.view, "\"" + image.name() + "\" " + std::to_string(image.pixelWidth()) + "x" + std::to_string(image.pixelHeight())
                + " pixels drawn over " + describe(drawn) + " points at scale " + std::to_string(int(m_input.scale)));
}

// A flat colour stretched over a view cannot blur.
bool Checker::looksUniform(const Image& image)
{
    uint32_t first = image.pixel(0, 0);
    for (double fx : { 0.0, 0.5, 0.99 })
        for (double fy : { 0.0, 0.5, 0.99 })
            if (image.pixel(int(image.pixelWidth() * fx), int(image.pixelHeight() * fy)) != first)
                return false;
    return true;
}

// Text a person cannot read for its colour: the text's colour (as
// faded by its view) against the ground a point and a half around its
// ink, read from the drawn screen (a tinted ground or a picture behind
// counts as it shows), by the contrast ratio of their luminances: 4.5:1
// for body text, 3:1 for large text. A disabled control's text is dimmed
// on purpose and asks nothing. Text under a dimming layer, a sheet or an
// alert is out of play, and so is ink a box drawn over it hides (a
// progress box over a list's rows, a button's face): a person sees the
// box, not the text.
void Checker::checkContrast()
{
    if (!m_input.drawn)
        return;
    m_pixels = m_input.drawn.pixels();
    m_pixelWidth = m_input.drawn.pixelWidth();
    m_pixelHeight = m_input.drawn.pixelHeight();
    m_pixelScale = m_input.drawn.scale();
    int top = 0;
    for (auto& n : m_notes)
        top = std::max(top, n.layer);
    for (auto& [view, ink] : m_labelInk) {
        const Note& n = m_notes[m_index[view]];
        if (n.layer < top || hiddenUnder(view) || inDisabledControl(view))
            continue;
        auto* label = static_cast<Label*>(view);
        judgeContrast(n, label->text(), m_colouredInk[view], label->fittedFont());
    }
    // Text a view draws itself, run by run.
    for (auto& [view, runs] : m_drawnText) {
        const Note& n = m_notes[m_index[view]];
        if (n.layer < top || inDisabledControl(view))
            continue;
        for (const DrawnRun& run : runs) {
            Rect all = run.ink.front();
            std::vector<std::pair<Color, Rect>> inks;
            for (const Rect& r : run.ink) {
                all = all.united(r);
                inks.push_back({ run.colour, r });
            }
            if (hiddenAfter(n, view, all))
                continue;
            size_t before = m_findings.size();
            judgeContrast(n, run.text, inks, run.font);
            if (m_findings.size() > before)
                break;
        }
    }
    StatusBar& bar = StatusBar::shared();
    if (m_input.statusBar && !bar.isHidden()) {
        // The clock, centred in the bar.
        Rect f = bar.frame();
        Rect clock(f.midX() - 20, f.y() + 5, 40, 10);
        Color ink = bar.style() == StatusBarStyle::LightContent ? Color::whiteColor() : Color::black();
        if (auto why = unreadable({ clock }, ink, 1, kReadableClock))
            m_findings.push_back({ LayoutRule::LowContrast, "StatusBar", "the clock: " + *why });
    }
}

void Checker::judgeContrast(const Note& n, const std::string& text, const std::vector<std::pair<Color, Rect>>& inks, const Font& font)
{
    double least = isLargeText(font) ? kLargeTextContrast : kBodyTextContrast;
    // Each colour the text is drawn in, against the ground around its
    // own ink.
    std::vector<std::pair<Color, std::vector<Rect>>> byColour;
    for (auto& [colour, rect] : inks) {
        if (underVeil(n, rect))
            continue;
        auto same = std::find_if(byColour.begin(), byColour.end(), [&](const auto& g) { return g.first == colour; });
        if (same == byColour.end())
            byColour.push_back({ colour, { rect } });
        else
            same->second.push_back(rect);
    }
    for (auto& [c, stretches] : byColour)
        if (auto why = unreadable(stretches, c, c.a * n.alpha, least, n.view)) {
            add(LayoutRule::LowContrast, n.view, quoted(text) + ": " + *why);
            break;
        }
}

Rect Checker::veilOf(const Note& n) const
{
    if (n.backdrop)
        return {};
    if (auto* hud = dynamic_cast<ProgressHUD*>(n.view))
        return toScreen(n, hud, hud->box()).intersection(n.visible);
    // A button's face drawn from a picture (a call key over a tab bar).
    if (auto* button = dynamic_cast<Button*>(n.view); button && n.alpha >= kHidingVeil) {
        const Image& face = button->backgroundImage(button->state());
        if (face && looksOpaque(face))
            return n.visible;
    }
    return n.view->backgroundColor().a * n.alpha >= kHidingVeil ? n.visible : Rect {};
}

// A view that draws its own text has its subviews drawn over it (a bar
// a tab panel holds over its names): they hide it like any view after.
bool Checker::underVeil(const Note& text, const Rect& ink) const
{
    const bool ownText = m_drawnText.count(text.view) > 0;
    for (size_t k = size_t(text.order) + 1; k < m_notes.size(); ++k) {
        const Note& o = m_notes[k];
        if (o.layer == text.layer && (ownText || !o.view->isDescendantOf(text.view)) && meaningful(veilOf(o).intersection(ink)))
            return true;
    }
    return false;
}

bool Checker::isLargeText(const Font& font)
{
    return font.size() >= kLargeText || (font.weight() == Font::Weight::Bold && font.size() >= kLargeBoldText);
}

bool Checker::inDisabledControl(const View* v)
{
    for (; v; v = v->superview())
        if (auto* control = dynamic_cast<const Control*>(v); control && !control->isEnabled())
            return true;
    return false;
}

std::optional<Checker::Rgb> Checker::pixelAt(double x, double y) const
{
    int px = int(std::floor(x * m_pixelScale)), py = int(std::floor(y * m_pixelScale));
    if (px < 0 || py < 0 || px >= m_pixelWidth || py >= m_pixelHeight)
        return std::nullopt;
    uint32_t argb = m_pixels[size_t(py) * size_t(m_pixelWidth) + size_t(px)];
    return Rgb { ((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0, (argb & 0xff) / 255.0 };
}

const View* Checker::fadedGroup(const View* v)
{
    const View* group = nullptr;
    for (; v; v = v->superview())
        if (v->alpha() < 0.999)
            group = v;
    return group;
}

const Image& Checker::unfadedDrawing(const View* group)
{
    auto it = m_unfaded.find(group);
    if (it == m_unfaded.end())
        it = m_unfaded.emplace(group, Renderer::renderView(const_cast<View&>(*group), m_pixelScale, false)).first;
    return it->second;
}

// The ground is the middle (by brightness) of what lies a point and a
// half around the ink. In a faded view the ink is the text's colour over
// the view's own ground, and the two together laid at the view's alpha
// over what lies under the view: the screen shows a blend of the ground
// with what is under it, and the text the same blend of its ink, so the
// two come closer than the text's colour faded over the ground shown.
std::optional<std::string> Checker::unreadable(const std::vector<Rect>& ink, const Color& text, double alpha, double least, const View* view)
{
    if (alpha < 0.02)
        return std::nullopt;
    struct Sample {
        double luminance;
        Rgb colour;
        Point at;
    };
    std::vector<Sample> ground;
    auto take = [&](double x, double y) {
        if (auto p = pixelAt(x, y))
            ground.push_back({ p->luminance(), *p, { x, y } });
    };
    for (const Rect& r : ink) {
        const double out = 1.5;
        for (double x = r.minX(); x <= r.maxX(); x += 1) {
            take(x, r.minY() - out);
            take(x, r.maxY() + out);
        }
        for (double y = r.minY(); y <= r.maxY(); y += 1) {
            take(r.minX() - out, y);
            take(r.maxX() + out, y);
        }
    }
    if (ground.size() < 8)
        return std::nullopt;
    std::nth_element(ground.begin(), ground.begin() + long(ground.size() / 2), ground.end(),
        [](const auto& a, const auto& b) { return a.luminance < b.luminance; });
    const Sample& middle = ground[ground.size() / 2];
    const Rgb g = middle.colour;
    const double a = std::clamp(alpha, 0.0, 1.0);
    Rgb shown { text.r * a + g.r * (1 - a), text.g * a + g.g * (1 - a), text.b * a + g.b * (1 - a) };
    const View* group = view ? fadedGroup(view) : nullptr;
    if (group && group->transform().isIdentity() && group->alpha() > 0.01) {
        // The view's own ground P (premultiplied, its cover pa) from the
        // view drawn unfaded; what lies under it U from the screen's ground
        // G = A·P + (1 − A·pa)·U; the ink inside the view the text's colour
        // at the alpha the views within leave over P, and that laid over U
        // at A as the screen lays it.
        const double A = group->alpha();
        const Image& own = unfadedDrawing(group);
        Rect b = group->bounds();
        Point local = group->convertPointFrom({ middle.at.x - m_notes[m_index[const_cast<View*>(view)]].origin.x,
                                                  middle.at.y - m_notes[m_index[const_cast<View*>(view)]].origin.y },
            nullptr);
        int px = int(std::floor((local.x - b.x()) * own.scale())), py = int(std::floor((local.y - b.y()) * own.scale()));
        if (own && px >= 0 && py >= 0 && px < own.pixelWidth() && py < own.pixelHeight()) {
            Color p = own.colorAt(px, py);
            const double pa = p.a, under = 1 - A * pa;
            if (under > 0.02) {
                const double t = std::clamp(a / A, 0.0, 1.0);
                auto channel = [&](double gc, double pc, double tc) {
                    const double pp = pc * pa;
                    const double u = std::clamp((gc - A * pp) / under, 0.0, 1.0);
                    const double inside = t * tc + (1 - t) * pp;
                    const double cover = t + (1 - t) * pa;
                    return std::clamp(A * inside + (1 - A * cover) * u, 0.0, 1.0);
                };
                shown = { channel(g.r, p.r, text.r), channel(g.g, p.g, text.g), channel(g.b, p.b, text.b) };
            }
        }
    }
    const double lt = shown.luminance(), lg = g.luminance();
    const double ratio = (std::max(lt, lg) + 0.05) / (std::min(lt, lg) + 0.05);
    if (ratio >= least)
        return std::nullopt;
    auto hex = [](const Rgb& c) {
        char s[8];
        std::snprintf(s, sizeof s, "#%02x%02x%02x", int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255)));
        return std::string(s);
    };
    char detail[160];
    std::snprintf(detail, sizeof detail, "%s on %s stands out %.2f:1 from the ground it is drawn on (%.1f:1 at least)", hex(shown).c_str(),
        hex(g).c_str(), ratio, least);
    return std::string(detail);
}

// The screen as the renderer keeps it, redrawn area by area, must be
// the screen drawn afresh: where they differ, a view changed how it
// draws without asking to be drawn again, and a person sees what it
// drew before (a box's old edges) or misses what it draws now.
void Checker::checkLeftoverPaint()
{
    const Image& kept = m_input.drawn;
    const Image& whole = m_input.wholeDrawn;
    if (!kept || !whole || kept.pixelWidth() != whole.pixelWidth() || kept.pixelHeight() != whole.pixelHeight())
        return;
    const std::vector<uint32_t> a = kept.pixels(), b = whole.pixels();
    const int w = kept.pixelWidth(), h = kept.pixelHeight();
    const double s = kept.scale();
    // A view in the middle of an animation (a spinner turning) moved on
    // between the two drawings; what it covers, turned, is not compared.
    std::vector<Rect> moving;
    for (auto& n : m_notes)
        if (meaningful(n.visible) && Animator::hasAnimations(*n.view)) {
            double reach = std::max(n.visible.width(), n.visible.height()) * 0.25 + 2;
            moving.push_back(Rect(n.visible.x() - reach, n.visible.y() - reach, n.visible.width() + 2 * reach, n.visible.height() + 2 * reach));
        }
    // The status bar's clock reads the time as each drawing is made: a
    // minute may turn between the two.
    StatusBar& bar = StatusBar::shared();
    if (m_input.statusBar && !bar.isHidden())
        moving.push_back(bar.frame());
    auto isMoving = [&](int x, int y) {
        Point p { (x + 0.5) / s, (y + 0.5) / s };
        return std::any_of(moving.begin(), moving.end(), [&](const Rect& r) { return r.contains(p); });
    };
    int x0 = w, y0 = h, x1 = -1, y1 = -1, count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t p = a[size_t(y) * size_t(w) + size_t(x)], q = b[size_t(y) * size_t(w) + size_t(x)];
            if (p == q)
                continue;
            int most = 0;
            for (int shift : { 0, 8, 16 })
                most = std::max(most, std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)));
            if (most <= kPaintSlack || isMoving(x, y))
                continue;
            ++count;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    if (count < kLeftoverPixels)
        return;
    Rect area(x0 / s, y0 / s, (x1 - x0 + 1) / s, (y1 - y0 + 1) / s);
    // Named after the smallest view that holds all of it.
    const Note* at = nullptr;
    for (auto& n : m_notes)
        if (covers(n.visible, area, 1) && (!at || n.visible.width() * n.visible.height() <= at->visible.width() * at->visible.height()))
            at = &n;
    std::string detail = std::to_string(count) + " pixels in " + describe(area) + " differ from the screen drawn afresh";
    if (at)
        add(LayoutRule::LeftoverPaint, at->view, detail);
    else
        m_findings.push_back({ LayoutRule::LeftoverPaint, "Screen", detail });
}

}
