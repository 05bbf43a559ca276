// The status-bar view belongs to the application delegate; the widgets
// reach it through their hooks.
#include "Classes/widgets/CommVC.h"

#include "Classes/widgets/SystemVersion.h"
#include "Classes/widgets/WidgetHooks.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/StatusBar.h"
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

Ref<ImagePickerController> makeImagePicker(ImagePickerSource source)
{
    Ref<ImagePickerController> picker;
    if (source == ImagePickerSource::Camera)
        picker = make<HideStatusImagePickerController>();
    else
        picker = make<ImagePickerController>();
    picker->setSourceType(source);
    picker->setAllowsEditing(false);
    return picker;
}

ImagePickerStack::ImagePickerStack(Ref<ImagePickerController> picker)
    : NavigationController(std::move(picker))
{
    setDelegate(this);
    // The first screen is in place before the stack shows: styled now.
    style();
}

ImagePickerController* ImagePickerStack::picker() const
{
    return viewControllers().empty() ? nullptr : dynamic_cast<ImagePickerController*>(viewControllers().front().get());
}

void ImagePickerStack::willShowViewController(NavigationController&, ViewController&, bool) { style(); }

void ImagePickerStack::style()
{
    NavigationBar* bar = navigationBar();
    // One solid colour: nothing of the screen shows through it.
    bar->setBarTintColor(barColor());
    bar->setTitleColor(Color::whiteColor());
    // The buttons' blue, light enough to read on the dark bar (4.5:1).
    bar->setTintColor(Color::hex(0x469eff));
    if (auto* shown = picker(); shown && shown->sourceType() != ImagePickerSource::Camera)
        StatusBar::shared().setStyle(StatusBarStyle::LightContent);
}

}
