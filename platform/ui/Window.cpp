// Windows and the screen that holds them.
#include "platform/ui/Window.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ViewController.h"

#include <algorithm>

namespace murrex::platform::ui {

// Windows register with one shared screen, which holds a reference to each shown window and points
// to the key one. Showing a window lists it and then tells its root controller it appears. Closing
// unlists it, tells the controller it disappears and hands the key role on. Stacking and the
// choice of main window are worked out from that list on each call.
Window::Window()
    : View(Screen::main().bounds())
{
}

Window::Window(Rect frame)
    : View(frame)
{
}

Window::~Window() { Screen::main().windowDestroyed(this); }

void Window::setWindowLevel(double level) { m_level = level; }

void Window::makeKeyAndVisible()
{
    // Unhidden first, so that isOnScreen() is already true when show() sends the controller its
    // appearance calls.
    setHidden(false);
    Screen::main().show(this);
    makeKey();
}

void Window::makeKey() { Screen::main().setKey(this); }
bool Window::isKeyWindow() const { return Screen::main().keyWindow() == this; }

void Window::close()
{
    Screen::main().hide(this);
}

void Window::setRootViewController(Ref<ViewController> controller)
{
    if (m_rootViewController == controller)
        return;
    if (m_rootViewController) {
        auto old = m_rootViewController;
        // Off the screen no appearance calls are sent here; the screen's show() sends them once
        // the window is shown.
        bool visible = isOnScreen();
        if (visible)
            old->beginAppearanceTransition(false);
        old->view()->removeFromSuperview();
        if (visible)
            old->endAppearanceTransition();
    }
    m_rootViewController = std::move(controller);
    if (m_rootViewController) {
        View* v = m_rootViewController->view();
        v->setFrame(bounds());
        v->setAutoresizingMask(Autoresizing::FlexibleSize);
        bool visible = isOnScreen();
        if (visible)
            m_rootViewController->beginAppearanceTransition(true);
        addSubview(v->ref());
        if (visible)
            m_rootViewController->endAppearanceTransition();
    }
}

void Window::layoutSubviews()
{
    // A controller whose view is not loaded yet is left alone.
    if (m_rootViewController && m_rootViewController->isViewLoaded())
        m_rootViewController->view()->setFrame(bounds());
}

// ---- Screen

Screen& Screen::main()
{
    // Never destroyed: views may still be alive while the program exits.
    static Screen* screen = new Screen;
    return *screen;
}

std::vector<Window*> Screen::windows() const
{
    std::vector<Window*> out;
    for (auto& w : m_windows)
        if (!w->isHidden())
            out.push_back(w.get());
    // Lowest level first; stable, so equal levels keep the order they were shown in: A at 0, B at
    // 2000, C at 0 gives A, C, B.
    std::stable_sort(out.begin(), out.end(), [](Window* a, Window* b) { return a->windowLevel() < b->windowLevel(); });
    return out;
}

Window* Screen::mainWindow() const
{
    Window* found = nullptr;
    // The list runs upwards, so the last match is the topmost window under level 1000; null when
    // there is none.
    for (Window* w : windows())
        if (w->windowLevel() < WindowLevel::StatusBar)
            found = w;
    return found;
}

View* Screen::mainWindowView() const { return mainWindow(); }

void Screen::show(Window* window)
{
    // A window already listed keeps its place and its controller is not told again, even if it was
    // hidden meanwhile.
    for (auto& w : m_windows)
        if (w.get() == window)
            return;
    m_windows.push_back(window->ref() ? std::static_pointer_cast<Window>(window->ref()) : nullptr);
    bool appearing = !window->m_onScreen;
    window->m_onScreen = true;
    if (appearing && window->rootViewController()) {
        window->rootViewController()->beginAppearanceTransition(true);
        window->rootViewController()->endAppearanceTransition();
    }
}

void Screen::hide(Window* window)
{
    auto it = std::find_if(m_windows.begin(), m_windows.end(), [&](auto& w) { return w.get() == window; });
    if (it == m_windows.end())
        return;
    // The list may hold the last reference; this one keeps the window alive to the end of the
    // function.
    Ref<Window> keep = *it;
    m_windows.erase(it);
    window->m_onScreen = false;
    // A field in a window that goes away cannot keep the keyboard.
    if (auto* v = dynamic_cast<View*>(Responder::firstResponder()); v && v->isDescendantOf(window))
        v->resignFirstResponder();
    if (window->rootViewController()) {
        window->rootViewController()->beginAppearanceTransition(false);
        window->rootViewController()->endAppearanceTransition();
    }
    // The window has left the list by now, so it cannot be picked again; the key becomes null when
    // no window below the status bar's level is left.
    if (m_keyWindow == window)
        m_keyWindow = mainWindow();
}

void Screen::windowDestroyed(Window* window)
{
    if (m_keyWindow == window)
        m_keyWindow = nullptr;
}

void Screen::reset()
{
    // Each hide() removes the last entry, so controllers are told from the newest window to the
    // oldest.
    while (!m_windows.empty())
        hide(m_windows.back().get());
    m_keyWindow = nullptr;
}

// ---- StatusBar

StatusBar& StatusBar::shared()
{
    static StatusBar bar;
    return bar;
}

Rect StatusBar::frame() const
{
    if (m_hidden)
        return {};
    return { 0, 0, Screen::main().bounds().width(), height() };
}

}
