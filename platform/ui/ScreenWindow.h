// The phone's screen as a window on the desktop (SDL2): the same renderer
// draws into it, the mouse acts as a finger and the keyboard types into the
// first responder. Its events are pumped from the main run loop.
#pragma once

#include <functional>
#include <memory>

namespace murrex::platform::ui {

class ScreenWindow {
public:
    ScreenWindow();
    ~ScreenWindow();
    ScreenWindow(const ScreenWindow&) = delete;
    ScreenWindow& operator=(const ScreenWindow&) = delete;

    // True when there is a display to open a window on.
    static bool displayAvailable();
    // Opens the window; false (with a log line) when SDL cannot.
    bool open();
    void close();
    bool isOpen() const;
    // The window's close button.
    std::function<void()> onQuit;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}
