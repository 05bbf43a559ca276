// The floor of bench_launch: what a minimal C++ program does before a first
// screen like the application's headless start draws. It loads the C++
// library, a drawing library (cairo) and a text library (Pango over
// fontconfig, FreeType and HarfBuzz), no window library (the measured start
// opens no window: it draws into memory), draws one screen of the phone's
// size at the screen's scale (filled, one line of CJK text laid out and
// drawn in the family the application pins, then copied out as a frame is)
// and says "drawn" on its standard output with the processor time it has
// taken so far (every thread's, Pango's font set-up thread's too, read by
// itself at that point, as the application reads its own); then it ends.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <ctime>

int main()
{
    constexpr int kWidth = 320 * 2, kHeight = 568 * 2;
    cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(screen);
    cairo_scale(cr, 2, 2);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC 17px");
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_width(layout, 300 * PANGO_SCALE);
    pango_layout_set_text(layout, "欢迎使用，请登录你的帐号", -1);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 10, 40);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cr = cairo_create(frame);
    cairo_set_source_surface(cr, screen, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(frame);
    timespec used {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    std::printf("drawn %.3f ms\n", double(used.tv_sec) * 1e3 + double(used.tv_nsec) / 1e6);
    std::fflush(stdout);
    cairo_surface_destroy(frame);
    cairo_surface_destroy(screen);
    return 0;
}
