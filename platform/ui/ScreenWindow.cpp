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

#include <SDL.h>
#include <cairo.h>
#include <chrono>
#include <cstdlib>

namespace murrex::platform::ui {

struct ScreenWindow::Impl {
    SDL_Window* window { nullptr };
    SDL_Renderer* renderer { nullptr };
    SDL_Texture* texture { nullptr };
    int width { 0 };
    int height { 0 };
    double scale { 2 };
    Timer pump;
    uint64_t drawnGeneration { ~0ull };
    SteadyTime lastDraw {};
    bool mouseDown { false };
    bool textInput { false };
    bool wholeTexture { true };
};

ScreenWindow::ScreenWindow()
    : m_impl(std::make_unique<Impl>())
{
}

ScreenWindow::~ScreenWindow() { close(); }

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
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        logWarning("ui", std::string("no window: ") + SDL_GetError());
        return false;
    }
    Impl& d = *m_impl;
    Rect screen = Screen::main().bounds();
    d.scale = Screen::main().scale();
    d.width = int(screen.width() * d.scale);
    d.height = int(screen.height() * d.scale);
    // A window that fits a laptop screen; the picture is scaled into it.
    d.window = SDL_CreateWindow("Murrex", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(screen.width() * 1.25), int(screen.height() * 1.25),
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!d.window) {
        logWarning("ui", std::string("no window: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!d.renderer)
        d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_SOFTWARE);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_RenderSetLogicalSize(d.renderer, d.width, d.height);
    d.texture = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, d.width, d.height);
    if (!d.renderer || !d.texture) {
        logWarning("ui", std::string("no window: ") + SDL_GetError());
        close();
        return false;
    }
    SDL_StopTextInput();
    d.pump = RunLoop::main().scheduleTimer(std::chrono::milliseconds(16), true, [this] {
        Impl& m = *m_impl;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            // Logical coordinates are pixels of the picture; touches are points.
            auto point = [&](int x, int y) { return Point { x / m.scale, y / m.scale }; };
            switch (e.type) {
            case SDL_QUIT:
                if (onQuit)
                    onQuit();
                return;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT) {
                    m.mouseDown = true;
                    EventDispatcher::shared().touchDown(point(e.button.x, e.button.y));
                }
                break;
            case SDL_MOUSEMOTION:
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
                if (auto* r = Responder::firstResponder())
                    r->insertText(e.text.text);
                break;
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
            wantText ? SDL_StartTextInput() : SDL_StopTextInput();
        }
        bool clockTick = steadyNow() - m.lastDraw > std::chrono::seconds(1);
        if (m.drawnGeneration == View::displayGeneration() && !Animator::hasAnimations() && !clockTick)
            return;
        m.drawnGeneration = View::displayGeneration();
        m.lastDraw = steadyNow();
        // Only what changed is drawn, and only that part goes to the texture.
        Renderer::updateScreen(m.scale);
        PixelRect changed = Renderer::takeScreenChanges();
        if (m.wholeTexture)
            changed = { 0, 0, m.width, m.height };
        m.wholeTexture = false;
        if (!changed.isEmpty()) {
            auto* surface = static_cast<cairo_surface_t*>(Renderer::screenSurface());
            const int stride = cairo_image_surface_get_stride(surface);
            const unsigned char* pixels = cairo_image_surface_get_data(surface) + changed.y * stride + changed.x * 4;
            SDL_Rect area { changed.x, changed.y, changed.width, changed.height };
            SDL_UpdateTexture(m.texture, &area, pixels, stride);
        }
        SDL_RenderClear(m.renderer);
        SDL_RenderCopy(m.renderer, m.texture, nullptr, nullptr);
        SDL_RenderPresent(m.renderer);
    });
    return true;
}

void ScreenWindow::close()
{
    Impl& d = *m_impl;
    d.pump.invalidate();
    if (d.texture)
        SDL_DestroyTexture(d.texture);
    if (d.renderer)
        SDL_DestroyRenderer(d.renderer);
    if (d.window) {
        SDL_DestroyWindow(d.window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    d.texture = nullptr;
    d.renderer = nullptr;
    d.window = nullptr;
}

}
