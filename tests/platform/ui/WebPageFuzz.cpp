// Fuzz target of the page reader: any bytes as a downloaded web page, read
// into the document tree, its styles applied and laid out by litehtml, its
// scripts started under a short budget, then evaluated, tapped and drawn.
#include "platform/ui/web/WebPage.h"

#include <cairo.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace murrex::platform::ui;
    web::WebPageHost host;
    host.fetch = [](const std::string&, std::function<void(WebResponse)> done) { done(WebResponse { false, 0, {}, "offline" }); };
    auto page = std::make_shared<web::WebPage>(std::move(host), "http://127.0.0.1/fuzz/page.html");
    // Under the sanitizers setting up the script engine alone takes tens of
    // milliseconds: a budget much tighter than this never reaches the scripts.
    page->setTimeBudget(std::chrono::milliseconds(100));
    page->setViewport({ 160, 240 }, size % 2 == 0);
    page->load(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)page->evaluate("document.body.scrollHeight + document.title");
    Size content = page->contentSize();
    (void)page->tap({ size > 0 ? double(data[0] % 160) : 0.0, content.height / 2 });
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 160, 240);
    cairo_t* cr = cairo_create(surface);
    page->draw(cr, Rect(0, 0, 160, 240));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return 0;
}
