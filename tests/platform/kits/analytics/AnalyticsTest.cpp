/*
 * Drives the analytics log under a hand-moved clock and reads back the file it leaves, one JSON
 * object per line. The manual clock is installed globally before any event is logged, so durations
 * are exact, and it is uninstalled before the local clock object goes away. Records are checked by
 * position, which makes the order of the calls part of each test.
 */
#include "platform/kits/analytics/Analytics.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/File.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

using namespace murrex::platform;
using namespace std::chrono_literals;

TEST(Analytics, EventsAndPageViewsAreAppendedAsJsonLines)
{
    ManualClock clock;
    setClock(&clock);
    murrex::test::TempDir dir;
    auto file = Analytics::defaultFile(dir.path());
    {
        Analytics analytics(file);
        analytics.start("0123456789abcdef01234567");
        analytics.beginPageView("LoginViewController");
        analytics.event("Login");
        clock.advance(1500ms);
        analytics.endPageView("LoginViewController");
        // An end without a begin is still written, but carries no duration, as records[4] shows.
        analytics.endPageView("NeverBegun");
    }
    // A second object on the same file has to append: five records from the first plus this one
    // make six.
    Analytics reopened(file);
    // The quote and the newline must be escaped in the file. A raw newline would split the record
    // across two lines and the parse below would throw.
    reopened.event("newDirectCall", { { "number", "10086\"\n" } });
    setClock(nullptr);

    std::istringstream lines(*readFile(file));
    std::vector<nlohmann::json> records;
    for (std::string line; std::getline(lines, line);)
        records.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0]["type"], "start");
    EXPECT_EQ(records[0]["appKey"], "0123456789abcdef01234567");
    EXPECT_EQ(records[1]["page"], "LoginViewController");
    EXPECT_EQ(records[2]["name"], "Login");
    EXPECT_EQ(records[3]["durationMs"], 1500);
    EXPECT_FALSE(records[4].contains("durationMs"));
    EXPECT_EQ(records[5]["attributes"]["number"], "10086\"\n");
}

TEST(Analytics, TimedEventsCarryTheirDurationAndOverlappingBeginsEndOldestFirst)
{
    ManualClock clock;
    setClock(&clock);
    murrex::test::TempDir dir;
    auto file = Analytics::defaultFile(dir.path());
    {
        Analytics analytics(file);
        analytics.beginEvent("P2pCall");
        clock.advance(1000ms);
        analytics.beginEvent("P2pCall"); // the next call starts while the first still closes
        analytics.beginEvent("VoipCall");
        clock.advance(2000ms);
        // Closes the oldest open begin of that name, 0 to 3000 ms. The VoipCall runs from 1000 to
        // 3000, and the next P2pCall end pairs with the begin at 1000: 3500 - 1000 = 2500 ms.
        analytics.endEvent("P2pCall");
        analytics.endEvent("VoipCall");
        clock.advance(500ms);
        analytics.endEvent("P2pCall");
        analytics.endEvent("P2pCall"); // no open begin left
    }
    setClock(nullptr);

    std::istringstream lines(*readFile(file));
    std::vector<nlohmann::json> records;
    for (std::string line; std::getline(lines, line);)
        records.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[0]["type"], "eventBegin");
    EXPECT_EQ(records[0]["name"], "P2pCall");
    EXPECT_EQ(records[3]["type"], "eventEnd");
    EXPECT_EQ(records[3]["durationMs"], 3000);
    EXPECT_EQ(records[4]["name"], "VoipCall");
    EXPECT_EQ(records[4]["durationMs"], 2000);
    EXPECT_EQ(records[5]["durationMs"], 2500);
    EXPECT_FALSE(records[6].contains("durationMs"));
}
