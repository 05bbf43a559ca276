// The platform's action sheet already lists its buttons in the same order,
// with the cancel button last, and carries the caller's custom content; it
// serves both forms.
#include "Classes/widgets/ActionSheetPresenter.h"

#include "platform/ui/ViewController.h"

namespace murrex {

using namespace platform::ui;

std::vector<SheetAction> sheetActions(const ActionSheet& sheet, bool delegateAnswers)
{
    std::vector<SheetAction> out;
    if (!delegateAnswers)
        return out;
    const int count = sheet.numberOfButtons();
    for (int i = 0; i < count; ++i)
        out.push_back({ sheet.buttonTitleAtIndex(i), i == count - 1 });
    return out;
}

void showInViewConntroller(ActionSheet& sheet, ViewController& controller) { sheet.showInView(controller.view()); }

}
