// The base controller of the four tab pages, and the image picker that
// hides the application's own status-bar view while it shows.
#pragma once

#include "platform/ui/ImagePickerController.h"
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

}
