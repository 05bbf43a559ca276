// Duktape heaps for page scripts: each allocation counted against the
// page's memory budget, every entry into the heap run under its time
// budget, errors and cut-offs turned into log lines. The DOM the scripts
// see is in WebScriptDom.cpp.
#include "platform/ui/web/WebScript.h"
#include "platform/ui/web/WebDom.h"
#include "platform/ui/web/WebScriptHeap.h"

#include "platform/foundation/Log.h"

#include <duktape.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

// Asked by Duktape's interrupt counter every few thousand instructions: a
// non-zero answer throws a RangeError out of the running script (again and
// again, so a script that catches it still ends).
int murrex_duk_exec_timeout(void* udata)
{
    auto* heap = static_cast<murrex::platform::ui::web::WebScript::Heap*>(udata);
    if (!heap || !heap->running)
        return 0;
    if (murrex::platform::ui::web::WebScript::now() < heap->deadline)
        return 0;
    heap->timedOut = true;
    return 1;
}

namespace murrex::platform::ui::web {

namespace {

using Heap = WebScript::Heap;

std::atomic<const Clock*> g_budgetClock { nullptr };

constexpr size_t kHeader = 16; // keeps each allocation's size, 16-byte aligned

// Past the memory budget big allocations fail at once; small ones (error
// objects, the bookkeeping of a catch) get a little room beyond it, so that
// a script that fails for want of memory can still be unwound cleanly.
//
// The engine's own functions (join, sort, replace over a huge array or
// string) run without looking at the clock, but they allocate as they go:
// past the entry's time budget their allocations fail too, big ones at once
// and small ones after a grace that lets the error unwind, so such a call
// ends near its deadline as a script's loop does. The grace is a count of
// allocations, not a time: each refused allocation makes the engine collect
// the whole heap up to ten times (most of them compacting every object,
// which allocates again and is refused again), so small allocations refused
// before the engine's next look at the clock has thrown (every few hundred
// thousand instructions) would cost seconds on a big heap. A grace in time
// ran out early whenever the machine was busy and the main thread waited
// for a core between two looks.
bool overBudget(Heap& heap, size_t growth, size_t size)
{
    constexpr size_t kSmall = 512, kSlack = 1024 * 1024;
    if (heap.running && WebScript::now() >= heap.deadline && (size > kSmall || ++heap.lateAllocations > ScriptHeap::kLateAllocations)) {
        heap.timedOut = true;
        ++heap.refused;
        return true;
    }
    if (heap.bytes + growth > heap.limit + (size <= kSmall ? kSlack : 0)) {
        ++heap.refused;
        return true;
    }
    return false;
}

void* heapAlloc(void* udata, duk_size_t size)
{
    auto* heap = static_cast<Heap*>(udata);
    if (overBudget(*heap, size, size))
        return nullptr;
    auto* base = static_cast<char*>(std::malloc(size + kHeader));
    if (!base)
        return nullptr;
    *reinterpret_cast<size_t*>(base) = size;
    heap->bytes += size;
    return base + kHeader;
}

void heapFree(void* udata, void* ptr)
{
    if (!ptr)
        return;
    auto* heap = static_cast<Heap*>(udata);
    char* base = static_cast<char*>(ptr) - kHeader;
    heap->bytes -= *reinterpret_cast<size_t*>(base);
    std::free(base);
}

void* heapRealloc(void* udata, void* ptr, duk_size_t size)
{
    if (!ptr)
        return heapAlloc(udata, size);
    if (size == 0) {
        heapFree(udata, ptr);
        return nullptr;
    }
    auto* heap = static_cast<Heap*>(udata);
    char* base = static_cast<char*>(ptr) - kHeader;
    size_t old = *reinterpret_cast<size_t*>(base);
    if (size > old && overBudget(*heap, size - old, size))
        return nullptr;
    auto* moved = static_cast<char*>(std::realloc(base, size + kHeader));
    if (!moved)
        return nullptr;
    *reinterpret_cast<size_t*>(moved) = size;
    heap->bytes = heap->bytes - old + size;
    return moved + kHeader;
}

// Calls the DOM's script (on the stack) with the native functions and the
// global object, and keeps the entries it gives in the stash as "mx".
duk_ret_t setUpDom(duk_context* ctx, void*)
{
    duk_push_object(ctx);
    duk_put_function_list(ctx, -1, kNatives);
    duk_push_global_object(ctx);
    duk_call(ctx, 2);
    duk_push_global_stash(ctx);
    duk_dup(ctx, -2);
    duk_put_prop_string(ctx, -2, "mx");
    duk_pop_2(ctx);
    return 0;
}

void heapFatal(void*, const char* message)
{
    // Only reached for an error outside every protected call, which this
    // file never makes; nothing sane is left to do.
    logError(kScriptLog, std::string("script engine failed: ") + (message ? message : "?"));
    std::abort();
}

}

void WebScript::setClock(const Clock* clock) { g_budgetClock.store(clock); }

SteadyTime WebScript::now()
{
    const Clock* clock = g_budgetClock.load();
    return clock ? clock->now() : std::chrono::steady_clock::now();
}

WebScript::WebScript(ScriptHost& host)
    : m_host(host)
{
}

WebScript::~WebScript() = default;

bool WebScript::ensureHeap()
{
    if (m_heap)
        return true;
    if (m_broken)
        return false;
    auto heap = std::make_unique<Heap>();
    heap->owner = this;
    heap->limit = kMemoryBudget;
    heap->ctx = duk_create_heap(heapAlloc, heapRealloc, heapFree, heap.get(), heapFatal);
    if (!heap->ctx) {
        m_broken = true;
        logWarning(kScriptLog, "cannot start the script engine: page scripts do not run");
        return false;
    }
    duk_context* ctx = heap->ctx;
    m_heap = std::move(heap);
    // No module loader or host objects: a script sees the page only.
    duk_push_global_object(ctx);
    duk_del_prop_string(ctx, -1, "Duktape");
    duk_pop(ctx);

    // The DOM's script is our own and ends by itself: it runs outside the
    // time budget of the entry that needed the heap (a short budget on a
    // loaded machine would otherwise fail the set-up and leave the page
    // without scripts for good). The memory budget holds, so every step
    // that may allocate runs protected: the cap reached here is an error to
    // report, never the engine's fatal handler.
    bool ok = duk_peval_string(ctx, kBootstrap) == 0;
    if (ok)
        ok = duk_safe_call(ctx, setUpDom, nullptr, 1, 1) == DUK_EXEC_SUCCESS;
    if (!ok)
        logError(kScriptLog, std::string("script engine set-up failed: ") + duk_safe_to_string(ctx, -1));
    duk_pop(ctx);
    if (!ok) {
        m_heap.reset();
        m_broken = true;
    }
    return ok;
}

void WebScript::beginCall()
{
    if (m_depth++ == 0) {
        m_heap->deadline = now() + (m_entryCap ? std::min(m_budget, *m_entryCap) : m_budget);
        m_heap->running = true;
        m_heap->timedOut = false;
        m_heap->lateAllocations = 0;
    }
}

void WebScript::endCall()
{
    if (--m_depth == 0) {
        if (m_heap->timedOut) {
            ++m_errors;
            if (!m_entryCap || *m_entryCap >= m_budget)
                logWarning(kScriptLog, "a page script ran past its time budget of " + std::to_string(m_budget.count()) + " ms and was cut off");
        }
        m_heap->running = false;
        m_heap->timedOut = false;
    }
}

// One entry into the heap, run inside duk_safe_call so that nothing it
// does (compiling, calling, turning the value into text) can throw past us.
struct WebScript::Entry {
    enum class Kind { Run, Evaluate, Call } kind;
    std::string_view code;
    std::string_view name;
    const char* function { nullptr };
    int argument { 0 };
    std::string result;
    bool truth { false };
};

namespace {

using Entry = WebScript::Entry;

duk_ret_t runEntry(duk_context* ctx, void* udata)
{
    Entry& e = *static_cast<Entry*>(udata);
    switch (e.kind) {
    case Entry::Kind::Run:
        duk_push_lstring(ctx, e.name.data(), e.name.size());
        duk_compile_lstring_filename(ctx, 0, e.code.data(), e.code.size());
        duk_call(ctx, 0);
        break;
    case Entry::Kind::Evaluate:
        duk_eval_lstring(ctx, e.code.data(), e.code.size());
        if (!duk_is_undefined(ctx, -1) && !duk_is_null(ctx, -1)) {
            duk_size_t length = 0;
            const char* s = duk_to_lstring(ctx, -1, &length);
            e.result.assign(s, length);
        }
        break;
    case Entry::Kind::Call:
        duk_push_global_stash(ctx);
        duk_get_prop_string(ctx, -1, "mx");
        duk_get_prop_string(ctx, -1, e.function);
        duk_push_int(ctx, e.argument);
        duk_call(ctx, 1);
        e.truth = duk_to_boolean(ctx, -1);
        break;
    }
    return 0;
}

// The error on top of the stack as text, with its stack trace when it has one.
duk_ret_t describeError(duk_context* ctx, void* udata)
{
    auto& out = *static_cast<std::string*>(udata);
    if (duk_is_error(ctx, -1)) {
        duk_get_prop_string(ctx, -1, "stack");
        out = duk_to_string(ctx, -1);
        duk_pop(ctx);
    } else {
        out = duk_to_string(ctx, -1);
    }
    return 0;
}

}

void WebScript::stop()
{
    if (m_depth > 0)
        return; // only between entries: the heap is in use
    if (m_heap)
        m_refusedBefore += m_heap->refused;
    m_heap.reset();
    m_broken = true;
}

size_t WebScript::refusedAllocations() const { return m_refusedBefore + (m_heap ? m_heap->refused : 0); }

bool WebScript::enter(Entry& entry, std::string_view where)
{
    if (!ensureHeap())
        return false;
    duk_context* ctx = m_heap->ctx;
    beginCall();
    bool ok = duk_safe_call(ctx, runEntry, &entry, 0, 1) == DUK_EXEC_SUCCESS;
    // What follows runs outside the budget: it only reads the outcome.
    m_heap->running = false;
    if (!ok && !m_heap->timedOut) {
        ++m_errors;
        std::string message;
        if (duk_safe_call(ctx, describeError, &message, 1, 1) != DUK_EXEC_SUCCESS || message.empty())
            message = "(an error that cannot be shown)";
        logWarning(kScriptLog, "script error in " + std::string(where) + ": " + message);
    }
    duk_pop(ctx);
    m_cutOff = m_heap->timedOut;
    endCall();
    return ok;
}

bool WebScript::run(std::string_view code, std::string_view name)
{
    Entry entry { Entry::Kind::Run, code, name };
    return enter(entry, name);
}

std::string WebScript::evaluate(std::string_view code)
{
    Entry entry { Entry::Kind::Evaluate, code, {} };
    return enter(entry, "an evaluated script") ? entry.result : std::string();
}

bool WebScript::callEntry(const char* name, int argument, bool* result)
{
    Entry entry { Entry::Kind::Call, {}, {} };
    entry.function = name;
    entry.argument = argument;
    bool ok = enter(entry, name);
    if (ok && result)
        *result = entry.truth;
    return ok;
}

bool WebScript::click(uint32_t node)
{
    bool prevented = false;
    callEntry("click", int(node), &prevented);
    return prevented;
}

bool WebScript::fireTimer(int id)
{
    callEntry("fire", id, nullptr);
    return !m_cutOff;
}

void WebScript::fireLoad()
{
    // A page without scripts has no handlers to call, unless its body has
    // an onload of its own.
    DomNode* body = m_host.document().body();
    if (m_heap || (body && body->attribute("onload")))
        callEntry("load", 0, nullptr);
}

}
