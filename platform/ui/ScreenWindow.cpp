// The SDL2 window: a streaming texture the renderer draws into, repainted
// when a view changed or an animation runs, and mouse and keys turned into
// touches and typing.
#include "platform/ui/ScreenWindow.h"
#include "platform/ui/Animator.h"
#include "platform/ui/EventDispatcher.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SharedLibrary.h"

#include <SDL.h>
#include <cairo.h>
#include <chrono>
#include <cstdlib>

namespace murrex::platform::ui {

namespace {

// SDL2 and the display libraries under it (X11's extensions, Wayland, DRM)
// are loaded when the first window opens: a headless run, a driver script
// or `murrex --version` never maps them.
struct Sdl {
    // Each pointer takes its type from the SDL header through decltype, which names the function
    // without calling it or making the program link against SDL. A function used below needs both
    // a member here and a bind line in sdl().
    decltype(&::SDL_CreateRenderer) CreateRenderer { nullptr };
    decltype(&::SDL_CreateTexture) CreateTexture { nullptr };
    decltype(&::SDL_CreateWindow) CreateWindow { nullptr };
    decltype(&::SDL_DestroyRenderer) DestroyRenderer { nullptr };
    decltype(&::SDL_DestroyTexture) DestroyTexture { nullptr };
    decltype(&::SDL_DestroyWindow) DestroyWindow { nullptr };
    decltype(&::SDL_GetError) GetError { nullptr };
    decltype(&::SDL_InitSubSystem) InitSubSystem { nullptr };
    decltype(&::SDL_PollEvent) PollEvent { nullptr };
    decltype(&::SDL_QuitSubSystem) QuitSubSystem { nullptr };
    decltype(&::SDL_RenderClear) RenderClear { nullptr };
    decltype(&::SDL_RenderCopy) RenderCopy { nullptr };
    decltype(&::SDL_RenderPresent) RenderPresent { nullptr };
    decltype(&::SDL_RenderSetLogicalSize) RenderSetLogicalSize { nullptr };
    decltype(&::SDL_SetHint) SetHint { nullptr };
    decltype(&::SDL_StartTextInput) StartTextInput { nullptr };
    decltype(&::SDL_StopTextInput) StopTextInput { nullptr };
    decltype(&::SDL_UpdateTexture) UpdateTexture { nullptr };
};

// Gives the filled table, or null when the library or one of its functions is missing. The static
// pointer is set on the first call and kept, so a failed load is not tried again and later calls
// cost nothing.
const Sdl* sdl()
{
    static const Sdl* loaded = [] () -> const Sdl* {
        static Sdl l;
        constexpr const char* without = "no window";
        void* handle = openSharedLibrary("libSDL2-2.0.so.0", "ui", without);
        // The type of call comes from the member passed in, so a symbol is bound to a pointer of
        // the matching signature.
        auto bind = [&](const char* symbol, auto& call) { return bindCall(handle, symbol, call, "ui", without); };
        // The chain stops at the first failure, which also keeps bind from running on a null
        // handle.
        const bool all = handle
            && bind("SDL_CreateRenderer", l.CreateRenderer)
            && bind("SDL_CreateTexture", l.CreateTexture)
            && bind("SDL_CreateWindow", l.CreateWindow)
            && bind("SDL_DestroyRenderer", l.DestroyRenderer)
            && bind("SDL_DestroyTexture", l.DestroyTexture)
            && bind("SDL_DestroyWindow", l.DestroyWindow)
            && bind("SDL_GetError", l.GetError)
            && bind("SDL_InitSubSystem", l.InitSubSystem)
            && bind("SDL_PollEvent", l.PollEvent)
            && bind("SDL_QuitSubSystem", l.QuitSubSystem)
            && bind("SDL_RenderClear", l.RenderClear)
            && bind("SDL_RenderCopy", l.RenderCopy)
            && bind("SDL_RenderPresent", l.RenderPresent)
            && bind("SDL_RenderSetLogicalSize", l.RenderSetLogicalSize)
            && bind("SDL_SetHint", l.SetHint)
            && bind("SDL_StartTextInput", l.StartTextInput)
            && bind("SDL_StopTextInput", l.StopTextInput)
            && bind("SDL_UpdateTexture", l.UpdateTexture);
        // A partly filled table is not handed out, so callers may use every pointer without
        // testing it.
        return all ? &l : nullptr;
    }();
    return loaded;
}

}

// State of one window. A non-null window means open; width and height are the picture's size in
// pixels, which is points times scale.
struct ScreenWindow::Impl {
    SDL_Window* window { nullptr };
    SDL_Renderer* renderer { nullptr };
    SDL_Texture* texture { nullptr };
    int width { 0 };
    int height { 0 };
    double scale { 2 };
    Timer pump;
    // The display generation last drawn. All ones stands for "nothing drawn yet" and forces the
    // next tick to draw.
    uint64_t drawnGeneration { ~0ull };
    SteadyTime lastDraw {};
    bool mouseDown { false };
    bool textInput { false };
    // Set when the next upload must cover the whole picture and not just the changed part.
    bool wholeTexture { true };
};

ScreenWindow::ScreenWindow()
    : m_impl(std::make_unique<Impl>())
{
}

// The pump's callback holds this, so the timer has to be stopped before the object goes.
ScreenWindow::~ScreenWindow() { close(); }

// Looks only at the environment, and a variable that is set but empty counts as no display. open()
// does not ask it and can still fail when this says true.
bool ScreenWindow::displayAvailable()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

bool ScreenWindow::isOpen() const { return m_impl->window != nullptr; }

bool ScreenWindow::open()
{
    if (isOpen())
        return true;
    // The table is static, so the pump may keep a reference to it after open() has returned.
    const Sdl* loaded = sdl();
    if (!loaded)
        return false;
    const Sdl& S = *loaded;
    if (S.InitSubSystem(SDL_INIT_VIDEO) != 0) {
        logWarning("ui", std::string("no window: ") + S.GetError());
        return false;
    }
    Impl& d = *m_impl;
    Rect screen = Screen::main().bounds();
    d.scale = Screen::main().scale();
    // With the default screen of 320x568 points at scale 2 the picture is 640x1136 pixels, while
    // the window starts at 400x710.
    d.width = int(screen.width() * d.scale);
    d.height = int(screen.height() * d.scale);
    // A window that fits a laptop screen; the picture is scaled into it.
    d.window = S.CreateWindow("Murrex", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(screen.width() * 1.25), int(screen.height() * 1.25),
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!d.window) {
        logWarning("ui", std::string("no window: ") + S.GetError());
        // close() quits the video subsystem only when there is a window, so this path has to
        // balance InitSubSystem itself.
        S.QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // The first choice waits for the display's refresh when presenting; the software renderer is
    // the fallback when none can do that.
    d.renderer = S.CreateRenderer(d.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!d.renderer)
        d.renderer = S.CreateRenderer(d.window, -1, SDL_RENDERER_SOFTWARE);
    // SDL reads this hint when a texture is created, so it has to be set before CreateTexture.
    S.SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // SDL now fits the picture into the window whatever its size and reports mouse positions in
    // picture pixels, which the point conversion in the pump relies on.
    S.RenderSetLogicalSize(d.renderer, d.width, d.height);
    d.texture = S.CreateTexture(d.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, d.width, d.height);
    if (!d.renderer || !d.texture) {
        // The error text is read before close(), whose own SDL calls could replace it.
        logWarning("ui", std::string("no window: ") + S.GetError());
        close();
        return false;
    }
    // SDL can start with text input already on; turning it off agrees with textInput being false.
    S.StopTextInput();
    // Each tick, about 60 a second, empties the event queue, matches text input to the keyboard,
    // then draws if there is a reason to.
    d.pump = RunLoop::main().scheduleTimer(std::chrono::milliseconds(16), true, [this, &S] {
        Impl& m = *m_impl;
        SDL_Event e;
        while (S.PollEvent(&e)) {
            // Logical coordinates are pixels of the picture; touches are points.
            auto point = [&](int x, int y) { return Point { x / m.scale, y / m.scale }; };
            switch (e.type) {
            case SDL_QUIT:
                if (onQuit)
                    onQuit();
                // The handler may have closed the window, so nothing of it is touched afterwards;
                // events still queued are left.
                return;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT) {
                    m.mouseDown = true;
                    // At scale 2 a click at picture pixel (300, 500) becomes a touch at point
                    // (150, 250).
                    EventDispatcher::shared().touchDown(point(e.button.x, e.button.y));
                }
                break;
            case SDL_MOUSEMOTION:
                // A finger has no hover: motion counts only between a left press and its release.
                if (m.mouseDown)
                    EventDispatcher::shared().touchMove(point(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && m.mouseDown) {
                    m.mouseDown = false;
                    EventDispatcher::shared().touchUp(point(e.button.x, e.button.y));
                }
                break;
            case SDL_TEXTINPUT:
                // Looked up afresh for each event, since the one before may have moved or ended
                // first responder.
                if (auto* r = Responder::firstResponder())
                    r->insertText(e.text.text);
                break;
            // These keys produce no SDL_TEXTINPUT event, so they are turned into responder calls
            // here.
            case SDL_KEYDOWN:
                if (auto* r = Responder::firstResponder()) {
                    if (e.key.keysym.sym == SDLK_BACKSPACE)
                        r->deleteBackward();
                    else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)
                        r->insertText("\n");
                    else if (e.key.keysym.sym == SDLK_ESCAPE)
                        r->resignFirstResponder();
                }
                break;
            case SDL_WINDOWEVENT:
                // Resizing or uncovering the window can lose what it showed, so the next draw is
                // forced and sends the whole picture.
                m.drawnGeneration = ~0ull;
                m.wholeTexture = true;
                break;
            default:
                break;
            }
        }
        // Typing goes to the window only while a field has the keyboard.
        bool wantText = Keyboard::shared().isVisible();
        if (wantText != m.textInput) {
            m.textInput = wantText;
            wantText ? S.StartTextInput() : S.StopTextInput();
        }
        // Even with nothing marked as changed, the screen is gone over again once more than a
        // second has passed since the last draw.
        bool clockTick = steadyNow() - m.lastDraw > std::chrono::seconds(1);
        if (m.drawnGeneration == View::displayGeneration() && !Animator::hasAnimations() && !clockTick)
            return;
        // Noted before drawing, so a change made while drawing still differs on the next tick and
        // is drawn then.
        m.drawnGeneration = View::displayGeneration();
        m.lastDraw = steadyNow();
        // Only what changed is drawn, and only that part goes to the texture.
        Renderer::updateScreen(m.scale);
        // The pending changes are taken even when the full rectangle then replaces them.
        PixelRect changed = Renderer::takeScreenChanges();
        if (m.wholeTexture)
            changed = { 0, 0, m.width, m.height };
        m.wholeTexture = false;
        if (!changed.isEmpty()) {
            auto* surface = static_cast<cairo_surface_t*>(Renderer::screenSurface());
            const int stride = cairo_image_surface_get_stride(surface);
            // Skips whole rows, then 4 bytes per pixel: with a stride of 2560, a change at x 10, y
            // 3 starts at byte 3 * 2560 + 40 = 7720. Passing the stride on lets SDL step over the
            // rest of each row.
            const unsigned char* pixels = cairo_image_surface_get_data(surface) + changed.y * stride + changed.x * 4;
            SDL_Rect area { changed.x, changed.y, changed.width, changed.height };
            S.UpdateTexture(m.texture, &area, pixels, stride);
        }
        // What the back buffer holds after a present is undefined, so each frame clears it and
        // copies the full texture, however small the upload was.
        S.RenderClear(m.renderer);
        S.RenderCopy(m.renderer, m.texture, nullptr, nullptr);
        S.RenderPresent(m.renderer);
    });
    return true;
}

// May be called on a window that is closed or only half opened: each handle is tested, and nulling
// them makes a second call harmless.
void ScreenWindow::close()
{
    Impl& d = *m_impl;
    // Stopped first, so no later tick can use the handles destroyed below.
    d.pump.invalidate();
    // Only a window that opened has anything of SDL to give back.
    if (const Sdl* loaded = d.texture || d.renderer || d.window ? sdl() : nullptr) {
        const Sdl& S = *loaded;
        // The order matters: a texture belongs to its renderer and the renderer to its window.
        if (d.texture)
            S.DestroyTexture(d.texture);
        if (d.renderer)
            S.DestroyRenderer(d.renderer);
        if (d.window) {
            S.DestroyWindow(d.window);
            S.QuitSubSystem(SDL_INIT_VIDEO);
        }
    }
    d.texture = nullptr;
    d.renderer = nullptr;
    d.window = nullptr;
}

}
