// How a block of plain text is set: font, colour, alignment, wrapping.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace murrex::platform::ui {

enum class TextAlignment { Left, Center, Right, Justified, Natural };

enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

struct TextStyle {
    Font font;
    Color color { Color::black() };
    TextAlignment alignment { TextAlignment::Left };
    LineBreakMode lineBreak { LineBreakMode::WordWrap };
    int numberOfLines { 0 }; // 0: as many as needed
    double lineSpacing { 0 };
};

}
