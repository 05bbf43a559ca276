// Start-up hands the engine the scrambler key of the service configuration.
#include "Classes/calls/control/MediaScrambleSetting.h"
#include "Classes/common/ServiceConfig.h"
#include "core/core_files/MurrexCore/MediaScrambler.h"

#include <gtest/gtest.h>

using namespace murrex;

// Sets scrambler values in the service configuration, applies them and reads the engine's key
// back, case by case, where a value that is absent or does not fit its field has to give the
// default.
TEST(MediaScrambleSetting, TheServiceValuesReachTheEngine)
{
    struct Case {
        std::vector<std::pair<const char*, const char*>> values;
        core::MediaScrambleKey expected;
    };
    const Case cases[] = {
        { {}, core::MediaScrambleKey {} },
        { { { "media.scramble_start", "17" }, { "media.scramble_step", "200" }, { "media.scramble_swap_low", "5" }, { "media.scramble_swap_high", "9" } },
            core::MediaScrambleKey { 17, 200, 5, 9 } },
        // Values outside their fields leave the defaults.
        { { { "media.scramble_start", "300" }, { "media.scramble_swap_low", "-1" } }, core::MediaScrambleKey {} },
    };
    for (const auto& c : cases) {
        resetServiceConfig();
        // A key of all ones goes in first, so that a key left over from the case before cannot
        // pass for this case's result.
        core::setMediaScrambleKey(core::MediaScrambleKey { 1, 1, 1, 1 });
        for (auto [key, value] : c.values)
            setServiceConfigValue(key, value);
        calls::applyMediaScrambleKey();
        auto key = core::mediaScrambleKey();
        EXPECT_EQ(key.start, c.expected.start);
        EXPECT_EQ(key.step, c.expected.step);
        EXPECT_EQ(key.swapLow, c.expected.swapLow);
        EXPECT_EQ(key.swapHigh, c.expected.swapHigh);
    }
    // Configuration and key outlive the test, so both go back to their defaults for the tests that
    // follow.
    resetServiceConfig();
    core::setMediaScrambleKey(core::MediaScrambleKey {});
}
