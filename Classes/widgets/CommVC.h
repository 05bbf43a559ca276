// The base controller of the four tab pages, the image picker that hides
// the application's own status-bar view while it shows, and the navigation
// stack every picture picker is presented in.
#pragma once

#include "platform/ui/ImagePickerController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace murrex {

class CommVC : public platform::ui::ViewController {
public:
    CommVC() = default;
    // Stops observing the status-bar frame changes its pages react to.
    ~CommVC() override;
};

class HideStatusImagePickerController : public platform::ui::ImagePickerController {
public:
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
};

// A picture picker of the source, editing off: the camera's hides the
// status-bar view while it shows.
platform::ui::Ref<platform::ui::ImagePickerController> makeImagePicker(platform::ui::ImagePickerSource source);

// The stack a picture picker is presented in, so that the picker's 取消
// shows in the bar. Every screen it shows gets the dark opaque bar with a
// white title; a photo-library picker turns the status bar's text light.
class ImagePickerStack final : public platform::ui::NavigationController,
                               private platform::ui::NavigationControllerDelegate {
public:
    explicit ImagePickerStack(platform::ui::Ref<platform::ui::ImagePickerController> picker);
    // The picker at the bottom of the stack.
    platform::ui::ImagePickerController* picker() const;

    // The picker's bar colour.
    static platform::ui::Color barColor() { return platform::ui::Color::rgb(50, 50, 57); }

private:
    void willShowViewController(platform::ui::NavigationController&, platform::ui::ViewController&, bool animated) override;
    void style();
};

}
