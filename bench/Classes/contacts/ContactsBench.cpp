// Loading 5,000 contacts and building the dial pad's index, beside reading
// the vCard file alone; then keypad queries of 1-11 keys, reported per key.
// Goals: per key under 1 ms, load at most 3x the bare read.
#include "Classes/contacts/ContactsList.h"
#include "Classes/contacts/SearchCoreManager.h"
#include "Classes/contacts/T9SearchManager.h"
#include "platform/device/AddressBook.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>
#include <random>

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

ContactsHooks quietHooks()
{
    ContactsHooks hooks;
    hooks.storedLastContactId = [] { return 0; };
    hooks.setStoredLastContactId = [](int32_t) { };
    return hooks;
}

void BM_ReadVCardAlone(benchmark::State& state)
{
    auto path = fixtureBook();
    for (auto _ : state) {
        platform::AddressBook book(path);
        benchmark::DoNotOptimize(book.allPeople().size());
    }
}
BENCHMARK(BM_ReadVCardAlone)->Unit(benchmark::kMillisecond);

void BM_LoadAndIndex(benchmark::State& state)
{
    auto path = fixtureBook();
    for (auto _ : state) {
        platform::AddressBook book(path);
        platform::NotificationCenter center;
        ContactsList list(book, quietHooks(), center);
        list.Load(true);
        SearchCoreManager core;
        T9SearchManager manager(&list, core);
        benchmark::DoNotOptimize(manager.itemCount());
    }
}
BENCHMARK(BM_LoadAndIndex)->Unit(benchmark::kMillisecond);

void BM_KeypadQueries(benchmark::State& state)
{
    auto path = fixtureBook();
    platform::AddressBook book(path);
    platform::NotificationCenter center;
    ContactsList list(book, quietHooks(), center);
    list.Load(true);
    SearchCoreManager core;
    T9SearchManager manager(&list, core);
    std::mt19937 random(11);
    std::vector<std::string> queries;
    size_t keys = 0;
    for (int i = 0; i < 1000; ++i) {
        std::string q;
        int length = 1 + static_cast<int>(random() % 11);
        for (int k = 0; k < length; ++k)
            q += static_cast<char>('0' + random() % 10);
        keys += q.size();
        queries.push_back(std::move(q));
    }
    std::vector<std::shared_ptr<T9SearchItem>> rows;
    for (auto _ : state) {
        for (const auto& q : queries)
            manager.getSearchResult(q, rows);
    }
    state.counters["per_key"] = benchmark::Counter(static_cast<double>(keys) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KeypadQueries)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
