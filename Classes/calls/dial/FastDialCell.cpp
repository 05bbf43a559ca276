// The search line's labels.
#include "Classes/calls/dial/FastDialCell.h"
#include "Classes/widgets/KeywordHighlight.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace murrex {

using namespace platform::ui;

// Shows one search result in three labels. The constructor prepares only the selection background;
// initUI must run before labelName, labelTel or labelNumber has a label to return, and further
// calls to it change nothing.
FastDialCell::FastDialCell()
    : OpenCell("_FastDialCell_")
{
    m_bInitUI = false;
    auto selected = make<ImageView>(contentView()->frame());
    selected->setImage(Image::named("cell_bg").stretchable(5, 50));
    setSelectedBackgroundView(selected);
}

void FastDialCell::initUI()
{
    if (m_bInitUI)
        return;
    m_bInitUI = true;
    const Color keyword = keywordHighlightGreen();

    // Moves the matched text to x 92 + 40 = 132, just clear of the name, which spans 15 to 130.
    Rect tel = m_layoutTel;
    tel.origin.x += 40;
    tel.origin.y = 8;
    m_tel = make<CustomLabel>(tel);
    m_tel->setBackgroundColor(Color::clear());
    m_tel->setFont(Font::boldSystemFont(17));
    m_tel->cnv_setUIlabelTextColor(Color::hex(0x6a6a6a), keyword, Font::systemFont(14));

    Rect name = m_layoutName;
    name.origin.y = 8;
    m_name = make<Label>(name);
    m_name->setFont(Font::boldSystemFont(16));
    m_name->setBackgroundColor(Color::clear());

    // Reuses the name's column; y 26 is where the name ends, 8 + 18.
    Rect number = m_layoutName;
    number.origin.y = 26;
    m_number = make<CustomLabel>(number);
    m_number->setBackgroundColor(Color::clear());
    m_number->cnv_setUIlabelTextColor(Color::hex(0x6a6a6a), keyword, Font::systemFont(14));

    contentView()->addSubview(m_tel);
    contentView()->addSubview(m_name);
    contentView()->addSubview(m_number);
}

}
