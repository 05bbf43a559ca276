// What the two files of the script engine share: the heap a page's scripts
// run in, with its time and memory bookkeeping (WebScript.cpp), and the DOM
// every heap is given (WebScriptDom.cpp). Internal to web/.
#pragma once

#include <duktape.h>

#include <chrono>
#include <cstddef>
#include <string_view>

namespace murrex::platform::ui::web {

inline constexpr std::string_view kScriptLog = "web";

class WebScript;

// The heap of one page's scripts (WebScript::Heap) and what its budgets
// keep count of.
struct ScriptHeap {
    duk_context* ctx { nullptr };
    WebScript* owner { nullptr };
    std::chrono::steady_clock::time_point deadline {};
    bool running { false };
    bool timedOut { false };
    size_t bytes { 0 };
    size_t limit { 0 }; // WebScript::kMemoryBudget, set with the heap
    // Small allocations let through past the deadline of the running entry,
    // and the most that are: more than a script makes between two of the
    // engine's looks at the clock (each look past the deadline throws).
    size_t lateAllocations { 0 };
    static constexpr size_t kLateAllocations = 1024 * 1024;
    // Allocations refused, for the budgets or for time (each one costs the
    // engine up to ten collections of the whole heap).
    size_t refused { 0 };

    ~ScriptHeap()
    {
        if (ctx)
            duk_destroy_heap(ctx);
    }
};

// The DOM's shape: a script of our own, called with an object of the
// native functions below and the global object, that gives the entries
// WebScript calls (fire, click, load).
extern const char* const kBootstrap;
// The native functions the DOM's script is given, each over node ids and
// each checking the time budget first; ended by an empty entry.
extern const duk_function_list_entry kNatives[];

}
