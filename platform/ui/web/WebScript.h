// Page scripts on Duktape: one heap per page, a small DOM over the page's
// document tree, timers on the run loop, console lines in the log.
//
// A script reaches its page and nothing else: the heap has no file, socket
// or process functions, and its navigations go through the page (and so
// through the web view's delegate). Every entry into the heap (a page
// script, an evaluation, a tap's handlers, a timer) runs under a time
// budget and the heap under a memory budget; a script past either is cut
// off with a log line and the page goes on.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/ui/Geometry.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace murrex::platform::ui::web {

class DomDocument;
struct ScriptHeap;

class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    virtual DomDocument& document() = 0;
    // An element's border box in CSS px from the top of the page, the page
    // laid out first when it changed. Empty when it has no box.
    virtual std::optional<Rect> boxOf(uint32_t node) = 0;
    // The laid-out height of the whole page (what body.scrollHeight reads).
    virtual double pageHeight() = 0;
    virtual double pageWidth() = 0;
    virtual Point scrollOffset() const = 0;
    virtual std::string pageURL() const = 0;
    // A navigation the script asked for; carried out once it returns.
    virtual void navigate(std::string url) = 0;
    virtual int startTimer(double milliseconds, bool repeats) = 0;
    virtual void stopTimer(int id) = 0;
};

class WebScript {
public:
    static constexpr size_t kMemoryBudget = 16 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kDefaultTimeBudget { 1000 };

    explicit WebScript(ScriptHost& host);
    ~WebScript();
    WebScript(const WebScript&) = delete;
    WebScript& operator=(const WebScript&) = delete;

    void setTimeBudget(std::chrono::milliseconds budget) { m_budget = budget; }
    // The clock the time budgets of every page are measured on: the
    // machine's steady clock unless one was set (a test's, so that a budget
    // counts looks at the clock rather than the time a loaded machine takes);
    // nullptr restores the steady clock. Set from the main thread, between
    // entries; the caller keeps it alive while it is set.
    static void setClock(const Clock* clock);
    static SteadyTime now();
    // A shorter limit for the entries from now on (what is left of the
    // page's own share of script time), or none.
    void setEntryCap(std::optional<std::chrono::milliseconds> cap) { m_entryCap = cap; }
    // Frees the heap for good: nothing of the page's scripts runs again.
    // Only between entries.
    void stop();
    bool isStopped() const { return m_broken; }
    // Whether the last entry was cut off by its time limit.
    bool wasCutOff() const { return m_cutOff; }

    // Runs one of the page's scripts; false (and a log line) on an error.
    bool run(std::string_view code, std::string_view name);
    // Evaluates an expression or statements; the completion value as text
    // ("" for undefined, null and errors).
    std::string evaluate(std::string_view code);
    // A tap on a node: its click handlers and those of its ancestors.
    // Returns true when one of them prevented the default action.
    bool click(uint32_t node);
    // False when the callback was cut off by the time budget.
    bool fireTimer(int id);
    // DOMContentLoaded, then load (window.onload, body's onload).
    void fireLoad();

    // Errors and cut-offs so far (for tests and the log).
    int errorCount() const { return m_errors; }
    // Allocations refused to the page's scripts so far, for its memory or its
    // time (for tests: the work an entry that ran out of either costs).
    size_t refusedAllocations() const;
    ScriptHost& host() { return m_host; }
    bool hasHeap() const { return m_heap != nullptr; }

    using Heap = ScriptHeap;
    struct Entry;

private:
    bool enter(Entry& entry, std::string_view where);
    bool ensureHeap();
    bool callEntry(const char* name, int argument, bool* result);
    void beginCall();
    void endCall();

    ScriptHost& m_host;
    std::unique_ptr<Heap> m_heap;
    std::chrono::milliseconds m_budget { kDefaultTimeBudget };
    std::optional<std::chrono::milliseconds> m_entryCap;
    int m_depth { 0 };
    int m_errors { 0 };
    size_t m_refusedBefore { 0 }; // by heaps freed since
    bool m_cutOff { false }; // the last entry ran past the time budget
    bool m_broken { false };
};

}
