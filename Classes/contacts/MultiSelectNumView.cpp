/*
 * Hands one number to the delegate, at once when there is no real choice, otherwise after a tap on
 * the sheet. The list is kept in _numList because the tap arrives later with only a button index.
 */
#include "Classes/contacts/MultiSelectNumView.h"

namespace murrex {

using namespace platform::ui;

namespace {

constexpr size_t kMostButtons = 5;

}

MultiSelectNumView& MultiSelectNumView::sharedInstance()
{
    static MultiSelectNumView* instance = new MultiSelectNumView;
    return *instance;
}

void MultiSelectNumView::showSelectView(std::vector<std::string> numbers, View* over)
{
    _numList = std::move(numbers);
    bool oneOfTwoEmpty = _numList.size() == 2 && (_numList[0].empty() || _numList[1].empty());
    if (_numList.size() == 1 || oneOfTwoEmpty) {
        // Of two entries the one that is not empty is meant.
        std::string chosen = _numList[0].empty() && _numList.size() == 2 ? _numList[1] : _numList[0];
        if (m_delegate)
            m_delegate->GiveSelectedNum(chosen);
        return;
    }
    auto sheet = make<ActionSheet>("请选择号码\n");
    size_t buttons = std::min(_numList.size(), kMostButtons);
    for (size_t i = 0; i < buttons; ++i)
        sheet->addButton(_numList[i]);
    // Cancel is added after the numbers, so with three numbers its index is 3, which the tap
    // handler's range check rejects.
    sheet->setCancelButtonIndex(sheet->addButton("取消"));
    sheet->onClick = [this](int index) { actionSheetClickedButtonAtIndex(index); };
    m_actionSheet = sheet;
    sheet->showInView(over);
}

void MultiSelectNumView::hideActionSheet()
{
    if (!m_actionSheet)
        return;
    // Moving the reference out empties m_actionSheet before the dismissal, so a repeated call
    // returns early, while the local one keeps the sheet alive.
    auto sheet = std::move(m_actionSheet);
    if (sheet->isVisible())
        sheet->dismissWithClickedButtonIndex(0, true);
}

void MultiSelectNumView::actionSheetClickedButtonAtIndex(int index)
{
    size_t n = std::min(_numList.size(), kMostButtons);
    if (index < 0 || static_cast<size_t>(index) >= n)
        return;
    if (m_delegate)
        m_delegate->GiveSelectedNum(_numList[static_cast<size_t>(index)]);
}

}
