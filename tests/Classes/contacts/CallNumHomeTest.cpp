#include "Classes/contacts/CallNumHome.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace murrex;

namespace {

struct CallNumHomeTest : ::testing::Test {
    CallNumHomeTest()
        : defaults(dir / "defaults.plist")
        , home(defaults)
    {
    }
    std::string slot(int n) { return defaults.string("searchKey" + std::to_string(n)) + "=" + defaults.string("searchValue" + std::to_string(n)); }

    test::TempDir dir;
    platform::UserDefaults defaults;
    CallNumHome home;
};

}

TEST_F(CallNumHomeTest, AttributionTable)
{
    struct Case { const char* number; const char* answer; };
    const Case cases[] = {
        { "80000", "Murrex小秘书" },
        { "13", "" },
        { "13800000001", "北京移动" },
        { "13805001234", "广东深圳移动" },
        { "13004101234", "广东深圳联通" }, // not listed: the nearest lower listed prefix
        { "13005001234", "联通" }, // more than one try per city below any listed prefix: the carrier alone
        { "01012345678", "北京市" },
        { "07558888123", "广东深圳固话" },
        { "0085212345678", "香港" },
        { "0012125550100", "美国/加拿大" },
        { "0023312345", "加纳" },
        { "17012345678", "本地号码" },
        { "+8613800000001", "本地号码" },
        { "09991234567", "本地号码" },
        { "12345", "本地号码" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(home.phoneNumberAttributionTo(c.number), c.answer) << c.number;
    EXPECT_EQ(home.GetAddressOfChinaMobileNumber("13805001234"), "广东-深圳");
    EXPECT_EQ(home.GetAddressOfChinaMobileNumber("1380500"), "");
    EXPECT_EQ(CallNumHome::checkPhoneNumber("+86"), -1);
    EXPECT_EQ(CallNumHome::checkPhoneNumber("170"), 0);
    EXPECT_EQ(home.cityCount(), 20u);
}

TEST_F(CallNumHomeTest, TypingFillsTheSlots)
{
    std::string typed = "13800000001";
    EXPECT_EQ(home.phoneNumberAttributionTo("1"), "");
    EXPECT_EQ(home.phoneNumberAttributionTo("13"), "");
    EXPECT_EQ(home.phoneNumberAttributionTo("138"), "中国移动");
    EXPECT_EQ(slot(3), "138=中国移动");
    EXPECT_EQ(home.phoneNumberAttributionTo("1380000"), "北京移动");
    EXPECT_EQ(slot(7), "1380000=北京移动");
    // A slot answers without computing: plant an answer and see it come back.
    defaults.set("searchValue7", platform::PlistValue("planted"));
    EXPECT_EQ(home.phoneNumberAttributionTo(typed), "planted");

    EXPECT_EQ(home.phoneNumberAttributionTo("075"), "本地号码");
    EXPECT_EQ(home.phoneNumberAttributionTo("0755"), "广东深圳固话");
    EXPECT_EQ(slot(4), "0755=广东深圳固话");
    EXPECT_EQ(home.phoneNumberAttributionTo("07558"), "广东深圳固话");
    EXPECT_EQ(slot(5), "07558=广东深圳固话");
    EXPECT_EQ(home.phoneNumberAttributionTo("12121"), "本地号码");
    EXPECT_EQ(slot(5), "07558=广东深圳固话"); // "本地号码" is not stored in slot 5
    EXPECT_EQ(home.phoneNumberAttributionTo("010"), "北京市");
}

// Each further digit of a long number finds its slot holding what it would
// store: the settings file is not written again for it.
TEST_F(CallNumHomeTest, APressThatChangesNoSlotWritesNothing)
{
    for (const std::string number : { "07558888123", "+8613800000001", "13800000001", "09991234567" }) {
        std::string typed;
        for (char digit : number) {
            typed += digit;
            const bool changes = typed.size() <= 7;
            // What earlier presses handed the file writer lands first; then
            // the file goes, and only a write this press asks for brings it
            // back.
            ASSERT_TRUE(defaults.flush());
            std::filesystem::remove(defaults.file());
            const std::string answer = home.phoneNumberAttributionTo(typed);
            ASSERT_TRUE(defaults.flush());
            if (!changes) {
                EXPECT_FALSE(std::filesystem::exists(defaults.file())) << typed << " rewrote the settings";
            }
            EXPECT_EQ(home.phoneNumberAttributionTo(typed), answer) << typed;
        }
    }
}

TEST_F(CallNumHomeTest, DamagedPrefixFileReadsAsEmpty)
{
    std::string file(64, '\0');
    file[64 - 28] = 100; // claims 100 entries it does not hold
    CallNumHome damaged(defaults, file);
    EXPECT_EQ(damaged.cityCount(), 0u);
    EXPECT_EQ(damaged.phoneNumberAttributionTo("13800000001"), "移动");
    CallNumHome tiny(defaults, "x");
    EXPECT_EQ(tiny.GetCallHomeLocal(1380000, true), "");
}
