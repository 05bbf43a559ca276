// Memory a start is about to use, made resident ahead of it from another
// thread: a page first touched costs a fault, a page made resident in one
// call costs a fraction of that, and done beside the start it costs the
// start nothing.
#pragma once

#include <cstddef>
#include <vector>

namespace murrex::platform {

struct MemoryRange {
    void* start { nullptr };
    size_t bytes { 0 };
};

// Grows malloc's heap by about `bytes` (and a piece of 120 KiB kept taken)
// and gives them back as free memory that the allocations which follow on
// this thread are carved from; returns where it lies, memory that stays
// mapped. Nothing for less than 240 KiB, after a first call, or where the
// allocator is not glibc's own (as under a sanitizer). Call it on the main
// thread before the start's allocations.
std::vector<MemoryRange> reserveHeap(size_t bytes);

// Makes the pages of `range` resident and writable without changing what
// they hold, so that a thread using them meanwhile is not disturbed.
void makeResident(const MemoryRange& range);

}
