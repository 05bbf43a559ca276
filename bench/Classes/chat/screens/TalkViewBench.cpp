// Opening a chat: the screen made once, then opened on a chat of 100
// messages and on one of 100,000 in turn (both in one store, as a user's
// chats are), the newest 15 becoming bubbles; and one pull-down of the long
// chat. A chat opens in the same time at any length: the goal is the long
// chat at most 1.2 times the short one, and at most 20 ms. Prints the
// medians of interleaved rounds (after a warm-up round of each) in this
// thread's processor time, with the wall time beside it. malloc keeps its
// default settings, as in the application.
//
//   build/bench/Classes/chat/screens/bench_talk_view [rounds]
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
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

using namespace murrex;

namespace {

constexpr int kShort = 100;
constexpr int kLong = 100'000;
constexpr const char* kOwn = "13800000001";
constexpr const char* kShortPeer = "13800000002";
constexpr const char* kLongPeer = "13800000003";

FriendInfo friendNamed(const char* number, const char* name)
{
    FriendInfo info {};
    setFixedText(info.username, number);
    setFixedText(info.showName, name);
    return info;
}

struct Fixture {
    std::filesystem::path dir;
    std::unique_ptr<DB> db;
    ScreenContext context;
    platform::ui::Ref<TalkView> talk;
    FriendInfo shortPeer = friendNamed(kShortPeer, "小红");
    FriendInfo longPeer = friendNamed(kLongPeer, "小明");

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
        // The long chat's messages and the short one's, mixed as they come.
        {
            DB::Burst burst(*db);
            int id = 0;
            for (int i = 0; i < kLong; ++i) {
                add(kLongPeer, i, ++id);
                if (i % (kLong / kShort) == 0)
                    add(kShortPeer, i / (kLong / kShort), ++id);
            }
            (void)burst.commit();
        }
        context.store = db.get();
        talk = platform::ui::make<TalkView>(context);
        (void)talk->view();
    }
    ~Fixture()
    {
        talk.reset();
        db.reset();
        std::filesystem::remove_all(dir);
    }

    void add(const char* peer, int i, int id)
    {
        TalkMsg m {};
        bool own = i % 2 == 0;
        setFixedText(m.from, own ? kOwn : peer);
        setFixedText(m.to, own ? peer : kOwn);
        m.msgId = uint64_t(id);
        m.tick = 1'700'000'000 + i * 29; // a message or two a minute, in each chat
        m.type = TalkMsgTypeTalk;
        m.status = ChatMessageStatusRead;
        setFixedText(m.body, "第" + std::to_string(i) + "条消息，今天天气不错[/微笑]");
        db->AddTalkMsg(&m);
    }

    void open(const FriendInfo& peer)
    {
        talk->InitUIByFriendInfo(peer);
        talk->SetBuddyInfo(peer);
        benchmark::DoNotOptimize(talk->chatArray().size());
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

void BM_OpenChatOf100(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        f.open(f.shortPeer);
}
BENCHMARK(BM_OpenChatOf100)->Unit(benchmark::kMillisecond);

void BM_OpenChatOf100000(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        f.open(f.longPeer);
}
BENCHMARK(BM_OpenChatOf100000)->Unit(benchmark::kMillisecond);

void BM_OpenChatOf100000AndPullOnce(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.open(f.longPeer);
        f.talk->ThreadMore();
    }
}
BENCHMARK(BM_OpenChatOf100000AndPullOnce)->Unit(benchmark::kMillisecond);

double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

struct Times {
    std::vector<double> cpu, wall;
};

template<typename Work>
void timed(Times& into, Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpu = threadCpuMs();
    work();
    into.cpu.push_back(threadCpuMs() - cpu);
    into.wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}

int main(int argc, char** argv)
{
    int rounds = 31;
    if (argc > 1 && argv[1][0] != '-') {
        rounds = std::max(1, std::atoi(argv[1]));
        --argc;
        ++argv;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The goal, measured once more for a plain line of output: the two
    // opens in turn, so that a busy moment of the machine falls on both.
    Fixture& f = fixture();
    f.open(f.shortPeer);
    f.open(f.longPeer);
    Times shortOpen, longOpen, pull;
    for (int i = 0; i < rounds; ++i) {
        timed(shortOpen, [&] { f.open(f.shortPeer); });
        timed(longOpen, [&] { f.open(f.longPeer); });
        timed(pull, [&] { f.talk->ThreadMore(); });
    }
    const double ratio = median(longOpen.cpu) / median(shortOpen.cpu);
    const bool met = ratio <= 1.2 && median(longOpen.cpu) <= 20;
    std::printf("opening a chat of %d messages: median %.2f ms (wall %.2f); of %d: median %.2f ms (wall %.2f); ratio %.2f (goal <= 1.2), "
                "the long chat %.2f ms (goal <= 20): %s; one pull-down of the long chat %.2f ms; over %d rounds, this thread's processor time\n",
        kShort, median(shortOpen.cpu), median(shortOpen.wall), kLong, median(longOpen.cpu), median(longOpen.wall), ratio, median(longOpen.cpu),
        met ? "met" : "NOT met", median(pull.cpu), rounds);
    fixtureHolder().reset();
    benchmark::Shutdown();
    return 0;
}
