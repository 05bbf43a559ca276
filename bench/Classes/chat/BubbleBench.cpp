// Building chat bubbles of texts new to the run (markup, emoji pictures,
// links, the label fitted: what a chat does for each message it shows),
// in turn with the floor: Pango laying out the same texts once each, with
// the font, the context and the width of a bubble. Every run of either side
// takes a thousand texts no earlier run saw (bench/Classes/chat/NewTexts.h),
// so that no layout cache answers for them; the runs of the two sides take
// the same texts in the same order. Goal: at most 1.5 times the floor (the
// goal line from rounds of the two in turn, bench/GoalLine.h); and the 15
// bubbles a chat opens with, of new texts too, must fit in one 16 ms frame.
//
//   build/bench/Classes/chat/bench_chat_bubbles [rounds]
#include "bench/Classes/chat/NewTexts.h"
#include "bench/GoalLine.h"
#include "Classes/chat/messages/KXBubbleData.h"
#include "Classes/chat/messages/KXBubbleData_Add.h"
#include "Classes/chat/messages/TWGIFImageView.h"
#include "Classes/common/FixedText.h"

#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/internal/TextEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

const char* const kTexts[] = {
    "今天晚上一起吃饭吗[/smile]",
    "好的，七点在老地方见，别迟到了[/wave]",
    "Call me at 13912345678 when you get there",
    "这个周末天气不错，我们去爬山吧，顺便拍点照片回来[/smile][/smile]",
    "see http://example.com/a for the details",
    "哈哈[/微笑]",
    "明天上午的会议改到下午三点了，记得带上上周的报告",
    "ok",
};

struct Setup {
    Setup()
    {
        KXBubbleData_Add::sharedInstance().set_emojiDict({ { "[/smile]", "smile.png" }, { "[/wave]", "wave.gif" }, { "[/微笑]", "weixiao.png" } });
        Image face = Image::filled({ 24, 24 }, Color::yellow());
        TWGIFImageView::setArtworkResolver([face](const std::string&) { return face; });
    }
};

TalkMsg record(uint64_t id, const std::string& body)
{
    TalkMsg m {};
    m.msgId = id;
    setFixedText(m.from, id % 2 ? "13800000001" : "13800000002");
    setFixedText(m.to, id % 2 ? "13800000002" : "13800000001");
    setFixedText(m.body, body);
    m.type = 2;
    m.status = 3;
    m.tick = 1433639100;
    return m;
}

KXBubbleData::Ref bubbleFor(size_t i, const Image& picture)
{
    int32_t side = i % 2 ? 1 : 21;
    switch (i % 5) {
    case 3:
        return KXBubbleData::dataWithImage(picture, 0, side, record(i, "Media:0:1000:/p.jpg"));
    case 4:
        return KXBubbleData::DataWithAudioFileLength(int64_t(i % 60) * 1000, 0, side, record(i, "Media:1:1000:/v.amr"));
    default: {
        std::string text = kTexts[i % std::size(kTexts)];
        return KXBubbleData::dataWithText(text, 0, side, record(i, text));
    }
    }
}

// `count` bubbles built as a chat builds them.
void buildBubbles(size_t count, const Image& picture)
{
    static Setup setup;
    std::vector<KXBubbleData::Ref> bubbles;
    bubbles.reserve(count);
    for (size_t i = 0; i < count; ++i)
        bubbles.push_back(bubbleFor(i, picture));
    benchmark::DoNotOptimize(bubbles.data());
}

// The same texts measured alone, twice as the builder does (width, then
// height at that width), with the same font.
struct PlainMeasure {
    TextStyle style;
    PlainMeasure()
    {
        style.font = Font::named("STHeitiSC-Light", 16);
        style.lineBreak = LineBreakMode::CharWrap;
    }
    void once(size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            if (i % 5 >= 3)
                continue;
            std::string text = kTexts[i % std::size(kTexts)];
            Size s = text::measure(AttributedString(text), style, { 181, 0 });
            benchmark::DoNotOptimize(text::measure(AttributedString(text), style, { s.width, 0 }));
        }
    }
};

void BuildBubbles(benchmark::State& state)
{
    Image picture = Image::filled({ 400, 300 }, Color::blue(), 1);
    const size_t count = size_t(state.range(0));
    for (auto _ : state)
        buildBubbles(count, picture);
    state.SetItemsProcessed(int64_t(state.iterations() * count));
}

void MeasurePlainTexts(benchmark::State& state)
{
    const size_t count = size_t(state.range(0));
    PlainMeasure measure;
    for (auto _ : state)
        measure.once(count);
    state.SetItemsProcessed(int64_t(state.iterations() * count));
}

double msOf(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Text bubbles of the next `count` new texts, sides in turn, as a chat
// builds them.
struct NewTextBubbles {
    uint64_t next { 0 };
    void build(size_t count)
    {
        static Setup setup;
        std::vector<KXBubbleData::Ref> bubbles;
        bubbles.reserve(count);
        for (size_t i = 0; i < count; ++i, ++next) {
            const std::string text = bench::newChatText(next);
            const int32_t side = next % 2 ? 1 : 21;
            bubbles.push_back(KXBubbleData::dataWithText(text, 0, side, record(next, text)));
        }
        benchmark::DoNotOptimize(bubbles.data());
    }
};

// The floor: the same texts laid out by Pango once each, in the context and
// with the font and width a bubble's label has.
struct PangoOnce {
    uint64_t next { 0 };
    PangoFontDescription* font { newFontDescription(Font::named("STHeitiSC-Light", 16)) };
    ~PangoOnce() { pango_font_description_free(font); }
    void layOut(size_t count)
    {
        for (size_t i = 0; i < count; ++i, ++next) {
            const std::string text = bench::newChatText(next);
            PangoLayout* layout = pango_layout_new(sharedPangoContext());
            pango_layout_set_font_description(layout, font);
            pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);
            pango_layout_set_width(layout, 181 * PANGO_SCALE);
            pango_layout_set_text(layout, text.data(), int(text.size()));
            int width = 0, height = 0;
            pango_layout_get_pixel_size(layout, &width, &height);
            benchmark::DoNotOptimize(width + height);
            g_object_unref(layout);
        }
    }
};

}

BENCHMARK(BuildBubbles)->Arg(1000)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(MeasurePlainTexts)->Arg(1000)->Arg(15)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    const int rounds = bench::roundsThenBenchmarks(argc, argv);
    // Each side numbers its texts from 0: run k of the work and run k of
    // the floor take the same thousand.
    NewTextBubbles bubbles;
    PangoOnce pango;
    bench::goalInTurn({ "1,000 bubbles of texts new to the run built", "Pango laying out the same texts once each", 1.5 },
        { [&] { bubbles.build(1000); } }, { [&] { pango.layOut(1000); } }, rounds);
    // The bubbles a chat opens with, against a frame: texts new to the run
    // again (numbered past every text above).
    NewTextBubbles opening { 1'000'000 };
    std::vector<double> fifteen;
    for (int i = 0; i < 10 * rounds; ++i)
        fifteen.push_back(msOf([&] { opening.build(15); }));
    std::sort(fifteen.begin(), fifteen.end());
    const double worst = fifteen.back();
    std::printf("the 15 bubbles a chat opens with built, of texts new to the run: worst %.3f ms (goal <= 16, one frame): %s; median %.3f ms; "
                "wall time, %zu times\n",
        worst, bench::asPrinted(worst, 3) <= 16 ? "met" : "NOT met", fifteen[fifteen.size() / 2], fifteen.size());
    benchmark::Shutdown();
    return 0;
}
