// Frames of two screens as the window shows them: the chat with 15 mixed
// bubbles (emoji, links, pictures, voice, a gift; another chat each round,
// opened for the first time) and the conversation list of 50 rows. Each is
// opened (the screen made, filled from the store, pushed and its first
// frame drawn), its pictures waited for (a bubble's picture decodes on a
// worker while the first frame shows its stand-in; the window's loop then
// draws the frame that shows it), and scrolled down and up again a few
// points a frame; every frame is the renderer's update of the kept 640x1136
// picture at scale 2, layout included, timed in wall time (what a person
// sees) beside the bare cairo fill of the same surface (the floor). The
// screens draw what the application draws: every subsystem's artwork (the
// styled bars among it) and the emoji tables, installed by the
// application's own start-up functions, under a navigation controller whose
// bar is hidden as the application's is. Prints the median and the worst
// frame of each road, the time from the opening until the pictures are
// drawn, the same frames in this thread's processor time, and of the worst
// frame the pages it touched first (each a fault, dear on a virtual machine).
// Goals: every frame (the first after opening, those that first show the
// pictures and the one drawn once they are all in included) <= 8 ms, median
// frame <= 4 ms, judged on the figures as printed.
//
//   build/bench/platform/ui/bench_frames [rounds]
#include "bench/Classes/shell/QuietRouter.h"
#include "bench/GoalLine.h"

#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/chat/messages/MurrexMessageViewController.h"
#include "Classes/chat/screens/ChatScreens.h"
#include "Classes/chat/screens/TalkView.h"
#include "Classes/common/FixedText.h"
#include "Classes/common/Gift.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/shell/ScreenRegistry.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/TalkWebApiFileManager.h"
#include "app/ChatWiring.h"
#include "app/ScreenRegistrations.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cairo.h>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

constexpr const char* kOwn = "13800000001";
constexpr int64_t kStart = 1'700'000'000;

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// This thread's processor time: on a shared machine a frame's wall time
// also counts the time other programs had the core.
double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// The pages this thread touched for the first time (minor page faults): on
// a virtual machine each costs tens of microseconds, and a frame that draws
// into memory new to the program pays for every page of it.
long threadFaults()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// A picture the thumbnail cache holds: 300x300 of soft colour.
void writePicture(const std::filesystem::path& file, uint32_t seed)
{
    std::vector<uint32_t> px(300 * 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            px[size_t(y * 300 + x)] = 0xFF000000u | (uint32_t((x + seed * 40) & 0xFF) << 16) | (uint32_t((y + seed * 10) & 0xFF) << 8) | ((x ^ y) & 0xFF);
    std::filesystem::create_directories(file.parent_path());
    Image::fromPixels(300, 300, px, 1).writePNG(file);
}

TalkMsg message(bool own, const std::string& peer, uint64_t id, const std::string& body)
{
    TalkMsg m {};
    setFixedText(m.from, own ? kOwn : peer.c_str());
    setFixedText(m.to, own ? peer.c_str() : kOwn);
    m.msgId = id;
    m.tick = kStart + int64_t(id) * 40;
    m.type = TalkMsgTypeTalk;
    m.status = own ? ChatMessageStatusRead : ChatMessageStatusReceived;
    setFixedText(m.body, body);
    return m;
}

struct Fixture {
    std::filesystem::path dir;
    std::unique_ptr<DB> db;
    bench::QuietRouter router;
    ScreenContext context;
    // One chat per round, each opened once: its text and pictures are new to
    // the caches of glyph outlines and decoded pictures, as a chat opened for
    // the first time in a run (fonts and artwork stay warm).
    std::vector<FriendInfo> peers;
    Ref<Window> window;
    Ref<NavigationController> nav;
    cairo_surface_t* bare { nullptr };

    explicit Fixture(int chats)
    {
        dir = std::filesystem::temp_directory_path() / ("murrex-bench-frames-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        platform::setDataRoot(dir);
        // The application's pictures and emoji, by its own start-up steps.
        ScreenRegistry registry;
        app::registerAllScreens(registry);
        ArtworkTable::shared().install();
        app::installEmojiTable();
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, kOwn);
        db = std::make_unique<DB>();
        for (int chat = 0; chat < chats; ++chat)
            fillChat(chat);
        fillConversations();
        context.store = db.get();
        context.router = &router;
        bare = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 1136);
    }
    ~Fixture()
    {
        cairo_surface_destroy(bare);
        nav.reset();
        if (window)
            window->close();
        window.reset();
        db.reset();
        std::filesystem::remove_all(dir);
    }

    void fillChat(int chat)
    {
        const std::string peer = std::to_string(13800002000LL + chat);
        FriendInfo info {};
        setFixedText(info.username, peer.c_str());
        setFixedText(info.showName, "小红");
        peers.push_back(info);
        Gift gift;
        gift._giftID = 3;
        gift._giftName = "玫瑰";
        gift._giftImageName = "http://127.0.0.1:1/gift/rose.png";
        gift._giftPrice = 10;
        // Each chat says other things, so some of its glyphs are new.
        static const char* const kSayings[] = { "周末去爬山吧，山顶的风景特别美", "我刚下班，路上有点堵车", "晚饭想吃火锅还是烤鱼？",
            "记得带伞，听说下午有雷阵雨", "孩子的作业终于写完了", "这本小说的结局太意外了", "新买的咖啡机很好用", "明早八点在地铁站门口集合",
            "医生说多喝水早点休息", "帮我看看这件衣服的颜色", "今年的春节打算回老家过", "电影票已经买好了，七排中间" };
        const std::string say = kSayings[size_t(chat) % std::size(kSayings)];
        const std::string also = kSayings[size_t(chat + 5) % std::size(kSayings)];
        const std::string pic = "http://127.0.0.1:1/pic/" + std::to_string(chat) + "-";
        const std::vector<std::pair<bool, std::string>> bodies = {
            { false, "早上好[/微笑]" + say },
            { true, "好呀[/大笑][/大笑] 几点出发" },
            { false, "Media:0:10:" + pic + "a.jpg" },
            { true, "看看这个 http://www.example.com/park/map.html 路线图" },
            { false, "Media:1:6:http://127.0.0.1:1/voice/a.g729" },
            { true, "收到，" + also + "[/害羞]" },
            { false, ChatBodyFormats::generateLocalSavedMessageForGift(&gift) },
            { true, "Media:0:10:" + pic + "b.jpg" },
            { false, "这张拍得真好[/鼓掌_GIF][/鼓掌_GIF][/鼓掌_GIF] 发我原图吧，我想打印出来挂在客厅里，再配一个木头相框" },
            { true, "Media:1:12:http://127.0.0.1:1/voice/b.g729" },
            { false, "www.example.org/photos 我放这里了" },
            { true, "[/玫瑰_GIF][/玫瑰_GIF]" },
            { false, "Media:0:10:" + pic + "c.jpg" },
            { true, "明天见！" },
            { false, "好的，晚安[/月亮_GIF]" },
        };
        uint32_t seed = uint32_t(chat) * 3;
        for (size_t i = 0; i < bodies.size(); ++i) {
            TalkMsg m = message(bodies[i].first, peer, uint64_t(chat * 100 + int(i) + 1), bodies[i].second);
            db->AddTalkMsg(&m);
            std::string location = ChatBodyFormats::getFilePathByMessage(bodies[i].second);
            if (bodies[i].second.rfind("Media:0:", 0) == 0)
                writePicture(TalkWebApiFileManager::shareInstance().MakeLocalFilePath_small(ChatBodyFormats::appendThumbnailQuery(location)), ++seed);
        }
    }

    void fillConversations()
    {
        const char* lines[] = { "今天天气不错[/微笑]", "Media:0:10:http://127.0.0.1:1/pic/x.jpg", "晚上一起吃饭吗", "Media:1:3:http://127.0.0.1:1/v.g729",
            "收到，谢谢！", "好的，明天见" };
        // Each row's sender is a friend of the roster, so that the row draws
        // a name as a person's list does.
        static const char* const kNames[] = { "王芳", "李明", "张伟", "陈静", "刘洋", "赵敏", "周杰", "吴秀英", "徐建华", "孙磊" };
        std::vector<FriendInfo> friends(50);
        std::vector<FriendInfo*> roster;
        for (int i = 0; i < 50; ++i) {
            std::string number = "1390000" + std::to_string(1000 + i);
            FriendInfo& info = friends[size_t(i)];
            setFixedText(info.username, number);
            setFixedText(info.showName, std::string(kNames[size_t(i) % std::size(kNames)]) + (i < 10 ? "" : std::to_string(i)));
            info.uid = uint32_t(6000 + i);
            roster.push_back(&info);
        }
        db->AddListFriendsRecord(roster);
        for (int i = 0; i < 50; ++i) {
            std::string number = "1390000" + std::to_string(1000 + i);
            TalkMsg m {};
            setFixedText(m.from, number);
            setFixedText(m.fromId, std::to_string(6000 + i));
            setFixedText(m.to, kOwn);
            setFixedText(m.body, lines[i % std::size(lines)]);
            m.msgId = uint64_t(5000 + i);
            m.tick = kStart + i * 600;
            m.type = TalkMsgTypeTalk;
            m.status = ChatMessageStatusReceived;
            db->AddTalkMsg(&m);
            db->AddRecentTalk(m, 0, i % 3 == 0);
        }
    }

    void showRoot(Ref<ViewController> root)
    {
        if (window)
            window->close();
        Screen::main().reset();
        window = platform::ui::make<Window>();
        nav = platform::ui::make<NavigationController>(root);
        // Each screen brings its own bar.
        nav->setNavigationBarHidden(true, false);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        Renderer::updateScreen(2);
    }

    double frame(std::vector<double>* cpu = nullptr, std::vector<long>* faults = nullptr)
    {
        auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMs();
        const long faultsStart = threadFaults();
        Renderer::updateScreen(2);
        if (cpu)
            cpu->push_back(threadCpuMs() - cpuStart);
        if (faults)
            faults->push_back(threadFaults() - faultsStart);
        return msSince(start);
    }

    double fill()
    {
        auto start = std::chrono::steady_clock::now();
        cairo_t* cr = cairo_create(bare);
        cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(bare);
        return msSince(start);
    }
};

// Wall and processor time from one mark to the next.
struct Stopwatch {
    std::chrono::steady_clock::time_point wall { std::chrono::steady_clock::now() };
    double cpu { threadCpuMs() };
    void lap(std::vector<double>& wallInto, std::vector<double>& cpuInto)
    {
        wallInto.push_back(msSince(wall));
        cpuInto.push_back(threadCpuMs() - cpu);
        wall = std::chrono::steady_clock::now();
        cpu = threadCpuMs();
    }
};

struct Road {
    std::vector<double> first, firstCpu, scrolling, scrollingCpu, fills;
    std::vector<long> firstFaults, scrollingFaults, picturesFaults;
    // Of the first frame: making the screen, filling it, pushing it, drawing.
    std::vector<double> made, filled, pushed, drawn, madeCpu, filledCpu, pushedCpu, drawnCpu;
    // The frames that first show pictures decoded meanwhile; the frame drawn
    // once they are all in, after what their word left on the loop; and the
    // time from the opening until that frame is drawn.
    std::vector<double> pictures, picturesCpu, settled, settledCpu, untilPictures;
    std::vector<long> settledFaults;
    bool picturesCame { true };
};

// After the first frame: each time a worker has decoded pictures that the
// screen showed as stand-ins, the window's loop draws a frame (as the window
// does when a view asks to be drawn), until every picture is shown; then it
// runs what is left on the loop and draws the frame after it. The opening
// lasts until that frame is drawn; the floor's fills, one for each frame of
// the opening, come right after it, so that none of them is timed with it.
void settlePictures(Fixture& f, Road& road, std::chrono::steady_clock::time_point opened)
{
    int frames = 1; // the first, drawn before
    while (Renderer::picturesAwaited() > 0) {
        const size_t waiting = Renderer::picturesAwaited();
        if (!platform::RunLoop::main().runUntil([&] { return Renderer::picturesAwaited() < waiting; }, std::chrono::seconds(20))) {
            road.picturesCame = false;
            break;
        }
        road.pictures.push_back(f.frame(&road.picturesCpu, &road.picturesFaults));
        ++frames;
    }
    platform::RunLoop::main().drain();
    road.settled.push_back(f.frame(&road.settledCpu, &road.settledFaults));
    ++frames;
    if (road.picturesCame)
        road.untilPictures.push_back(msSince(opened));
    for (int i = 0; i < frames; ++i)
        road.fills.push_back(f.fill());
}

// Down the content and back up, a few points a frame.
void shot(const char* name)
{
    // MURREX_FRAMES_SHOTS=DIR keeps a picture of each screen to look at.
    if (const char* dir = std::getenv("MURREX_FRAMES_SHOTS")) {
        Renderer::writeScreenshot(std::filesystem::path(dir) / name);
        Renderer::renderWholeScreen().writePNG(std::filesystem::path(dir) / (std::string("whole-") + name));
    }
}

void scroll(Fixture& f, TableView& table, Road& road)
{
    const double step = 9;
    const double bottom = std::max(0.0, table.contentSize().height - table.bounds().height());
    double y = table.contentOffset().y;
    auto frameAt = [&](double to) {
        table.setContentOffset({ 0, to });
        road.scrolling.push_back(f.frame(&road.scrollingCpu, &road.scrollingFaults));
        road.fills.push_back(f.fill());
    };
    for (double to = y; to > 0; to -= step)
        frameAt(std::max(0.0, to - step));
    for (double to = 0; to < bottom; to += step)
        frameAt(std::min(bottom, to + step));
}

void chatRound(Fixture& f, const FriendInfo& peer, Road& road)
{
    f.showRoot(platform::ui::make<ViewController>());
    auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuMs();
    const long faultsStart = threadFaults();
    Stopwatch step;
    auto talk = platform::ui::make<TalkView>(f.context);
    (void)talk->view();
    step.lap(road.made, road.madeCpu);
    f.router.top = talk.get();
    talk->InitUIByFriendInfo(peer);
    talk->SetBuddyInfo(peer);
    step.lap(road.filled, road.filledCpu);
    f.nav->pushViewController(talk, false);
    step.lap(road.pushed, road.pushedCpu);
    Renderer::updateScreen(2);
    step.lap(road.drawn, road.drawnCpu);
    road.first.push_back(msSince(start));
    road.firstCpu.push_back(threadCpuMs() - cpuStart);
    road.firstFaults.push_back(threadFaults() - faultsStart);
    settlePictures(f, road, start);
    shot("chat-opened.png");
    scroll(f, *talk->_tableView(), road);
    shot("chat-scrolled.png");
    f.nav->popViewController(false);
    f.router.top = nullptr;
    Animator::finishAll();
    platform::RunLoop::main().drain();
}

void listRound(Fixture& f, Road& road)
{
    f.showRoot(platform::ui::make<ViewController>());
    auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuMs();
    const long faultsStart = threadFaults();
    Stopwatch step;
    auto list = platform::ui::make<MurrexMessageViewController>(f.context);
    (void)list->view();
    step.lap(road.made, road.madeCpu);
    step.lap(road.filled, road.filledCpu);
    f.nav->pushViewController(list, false);
    step.lap(road.pushed, road.pushedCpu);
    Renderer::updateScreen(2);
    step.lap(road.drawn, road.drawnCpu);
    road.first.push_back(msSince(start));
    road.firstCpu.push_back(threadCpuMs() - cpuStart);
    road.firstFaults.push_back(threadFaults() - faultsStart);
    settlePictures(f, road, start);
    shot("list-opened.png");
    scroll(f, *list->tableView(), road);
    shot("list-scrolled.png");
    f.nav->popViewController(false);
    Animator::finishAll();
    platform::RunLoop::main().drain();
}

bool report(const char* name, const Road& road)
{
    // Judged in wall time: the pictures decode on another thread, and a
    // person waits for the frame, not for this thread's share of it.
    auto every = []<typename T>(std::vector<T> all, const std::vector<T>& pictures, const std::vector<T>& settled, const std::vector<T>& scrolling) {
        all.insert(all.end(), pictures.begin(), pictures.end());
        all.insert(all.end(), settled.begin(), settled.end());
        all.insert(all.end(), scrolling.begin(), scrolling.end());
        return all;
    };
    const std::vector<double> all = every(road.first, road.pictures, road.settled, road.scrolling);
    const std::vector<double> allCpu = every(road.firstCpu, road.picturesCpu, road.settledCpu, road.scrollingCpu);
    const std::vector<long> allFaults = every(road.firstFaults, road.picturesFaults, road.settledFaults, road.scrollingFaults);
    const double fill = median(road.fills);
    const bool met = road.picturesCame && bench::asPrinted(worst(all), 2) <= 8 && bench::asPrinted(median(all), 2) <= 4;
    std::printf("%s: every frame worst %.2f ms (goal <= 8), median %.2f ms (goal <= 4): %s; bare fill (the floor) %.3f ms, median frame / fill %.1f; "
                "wall time\n",
        name, worst(all), median(all), met ? "met" : "NOT met", fill, fill > 0 ? median(all) / fill : 0.0);
    std::printf("  first frame after opening median %.2f ms, worst %.2f ms; frames that first show pictures (%zu) median %.2f ms, worst %.2f ms; "
                "the frame once they are all in median %.2f ms, worst %.2f ms; scrolling median %.2f ms, worst %.2f ms over %zu frames; "
                "%zu frames in all\n",
        median(road.first), worst(road.first), road.pictures.size(), median(road.pictures), worst(road.pictures), median(road.settled),
        worst(road.settled), median(road.scrolling), worst(road.scrolling), road.scrolling.size(), all.size());
    if (road.picturesCame)
        std::printf("  from the opening until its pictures are drawn (the frame once they are all in included): median %.2f ms, worst %.2f ms\n", median(road.untilPictures),
            worst(road.untilPictures));
    else
        std::printf("  pictures NOT drawn: a worker's decoding did not come back within 20 s\n");
    std::printf("  in this thread's processor time: every frame worst %.2f ms, median %.2f ms; first frame median %.2f ms, pictures' frames "
                "median %.2f ms, the frame once they are all in median %.2f ms, scrolling median %.2f ms\n",
        worst(allCpu), median(allCpu), median(road.firstCpu), median(road.picturesCpu), median(road.settledCpu), median(road.scrollingCpu));
    // What the worst frame did: its own work, or waiting for a core; and of
    // its work, how many pages it had to fault in.
    if (!all.empty()) {
        const size_t at = size_t(std::max_element(all.begin(), all.end()) - all.begin());
        const size_t first = road.first.size(), pictures = first + road.pictures.size(), settled = pictures + road.settled.size();
        const char* which = at < first ? "the first after opening"
            : at < pictures            ? "one that first shows pictures"
            : at < settled             ? "the one once the pictures are all in"
                                       : "scrolling";
        std::printf("  the worst frame (%s): %.2f ms, of it %.2f ms this thread's processor time; %ld pages first touched (minor page faults)\n",
            which, all[at], allCpu[at], allFaults[at]);
    }
    std::printf("  first frame, medians: screen made %.2f ms, filled %.2f ms, pushed %.2f ms, drawn %.2f ms; in processor time %.2f, %.2f, %.2f, %.2f ms\n",
        median(road.made), median(road.filled), median(road.pushed), median(road.drawn), median(road.madeCpu), median(road.filledCpu),
        median(road.pushedCpu), median(road.drawnCpu));
    return met;
}

}

int main(int argc, char** argv)
{
    // The number of rounds is its only argument (it has no Google Benchmark
    // part to filter).
    if (argc > 2 || (argc == 2 && std::strspn(argv[1], "0123456789") != std::strlen(argv[1]))) {
        std::fprintf(stderr, "usage: bench_frames [rounds]\n");
        return 2;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    platform::RunLoop::main();
    Animator::setAnimationsEnabled(false);
    auto f = std::make_unique<Fixture>(rounds + 1);
    Road chat, list;
    // One round of each first: fonts, artwork and caches warm up.
    {
        Road warm;
        chatRound(*f, f->peers[0], warm);
        listRound(*f, warm);
    }
    for (int i = 0; i < rounds; ++i) {
        chatRound(*f, f->peers[size_t(i) + 1], chat);
        listRound(*f, list);
    }
    report("chat (15 mixed bubbles)", chat);
    report("conversation list (50 rows)", list);
    f.reset();
    return 0;
}
