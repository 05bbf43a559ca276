// A window: the root of a view tree on the screen, at a level. Normal
// windows hold the application; a window at StatusBar level or above
// covers the status bar (alerts, overlays).
#pragma once

#include "platform/ui/View.h"

namespace murrex::platform::ui {

namespace WindowLevel {
constexpr double Normal = 0;
constexpr double StatusBar = 1000;
constexpr double Alert = 2000;
}

class Window : public View {
public:
    Window();
    explicit Window(Rect frame);
    ~Window() override;
    const char* className() const override { return "Window"; }

    double windowLevel() const { return m_level; }
    void setWindowLevel(double level);

    // Puts the window on the screen and makes it the key window.
    void makeKeyAndVisible();
    void makeKey();
    bool isKeyWindow() const;
    // On the screen: shown and not hidden.
    bool isOnScreen() const { return m_onScreen && !isHidden(); }
    Window* asWindow() override { return this; }
    bool isWindowOnScreen() const override { return isOnScreen(); }
    // Takes the window off the screen (the screen stops holding it).
    void close();

    ViewController* rootViewController() const { return m_rootViewController.get(); }
    void setRootViewController(Ref<ViewController> controller);

    void layoutSubviews() override;

private:
    friend class Screen;
    double m_level { WindowLevel::Normal };
    bool m_onScreen { false };
    Ref<ViewController> m_rootViewController;
};

}
