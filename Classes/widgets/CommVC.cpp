// The status-bar view belongs to the application delegate; the widgets
// reach it through their hooks.
#include "Classes/widgets/CommVC.h"

#include "Classes/widgets/SystemVersion.h"
#include "Classes/widgets/WidgetHooks.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

namespace murrex {

using namespace platform::ui;

CommVC::~CommVC() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

namespace {

void setStatusBarViewHidden(bool hidden)
{
    if (!isIOS7OrLater() || !widgetHooks().statusBarView)
        return;
    if (View* bar = widgetHooks().statusBarView())
        bar->setHidden(hidden);
}

}

void HideStatusImagePickerController::viewWillAppear(bool animated)
{
    ImagePickerController::viewWillAppear(animated);
    setStatusBarViewHidden(true);
}

void HideStatusImagePickerController::viewWillDisappear(bool animated)
{
    ImagePickerController::viewWillDisappear(animated);
    setStatusBarViewHidden(false);
}

}
