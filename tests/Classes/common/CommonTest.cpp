/*
 * Checks the shared text, configuration and review-account helpers. Configuration values come from
 * a JSON file or are set directly, and a caller's own default applies when none is there; the
 * review-account check takes its two accounts from the same configuration. That configuration is
 * shared by the process, so the tests that use it reset it first and last.
 */
#include "Classes/common/FixedText.h"
#include "Classes/common/ReviewAccounts.h"
#include "Classes/common/ServiceConfig.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace murrex;

TEST(FixedText, CutsAtCharacterBoundaryAndNeverOverreads)
{
    char small[6];
    setFixedText(small, "ab中文"); // 2 + 3 + 3 bytes; 5 fit, the cut falls inside 文
    EXPECT_EQ(fixedText(small), "ab中");
    char full[4] = { 'a', 'b', 'c', 'd' }; // damaged: no terminator
    EXPECT_EQ(fixedText(full), "abcd");
}

TEST(ServiceConfig, FileOverridesDefaultsAndBadFileKeepsThem)
{
    test::TempDir dir;
    resetServiceConfig();
    EXPECT_EQ(serviceConfigInt("im.mask", 0x5A), 0x5A);
    {
        std::ofstream(dir / "c.json") << R"({"im.mask": "0x3C", "sign.login": "k1", "n": 7})";
    }
    EXPECT_TRUE(loadServiceConfig(dir / "c.json"));
    // The file gives this number as the string "0x3C", which is read as hexadecimal; n is a plain
    // JSON number.
    EXPECT_EQ(serviceConfigInt("im.mask", 0x5A), 0x3C);
    EXPECT_EQ(serviceConfigString("sign.login", "k0"), "k1");
    EXPECT_EQ(serviceConfigInt("n", 0), 7);
    {
        std::ofstream(dir / "bad.json") << "{not json";
    }
    EXPECT_FALSE(loadServiceConfig(dir / "bad.json"));
    EXPECT_EQ(serviceConfigString("sign.login", "k0"), "k1");
    // A file that isn't there counts as loaded, whereas one that can't be parsed returns false and
    // leaves k1 in place.
    EXPECT_TRUE(loadServiceConfig(dir / "missing.json"));
    resetServiceConfig();
}

TEST(ReviewAccounts, OnePairWithItsDefaultsThatTheConfigurationReplaces)
{
    resetServiceConfig();
    struct Case {
        const char* account;
        bool review;
    } defaults[] = { { "17720193456", true }, { "19031245770", true }, { "13800000001", false }, { "", false } };
    for (const auto& c : defaults)
        EXPECT_EQ(isReviewAccount(c.account), c.review) << c.account;
    // Setting review.account2 replaces its default and adds no third account: the second default
    // stops counting, the first is untouched.
    setServiceConfigValue("review.account2", "13800000001");
    EXPECT_TRUE(isReviewAccount("13800000001"));
    EXPECT_FALSE(isReviewAccount("19031245770"));
    EXPECT_TRUE(isReviewAccount("17720193456"));
    // An account configured empty makes no account a review account.
    setServiceConfigValue("review.account1", "");
    EXPECT_FALSE(isReviewAccount(""));
    resetServiceConfig();
}
