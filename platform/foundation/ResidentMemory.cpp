#include "platform/foundation/ResidentMemory.h"

#include <algorithm>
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
    // glibc serves a request under its mmap threshold (128 KiB unless tuned
    // or lifted by a freed larger block) from the heap, growing it at its
    // top. The reserve is taken in such pieces and given back, a free block
    // the allocations that follow are carved from. The last piece stays
    // taken, untouched: it keeps the reserve off the heap's top, which a
    // free() may give back to the system while the pages are being made
    // resident.
    constexpr size_t kPiece = 120 << 10;
    static void* keeper = nullptr;
    if (keeper || bytes < kPiece * 2)
        return ranges;
    std::vector<void*> pieces;
    pieces.reserve(bytes / kPiece + 1);
    ranges.reserve(pieces.capacity());
    // The heap's free top ends at the break; the pieces come from it and
    // from what the heap grows by.
    const auto heapWas = uintptr_t(::sbrk(0)) - ::mallinfo2().keepcost;
    for (size_t taken = 0; taken <= bytes; taken += kPiece) {
        void* p = std::malloc(kPiece);
        if (!p)
            break;
        pieces.push_back(p);
    }
    if (pieces.empty())
        return ranges;
    keeper = pieces.back();
    pieces.pop_back();
    // Only pieces from the heap's top, below the kept one: a piece the
    // allocator mapped on its own (a threshold tuned lower) goes away with
    // its free(), wherever the system placed it.
    const auto heapIs = uintptr_t(::sbrk(0));
    for (void* p : pieces) {
        const auto at = uintptr_t(p);
        if (at < heapWas || at + kPiece > heapIs || at > uintptr_t(keeper))
            continue;
        // Side by side pieces make one range; the headers between them are
        // the allocator's, and free once the pieces are.
        if (!ranges.empty()) {
            MemoryRange& last = ranges.back();
            const auto lastEnd = uintptr_t(last.start) + last.bytes;
            if (at >= lastEnd && at - lastEnd <= 64) {
                last.bytes = size_t(at + kPiece - uintptr_t(last.start));
                continue;
            }
        }
        ranges.push_back({ p, kPiece });
    }
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        std::free(*it);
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
    // thread has written already is left alone. A piece at a time: making
    // pages resident holds the process's map for reading, and a thread that
    // maps memory meanwhile (a new thread's stack, a large allocation)
    // waits for the whole call, so the calls are kept short.
    constexpr uintptr_t kPiece = 256 << 10;
    for (uintptr_t piece = begin; piece < end; piece += kPiece) {
        const uintptr_t pieceEnd = std::min(end, piece + kPiece);
        if (::madvise(reinterpret_cast<void*>(piece), pieceEnd - piece, MADV_POPULATE_WRITE) != 0)
            return;
        // A page is cheapest to its user once it has been read as well: on
        // a virtual machine the first access to a page can cost as much
        // again as the fault did. A read leaves it as it is.
#if !defined(MURREX_SANITIZED)
        for (uintptr_t at = piece; at < pieceEnd; at += page)
            (void)*reinterpret_cast<const volatile char*>(at);
#endif
    }
}

}
