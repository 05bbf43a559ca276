// A view that draws text of its own in draw() (a text field, a text view,
// a keypad's keys) rather than through a label says what it draws: each run
// of text with the style and the rect it is drawn in (in the view's bounds,
// as GraphicsContext::drawText takes them). The layout check reads its
// colour against the ground like a label's. A view draws its text from
// these same runs, so what the check reads is what shows.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/TextStyle.h"

#include <optional>
#include <string>
#include <vector>

namespace murrex::platform::ui {

struct TextRun {
    std::string text;
    TextStyle style;
    Rect rect;
    std::optional<Rect> clip; // where the view clips the run, if it does
};

class DrawsText {
public:
    virtual std::vector<TextRun> drawnText() const = 0;

protected:
    ~DrawsText() = default;
};

}
