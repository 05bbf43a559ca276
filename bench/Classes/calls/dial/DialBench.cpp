// Typing an 11-digit number key by key on an address book of 5,000
// contacts: the dial tab's keypad search after each key (names by keypad
// letters and numbers), beside a plain substring scan of the same numbers
// (numbers only, no names). Goal: each key's update at most 0.3 ms. Prints
// the ratio of the two per key.
#include "Classes/contacts/ContactsList.h"
#include "Classes/contacts/SearchCoreManager.h"
#include "Classes/contacts/T9SearchManager.h"
#include "platform/device/AddressBook.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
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

ContactsHooks quietHooks()
{
    ContactsHooks hooks;
    hooks.storedLastContactId = [] { return 0; };
    hooks.setStoredLastContactId = [](int32_t) { };
    return hooks;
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

// Milliseconds per key of typing every number once, key by key.
double keypadSearchPerKey(T9SearchManager& manager)
{
    const auto typed = typedNumbers();
    std::vector<std::shared_ptr<T9SearchItem>> rows;
    size_t keys = 0;
    auto start = std::chrono::steady_clock::now();
    for (const auto& number : typed)
        for (size_t n = 1; n <= number.size(); ++n) {
            manager.getSearchResult(number.substr(0, n), rows);
            ++keys;
        }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / double(keys);
}

double plainScanPerKey()
{
    const Book& book = fixture();
    const auto typed = typedNumbers();
    std::vector<const std::string*> rows;
    size_t keys = 0;
    auto start = std::chrono::steady_clock::now();
    for (const auto& number : typed)
        for (size_t n = 1; n <= number.size(); ++n) {
            rows.clear();
            const std::string prefix = number.substr(0, n);
            for (const auto& candidate : book.numbers)
                if (candidate.find(prefix) != std::string::npos)
                    rows.push_back(&candidate);
            benchmark::DoNotOptimize(rows.data());
            ++keys;
        }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / double(keys);
}

void BM_DialKeypadSearchPerKey(benchmark::State& state)
{
    const Book& book = fixture();
    platform::AddressBook ab(book.file);
    platform::NotificationCenter center;
    ContactsList list(ab, quietHooks(), center);
    list.Load(true);
    SearchCoreManager core;
    T9SearchManager manager(&list, core);
    double perKey = 0;
    for (auto _ : state)
        perKey = keypadSearchPerKey(manager);
    state.counters["per_key_ms"] = perKey;
}
BENCHMARK(BM_DialKeypadSearchPerKey)->Unit(benchmark::kMillisecond);

void BM_PlainSubstringScanPerKey(benchmark::State& state)
{
    double perKey = 0;
    for (auto _ : state)
        perKey = plainScanPerKey();
    state.counters["per_key_ms"] = perKey;
}
BENCHMARK(BM_PlainSubstringScanPerKey)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The ratio, measured once more by hand (medians of seven rounds).
    const Book& book = fixture();
    platform::AddressBook ab(book.file);
    platform::NotificationCenter center;
    ContactsList list(ab, quietHooks(), center);
    list.Load(true);
    SearchCoreManager core;
    T9SearchManager manager(&list, core);
    std::vector<double> search, scan;
    for (int round = 0; round < 7; ++round) {
        search.push_back(keypadSearchPerKey(manager));
        scan.push_back(plainScanPerKey());
    }
    std::sort(search.begin(), search.end());
    std::sort(scan.begin(), scan.end());
    std::printf("keypad search per key: %.3f ms (goal <= 0.3), plain scan %.3f ms, ratio %.2f\n", search[3], scan[3], search[3] / scan[3]);
    benchmark::Shutdown();
    return 0;
}
