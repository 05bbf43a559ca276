// Media payload scrambling with the shared key.
#include "core/core_files/MurrexCore/MediaScrambler.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace murrex::core {

namespace {

// Packed into one word so that a send thread never sees half a key.
std::atomic<uint64_t> g_key { [] {
    MediaScrambleKey k;
    // Bits 0-7 hold start, 8-15 step, 16-31 swapLow and 32-47 swapHigh; setMediaScrambleKey packs
    // and mediaScrambleKey unpacks the same layout.
    return uint64_t(k.start) | uint64_t(k.step) << 8 | uint64_t(k.swapLow) << 16 | uint64_t(k.swapHigh) << 32;
}() };

void xorWithKey(uint8_t* bytes, size_t length, const MediaScrambleKey& key)
{
    uint8_t k = key.start;
    for (size_t i = 0; i < length; ++i) {
        bytes[i] ^= k;
        // Wraps at 256: with the defaults the key bytes run 0x5D, 0x90, 0xC3, 0xF6, 0x29.
        k = uint8_t(k + key.step);
    }
}

void exchange(uint8_t* bytes, size_t length, const MediaScrambleKey& key)
{
    // The larger position decides, whichever field holds it: with 3 and 11, a payload of 11 bytes
    // stays unswapped and 12 is the shortest one swapped.
    const size_t high = std::max(key.swapLow, key.swapHigh);
    if (length > high)
        std::swap(bytes[key.swapLow], bytes[key.swapHigh]);
}

}

void setMediaScrambleKey(const MediaScrambleKey& k)
{
    g_key.store(uint64_t(k.start) | uint64_t(k.step) << 8 | uint64_t(k.swapLow) << 16 | uint64_t(k.swapHigh) << 32);
}

MediaScrambleKey mediaScrambleKey()
{
    const uint64_t v = g_key.load();
    return MediaScrambleKey { uint8_t(v), uint8_t(v >> 8), uint16_t(v >> 16), uint16_t(v >> 32) };
}

uint8_t* scrambleMediaPayload(uint8_t* bytes, size_t length, const MediaScrambleKey& key)
{
    if (!bytes)
        return bytes;
    xorWithKey(bytes, length, key);
    exchange(bytes, length, key);
    return bytes;
}

uint8_t* unscrambleMediaPayload(uint8_t* bytes, size_t length, const MediaScrambleKey& key)
{
    if (!bytes)
        return bytes;
    // Undoes the steps in reverse: the key byte depends on position, so the exchanged bytes must
    // be back in place before the XOR.
    exchange(bytes, length, key);
    xorWithKey(bytes, length, key);
    return bytes;
}

uint8_t* scrambleMediaPayload(uint8_t* bytes, size_t length) { return scrambleMediaPayload(bytes, length, mediaScrambleKey()); }

uint8_t* unscrambleMediaPayload(uint8_t* bytes, size_t length) { return unscrambleMediaPayload(bytes, length, mediaScrambleKey()); }

}
