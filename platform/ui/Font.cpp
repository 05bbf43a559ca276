// Fonts resolve through Pango's description strings.
#include "platform/ui/Font.h"
#include "platform/ui/internal/TextEngine.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <tuple>

namespace murrex::platform::ui {

Font Font::named(std::string_view name, double size)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    Weight weight = Weight::Regular;
    if (lower.find("bold") != std::string::npos || lower.find("heavy") != std::string::npos)
        weight = Weight::Bold;
    else if (lower.find("medium") != std::string::npos)
        weight = Weight::Medium;
    else if (lower.find("light") != std::string::npos || lower.find("thin") != std::string::npos)
        weight = Weight::Light;
    bool italic = lower.find("italic") != std::string::npos || lower.find("oblique") != std::string::npos;
    return Font(size, weight, italic);
}

std::string Font::description() const
{
    std::string d = m_family;
    switch (m_weight) {
    case Weight::Light: d += " Light"; break;
    case Weight::Medium: d += " Medium"; break;
    case Weight::Bold: d += " Bold"; break;
    case Weight::Regular: break;
    }
    if (m_italic)
        d += " Italic";
    d += " " + std::to_string(int(std::lround(m_size))) + "px";
    return d;
}

namespace {

PangoFontMetrics* metricsOf(const Font& font)
{
    LayoutHandle h = makeLayout("", TextStyle { font }, 0);
    PangoContext* ctx = pango_layout_get_context(h.layout);
    PangoFontDescription* desc = newFontDescription(font);
    PangoFontMetrics* m = pango_context_get_metrics(ctx, desc, nullptr);
    pango_font_description_free(desc);
    return m;
}

}

double Font::ascender() const
{
    PangoFontMetrics* m = metricsOf(*this);
    double v = pango_font_metrics_get_ascent(m) / double(PANGO_SCALE);
    pango_font_metrics_unref(m);
    return v;
}

double Font::descender() const
{
    PangoFontMetrics* m = metricsOf(*this);
    double v = pango_font_metrics_get_descent(m) / double(PANGO_SCALE);
    pango_font_metrics_unref(m);
    return v;
}

double Font::lineHeight() const
{
    // The height of one laid-out line, the figure that wrapping uses. Every
    // label asks on each layout and draw; a font's line is laid out once per
    // thread (the fonts do not change while the app runs).
    thread_local std::map<std::tuple<std::string, double, Weight, bool>, double> known;
    auto key = std::make_tuple(m_family, m_size, m_weight, m_italic);
    if (auto it = known.find(key); it != known.end())
        return it->second;
    LayoutHandle h = makeLayout("Ag", TextStyle { *this }, 0);
    double height = layoutSize(h).height;
    known.emplace(std::move(key), height);
    return height;
}

}
