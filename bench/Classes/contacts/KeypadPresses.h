// Key presses of the dial pad, timed one by one: every key press runs a
// whole search of the text typed so far (as the dial tab does), so a press
// is timed on its own, the first of a text apart. Beside each text typed
// with the work, the same text is typed with its floor, so that both see
// the same moment of the machine: for the search alone (bench_contacts) a
// plain scan of the book's numbers for the typed digits (the least any
// keypad search does); bench_dial times the whole press on the dial tab,
// and the search inside it.
// Goals of a press's search: at most 0.3 ms on average, the first of a text
// at most 1 ms.
#pragma once

#include "bench/GoalLine.h"
#include "Classes/contacts/ContactsList.h"
#include "Classes/contacts/SearchCoreManager.h"
#include "Classes/contacts/T9SearchManager.h"
#include "platform/device/AddressBook.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace murrex::bench {

// The dial tab's search over an address-book file: the list loaded, the
// index built, one whole search a press.
struct KeypadSearch {
    platform::AddressBook book;
    platform::NotificationCenter center;
    ContactsList list;
    SearchCoreManager core;
    std::unique_ptr<T9SearchManager> manager;
    T9SearchResults rows;

    explicit KeypadSearch(const std::filesystem::path& file)
        : book(file)
        , list(book, quietHooks(), center)
    {
        list.Load(true);
        manager = std::make_unique<T9SearchManager>(&list, core);
    }
    void press(const std::string& typed) { manager->getSearchResult(typed, rows); }
    // The numbers the index holds.
    std::vector<std::string> numbers()
    {
        std::vector<std::string> all;
        for (size_t i = 0; i < list.Count(); ++i)
            if (const ContactInfo* info = list.GetAt(int32_t(i)); info && info->numbers)
                for (const auto& number : *info->numbers)
                    all.push_back(number);
        return all;
    }
    static ContactsHooks quietHooks()
    {
        ContactsHooks hooks;
        hooks.storedLastContactId = [] { return 0; };
        hooks.setStoredLastContactId = [](int32_t) { };
        return hooks;
    }
};

// Keypad texts of 1-11 random keys, the same `count` first ones every run.
inline std::vector<std::string> keypadTexts(int count)
{
    std::mt19937 random(11);
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        std::string text;
        const int length = 1 + static_cast<int>(random() % 11);
        for (int k = 0; k < length; ++k)
            text += static_cast<char>('0' + random() % 10);
        texts.push_back(std::move(text));
    }
    return texts;
}

struct PressTimes {
    std::vector<double> all;   // ms, every press
    std::vector<double> first; // ms, the first press of each text
    // The same in this thread's processor time: on a busy machine the wall
    // time also counts other programs' turns.
    std::vector<double> allCpu, firstCpu;
};

inline double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// One way of typing: `begin` before each text (not timed), `press` for each
// key with the text typed so far.
struct Typing {
    std::function<void(const std::string&)> begin;
    std::function<void(const std::string&)> press;
};

// Types every text key by key, once through `work` and once through
// `floor`, text by text in turn.
inline void typeInTurn(const std::vector<std::string>& texts, const Typing& work, const Typing& floor, PressTimes& workTimes, PressTimes& floorTimes)
{
    auto type = [](const std::string& text, const Typing& typing, PressTimes& into) {
        if (typing.begin)
            typing.begin(text);
        for (size_t n = 1; n <= text.size(); ++n) {
            const std::string typed = text.substr(0, n);
            const double cpu = threadCpuMs();
            const auto start = std::chrono::steady_clock::now();
            typing.press(typed);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            const double cpuMs = threadCpuMs() - cpu;
            into.all.push_back(ms);
            into.allCpu.push_back(cpuMs);
            if (n == 1) {
                into.first.push_back(ms);
                into.firstCpu.push_back(cpuMs);
            }
        }
    };
    for (const auto& text : texts) {
        type(text, work, workTimes);
        type(text, floor, floorTimes);
    }
}

// The floor's search: the numbers that hold the typed digits.
inline void scanNumbers(const std::vector<std::string>& numbers, const std::string& typed, std::vector<const std::string*>& rows)
{
    rows.clear();
    for (const auto& number : numbers)
        if (number.find(typed) != std::string::npos)
            rows.push_back(&number);
}

inline double meanOf(const std::vector<double>& v)
{
    return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

inline double worstOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// Prints the presses beside the floor, and with `judged` against the goals;
// true when both goals are met.
inline bool reportPresses(const char* what, const char* floorWhat, const PressTimes& work, const PressTimes& floor, bool judged)
{
    const double mean = meanOf(work.all), first = meanOf(work.first), floorMean = meanOf(floor.all);
    // Judged as printed, so that the figures and the verdict agree.
    const bool met = asPrinted(mean, 3) <= 0.3 && asPrinted(first, 3) <= 1;
    std::printf("%s, per key press over %zu presses (%zu texts): mean %.3f ms%s, first press of a text mean %.3f ms%s, worst %.3f ms%s; "
                "floor (%s, typed in turn): mean %.3f ms, first %.3f ms; ratio of the means %.1f, of the first presses %.1f\n",
        what, work.all.size(), work.first.size(), mean, judged ? " (goal <= 0.3)" : "", first, judged ? " (goal <= 1)" : "", worstOf(work.all),
        judged ? (met ? ": met" : ": NOT met") : "", floorWhat, floorMean, meanOf(floor.first), floorMean > 0 ? mean / floorMean : 0.0,
        meanOf(floor.first) > 0 ? first / meanOf(floor.first) : 0.0);
    std::printf("  in this thread's processor time: mean %.3f ms, first press mean %.3f ms, worst %.3f ms; floor mean %.3f ms\n", meanOf(work.allCpu),
        meanOf(work.firstCpu), worstOf(work.allCpu), meanOf(floor.allCpu));
    return met;
}

}
