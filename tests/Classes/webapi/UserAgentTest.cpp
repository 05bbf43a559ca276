/*
 * Checks the user agent line and the version texts, both built from a DeviceFacts record. Tests
 * either pass a record directly or install a source that the functions ask, and clear it
 * afterwards to see the fallbacks.
 */
#include "Classes/webapi/UserAgent.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

TEST(UserAgent, FillsTheFormatAndTheScreenText)
{
    DeviceFacts facts;
    facts.model = "iPhone";
    facts.systemVersion = "8.1";
    facts.readableModel = "iPhone 5S";
    facts.shortVersion = "6.3.3";
    EXPECT_EQ(userAgentString(facts),
        "Mozilla/5.0 (iPhone; OS/8.1; zh-cn; Branchs iPhone 5S; UNPB;) Version/V6.3.3 Device/640*1136 Ca/8");
    // Not the measured height: 960 is written as 920, and an unknown size of 0 by 0 falls back to
    // the same text.
    facts.screenPixelHeight = 960;
    EXPECT_NE(userAgentString(facts).find("Device/640*920 "), std::string::npos);
    facts.screenPixelWidth = 0;
    facts.screenPixelHeight = 0;
    EXPECT_NE(userAgentString(facts).find("Device/640*920 "), std::string::npos);
}

TEST(UserAgent, VersionTextsFollowTheInstalledFacts)
{
    setDeviceFactsSource([] {
        DeviceFacts facts;
        facts.shortVersion = "7.0";
        facts.deviceIdentifier = "DEVICE-1";
        return facts;
    });
    EXPECT_EQ(appVersionString(), "V7.0");
    EXPECT_EQ(platformVersionTag(), "iPhone(7.0)");
    EXPECT_EQ(deviceIdentifier(), "DEVICE-1");
    setDeviceFactsSource({});
    // Without a source an identifier of 36 characters is supplied, and it has to stay the same
    // from call to call.
    EXPECT_EQ(deviceIdentifier().size(), 36u);
    EXPECT_EQ(deviceIdentifier(), deviceIdentifier());
    EXPECT_EQ(deviceMacAddress(), "00:00:00:00:00");
}

TEST(UserAgent, VersionsCompareNumerically)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // Parts compare as numbers, so 10 is above 9 although its text sorts lower. Missing parts
    // count as 0, which makes "V6.3" equal to "V6.3.0" and the empty text equal to "V0".
    const Case cases[] = {
        { "V6.3.2", "V6.3.3", -1 }, { "V6.3.3", "V6.3.3", 0 }, { "V7.0", "V6.3.3", 1 }, { "V10.0", "V6.3.3", 1 },
        { "V6.3", "V6.3.0", 0 }, { "V6.10", "V6.9", 1 }, { "", "V0", 0 }, { "V", "V1", -1 },
    };
    for (auto c : cases) {
        int r = compareVersionTexts(c.a, c.b);
        // Reduces the result to -1, 0 or 1, because only its sign is compared.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

}
}
