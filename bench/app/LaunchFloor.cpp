// The floor of bench_launch: what a minimal windowed C++ program does before
// its first screen. It loads the C++ library, the window library (SDL2, its
// event loop set up) and a drawing library (cairo), draws one empty window
// of the phone's size at the screen's scale (filled, then copied out as a
// frame is) and says "drawn" on its standard output; then it ends. No
// display is needed: like the application's headless start it draws into
// memory.
#include <SDL.h>
#include <cairo.h>

#include <cstdio>

int main()
{
    if (SDL_Init(SDL_INIT_EVENTS) != 0)
        return 1;
    constexpr int kWidth = 320 * 2, kHeight = 568 * 2;
    cairo_surface_t* window = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(window);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cr = cairo_create(frame);
    cairo_set_source_surface(cr, window, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(frame);
    SDL_Event event;
    while (SDL_PollEvent(&event)) { }
    std::puts("drawn");
    std::fflush(stdout);
    cairo_surface_destroy(frame);
    cairo_surface_destroy(window);
    SDL_Quit();
    return 0;
}
