// Edge coverage for libFuzzer from GCC's -fsanitize-coverage=trace-pc: each
// traced program counter bumps one of 64 Ki 8-bit counters, handed to
// libFuzzer as an inline counter region. (libFuzzer's own trace-pc hook
// only refuses; this definition is linked in its place.)
#include <cstddef>
#include <cstdint>

extern "C" {
void __sanitizer_cov_8bit_counters_init(uint8_t* start, uint8_t* stop) __attribute__((weak));
void __sanitizer_cov_pcs_init(const uintptr_t* begin, const uintptr_t* end) __attribute__((weak));
}

namespace {

constexpr size_t kCounters = 1 << 16;
uint8_t g_counters[kCounters];
uintptr_t g_pcTable[kCounters * 2];

struct Registration {
    Registration()
    {
        for (size_t i = 0; i < kCounters; ++i)
            g_pcTable[2 * i] = i + 1;
        if (__sanitizer_cov_8bit_counters_init)
            __sanitizer_cov_8bit_counters_init(g_counters, g_counters + kCounters);
        if (__sanitizer_cov_pcs_init)
            __sanitizer_cov_pcs_init(g_pcTable, g_pcTable + 2 * kCounters);
    }
} g_registration;

}

extern "C" void __sanitizer_cov_trace_pc()
{
    auto pc = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    ++g_counters[(pc ^ (pc >> 16)) & (kCounters - 1)];
}
