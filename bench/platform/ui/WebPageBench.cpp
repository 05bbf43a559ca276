// A 50 kB styled page (cards, tables, lists, Chinese and Latin text, a
// script) read, laid out at 320 px and its first screen drawn at scale 2,
// beside litehtml's bare layout of the same page under the same default
// styles (the page looks the same only with them): its own parse and render
// through a minimal container that draws nothing and measures each word of
// a font once with Pango, on one font map shared by every round, as the
// application's container does. After Google Benchmark's table it runs the
// two in turns, round after round, and prints the ratio of their median
// processor times, so a load that comes and goes weighs on both alike.
// Goal: at most 1.5.
#include "bench/GoalLine.h"
#include "platform/ui/web/WebPage.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <litehtml/litehtml.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using namespace murrex::platform::ui;

namespace {

std::string styledPage()
{
    std::string page = R"(<html><head><meta name="viewport" content="width=device-width"><style>
body { margin: 0; font-size: 15px; color: #333; background: #f4f4f4 }
.bar { background: #2a8cff; color: white; padding: 12px; font-weight: bold }
.card { margin: 10px; padding: 10px; background: white; border: 1px solid #ddd; border-radius: 8px }
table { border-collapse: collapse; width: 100% } td { border: 1px solid #ccc; padding: 4px }
.price { color: #e4393c; font-weight: bold; text-align: right } .tag { display: inline-block; padding: 2px 6px; background: #eef }
</style></head><body><div class="bar">常见问题 FAQ</div>)";
    for (int i = 0; page.size() < 50 * 1024; ++i) {
        page += "<div class=\"card\"><h3>问题 " + std::to_string(i) + "：如何给账户充值？ How do I top up?</h3>";
        page += "<p>您可以在“我的”页面选择充值方式，支持多种支付渠道。 You can choose a payment method on the account page; "
                "calls between friends stay free, and callback calls are charged by the minute.</p>";
        page += "<table><tr><td>50 元</td><td class=\"price\">¥49.50</td></tr><tr><td>100 元</td><td class=\"price\">¥98.00</td></tr></table>";
        page += "<ul><li>好友免费通话</li><li>Callback at local rates</li></ul><span class=\"tag\">充值</span> <span class=\"tag\">VIP</span></div>";
    }
    page += "<script>document.title = 'FAQ'; function showQuestions() { return document.body.scrollHeight; }</script></body></html>";
    return page;
}

const std::string& page()
{
    static const std::string p = styledPage();
    return p;
}

// One round of what the application does with a help page: read, laid
// out at the screen's width and its first screen drawn.
void pageRound(cairo_t* cr)
{
    web::WebPageHost host;
    host.fetch = [](const std::string&, std::function<void(WebResponse)> done) { done(WebResponse { false, 0, {}, "offline" }); };
    auto p = std::make_shared<web::WebPage>(std::move(host), "http://127.0.0.1/help/faq.html");
    p->setViewport({ 320, 568 }, true);
    p->load(page());
    p->draw(cr, Rect(0, 0, 320, 568));
    benchmark::DoNotOptimize(p->contentSize());
}

void BM_WebPageLaidOutAndDrawn(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 1136);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 2, 2);
    for (auto _ : state)
        pageRound(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page().size()));
}

// One Pango context for the process, made once with the application's
// text settings (absolute sizes, no metric hinting): a font map is slow to
// make and the application never makes a second one.
PangoContext* sharedContext()
{
    static PangoContext* context = [] {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* ctx = pango_font_map_create_context(map);
        g_object_unref(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(ctx, options);
        cairo_font_options_destroy(options);
        pango_cairo_context_set_resolution(ctx, 96); // as the app: each size matched once
        return ctx;
    }();
    return context;
}

// The least a litehtml host must do to lay a page out: fonts and word
// widths, each word of a font measured once.
class BareContainer final : public litehtml::document_container {
public:
    BareContainer()
        : m_layout(pango_layout_new(sharedContext()))
    {
    }
    ~BareContainer()
    {
        for (auto& font : m_fonts)
            pango_font_description_free(font->description);
        g_object_unref(m_layout);
    }
    litehtml::uint_ptr create_font(const litehtml::tchar_t*, int size, int weight, litehtml::font_style italic, unsigned int,
        litehtml::font_metrics* fm) override
    {
        auto font = std::make_unique<Font>();
        PangoFontDescription* d = font->description = pango_font_description_new();
        pango_font_description_set_family(d, "Noto Sans CJK SC");
        pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
        pango_font_description_set_weight(d, PangoWeight(weight));
        pango_font_description_set_style(d, italic == litehtml::fontStyleItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        PangoFontMetrics* m = pango_context_get_metrics(sharedContext(), d, nullptr);
        fm->ascent = pango_font_metrics_get_ascent(m) / PANGO_SCALE;
        fm->descent = pango_font_metrics_get_descent(m) / PANGO_SCALE;
        fm->height = fm->ascent + fm->descent;
        fm->x_height = fm->ascent / 2;
        pango_font_metrics_unref(m);
        m_fonts.push_back(std::move(font));
        return reinterpret_cast<litehtml::uint_ptr>(m_fonts.back().get());
    }
    void delete_font(litehtml::uint_ptr) override { }
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr handle) override
    {
        Font& font = *reinterpret_cast<Font*>(handle);
        auto [it, fresh] = font.widths.try_emplace(text, 0);
        if (fresh) {
            pango_layout_set_font_description(m_layout, font.description);
            pango_layout_set_text(m_layout, text, -1);
            int h = 0;
            pango_layout_get_pixel_size(m_layout, &it->second, &h);
        }
        return it->second;
    }
    void draw_text(litehtml::uint_ptr, const litehtml::tchar_t*, litehtml::uint_ptr, litehtml::web_color, const litehtml::position&) override { }
    int pt_to_px(int pt) const override { return pt * 96 / 72; }
    int get_default_font_size() const override { return 16; }
    const litehtml::tchar_t* get_default_font_name() const override { return "Noto Sans CJK SC"; }
    void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker&) override { }
    void load_image(const litehtml::tchar_t*, const litehtml::tchar_t*, bool) override { }
    void get_image_size(const litehtml::tchar_t*, const litehtml::tchar_t*, litehtml::size& sz) override { sz.width = sz.height = 0; }
    void draw_background(litehtml::uint_ptr, const litehtml::background_paint&) override { }
    void draw_borders(litehtml::uint_ptr, const litehtml::borders&, const litehtml::position&, bool) override { }
    void set_caption(const litehtml::tchar_t*) override { }
    void set_base_url(const litehtml::tchar_t*) override { }
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override { }
    void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override { }
    void set_cursor(const litehtml::tchar_t*) override { }
    void transform_text(litehtml::tstring&, litehtml::text_transform) override { }
    void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override { }
    void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override { }
    void del_clip() override { }
    void get_client_rect(litehtml::position& client) const override { client = litehtml::position(0, 0, 320, 568); }
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
        const std::shared_ptr<litehtml::document>&) override
    {
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override
    {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = 320;
        media.height = media.device_height = 568;
        media.color = 8;
        media.resolution = 192;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override
    {
        language = "zh";
        culture = "zh-CN";
    }

private:
    struct Font {
        PangoFontDescription* description { nullptr };
        std::unordered_map<std::string, int> widths;
    };
    PangoLayout* m_layout { nullptr };
    std::vector<std::unique_ptr<Font>> m_fonts;
};

void bareRound()
{
    BareContainer container;
    litehtml::context context;
    context.load_master_stylesheet(web::kUserAgentStyles);
    auto doc = litehtml::document::createFromUTF8(page().c_str(), &container, &context);
    doc->render(320);
    benchmark::DoNotOptimize(doc->height());
}

void BM_LitehtmlBareLayout(benchmark::State& state)
{
    for (auto _ : state)
        bareRound();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page().size()));
}

}

BENCHMARK(BM_LitehtmlBareLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebPageLaidOutAndDrawn)->Unit(benchmark::kMillisecond);

namespace {

double processMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The two in turns after a warm-up round of each; the process's processor
// time counts any thread the page starts.
void printRatio()
{
    constexpr int kRounds = 21;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 1136);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 2, 2);
    bareRound();
    pageRound(cr);
    std::vector<double> ours, bare;
    for (int i = 0; i < kRounds; ++i) {
        double t0 = processMs();
        bareRound();
        double t1 = processMs();
        pageRound(cr);
        double t2 = processMs();
        bare.push_back(t1 - t0);
        ours.push_back(t2 - t1);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    const double o = median(ours), b = median(bare);
    // Judged as printed, two decimals.
    const double ratio = murrex::bench::asPrinted(o / b, 2);
    std::printf("web page: read, laid out and drawn %.2f ms, litehtml's bare layout %.2f ms a round (medians of %d rounds in turns, "
                "processor time); ratio %.2f (goal <= 1.5): %s; page: %zu bytes\n",
        o, b, kRounds, ratio, ratio <= 1.5 ? "met" : "NOT met", page().size());
}

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatio();
    return 0;
}
