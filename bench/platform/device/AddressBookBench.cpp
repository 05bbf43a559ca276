// The address book's full load: the contacts tab reads every person at
// start-up, and a phone may hold a few thousand.
#include "platform/device/AddressBook.h"
#include "platform/device/VCard.h"

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace murrex::platform;

namespace {
std::vector<Person> people(int count)
{
    static const char* lastNames[] = { "张", "李", "王", "欧阳", "Smith", "赵" };
    std::vector<Person> out;
    for (int i = 0; i < count; ++i) {
        Person p;
        p.recordId = i + 1;
        // Only six last names go round, so in a large book most comparisons by name have to go on
        // to the first name.
        p.lastName = lastNames[i % 6];
        p.firstName = "联系人" + std::to_string(i);
        p.phones = { { PhoneLabel::Mobile, "138" + std::to_string(10000000 + i) }, { PhoneLabel::Work, "0755-" + std::to_string(i) } };
        // Every tenth person has a photo of 4096 equal bytes: with 2000 people that is 200 photos,
        // 819200 bytes before encoding.
        if (i % 10 == 0)
            p.photo = std::string(4096, static_cast<char>(i));
        out.push_back(std::move(p));
    }
    return out;
}
}

static void ReadVCards(benchmark::State& state)
{
    // The text is written once outside the loop, so only reading is timed, and the byte rate
    // refers to the length of this text.
    const std::string text = writeVCards(people(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(readVCards(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ReadVCards)->Arg(2000);

static void WriteVCards(benchmark::State& state)
{
    const auto all = people(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(writeVCards(all));
}
BENCHMARK(WriteVCards)->Arg(2000);

static void SortByName(benchmark::State& state)
{
    auto all = people(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Each step sorts a fresh copy, as a second sort of the same list would find it already in
        // order. The copying is part of the measured time.
        auto copy = all;
        std::stable_sort(copy.begin(), copy.end(), [](const Person& a, const Person& b) { return personNameLess(a, b, NameOrder::LastFirst); });
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(SortByName)->Arg(2000);
