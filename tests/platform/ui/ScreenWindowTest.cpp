// The desktop window's SDL2, and the display libraries under it, come in
// when the first window opens: a headless run never maps them.
#include "platform/ui/ScreenWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

using namespace murrex::platform::ui;

namespace {

bool mapped(const std::string& library)
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("/" + library) != std::string::npos;
}

}

TEST(ScreenWindow, SdlIsMappedOnlyOnceAWindowOpens)
{
    ASSERT_FALSE(mapped("libSDL2-2.0.so"));
    {
        ScreenWindow unopened; // made and gone: nothing of SDL touched
    }
    EXPECT_FALSE(mapped("libSDL2-2.0.so"));
    // SDL's display-less driver: a real window of SDL's, on no screen.
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ScreenWindow window;
    ASSERT_TRUE(window.open());
    EXPECT_TRUE(window.isOpen());
    EXPECT_TRUE(mapped("libSDL2-2.0.so"));
    window.close();
    EXPECT_FALSE(window.isOpen());
    EXPECT_TRUE(window.open()); // again, on the library already loaded
    window.close();
}
