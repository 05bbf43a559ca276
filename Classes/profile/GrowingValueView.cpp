/*
 * Draws a level badge: the text "LV" with a number, and a row of crown, sun, mouth and star icons
 * that spell the same number in base six. levelOf turns the stored value's text into the level and
 * icon counts, placement turns those into x positions, and draw paints them. Nothing is cached, so
 * each drawing works from the current value, draw type and width.
 */
#include "Classes/profile/GrowingValueView.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Text.h"

#include <cmath>
#include <cstdlib>

namespace murrex {

using namespace platform::ui;

namespace {

constexpr double kIcon = 16;

TextStyle levelStyle()
{
    TextStyle style;
    style.font = Font::boldSystemFont(13);
    style.color = Color::rgb(235, 0, 0);
    return style;
}

}

GrowingValueView::GrowingValueView(Rect frame)
    : View(frame)
    , m_crown(Image::named("lvCrown"))
    , m_sun(Image::named("sun"))
    , m_mouth(Image::named("mouth"))
    , m_star(Image::named("star"))
{
    setUserInteractionEnabled(false);
}

// Text without a leading number counts as 0 and gives LV0. The level is the whole part of sqrt(g /
// 4 + 4) - 2: 20 gives sqrt(9) - 2 = 1, and 48 gives 2. A negative sum is caught before the root,
// which would not be a number.
GrowingValueView::Level GrowingValueView::levelOf(const std::string& growingValue)
{
    long g = std::strtol(growingValue.c_str(), nullptr, 10);
    Level out;
    double inner = g / 4.0 + 4;
    out.level = inner < 0 ? 0 : std::labs(static_cast<long>(std::trunc(std::sqrt(inner) - 2)));
    long l = out.level;
    // A star is worth 1, a mouth 6, a sun 36 and a crown 216, so level 259 shows one of each.
    out.crowns = l / 216;
    out.suns = (l - 216 * out.crowns) / 36;
    out.mouths = (l - 216 * out.crowns - 36 * out.suns) / 6;
    out.stars = l - 216 * out.crowns - 36 * out.suns - 6 * out.mouths;
    out.text = "LV" + std::to_string(out.level);
    return out;
}

// For draw type 0 the row is filled from the right edge: at width 100 two icons sit at 84 and 68,
// and the text ends at 68. Otherwise the text starts at 0 and the icons follow it.
GrowingValueView::Placement GrowingValueView::placement(double width) const
{
    Level level = levelOf(m_growingVlaue);
    Placement out;
    out.textWidth = text::measure(level.text, Font::boldSystemFont(13)).width;
    long icons = level.crowns + level.suns + level.mouths + level.stars;
    if (m_drawType == 0) {
        double x = width - kIcon;
        for (long i = 0; i < icons; ++i, x -= kIcon)
            out.iconX.push_back(x);
        double textEnd = icons ? out.iconX.back() : width;
        out.textX = textEnd - out.textWidth;
    } else {
        out.textX = 0;
        for (long i = 0; i < icons; ++i)
            out.iconX.push_back(out.textWidth + kIcon * i);
    }
    return out;
}

void GrowingValueView::draw(GraphicsContext& g)
{
    Level level = levelOf(m_growingVlaue);
    Placement where = placement(bounds().width());
    // Right anchoring draws stars first, from the right; left anchoring
    // crowns first, from the left.
    std::vector<const Image*> icons;
    auto add = [&](long count, const Image& image) {
        for (long i = 0; i < count; ++i)
            icons.push_back(&image);
    };
    // The order must match the direction in which placement lists its positions; both arrangements
    // then read crowns to stars from left to right.
    if (m_drawType == 0) {
        add(level.stars, m_star);
        add(level.mouths, m_mouth);
        add(level.suns, m_sun);
        add(level.crowns, m_crown);
    } else {
        add(level.crowns, m_crown);
        add(level.suns, m_sun);
        add(level.mouths, m_mouth);
        add(level.stars, m_star);
    }
    for (size_t i = 0; i < icons.size() && i < where.iconX.size(); ++i)
        g.drawImage(*icons[i], { where.iconX[i], 0, kIcon, kIcon });
    for (const TextRun& run : drawnText())
        g.drawText(run.text, run.rect, run.style);
}

std::vector<TextRun> GrowingValueView::drawnText() const
{
    Placement where = placement(bounds().width());
    return { { levelOf(m_growingVlaue).text, levelStyle(), { where.textX, 0, where.textWidth, kIcon } } };
}

}
