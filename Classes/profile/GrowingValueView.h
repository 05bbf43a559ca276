// The growth level drawn from a growth value: the text "LV<level>" in bold
// red and the level in icons worth 216 (crowns), 36 (suns), 6 (mouths) and
// 1 (stars), anchored at the right edge (draw type 0) or the left.
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/DrawnText.h"
#include "platform/ui/View.h"

#include <string>

namespace murrex {

class GrowingValueView : public platform::ui::View, public platform::ui::DrawsText {
public:
    explicit GrowingValueView(platform::ui::Rect frame);
    const char* className() const override { return "GrowingValueView"; }

    void setGrowingVlaue(std::string value) { m_growingVlaue = std::move(value); }
    const std::string& growingVlaue() const { return m_growingVlaue; }
    void setDrawType(unsigned type) { m_drawType = type; }
    unsigned drawType() const { return m_drawType; }

    struct Level {
        long level { 0 };
        long crowns { 0 }, suns { 0 }, mouths { 0 }, stars { 0 };
        std::string text; // "LV<level>"
    };
    // The level of a growth value: |trunc(sqrt(g / 4 + 4) - 2)|, 0 when
    // g / 4 + 4 is negative; g is the leading integer of the text.
    static Level levelOf(const std::string& growingValue);
    // Where the text and the icons go (x of the text, x of each icon in
    // drawing order) for the current value and type, in a width.
    struct Placement {
        double textX { 0 };
        double textWidth { 0 };
        std::vector<double> iconX;
    };
    Placement placement(double width) const;

    void draw(platform::ui::GraphicsContext& g) override;
    std::vector<platform::ui::TextRun> drawnText() const override;

private:
    std::string m_growingVlaue;
    unsigned m_drawType { 0 };
    platform::ui::Image m_crown, m_sun, m_mouth, m_star;
};

}
