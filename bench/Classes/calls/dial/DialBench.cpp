// Key presses on the dial tab as a person feels them, on an address book of
// 5,000 contacts: each press is the keypad's key click (the number bar
// updated, the dial tab told), the dial tab's answer (the number's area
// looked up, its labels set, a whole search of the text typed so far, the
// list reloaded) and the next frame, which draws the list with the matches
// (the renderer's update of the kept 640x1136 picture at scale 2, layout
// included). The tab is the application's own: its screens, artwork and
// directory installed by the application's start-up functions, a store of
// call records under it. Typed two ways: random texts of 1-11 keys, and
// 11-digit numbers (some of the book's own, some that match nothing).
// Beside each text typed on the tab, the same text typed with the floor
// (KeypadPresses.h): a plain scan of the book's numbers for the typed
// digits, then the bare cairo fill of the part of the picture that the
// tab's frame redrew for that press: the least any keypad search could do
// to show its answer.
// Two lines for each way of typing:
// - the keypad search of each press (the tab's own search, timed inside the
//   press) against the plain scan: at most 0.3 ms on average, the first
//   press of a text at most 1 ms;
// - the whole press up to its frame against the scan and the bare fill, as
//   a frame: bench_frames' goals for a frame, the median at most 4 ms and
//   the worst at most 8 ms.
//
//   build/bench/Classes/calls/dial/bench_dial [rounds]
//   MURREX_DIAL_SHOTS=DIR  keeps a picture of the tab after the first text
#include "bench/Classes/contacts/KeypadPresses.h"
#include "bench/Classes/shell/QuietRouter.h"
#include "bench/GoalLine.h"

#include "Classes/calls/dial/DialController.h"
#include "Classes/calls/dial/DialControllerView.h"
#include "Classes/calls/dial/DialHooks.h"
#include "Classes/calls/dial/KeypadController.h"
#include "Classes/common/FixedText.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/shell/ScreenRegistry.h"
#include "Classes/storage/DB.h"
#include "app/ScreenRegistrations.h"

#include "platform/device/AddressBook.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <cairo.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <unistd.h>

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

const char* const kSurnames[] = { "张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴", "徐", "孙", "曾", "长", "行" };
const char* const kGiven[] = { "伟", "芳", "娜", "敏", "静", "强", "磊", "军", "洋", "勇", "艳", "杰", "涛", "明", "超", "秀英", "桂英", "建华" };

// The data folder: the address book where the application reads it, and
// the numbers it holds.
struct Book {
    std::filesystem::path dir;
    std::vector<std::string> numbers;
};

const Book& fixture()
{
    static const Book book = [] {
        Book made;
        made.dir = std::filesystem::temp_directory_path() / ("murrex-bench-dial-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made.dir);
        platform::setDataRoot(made.dir);
        const auto file = platform::AddressBook::defaultFile(made.dir);
        std::filesystem::create_directories(file.parent_path());
        platform::AddressBook ab(file);
        std::mt19937 random(7);
        for (int i = 0; i < 5000; ++i) {
            platform::Person p;
            p.lastName = kSurnames[random() % std::size(kSurnames)];
            p.firstName = i % 10 == 0 ? "Tom" + std::to_string(i) : kGiven[random() % std::size(kGiven)];
            std::string number = "13" + std::to_string(100000000 + random() % 900000000);
            made.numbers.push_back(number);
            p.phones.push_back({ platform::PhoneLabel::Mobile, number });
            if (i % 3 == 0) {
                std::string home = "0755" + std::to_string(10000000 + random() % 90000000);
                made.numbers.push_back(home);
                p.phones.push_back({ platform::PhoneLabel::Home, home });
            }
            ab.add(std::move(p));
        }
        ab.save();
        return made;
    }();
    return book;
}

// The numbers dialled: some of the book's own, some that match nothing.
std::vector<std::string> dialledNumbers()
{
    const Book& book = fixture();
    std::vector<std::string> typed;
    for (size_t i = 0; i < 20; ++i)
        typed.push_back(book.numbers[i * 97 % book.numbers.size()].substr(0, 11));
    typed.push_back("18612345678");
    typed.push_back("13999999999");
    return typed;
}

// The keypad's button for a digit ("1".."9" are the first nine, "0" the
// eleventh).
int keyTag(char digit) { return digit == '0' ? 10 : digit - '1'; }

// The dial tab as the application shows it, on the book above.
struct DialTab {
    std::unique_ptr<DB> db;
    std::unique_ptr<ContactsList> contacts;
    bench::QuietRouter router;
    ScreenContext context;
    Ref<Window> window;
    Ref<DialControllerView> container;
    DialController* dial { nullptr };
    cairo_surface_t* bare { nullptr };
    // What each press's frame redrew, for the floor to fill.
    std::vector<PixelRect> redrawn;
    // The search the tab runs, and its time in the press under way.
    std::function<void(const std::string&, T9SearchResults&)> search;
    double searchMs { 0 }, searchCpuMs { 0 };

    DialTab()
    {
        const Book& book = fixture();
        ScreenRegistry registry;
        app::registerAllScreens(registry);
        ArtworkTable::shared().install();
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, "13800000001");
        // The contacts subsystem's list of the run, which the dial tab's
        // search indexes.
        contacts = std::make_unique<ContactsList>(platform::AddressBook::shared());
        contacts->Load(true);
        db = std::make_unique<DB>();
        // A person's call history: the list the tab shows before a key.
        for (int i = 0; i < 40; ++i) {
            CallRec record;
            setFixedText(record.calledInfo, book.numbers[size_t(i) * 113 % book.numbers.size()]);
            record.callType = 1 + i % 3;
            record.dir = 1 + i % 2;
            record.seconds = 30 + i;
            record.tick = 1'700'000'000 + i * 3600;
            db->AddCallRecord(record);
        }
        context.store = db.get();
        context.router = &router;
        Screen::main().reset();
        container = platform::ui::make<DialControllerView>(context);
        window = platform::ui::make<Window>();
        window->setRootViewController(container);
        window->makeKeyAndVisible();
        container->InitUI();
        dial = container->dialController();
        // The tab's search, timed where the tab calls it.
        search = dialDirectory().search;
        dialDirectory().search = [this](const std::string& keys, T9SearchResults& results) {
            const double cpu = bench::threadCpuMs();
            const auto start = std::chrono::steady_clock::now();
            search(keys, results);
            searchMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            searchCpuMs += bench::threadCpuMs() - cpu;
        };
        Animator::finishAll();
        platform::RunLoop::main().drain();
        Renderer::updateScreen(2);
        bare = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 1136);
    }
    ~DialTab()
    {
        dialDirectory().search = search;
        cairo_surface_destroy(bare);
        window->close();
        window.reset();
        container.reset();
        db.reset();
        contacts.reset();
    }

    // A new text: the number cleared as the keypad's long press on delete
    // clears it, and its frame drawn (not timed).
    void clear()
    {
        while (!dial->getInputTel().empty())
            dial->keypad()->onBackClick();
        Renderer::updateScreen(2);
        platform::RunLoop::main().drain();
    }
    void press(char digit)
    {
        searchMs = searchCpuMs = 0;
        dial->keypad()->onKeyClick(keyTag(digit));
        redrawn.push_back(Renderer::updateScreen(2));
    }
    // The floor's frame: the bare fill of what the tab's press redrew.
    void fill(const PixelRect& r)
    {
        cairo_t* cr = cairo_create(bare);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(bare);
    }
};

// A part of a press timed inside it, into `into` as typeInTurn times whole
// presses.
void addPart(bench::PressTimes& into, const std::string& typed, double ms, double cpuMs)
{
    into.all.push_back(ms);
    into.allCpu.push_back(cpuMs);
    if (typed.size() == 1) {
        into.first.push_back(ms);
        into.firstCpu.push_back(cpuMs);
    }
}

// The whole presses against a frame's goals (bench_frames' own: the median
// at most 4 ms, the worst at most 8 ms), judged as printed; true when met.
bool reportWholePresses(const char* what, const bench::PressTimes& work, const bench::PressTimes& floor)
{
    const double middle = bench::detail::median(work.all), worst = bench::worstOf(work.all);
    const bool met = bench::asPrinted(middle, 2) <= 4 && bench::asPrinted(worst, 2) <= 8;
    std::printf("%s, each whole press up to its frame (key, search, list reloaded, frame drawn) over %zu presses: median %.2f ms (goal <= 4), "
                "worst %.2f ms (goal <= 8; bench_frames' goals for a frame): %s; mean %.2f ms, first press of a text mean %.2f ms; floor (a "
                "plain scan, then the bare fill of what the press's frame redrew, typed in turn): median %.2f ms, worst %.2f ms; wall time\n",
        what, work.all.size(), middle, worst, met ? "met" : "NOT met", bench::meanOf(work.all), bench::meanOf(work.first),
        bench::detail::median(floor.all), bench::worstOf(floor.all));
    std::printf("  in this thread's processor time: median %.2f ms, worst %.2f ms, mean %.2f ms, first press mean %.2f ms; floor median %.2f ms\n",
        bench::detail::median(work.allCpu), bench::worstOf(work.allCpu), bench::meanOf(work.allCpu), bench::meanOf(work.firstCpu),
        bench::detail::median(floor.allCpu));
    return met;
}

void report(const char* what, DialTab& tab, const std::vector<std::string>& texts, int rounds)
{
    const Book& book = fixture();
    std::vector<const std::string*> scanned;
    // Whole presses; of them, the tab's search and the floor's scan.
    bench::PressTimes onTab, floor, searches, scans;
    // The floor's presses of a text fill what the tab's presses of the same
    // text redrew, press by press.
    size_t first = 0, cursor = 0;
    for (int round = 0; round < rounds; ++round)
        bench::typeInTurn(texts,
            { .begin = [&](const std::string&) { tab.clear(); first = tab.redrawn.size(); },
                .press = [&](const std::string& typed) {
                    tab.press(typed.back());
                    addPart(searches, typed, tab.searchMs, tab.searchCpuMs);
                } },
            { .begin = [&](const std::string&) { cursor = first; },
                .press = [&](const std::string& typed) {
                    const double cpu = bench::threadCpuMs();
                    const auto start = std::chrono::steady_clock::now();
                    bench::scanNumbers(book.numbers, typed, scanned);
                    addPart(scans, typed, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
                        bench::threadCpuMs() - cpu);
                    tab.fill(tab.redrawn[cursor++]);
                } },
            onTab, floor);
    const std::string search = std::string(what) + ", the keypad search of each press (the tab's own, timed inside the press)";
    bench::reportPresses(search.c_str(), "a plain scan of the numbers for the typed digits", searches, scans, true);
    reportWholePresses(what, onTab, floor);
}

}

int main(int argc, char** argv)
{
    const int rounds = bench::roundsThenBenchmarks(argc, argv, 3);
    {
        DialTab tab;
        const auto numbers = dialledNumbers();
        // A warm-up text: the tab's first search and frame set up what every
        // later one finds ready (the index's first use, the fonts).
        tab.clear();
        for (char digit : numbers.front())
            tab.press(digit);
        if (const char* dir = std::getenv("MURREX_DIAL_SHOTS"))
            Renderer::writeScreenshot(std::filesystem::path(dir) / "dial-typed.png");
        report("dialling 22 numbers of 11 digits on 5,000 contacts", tab, numbers, rounds * 3);
        report("random keypad texts of 1-11 keys on 5,000 contacts", tab, bench::keypadTexts(200), rounds);
    }
    benchmark::Shutdown();
    std::filesystem::remove_all(fixture().dir);
    return 0;
}
