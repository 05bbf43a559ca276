// A rotation test screen: no screen of the application opens it (a test or
// a driver script does, by its class name). It paints itself black, then
// runs its rotation handler once for landscape (orientation 3, 0.25 s): the
// view turns orange and takes its width and height swapped, each step
// written to the log. It allows every orientation; its back button asks
// the root to hide it ("HideTestRotateViewController").
#pragma once

#include "Classes/shell/ScreenRegistry.h"

#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <string>

namespace murrex {

class TestRotateViewController final : public platform::ui::ViewController {
public:
    static constexpr int kLandscapeRight = 3;
    static constexpr int kAllOrientations = 30;

    // Where its log lines go (default: the application log on the console).
    explicit TestRotateViewController(std::function<void(const std::string&)> log = {});

    void viewDidLoad() override;
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration);
    bool shouldAutorotateToInterfaceOrientation(int) const { return true; }
    int supportedInterfaceOrientations() const { return kAllOrientations; }
    void goBack();
    // What the back button does besides logging (the registration hides the
    // screen through its router).
    std::function<void()> onBack;

    platform::ui::Button* backButton() const { return m_back.get(); }
    // A frame as the log writes it: "{{x, y}, {w, h}}".
    static std::string rectText(const platform::ui::Rect& rect);

private:
    void log(const std::string& line) const;

    std::function<void(const std::string&)> m_log;
    platform::ui::Ref<platform::ui::Button> m_back;
};

// Registers the test screen under its class name, hidden by
// "HideTestRotateViewController".
void registerTestRotateScreen(ScreenRegistry& registry);

}
