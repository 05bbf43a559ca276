/*
 * Builds the tile from three layers added back to front: the gold frame, the head picture inset
 * within it, and the hidden name below.
 */
#include "Classes/games/gold/FamaleHead.h"

#include "platform/ui/Font.h"

namespace murrex {

using namespace platform::ui;

FamaleHead::FamaleHead(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::clear());
    auto border = make<ImageView>(Rect(0, 0, 63, 63));
    border->setImage(Image::named("famale_head_bg.png"));
    border->setBackgroundColor(Color::clear());
    addSubview(border);
    // Inset by 1.5 on each side (1.5 + 60 + 1.5 = 63), so the frame shows as a thin edge.
    m_FamaleHeadVW = make<ImageView>(Rect(1.5, 1.5, 60, 60));
    m_FamaleHeadVW->setCornerRadius(6);
    // Clipping makes the rounded corners cut the picture too.
    m_FamaleHeadVW->setClipsToBounds(true);
    m_FamaleHeadVW->setImage(Image::named("famale_gold_defult.png"));
    addSubview(m_FamaleHeadVW);
    m_FamaleName = make<Label>(Rect(0, 64, 63, 20));
    m_FamaleName->setFont(Font::systemFont(10));
    m_FamaleName->setTextColor(Color::rgb(79, 187, 164));
    m_FamaleName->setTextAlignment(TextAlignment::Center);
    m_FamaleName->setBackgroundColor(Color::clear());
    m_FamaleName->setAlpha(0);
    addSubview(m_FamaleName);
}

}
