// Shows an action sheet from a controller: in its view before iOS 8, as
// the buttons of an action-sheet style alert controller from iOS 8 on.
#pragma once

#include "platform/ui/ActionSheet.h"

#include <string>
#include <vector>

namespace murrex {

// One button of the sheet as the iOS 8 form offers it.
struct SheetAction {
    std::string title;
    bool cancelStyle { false };
};

// The actions the iOS 8 form makes for a sheet: one per button, the last in
// cancel style; none when the delegate answers neither callback.
std::vector<SheetAction> sheetActions(const platform::ui::ActionSheet& sheet, bool delegateAnswers);

void showInViewConntroller(platform::ui::ActionSheet& sheet, platform::ui::ViewController& controller);

}
