// Opening a chat of 10,000 stored messages (the newest 15 become bubbles)
// and one pull-down, beside the bare store reads the screen makes. The
// goal: the screen costs at most twice the reads. Prints the ratio of the
// medians of interleaved rounds, after a warm-up round of each.
//
// A read of the whole chat is 14 MB of records: left to malloc's defaults,
// each read maps fresh pages and unmaps them again, and the page faults
// (a third of a read, more or less as the machine is loaded) swing the
// floor between runs. Both sides keep their freed memory instead.
#include "Classes/chat/messages/ChatMessagesScreens.h"
#include "Classes/chat/screens/TalkView.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/storage/DB.h"

#include "platform/foundation/Paths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <malloc.h>
#include <vector>

using namespace murrex;

namespace {

constexpr int kMessages = 10'000;
constexpr const char* kOwn = "13800000001";
constexpr const char* kPeer = "13800000002";

struct Fixture {
    std::filesystem::path dir;
    std::unique_ptr<DB> db;
    ScreenContext context;
    platform::ui::Ref<TalkView> talk;
    FriendInfo peer {};

    Fixture()
    {
        dir = std::filesystem::temp_directory_path() / ("bench-talk-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        platform::setDataRoot(dir);
        // The pictures the bubbles name, as the application has them.
        registerChatMessagesArtwork(ArtworkTable::shared());
        ArtworkTable::shared().install();
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, kOwn);
        db = std::make_unique<DB>();
        {
            DB::Burst burst(*db);
            for (int i = 0; i < kMessages; ++i) {
                TalkMsg m {};
                bool own = i % 2 == 0;
                setFixedText(m.from, own ? kOwn : kPeer);
                setFixedText(m.to, own ? kPeer : kOwn);
                m.msgId = uint64_t(i + 1);
                m.tick = 1'700'000'000 + i * 97;
                m.type = TalkMsgTypeTalk;
                m.status = own ? ChatMessageStatusRead : ChatMessageStatusRead;
                setFixedText(m.body, "第" + std::to_string(i) + "条消息，今天天气不错[/微笑]");
                db->AddTalkMsg(&m);
            }
            (void)burst.commit();
        }
        context.store = db.get();
        talk = platform::ui::make<TalkView>(context);
        (void)talk->view();
        setFixedText(peer.username, kPeer);
        setFixedText(peer.showName, "小红");
    }
    ~Fixture()
    {
        talk.reset();
        db.reset();
        std::filesystem::remove_all(dir);
    }
};

// Held until main ends it: left to static destruction, the screen would go
// after the shared tables and settings it still reads.
std::unique_ptr<Fixture>& fixtureHolder()
{
    static std::unique_ptr<Fixture> f;
    return f;
}

Fixture& fixture()
{
    auto& f = fixtureHolder();
    if (!f)
        f = std::make_unique<Fixture>();
    return *f;
}

void BM_StoreReads(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        auto all = f.db->GetTalkMsg(kPeer, TalkMsgTypeTalk);
        f.db->ClearRecentTalk(kPeer);
        benchmark::DoNotOptimize(all.data());
    }
}
BENCHMARK(BM_StoreReads)->Unit(benchmark::kMillisecond);

void BM_OpenChatAndPullOnce(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.talk->InitUIByFriendInfo(f.peer);
        f.talk->SetBuddyInfo(f.peer);
        f.talk->ThreadMore();
        benchmark::DoNotOptimize(f.talk->chatArray().size());
    }
}
BENCHMARK(BM_OpenChatAndPullOnce)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    // Freed blocks stay with malloc, however large: no read pays for
    // mapping its pages afresh.
    mallopt(M_MMAP_THRESHOLD, 32 << 20); // the largest it takes
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The ratio, measured once more by hand for a plain line of output:
    // rounds of each in turn, so that a busy moment of the machine falls on
    // both sides.
    Fixture& f = fixture();
    auto time = [](auto&& work) {
        auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    auto reads = [&] { benchmark::DoNotOptimize(f.db->GetTalkMsg(kPeer, TalkMsgTypeTalk).size()); f.db->ClearRecentTalk(kPeer); };
    auto screen = [&] {
        f.talk->InitUIByFriendInfo(f.peer);
        f.talk->SetBuddyInfo(f.peer);
        f.talk->ThreadMore();
    };
    reads();
    screen();
    std::vector<double> readTimes, screenTimes;
    for (int i = 0; i < 31; ++i) {
        readTimes.push_back(time(reads));
        screenTimes.push_back(time(screen));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto [readLow, readHigh] = std::minmax_element(readTimes.begin(), readTimes.end());
    const auto [screenLow, screenHigh] = std::minmax_element(screenTimes.begin(), screenTimes.end());
    std::printf("open + one pull-down: median %.2f ms (%.2f-%.2f), store reads: median %.2f ms (%.2f-%.2f), ratio %.2f (goal <= 2)\n",
        median(screenTimes), *screenLow, *screenHigh, median(readTimes), *readLow, *readHigh, median(screenTimes) / median(readTimes));
    fixtureHolder().reset();
    benchmark::Shutdown();
    return 0;
}
