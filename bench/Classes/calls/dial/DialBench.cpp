// Typing an 11-digit number key by key on an address book of 5,000
// contacts: the dial tab's keypad search after each key (names by keypad
// letters and numbers), beside a plain substring scan of the same numbers
// (numbers only, no names), typed in turn (KeypadPresses.h). Goals: a
// press at most 0.3 ms on average, the first press at most 1 ms.
//
//   build/bench/Classes/calls/dial/bench_dial [rounds]
#include "bench/Classes/contacts/KeypadPresses.h"

#include "platform/device/AddressBook.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <unistd.h>

using namespace murrex;

namespace {

const char* const kSurnames[] = { "张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴", "徐", "孙", "曾", "长", "行" };
const char* const kGiven[] = { "伟", "芳", "娜", "敏", "静", "强", "磊", "军", "洋", "勇", "艳", "杰", "涛", "明", "超", "秀英", "桂英", "建华" };

struct Book {
    std::filesystem::path file;
    std::vector<std::string> numbers;
};

const Book& fixture()
{
    static const Book book = [] {
        Book made;
        auto dir = std::filesystem::temp_directory_path() / ("murrex-bench-dial-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        made.file = dir / "AddressBook.vcf";
        platform::AddressBook ab(made.file);
        std::mt19937 random(7);
        for (int i = 0; i < 5000; ++i) {
            platform::Person p;
            p.lastName = kSurnames[random() % std::size(kSurnames)];
            p.firstName = i % 10 == 0 ? "Tom" + std::to_string(i) : kGiven[random() % std::size(kGiven)];
            std::string number = "13" + std::to_string(100000000 + random() % 900000000);
            made.numbers.push_back(number);
            p.phones.push_back({ platform::PhoneLabel::Mobile, number });
            ab.add(std::move(p));
        }
        ab.save();
        return made;
    }();
    return book;
}

// The numbers typed: some of the book's own, some that match nothing.
std::vector<std::string> typedNumbers()
{
    const Book& book = fixture();
    std::vector<std::string> typed;
    for (size_t i = 0; i < 20; ++i)
        typed.push_back(book.numbers[i * 97 % book.numbers.size()]);
    typed.push_back("18612345678");
    typed.push_back("13999999999");
    return typed;
}

void BM_DialKeypadSearchPerPress(benchmark::State& state)
{
    bench::KeypadSearch keypad(fixture().file);
    const auto typed = typedNumbers();
    size_t presses = 0;
    for (auto _ : state)
        for (const auto& number : typed)
            for (size_t n = 1; n <= number.size(); ++n, ++presses)
                keypad.press(number.substr(0, n));
    state.counters["per_press"] = benchmark::Counter(double(presses), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DialKeypadSearchPerPress)->Unit(benchmark::kMillisecond);

void BM_PlainSubstringScanPerPress(benchmark::State& state)
{
    const auto typed = typedNumbers();
    std::vector<const std::string*> rows;
    size_t presses = 0;
    for (auto _ : state)
        for (const auto& number : typed)
            for (size_t n = 1; n <= number.size(); ++n, ++presses) {
                bench::scanNumbers(fixture().numbers, number.substr(0, n), rows);
                benchmark::DoNotOptimize(rows.data());
            }
    state.counters["per_press"] = benchmark::Counter(double(presses), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainSubstringScanPerPress)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    int rounds = 7;
    if (argc > 1 && argv[1][0] != '-') {
        rounds = std::max(1, std::atoi(argv[1]));
        --argc;
        ++argv;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    bench::KeypadSearch keypad(fixture().file);
    const auto typed = typedNumbers();
    std::vector<const std::string*> scanned;
    bench::PressTimes search, floor;
    for (int round = 0; round < rounds; ++round)
        bench::typeInTurn(typed, [&](const std::string& text) { keypad.press(text); },
            [&](const std::string& text) { bench::scanNumbers(fixture().numbers, text, scanned); }, search, floor);
    bench::reportPresses("dialling 22 numbers of 11 digits on 5,000 contacts", search, floor);
    benchmark::Shutdown();
    std::filesystem::remove_all(fixture().file.parent_path());
    return 0;
}
