// Lifetime callbacks, dates, JSON, the image table and the image helpers.
#include "Classes/widgets/CachedImageForIOS9.h"
#include "Classes/widgets/ImageAlpha.h"
#include "Classes/widgets/JsonText.h"
#include "Classes/widgets/RunDealloc.h"
#include "Classes/widgets/UtilityDate.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace murrex;
using namespace std::chrono;

// Checks the small helpers through their return values. The date cases share a fixture that sets
// the process time zone before each of them, so the expected texts and day limits do not depend on
// the machine. The other cases build their own input, except that the image cache is one shared
// instance: its load counter is compared with a value read at the start, not with zero.
TEST(RunDealloc, EveryCallbackRunsOnceWhenTheObjectGoesAndNotBefore)
{
    // Declared outside the inner block so that it outlives the host, whose callbacks write to it
    // by reference while the host is being destroyed.
    std::vector<int> ran;
    {
        RunDeallocHost gift;
        gift.runDeallocBlock([&] { ran.push_back(1); });
        gift.runDeallocBlock([&] { ran.push_back(2); });
        // An empty callback is accepted but not kept, which is why three registrations leave a
        // count of 2.
        gift.runDeallocBlock(nullptr);
        EXPECT_TRUE(ran.empty()); // a second callback does not fire the first early
        EXPECT_EQ(gift.pendingDeallocBlocks(), 2u);
    }
    // The callbacks run in the order in which they were registered.
    EXPECT_EQ(ran, (std::vector<int> { 1, 2 }));
}

class UtilityDateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // tzset makes the C library read TZ again. The setting belongs to the whole process and
        // stays in place after the test.
        setenv("TZ", "Asia/Shanghai", 1);
        tzset();
    }
    // Local time in Shanghai (UTC+8, no daylight saving).
    static platform::WallTime local(int y, int mo, int d, int h, int mi, int s)
    {
        // tm counts years from 1900 and months from 0, hence the two subtractions below.
        std::tm t {};
        t.tm_year = y - 1900;
        t.tm_mon = mo - 1;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = s;
        // timegm reads the fields as UTC, so taking off 8 hours gives the real instant: 08:05:09
        // in Shanghai becomes 00:05:09 UTC.
        return system_clock::from_time_t(timegm(&t) - 8 * 3600);
    }
};

TEST_F(UtilityDateTest, IsSomeDayAnswersTrueForDifferentDays)
{
    // Two seconds apart, but across midnight in Shanghai. In UTC both instants fall on 31 May
    // (16:00:01 and 15:59:59), so the answer is true only if the days are compared in local time.
    EXPECT_TRUE(UtilityDate::isSomeDay(local(2015, 6, 1, 0, 0, 1), local(2015, 5, 31, 23, 59, 59)));
    // Same month, day and hour, so only the year tells these two apart.
    EXPECT_TRUE(UtilityDate::isSomeDay(local(2015, 6, 1, 8, 0, 0), local(2016, 6, 1, 8, 0, 0)));
    EXPECT_FALSE(UtilityDate::isSomeDay(local(2015, 6, 1, 0, 0, 0), local(2015, 6, 1, 23, 59, 59)));
    // With a time missing there is nothing to compare and the answer is false, the same as for one
    // day.
    EXPECT_FALSE(UtilityDate::isSomeDay(std::nullopt, local(2015, 6, 1, 0, 0, 0)));
}

TEST_F(UtilityDateTest, DateTextIsZeroPaddedTwentyFourHour)
{
    EXPECT_EQ(UtilityDate::dateTONSString(local(2015, 6, 1, 8, 5, 9)), "2015-06-01 08:05:09");
    EXPECT_EQ(UtilityDate::dateTONSString(local(2015, 12, 31, 23, 0, 0)), "2015-12-31 23:00:00");
    // Only the length is checked when no date is passed: 10 characters of date, a space and 8 of
    // time make 19.
    EXPECT_EQ(UtilityDate::dateTONSString().size(), 19u);
}

TEST(JsonText, ParsesObjectsAndRefusesEmptyOrBrokenText)
{
    auto gift = parseJSONStringToNSDictionary(R"({"giftId":7,"name":"玫瑰","price":1.5,"on":true,"none":null,"list":[1,"a"]})");
    ASSERT_TRUE(gift && gift->dictionary());
    EXPECT_EQ(*gift->find("giftId")->integer(), 7);
    EXPECT_EQ(*gift->find("name")->string(), "玫瑰");
    // A JSON null is kept as an empty value under its key, so find still returns something that
    // can be dereferenced.
    EXPECT_TRUE(gift->find("none")->isEmpty());
    EXPECT_EQ(gift->find("list")->array()->size(), 2u);
    EXPECT_FALSE(parseJSONStringToNSDictionary(""));
    EXPECT_FALSE(parseJSONStringToNSDictionary("{\"a\":"));
    // The bytes FF FE cannot occur in UTF-8, so the text is refused before its structure matters.
    EXPECT_FALSE(parseJSONStringToNSDictionary(std::string("\xff\xfe", 2)));
    // An array at the top level gets through, so a caller that wants keys has to test dictionary()
    // as well.
    EXPECT_TRUE(parseJSONStringToNSDictionary("[1,2]")); // not refused
}

TEST(JsonText, DictionaryRoundTripsAndUnwritableValuesGiveNone)
{
    platform::PlistValue::Dictionary d { { "lat", 31.2 }, { "city", "上海" } };
    auto text = NSDictionary2jsonString(d);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find('\n'), std::string::npos); // pretty-printed
    EXPECT_EQ(*parseJSONStringToNSDictionary(*text)->find("city")->string(), "上海");
    // A date has no JSON form, and one such value makes the whole conversion give no text instead
    // of dropping the entry.
    EXPECT_FALSE(NSDictionary2jsonString({ { "when", platform::PlistValue::Date { 1 } } }));
    EXPECT_FALSE(NSDictionary2jsonString({ { "bad", std::string("\xff") } }));
}

TEST(CachedImages, KeysOutsideTheTableLoadNothing)
{
    auto& cache = CachedImageForIOS9::sharedCacheImage();
    EXPECT_EQ(&cache, &CachedImageForIOS9::sharedCacheImage());
    const int before = cache.loadCount();
    EXPECT_TRUE(cache.getCachedImageByName(-1).isNull());
    EXPECT_TRUE(cache.getCachedImageByName(10).isNull());
    EXPECT_EQ(cache.loadCount(), before);
    EXPECT_STREQ(CachedImageForIOS9::imageNameForKey(4), "zk_rankings_bg_3.png");
    // A resource that is missing reloads the table each time and answers null.
    EXPECT_TRUE(cache.getCachedImageByName(1).isNull());
    EXPECT_EQ(cache.loadCount(), before + 1);
}

TEST(ImageHelpers, AlphaZeroGivesATransparentImageOfTheSameSize)
{
    auto red = platform::ui::Image::filled({ 10, 6 }, platform::ui::Color::red());
    auto clear = imageByApplyingAlpha(red, 0);
    EXPECT_EQ(clear.size(), red.size());
    EXPECT_EQ(clear.pixel(3, 3) >> 24, 0u);
    auto half = imageByApplyingAlpha(red, 0.5);
    // Pixels are read as ARGB. Half of 255 is 127.5, rounded up to 128 (0x80), while red stays at
    // FF, so the colour is not multiplied by the alpha.
    EXPECT_EQ(half.pixel(3, 3), 0x80FF0000u);
}

