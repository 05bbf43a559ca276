// Overlay windows.
#include "platform/ui/OverlayWindow.h"
#include "platform/ui/Screen.h"

namespace murrex::platform::ui {

// Builds a window the size of the main screen at alert level, its backdrop black at 40% opacity or
// clear, and returns it already visible and key.
Ref<Window> makeOverlayWindow(bool dimmed)
{
    auto w = make<Window>(Screen::main().bounds());
    w->setWindowLevel(WindowLevel::Alert);
    w->setBackgroundColor(dimmed ? Color::white(0, 0.4) : Color::clear());
    w->setHidden(false);
    w->makeKeyAndVisible();
    return w;
}

}
