/*
 * Builds a text view with a hidden button behind it and fits their shared height to the text. The
 * parts are made on demand by build, which both the layout pass and SetAdjFrame call, so either
 * may come first. SetAdjFrame then turns the measured text height into a row count and resizes on
 * a change.
 */
#include "Classes/widgets/InputView.h"

#include "platform/ui/Text.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

void InputView::layoutSubviews()
{
    View::layoutSubviews();
    build();
}

void InputView::build()
{
    // The flag keeps repeated layout passes from adding the parts twice.
    if (m_addFlag)
        return;
    m_addFlag = true;
    m_btnBg = make<Button>(Rect(18, 7, 230, 30), ButtonType::Custom);
    m_btnBg->setCornerRadius(5);
    m_btnBg->setHidden(true);
    addSubview(m_btnBg);
    m_textMsg = make<TextView>(Rect(18, 6, 230, 30));
    m_textMsg->setFont(Font::systemFont(15));
    m_textMsg->setBackgroundColor(Color::whiteColor());
    m_textMsg->setTextAlignment(TextAlignment::Left);
    m_textMsg->setEditable(true);
    m_textMsg->setCornerRadius(5);
    addSubview(m_textMsg);
}

void InputView::SetAdjFrame()
{
    build();
    const std::string& text = m_textMsg->text();
    int rows = 1;
    if (!text.empty()) {
        TextStyle style;
        style.font = Font::systemFont(16);
        Size measured = text::measure(text, style, { 220, 1000 });
        // Whole 20-point rows, held to 1 to 4: a measured 45 gives 2 rows and a height of 50,
        // while 130 gives 4 rows and 90.
        rows = std::clamp(static_cast<int>(measured.height / 20), 1, kMaxRows);
    }
    if (m_lastRowCount != 0 && rows != m_lastRowCount) {
        double height = (rows - 1) * 20 + 30;
        for (View* part : { static_cast<View*>(m_btnBg.get()), static_cast<View*>(m_textMsg.get()) }) {
            Rect f = part->frame();
            part->setFrame(Rect(f.x(), f.y(), f.width(), height));
        }
    }
    m_lastRowCount = rows;
}

}
