// The platform's action sheet already lists its buttons in the same order,
// with the cancel button last, carries the caller's custom content and tells
// its delegate "clicked" and then "dismissed"; it serves both forms.
#include "Classes/widgets/ActionSheetPresenter.h"

#include "platform/ui/ViewController.h"

namespace murrex {

using namespace platform::ui;

void showInViewConntroller(ActionSheet& sheet, ViewController& controller) { sheet.showInView(controller.view()); }

}
