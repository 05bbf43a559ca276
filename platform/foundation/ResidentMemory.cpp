#include "platform/foundation/ResidentMemory.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// Under a sanitizer malloc is the sanitizer's, and a read of memory another
// thread writes is one it reports.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MURREX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MURREX_SANITIZED 1
#endif
#endif

namespace murrex::platform {

std::vector<MemoryRange> reserveHeap(size_t bytes)
{
    std::vector<MemoryRange> ranges;
#if defined(__GLIBC__) && !defined(MURREX_SANITIZED)
    // glibc serves a request at or above its mmap threshold (128 KiB at
    // first) from a mapping of its own; freeing such a chunk lifts the
    // threshold to the chunk's size and the heap's trim threshold to twice
    // that (mallopt(3)), as the first freed picture would. Chunks a little
    // under the threshold then come from the heap, and freed they join its
    // top, which stays whole while under the trim threshold.
    // (Held in volatile pointers: a compiler may drop an allocation whose
    // memory is never used.)
    if (bytes < (1 << 20))
        return ranges;
    const size_t threshold = bytes / 2;
    void* volatile mapped = std::malloc(threshold);
    std::free(mapped);
    // The heap grows by a request and a pad of 128 KiB over what its top
    // already holds; two such pads and the top's rest stay under the trim
    // threshold.
    const size_t chunk = threshold - 256 * 1024;
    void* volatile first = std::malloc(chunk);
    void* volatile second = first ? std::malloc(chunk) : nullptr;
    for (void* p : { first, second })
        if (p)
            ranges.push_back({ p, chunk });
    std::free(second);
    std::free(first);
#else
    (void)bytes;
#endif
    return ranges;
}

void makeResident(const MemoryRange& range)
{
    if (!range.start || range.bytes == 0)
        return;
    const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (uintptr_t(range.start) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(range.start) + range.bytes) & ~(page - 1);
    if (end <= begin)
        return;
    // Resident and writable, their contents as they were: a page another
    // thread has written already is left alone.
    if (::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) != 0)
        return;
    // A page is cheapest to its user once it has been read as well: on a
    // virtual machine the first access to a page can cost as much again as
    // the fault did. A read leaves it as it is.
#if !defined(MURREX_SANITIZED)
    for (uintptr_t at = begin; at < end; at += page)
        (void)*reinterpret_cast<const volatile char*>(at);
#endif
}

}
