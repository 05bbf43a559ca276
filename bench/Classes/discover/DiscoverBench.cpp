// A scene's people page of 24: the reply read and every row filled with
// its person and head image from the head-image cache, in turn with the
// bare read of the same reply (the floor): the goal line from rounds of the
// two in turn (bench/GoalLine.h). The goal is at most twice the bare read.
// Run: build/bench/Classes/discover/bench_discover [rounds]
#include "bench/GoalLine.h"
#include "Classes/common/FixedText.h"
#include "Classes/discover/SceneFriendInfoListXmlParser.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/HeadImages.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

constexpr int kPeople = 24;

std::string decipher(std::string_view hex)
{
    return std::string(hex);
}

// The data folder of the run, removed at its end.
std::filesystem::path dataDir()
{
    return std::filesystem::temp_directory_path() / ("murrex-bench-discover-" + std::to_string(getpid()));
}

// The reply, with every person's head image already in the cache.
const std::string& reply()
{
    static std::string text = [] {
        std::filesystem::create_directories(dataDir());
        murrex::platform::setDataRoot(dataDir());
        std::string out = "<root><retVal>0</retVal><verified>1</verified><name>我</name><buddies offset=\"0\">";
        for (int i = 0; i < kPeople; ++i) {
            std::string user = std::to_string(13900000000LL + i);
            std::string face = "http://127.0.0.1/sns/person_head.php?id=" + std::to_string(i);
            out += "<buddy username=\"" + user + "\" name=\"用户" + std::to_string(i) + "\" userid=\"" + std::to_string(100 + i)
                + "\" small=\"" + face + "\" sign=\"喜欢旅行和摄影，周末常去爬山 " + std::to_string(i)
                + "\" status=\"1\" sex=\"" + std::to_string(i % 2) + "\" age=\"" + std::to_string(18 + i)
                + "\" constellation=\"白羊座\" memberBlue=\"1\" membeRed=\"0\" photo=\"1\" memberYellow=\"0\" memberVip=\"" + std::to_string(i % 5 == 0)
                + "\" distance=\"" + std::to_string(100 * i) + "m\"/>";
            FriendInfo info {};
            setFixedText(info.username, user);
            setFixedText(info.faceUrl, face);
            uint32_t hue = 0x303030u + uint32_t(i) * 0x050a0fu;
            Image head = Image::drawn({ 60, 60 }, [hue](GraphicsContext& g) { g.fillRect(Rect(0, 0, 60, 60), Color::hex(hue)); });
            if (auto png = head.pngData())
                murrex::platform::writeFileAtomically(headImageFilePath(&info), *png);
        }
        return out + "</buddies></root>";
    }();
    return text;
}

// The bare read: the reply parsed into the page's people.
void barePeopleRead(const std::string& text)
{
    SceneFriendInfoListXmlParser parser(decipher);
    parser.BSInitParser(text, 0);
    auto page = parser.getAllServerArray();
    benchmark::DoNotOptimize(page.data());
}

// The page as the screen shows it: read, then every row filled with its
// person and head image (eight cells reused, as a table reuses them).
struct PeoplePage {
    std::vector<Ref<ScenePersonalsLisCell>> rows;
    PeoplePage()
    {
        for (int i = 0; i < 8; ++i)
            rows.push_back(make<ScenePersonalsLisCell>());
    }
    void once(const std::string& text)
    {
        SceneFriendInfoListXmlParser parser(decipher);
        parser.BSInitParser(text, 0);
        auto page = parser.getAllServerArray();
        for (size_t i = 0; i < page.size(); ++i)
            rows[i % rows.size()]->fill(*page[i], sceneHeadImage(*page[i]));
        benchmark::DoNotOptimize(page.data());
    }
};

void BarePeopleRead(benchmark::State& state)
{
    const std::string& text = reply();
    for (auto _ : state)
        barePeopleRead(text);
}
BENCHMARK(BarePeopleRead)->Unit(benchmark::kMicrosecond);

void PeoplePageWithHeads(benchmark::State& state)
{
    const std::string& text = reply();
    PeoplePage page;
    for (auto _ : state)
        page.once(text);
}
BENCHMARK(PeoplePageWithHeads)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    const int rounds = bench::roundsThenBenchmarks(argc, argv);
    const std::string& text = reply();
    PeoplePage page;
    bench::goalInTurn({ "a people page of 24 read and filled with head images", "the bare read", 2 }, { [&] { page.once(text); } },
        { [&] { barePeopleRead(text); } }, rounds);
    benchmark::Shutdown();
    std::filesystem::remove_all(dataDir());
    return 0;
}
