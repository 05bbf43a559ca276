// Opening a chat as the screen does it: the screen made once (the
// application keeps it for the run), then opened on a chat of 100 messages
// and on one of 100,000 in turn (both in one store, as a user's chats are):
// the newest 15 become bubbles, the screen is pushed and the first frame is
// laid out and drawn (the renderer's update of the whole 640x1136 screen at
// scale 2), with every picture it names present (the application's artwork
// and emoji tables, installed by its own start-up functions); and one
// pull-down of the long chat with its frame. A chat opens in the same time
// at any length: the goal is the long chat at most 1.2 times the short one
// (the floor), and at most 20 ms. Prints the medians of interleaved rounds
// (after a warm-up round of each) in wall time, with this thread's
// processor time beside it. Each round also opens a chat whose texts are
// new to the run (100 messages stored before the round, untimed, none of
// whose texts an earlier bubble laid out): a person opens chats of new
// messages, not the same fifteen again (goal: at most 20 ms). malloc keeps its default settings, as in the
// application.
//
//   build/bench/Classes/chat/screens/bench_talk_view [rounds]
#include "Classes/chat/screens/TalkView.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/shell/ScreenRegistry.h"
#include "Classes/storage/DB.h"
#include "app/ChatWiring.h"
#include "app/ScreenRegistrations.h"
#include "bench/Classes/chat/NewTexts.h"
#include "bench/GoalLine.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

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
    platform::ui::Ref<platform::ui::Window> window;
    platform::ui::Ref<platform::ui::NavigationController> nav;
    FriendInfo shortPeer = friendNamed(kShortPeer, "小红");
    FriendInfo longPeer = friendNamed(kLongPeer, "小明");
    int nextId { 0 };

    Fixture()
    {
        dir = std::filesystem::temp_directory_path() / ("bench-talk-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        platform::setDataRoot(dir);
        // The pictures the screen names, as the application has them.
        ScreenRegistry registry;
        app::registerAllScreens(registry);
        ArtworkTable::shared().install();
        app::installEmojiTable();
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, kOwn);
        db = std::make_unique<DB>();
        // The long chat's messages and the short one's, mixed as they come.
        {
            DB::Burst burst(*db);
            for (int i = 0; i < kLong; ++i) {
                add(kLongPeer, i, ++nextId);
                if (i % (kLong / kShort) == 0)
                    add(kShortPeer, i / (kLong / kShort), ++nextId);
            }
            (void)burst.commit();
        }
        context.store = db.get();
        talk = platform::ui::make<TalkView>(context);
        (void)talk->view();
        // The window, under a navigation controller whose bar is hidden as
        // the application's is (each screen brings its own bar).
        platform::RunLoop::main();
        platform::ui::Animator::setAnimationsEnabled(false);
        platform::ui::Screen::main().reset();
        window = platform::ui::make<platform::ui::Window>();
        nav = platform::ui::make<platform::ui::NavigationController>(platform::ui::make<platform::ui::ViewController>());
        nav->setNavigationBarHidden(true, false);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        platform::ui::Renderer::updateScreen(2);
    }
    ~Fixture()
    {
        nav.reset();
        if (window)
            window->close();
        window.reset();
        talk.reset();
        db.reset();
        std::filesystem::remove_all(dir);
    }

    // A chat of 100 messages whose texts no earlier chat of the run has,
    // stored now; its peer.
    FriendInfo newChat(int n)
    {
        const std::string number = "139" + std::to_string(10'000'000 + n);
        {
            DB::Burst burst(*db);
            for (int i = 0; i < 100; ++i)
                add(number.c_str(), i, ++nextId, bench::newChatText(uint64_t(n) * 100 + uint64_t(i)));
            (void)burst.commit();
        }
        return friendNamed(number.c_str(), ("新朋友" + std::to_string(n)).c_str());
    }

    void add(const char* peer, int i, int id, const std::string& body = {})
    {
        TalkMsg m {};
        bool own = i % 2 == 0;
        setFixedText(m.from, own ? kOwn : peer);
        setFixedText(m.to, own ? peer : kOwn);
        m.msgId = uint64_t(id);
        m.tick = 1'700'000'000 + i * 29; // a message or two a minute, in each chat
        m.type = TalkMsgTypeTalk;
        m.status = ChatMessageStatusRead;
        setFixedText(m.body, body.empty() ? "第" + std::to_string(i) + "条消息，今天天气不错[/微笑]" : body);
        db->AddTalkMsg(&m);
    }

    // Filled as the screen registry does before the push, pushed, and its
    // first frame drawn.
    void open(const FriendInfo& peer)
    {
        talk->InitUIByFriendInfo(peer);
        talk->SetBuddyInfo(peer);
        nav->pushViewController(talk, false);
        platform::ui::Renderer::updateScreen(2);
        benchmark::DoNotOptimize(talk->chatArray().size());
    }
    void pullDown()
    {
        talk->ThreadMore();
        platform::ui::Renderer::updateScreen(2);
    }
    // Back to the list, untimed: what the pop and the run loop leave behind.
    void close()
    {
        nav->popViewController(false);
        platform::ui::Animator::finishAll();
        platform::RunLoop::main().drain();
        platform::ui::Renderer::updateScreen(2);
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
    for (auto _ : state) {
        f.open(f.shortPeer);
        state.PauseTiming();
        f.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenChatOf100)->Unit(benchmark::kMillisecond);

void BM_OpenChatOf100000(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.open(f.longPeer);
        state.PauseTiming();
        f.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenChatOf100000)->Unit(benchmark::kMillisecond);

void BM_OpenChatOf100000AndPullOnce(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.open(f.longPeer);
        f.pullDown();
        state.PauseTiming();
        f.close();
        state.ResumeTiming();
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
    for (const FriendInfo* peer : { &f.shortPeer, &f.longPeer }) {
        f.open(*peer);
        f.close();
    }
    Times shortOpen, longOpen, pull, fresh;
    int chats = 0;
    {
        // One first, as the other two had.
        const FriendInfo warm = f.newChat(chats++);
        f.open(warm);
        f.close();
    }
    // Every other round the long chat first; the pull-down apart, so that
    // each opening follows the closing of a plain opening.
    for (int i = 0; i < rounds; ++i) {
        for (bool longFirst : { i % 2 == 1, i % 2 == 0 }) {
            timed(longFirst ? longOpen : shortOpen, [&] { f.open(longFirst ? f.longPeer : f.shortPeer); });
            f.close();
        }
        f.open(f.longPeer);
        timed(pull, [&] { f.pullDown(); });
        f.close();
        const FriendInfo peer = f.newChat(chats++);
        timed(fresh, [&] { f.open(peer); });
        f.close();
    }
    // Judged as printed, two decimals.
    const double ratio = bench::asPrinted(median(longOpen.wall) / median(shortOpen.wall), 2);
    const bool met = ratio <= 1.2 && bench::asPrinted(median(longOpen.wall), 2) <= 20;
    std::printf("opening a chat (filled, pushed, first frame laid out and drawn) of %d messages: median %.2f ms; of %d: median %.2f ms "
                "(goal <= 20); ratio to the short chat (the floor) %.2f (goal <= 1.2): %s; one pull-down of the long chat with its frame "
                "%.2f ms; over %d rounds, wall time\n",
        kShort, median(shortOpen.wall), kLong, median(longOpen.wall), ratio, met ? "met" : "NOT met", median(pull.wall), rounds);
    std::printf("  in this thread's processor time: short %.2f ms, long %.2f ms, ratio %.2f; pull-down %.2f ms\n", median(shortOpen.cpu),
        median(longOpen.cpu), median(longOpen.cpu) / median(shortOpen.cpu), median(pull.cpu));
    const double freshMs = bench::asPrinted(median(fresh.wall), 2);
    std::printf("opening a chat whose texts are new to the run (100 messages, none of whose texts an earlier bubble laid out): median "
                "%.2f ms (goal <= 20): %s; %.2f times the short chat; over %d rounds (a new chat each), wall time; in this thread's "
                "processor time %.2f ms\n",
        median(fresh.wall), freshMs <= 20 ? "met" : "NOT met", median(fresh.wall) / median(shortOpen.wall), rounds, median(fresh.cpu));
    fixtureHolder().reset();
    benchmark::Shutdown();
    return 0;
}
