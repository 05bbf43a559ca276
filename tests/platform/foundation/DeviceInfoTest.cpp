/*
 * Checks what a fresh DeviceInfo reports and how applyEnvironment() changes it from two variables.
 */
#include "platform/foundation/DeviceInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace murrex::platform;

TEST(DeviceInfo, DefaultsDescribeAFourInchPhoneOnTheNewestSystem)
{
    DeviceInfo device;
    EXPECT_EQ(device.systemVersion(), "9.0");
    EXPECT_TRUE(device.systemVersionAtLeast(9));
    EXPECT_TRUE(device.systemVersionAtLeast(7));
    EXPECT_EQ(device.screen().width, 320);
    EXPECT_EQ(device.screen().height, 568);
    EXPECT_EQ(device.screen().scale, 2);
    EXPECT_FALSE(device.isShortScreen());
    EXPECT_EQ(device.model(), "iPhone");
    EXPECT_FALSE(device.name().empty());
}

TEST(DeviceInfo, EnvironmentSettingsApplyAndBadOnesAreIgnored)
{
    DeviceInfo device;
    ::setenv("MURREX_SYSTEM_VERSION", "7.1", 1);
    ::setenv("MURREX_SCREEN", "320x480", 1);
    device.applyEnvironment();
    EXPECT_EQ(device.systemMajorVersion(), 7);
    // The minor number counts too: 7.1 reaches 7.1 but not 8.
    EXPECT_TRUE(device.systemVersionAtLeast(7, 1));
    EXPECT_FALSE(device.systemVersionAtLeast(8));
    EXPECT_TRUE(device.isShortScreen());

    ::setenv("MURREX_SYSTEM_VERSION", "latest", 1);
    ::setenv("MURREX_SCREEN", "big", 1);
    // Applied to the same object on purpose: text that cannot be read keeps the values set before,
    // 7.1 and 480, and does not fall back to the defaults of 9.0 and 568.
    device.applyEnvironment();
    EXPECT_EQ(device.systemVersion(), "7.1");
    EXPECT_EQ(device.screen().height, 480);
    ::unsetenv("MURREX_SYSTEM_VERSION");
    ::unsetenv("MURREX_SCREEN");
}
