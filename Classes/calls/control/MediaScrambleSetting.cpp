/*
 * Builds the scrambler key from configured numbers, replacing unusable ones with the engine's
 * defaults, and hands it to the engine in one call.
 */
#include "Classes/calls/control/MediaScrambleSetting.h"

#include "Classes/common/ServiceConfig.h"
#include "core/core_files/MurrexCore/MediaScrambler.h"
#include "platform/foundation/Log.h"

namespace murrex::calls {

void applyMediaScrambleKey()
{
    const core::MediaScrambleKey defaults;
    core::MediaScrambleKey key;
    // A value outside one byte yields the fallback instead of being truncated: 256 would otherwise
    // turn into 0.
    auto byte = [](const char* name, uint8_t fallback) {
        int64_t value = serviceConfigInt(name, fallback);
        return value >= 0 && value <= 0xFF ? static_cast<uint8_t>(value) : fallback;
    };
    key.start = byte("media.scramble_start", defaults.start);
    key.step = byte("media.scramble_step", defaults.step);
    int64_t low = serviceConfigInt("media.scramble_swap_low", defaults.swapLow);
    int64_t high = serviceConfigInt("media.scramble_swap_high", defaults.swapHigh);
    // The two positions stand or fall together: one bad value leaves both at their defaults.
    if (low >= 0 && high >= 0 && low <= 0xFFFF && high <= 0xFFFF) {
        key.swapLow = static_cast<uint16_t>(low);
        key.swapHigh = static_cast<uint16_t>(high);
    } else {
        platform::logWarning("calls", "media scramble swap positions out of range; the defaults stay");
    }
    core::setMediaScrambleKey(key);
}

}
