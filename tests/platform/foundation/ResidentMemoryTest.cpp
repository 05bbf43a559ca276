#include "platform/foundation/ResidentMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <unistd.h>

using namespace murrex::platform;

namespace {

bool inside(const std::vector<MemoryRange>& ranges, const void* p, size_t bytes)
{
    for (const MemoryRange& r : ranges) {
        const auto* start = static_cast<const char*>(r.start);
        if (static_cast<const char*>(p) >= start && static_cast<const char*>(p) + bytes <= start + r.bytes)
            return true;
    }
    return false;
}

size_t residentPages(void* start, size_t pages)
{
    std::vector<unsigned char> in(pages);
    if (::mincore(start, pages * size_t(::sysconf(_SC_PAGESIZE)), in.data()) != 0)
        return SIZE_MAX;
    size_t n = 0;
    for (unsigned char c : in)
        n += c & 1;
    return n;
}

bool mapped(const std::vector<MemoryRange>& ranges)
{
    const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
    for (const MemoryRange& r : ranges) {
        const uintptr_t begin = (uintptr_t(r.start) + page - 1) & ~(page - 1);
        const uintptr_t end = (uintptr_t(r.start) + r.bytes) & ~(page - 1);
        std::vector<unsigned char> in((end - begin) / page + 1);
        if (end > begin && ::mincore(reinterpret_cast<void*>(begin), end - begin, in.data()) != 0)
            return false;
    }
    return true;
}

// Each case runs in a process of its own (the death test's), whose heap
// holds only what the test framework put there, and exits 0 when it holds.
void expectInFreshProcess(const std::function<bool()>& holds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(holds() ? 0 : 1), testing::ExitedWithCode(0), "");
}

}

// What the thread allocates after the reserve, and the heap's free lists
// cannot serve, comes from it; the reserve stays mapped when the allocator
// gives free memory back.
TEST(ResidentMemory, AllocationsAfterTheReserveComeFromIt)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's malloc has no heap of glibc's to reserve";
#endif
    expectInFreshProcess([] {
        const auto ranges = reserveHeap(3584 << 10);
        size_t total = 0;
        for (const MemoryRange& r : ranges)
            total += r.bytes;
        void* volatile block = std::malloc(64 << 10);
        void* volatile another = std::malloc(100 << 10);
        const bool from = total >= (3 << 20) && inside(ranges, block, 64 << 10) && inside(ranges, another, 100 << 10);
        std::free(another);
        std::free(block);
        ::malloc_trim(0);
        return from && mapped(ranges) && reserveHeap(3584 << 10).empty();
    });
}

// With the allocator tuned to map small blocks of their own, nothing mapped
// apart is handed out: such a block is unmapped when freed. Mappings are
// placed above the heap, and in the old layout below it.
TEST(ResidentMemory, ATunedAllocatorReservesOnlyWhatStaysMapped)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's malloc has no heap of glibc's to reserve";
#endif
    ::setenv("GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=65536", 1);
    const int persona = ::personality(0xffffffff);
    for (const int layout : { persona, persona | ADDR_COMPAT_LAYOUT }) {
        ::personality(static_cast<unsigned long>(layout));
        expectInFreshProcess([] { return mapped(reserveHeap(3584 << 10)); });
    }
    ::personality(static_cast<unsigned long>(persona));
    ::unsetenv("GLIBC_TUNABLES");
}

TEST(ResidentMemory, TooSmallAReserveIsNone)
{
    EXPECT_TRUE(reserveHeap(0).empty());
    EXPECT_TRUE(reserveHeap(64 << 10).empty());
}

// Pages untouched before are resident after, and what pages held before is
// what they hold after (another thread may be using them).
TEST(ResidentMemory, MakesPagesResidentAndKeepsTheirContents)
{
    // More pages than one call makes resident at a time.
    const size_t page = size_t(::sysconf(_SC_PAGESIZE)), pages = 160;
    void* fresh = ::mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(fresh, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(fresh);
    for (size_t i = 0; i < 3 * page; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    ASSERT_EQ(residentPages(fresh, pages), 3u);

    // A range that starts and ends inside pages: only the whole pages in it.
    makeResident({ bytes + 100, 100 * page });
    EXPECT_EQ(residentPages(fresh, pages), 100u);
    makeResident({ fresh, pages * page });
    EXPECT_EQ(residentPages(fresh, pages), pages);
    for (size_t i = 0; i < 3 * page; ++i)
        ASSERT_EQ(bytes[i], static_cast<unsigned char>(i * 7 + 1)) << "byte " << i;
    for (size_t i = 3 * page; i < pages * page; ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;

    // Nothing to do: no range, or less than a page.
    makeResident({});
    makeResident({ bytes + 10, page / 2 });
    ::munmap(fresh, pages * page);
}
