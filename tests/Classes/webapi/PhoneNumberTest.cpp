/*
 * Pins the results of the phone number helpers and two network helpers as plain input and output
 * pairs, with no fixture or shared state. Most tests walk a local table and print the failing
 * input; the rest state single expectations. Dialling form gains 0086 while plain form loses it,
 * so the two tables must not be mixed up.
 */
#include "Classes/webapi/NetworkHelpers.h"
#include "Classes/webapi/PhoneNumber.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

TEST(PhoneNumber, NormalizeDialNumber)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        { "13800138000", "008613800138000" },
        { "+86 138-0013-8000", "008613800138000" },
        { "(+86)138 0013 8000", "008613800138000" },
        { "8613800138000", "008613800138000" },
        { "01012345678", "00861012345678" },
        { "0086010123456", "00861012345" "6" },
        { "00086010123456", "00861012345" "6" },
        { "0044207946000", "0044207946000" },
        { "008613800138000", "008613800138000" },
        { "010：（12）　34", "0086101234" },
        { "123", "" },
        { "80000", "80000" },
        { "8001", "8001" },
        { "ab12c", "ab12c" },
        { "12a456", "" },
        { "001234", "" },
        { "", "" },
    };
    for (auto c : cases)
        EXPECT_EQ(normalizeDialNumber(c.in), c.out) << c.in;
}

TEST(PhoneNumber, NormalizePhoneNumberDropsBothPrefixes)
{
    // Both prefixes go in turn: 008686123456 loses 0086, then 86, leaving 123456. A text that is
    // nothing but a prefix stays whole, and the area-code zero is kept, unlike in the dialling
    // form.
    EXPECT_EQ(normalizePhoneNumber("008686123456"), "123456");
    EXPECT_EQ(normalizePhoneNumber("+86 138-0013-8000"), "13800138000");
    EXPECT_EQ(normalizePhoneNumber("(010) 1234\n5678"), "01012345678");
    EXPECT_EQ(normalizePhoneNumber("0086"), "0086");
    EXPECT_EQ(normalizePhoneNumber("86"), "86");
    EXPECT_EQ(normalizePhoneNumber(""), "");
}

TEST(PhoneNumber, MobileNumberTests)
{
    struct Case {
        const char* in;
        bool mobile;
    };
    // Outer spaces and +86 are accepted, but dashes inside the number are not.
    const Case cases[] = {
        { "13800138000", true }, { "+8613800138000", true }, { " 15912345678 ", true }, { "17012345678", true },
        { "18812345678", true }, { "14512345678", true }, { "10012345678", false }, { "11012345678", false },
        { "12012345678", false }, { "16012345678", false }, { "19012345678", false }, { "1381234567", false },
        { "138-0013-8000", false }, { "", false },
    };
    for (auto c : cases)
        EXPECT_EQ(isMobileNumber(c.in), c.mobile) << c.in;
    // The loose form hands back the bare number instead of a yes or no.
    EXPECT_EQ(isMobileNumberLoose(" +8613800138000 "), std::optional<std::string>("13800138000"));
    EXPECT_FALSE(isMobileNumberLoose("").has_value());
    EXPECT_FALSE(isMobileNumberLoose("0101234567").has_value());
}

TEST(PhoneNumber, ShortAndLocalNumbers)
{
    EXPECT_TRUE(isServiceShortNumber("8001"));
    EXPECT_TRUE(isServiceShortNumber("80000"));
    EXPECT_FALSE(isServiceShortNumber("800"));
    EXPECT_FALSE(isServiceShortNumber("900000"));
    EXPECT_FALSE(isServiceShortNumber("9001"));

    struct Case {
        const char* in;
        bool local;
    };
    // Lengths 3, 5, 7 and 8 pass, 4 and 6 do not. 80000 has a fitting length but is a service
    // number, and 0123456 fails with its leading zero.
    const Case cases[] = { { "110", true }, { "12345", true }, { "1234567", true }, { " 12345678 ", true },
        { "80000", false }, { "0123456", false }, { "123456", false }, { "1234", false }, { "", false } };
    for (auto c : cases)
        EXPECT_EQ(isLocalNumberWithoutAreaCode(c.in), c.local) << c.in;

    EXPECT_TRUE(isAllDigits(""));
    EXPECT_TRUE(isAllDigits("x"));
    EXPECT_TRUE(isAllDigits("+123"));
    EXPECT_FALSE(isAllDigits("12a"));
}

TEST(PhoneNumber, SeparatedMobileNumber)
{
    struct Case {
        const char* in;
        const char* shown;
    };
    // Only the eleven-digit number starting with 1 is split 3-4-4; the other rows come back
    // unchanged.
    const Case cases[] = { { "13800000002", "138-0000-0002" }, { "02087654321", "02087654321" },
        { "1380000000a", "1380000000a" }, { "1380000-002", "1380000-002" }, { "1380000000", "1380000000" },
        { "80000", "80000" }, { "", "" } };
    for (auto c : cases)
        EXPECT_EQ(separatedMobileNumber(c.in), c.shown) << c.in;
}

TEST(NetworkHelpers, WifiNamesAndNumericHosts)
{
    EXPECT_TRUE(isWifiAmong({ "lo", "en0" }));
    EXPECT_TRUE(isWifiAmong({ "en1" }));
    EXPECT_FALSE(isWifiAmong({ "lo", "pdp_ip0", "../x" }));
    EXPECT_FALSE(isWifiAmong({}));
    EXPECT_EQ(resolveHostIPv4("10.0.0.1"), "10.0.0.1");
    EXPECT_EQ(resolveHostIPv4(""), "");
    EXPECT_EQ(resolveHostIPv4("localhost"), "127.0.0.1");
    EXPECT_EQ(resolveHostIPv4("no-such-host.invalid"), "0.0.0.0");
}

}
}
