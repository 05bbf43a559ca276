// A bubble view with its own menu: a long press opens an action sheet
// (copy, delete, and resend for a message that is sending or failed), and
// the choice is posted as "weters" with the view, for an observer to carry
// out. The view itself copies, deletes or resends nothing.
#pragma once

#include "Classes/common/TalkMsg.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

#include <optional>

namespace murrex {

inline constexpr const char* kBubbleViewMenuNotification = "weters";

class KXBubbleView : public platform::ui::View, public platform::ui::ActionSheetDelegate {
public:
    explicit KXBubbleView(platform::ui::Rect frame);
    const char* className() const override { return "KXBubbleView"; }

    // The message the menu is about (kept by value, never by address).
    std::optional<TalkMsg> dict;
    // The choice: 0 copy, 1 delete, 2 resend; -1 before any.
    int menuCommand { -1 };

    void handleLongPress(platform::ui::GestureRecognizer& recognizer);
    void actionSheetClickedButtonAtIndex(platform::ui::ActionSheet& sheet, int index) override;
    platform::ui::ActionSheet* sheet() const { return m_sheet.get(); }

private:
    platform::ui::Ref<platform::ui::ActionSheet> m_sheet;
};

}
