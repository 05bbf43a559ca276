/*
 * The sheet reports an index, the title at that index is matched against the command list, and the
 * position found goes out as menuCommand.
 */
#include "Classes/chat/messages/KXBubbleView.h"

#include "platform/foundation/NotificationCenter.h"

namespace murrex {

using namespace platform::ui;

KXBubbleView::KXBubbleView(Rect frame) : View(frame)
{
    auto press = make<LongPressGestureRecognizer>([this](GestureRecognizer& r) { handleLongPress(r); });
    press->setMinimumPressDuration(0.5);
    addGestureRecognizer(press);
}

void KXBubbleView::handleLongPress(GestureRecognizer& recognizer)
{
    // Only Began opens a sheet, so later states of the same press do not open another.
    if (recognizer.state() != GestureState::Began)
        return;
    std::vector<std::string> items { "拷贝", "删除" };
    if (dict && (dict->status == ChatMessageStatusSending || dict->status == ChatMessageStatusFailed))
        items.push_back("重发");
    m_sheet = make<ActionSheet>("", this, "取消", "", items);
    m_sheet->showInView(this);
}

void KXBubbleView::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index)
{
    if (index == sheet.cancelButtonIndex() || index < 0)
        return;
    // Positions here are the menuCommand values, and the strings must equal the titles in
    // handleLongPress, or a tap posts nothing.
    static const char* const commands[] = { "拷贝", "删除", "重发" };
    const std::string title = sheet.buttonTitleAtIndex(index);
    for (int i = 0; i < 3; ++i) {
        if (title == commands[i]) {
            // Set before the post, because an observer reads the choice from the posted view.
            menuCommand = i;
            platform::NotificationCenter::defaultCenter().post(kBubbleViewMenuNotification, std::static_pointer_cast<KXBubbleView>(ref()));
            return;
        }
    }
}

}
