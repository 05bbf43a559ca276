#include "Classes/common/FixedText.h"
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

TEST(FixedText, EmptyViewWithoutPointerClearsTheField)
{
    // A NULL column reads as a view with no pointer; the sanitizers reject
    // handing that pointer to memcpy even for no bytes.
    char field[8] = { 'o', 'l', 'd' };
    setFixedText(field, std::string_view());
    EXPECT_EQ(fixedText(field), "");
    EXPECT_EQ(field[1], '\0');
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
    EXPECT_EQ(serviceConfigInt("im.mask", 0x5A), 0x3C);
    EXPECT_EQ(serviceConfigString("sign.login", "k0"), "k1");
    EXPECT_EQ(serviceConfigInt("n", 0), 7);
    {
        std::ofstream(dir / "bad.json") << "{not json";
    }
    EXPECT_FALSE(loadServiceConfig(dir / "bad.json"));
    EXPECT_EQ(serviceConfigString("sign.login", "k0"), "k1");
    EXPECT_TRUE(loadServiceConfig(dir / "missing.json"));
    resetServiceConfig();
}
