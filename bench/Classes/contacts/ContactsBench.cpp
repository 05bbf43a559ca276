// Loading 5,000 contacts and building the dial pad's index, beside reading
// the vCard file alone; then keypad texts of 1-11 keys typed key by key,
// each press a whole search as on the dial tab, timed per press beside a
// plain scan of the numbers (KeypadPresses.h): the search's part of a key
// press, printed without a verdict (bench_dial times the whole press, the
// list reloaded and its frame drawn, against the press's goals).
// Goal: load at most 3x the bare read, the two timed in turn (bench/GoalLine.h).
//
//   build/bench/Classes/contacts/bench_contacts [rounds]
#include "bench/Classes/contacts/KeypadPresses.h"
#include "bench/GoalLine.h"

#include "Classes/contacts/ContactsList.h"
#include "Classes/contacts/SearchCoreManager.h"
#include "Classes/contacts/T9SearchManager.h"
#include "platform/device/AddressBook.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <unistd.h>

using namespace murrex;

namespace {

const char* const kSurnames[] = { "张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴", "徐", "孙", "曾", "长", "行" };
const char* const kGiven[] = { "伟", "芳", "娜", "敏", "静", "强", "磊", "军", "洋", "勇", "艳", "杰", "涛", "明", "超", "秀英", "桂英", "建华" };

std::filesystem::path fixtureBook()
{
    static const std::filesystem::path file = [] {
        auto dir = std::filesystem::temp_directory_path() / ("murrex-bench-contacts-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        auto path = dir / "AddressBook.vcf";
        platform::AddressBook book(path);
        std::mt19937 random(7);
        for (int i = 0; i < 5000; ++i) {
            platform::Person p;
            p.lastName = kSurnames[random() % std::size(kSurnames)];
            p.firstName = kGiven[random() % std::size(kGiven)];
            if (i % 10 == 0)
                p.firstName = "Tom" + std::to_string(i);
            p.phones.push_back({ platform::PhoneLabel::Mobile, "13" + std::to_string(100000000 + random() % 900000000) });
            if (i % 3 == 0)
                p.phones.push_back({ platform::PhoneLabel::Home, "0755-" + std::to_string(10000000 + random() % 90000000) });
            book.add(std::move(p));
        }
        book.save();
        return path;
    }();
    return file;
}

void readVCardAlone(const std::filesystem::path& path)
{
    platform::AddressBook book(path);
    benchmark::DoNotOptimize(book.allPeople().size());
}

void loadAndIndex(const std::filesystem::path& path)
{
    platform::AddressBook book(path);
    platform::NotificationCenter center;
    ContactsList list(book, bench::KeypadSearch::quietHooks(), center);
    list.Load(true);
    SearchCoreManager core;
    T9SearchManager manager(&list, core);
    benchmark::DoNotOptimize(manager.itemCount());
}

void BM_ReadVCardAlone(benchmark::State& state)
{
    auto path = fixtureBook();
    for (auto _ : state)
        readVCardAlone(path);
}
BENCHMARK(BM_ReadVCardAlone)->Unit(benchmark::kMillisecond);

void BM_LoadAndIndex(benchmark::State& state)
{
    auto path = fixtureBook();
    for (auto _ : state)
        loadAndIndex(path);
}

BENCHMARK(BM_LoadAndIndex)->Unit(benchmark::kMillisecond);

void BM_KeypadPresses(benchmark::State& state)
{
    bench::KeypadSearch keypad(fixtureBook());
    const auto texts = bench::keypadTexts(1000);
    size_t presses = 0;
    for (auto _ : state)
        for (const auto& text : texts)
            for (size_t n = 1; n <= text.size(); ++n, ++presses)
                keypad.press(text.substr(0, n));
    state.counters["per_press"] = benchmark::Counter(double(presses), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KeypadPresses)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    const int rounds = bench::roundsThenBenchmarks(argc, argv, 3);
    // Per press, each text typed with the search and with the floor in turn.
    bench::KeypadSearch keypad(fixtureBook());
    const auto numbers = keypad.numbers();
    const auto texts = bench::keypadTexts(1000);
    std::vector<const std::string*> scanned;
    bench::PressTimes search, floor;
    for (int round = 0; round < rounds; ++round)
        bench::typeInTurn(texts, { .press = [&](const std::string& typed) { keypad.press(typed); } },
            { .press = [&](const std::string& typed) { bench::scanNumbers(numbers, typed, scanned); } }, search, floor);
    bench::reportPresses("the keypad search alone (the search's part of a press) on 5,000 contacts (random texts of 1-11 keys)",
        "a plain scan of the numbers", search, floor, false);
    // The load against the bare read of the same file, in turn.
    const auto book = fixtureBook();
    bench::goalInTurn({ "5,000 contacts loaded and indexed for the keypad", "the bare read of the vCard file", 3 }, { [&] { loadAndIndex(book); } },
        { [&] { readVCardAlone(book); } }, 10 * rounds);
    benchmark::Shutdown();
    std::filesystem::remove_all(fixtureBook().parent_path());
    return 0;
}
