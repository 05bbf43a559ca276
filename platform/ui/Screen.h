// The phone's screen: its size in points, its scale, and the windows on it
// (the screen keeps every visible window alive).
#pragma once

#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"

#include <vector>

namespace murrex::platform::ui {

class Screen {
public:
    static Screen& main();

    Rect bounds() const { return { 0, 0, m_size.width, m_size.height }; }
    double scale() const { return m_scale; }
    // 320x568 by default; 320x480 for the smaller phone.
    void setSize(Size size) { m_size = size; }

    // On-screen windows, back to front (by level, then by order shown).
    std::vector<Window*> windows() const;
    Window* keyWindow() const { return m_keyWindow; }
    // The topmost normal-level window that is on screen.
    Window* mainWindow() const;
    // The same window as the view it is (what a presented screen is put in).
    View* mainWindowView() const;

    // Every window off the screen; for tests and the headless driver.
    void reset();

private:
    friend class Window;
    void show(Window* window);
    void hide(Window* window);
    void setKey(Window* window) { m_keyWindow = window; }
    void windowDestroyed(Window* window);

    Size m_size { 320, 568 };
    double m_scale { 2 };
    std::vector<Ref<Window>> m_windows;
    Window* m_keyWindow { nullptr };
};

}
