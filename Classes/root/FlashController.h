// The launch page: the start picture the phone shows while the application
// starts, kept by the root for the run. Nothing presents it; the tab
// screen's first display hides its label. Its picture is made only while
// the page is shown. (The review accounts' direct-call
// offer is the root's alone, so a failed free call asks once, not twice.)
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace murrex {

class FlashController final : public platform::ui::ViewController {
public:
    // The well-known launch page of the run (set when its view loads).
    static FlashController* shared();

    ~FlashController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void hideLabel();
    platform::ui::Label* label() const { return _lab.get(); }
    platform::ui::ImageView* imageView() const { return _uiImageView.get(); }

private:
    platform::ui::Ref<platform::ui::Label> _lab;
    platform::ui::Ref<platform::ui::ImageView> _uiImageView;
};

}
