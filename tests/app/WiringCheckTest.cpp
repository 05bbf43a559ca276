// The wiring check's verdict over small made-up inputs: what is unset or
// unregistered fails unless it waits for a named subsystem, and a waiting
// entry that is wired by now fails too.
#include "app/WiringCheck.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

using namespace murrex::app;

namespace {

WiringInputs inputs(std::map<std::string, std::optional<std::vector<std::string>>> unset, std::vector<std::string> asked,
    std::set<std::string> registered)
{
    WiringInputs in;
    in.declared = { { "RootHooks", { "showTab", "startSystemDial" } }, { "GameHooks", { "enter", "quit" } } };
    in.unset = std::move(unset);
    for (auto& name : asked)
        in.asked.emplace_back(name, "Classes/x.cpp:1");
    in.registered = [registered](std::string_view name) { return registered.contains(std::string(name)); };
    return in;
}

}

TEST(WiringCheck, FindingsFailUnlessTheyWaitForANamedSubsystem)
{
    const std::vector<WaitingEntry> waiting { { "18 games", { "GameHooks.*", "ShowTrueHeart:" } } };
    struct Case {
        const char* what;
        WiringInputs in;
        bool ok;
        size_t hooks, screens, stale;
    };
    const Case cases[] = {
        { "everything wired; the waiting entries still wait",
            inputs({ { "RootHooks", std::vector<std::string> {} }, { "GameHooks", std::vector<std::string> { "enter", "quit" } } },
                { "ShowTalkView::", "ShowTrueHeart:" }, { "ShowTalkView::" }),
            true, 2, 1, 0 },
        { "an unset root hook that nothing waits for",
            inputs({ { "RootHooks", std::vector<std::string> { "showTab" } }, { "GameHooks", std::vector<std::string> { "enter" } } },
                { "ShowTrueHeart:" }, {}),
            false, 2, 1, 0 },
        { "a screen asked for that nobody registers",
            inputs({ { "RootHooks", std::vector<std::string> {} }, { "GameHooks", std::vector<std::string> { "quit" } } },
                { "ShowPayView", "ShowTrueHeart:" }, {}),
            false, 1, 2, 0 },
        { "a struct whose instance the check never reached",
            inputs({ { "GameHooks", std::vector<std::string> { "quit" } } }, { "ShowTrueHeart:" }, {}), false, 2, 1, 0 },
        { "the waiting subsystem landed: its entries are stale",
            inputs({ { "RootHooks", std::vector<std::string> {} }, { "GameHooks", std::vector<std::string> {} } }, { "ShowTrueHeart:" },
                { "ShowTrueHeart:" }),
            false, 0, 0, 2 },
    };
    for (const auto& c : cases) {
        WiringReport report = compareWiring(c.in, waiting);
        EXPECT_EQ(report.ok(), c.ok) << c.what;
        EXPECT_EQ(report.hooks.size(), c.hooks) << c.what;
        EXPECT_EQ(report.screens.size(), c.screens) << c.what;
        EXPECT_EQ(report.stale.size(), c.stale) << c.what;
    }
}

TEST(WiringCheck, AScreenAskedForTwiceIsOneFindingWithBothPlaces)
{
    auto in = inputs({ { "RootHooks", std::vector<std::string> {} }, { "GameHooks", std::vector<std::string> {} } },
        { "ShowPayView", "ShowPayView" }, {});
    in.asked[1].second = "the screen catalogue";
    WiringReport report = compareWiring(in, {});
    ASSERT_EQ(report.screens.size(), 1u);
    EXPECT_NE(report.screens[0].detail.find("Classes/x.cpp:1"), std::string::npos);
    EXPECT_NE(report.screens[0].detail.find("the screen catalogue"), std::string::npos);
    EXPECT_TRUE(report.screens[0].waitingFor.empty());
    std::FILE* sink = std::tmpfile();
    EXPECT_EQ(printWiringReport(report, sink), 1);
    std::fclose(sink);
}

TEST(WiringCheck, AStaticHookNothingFillsFailsUnlessItWaits)
{
    auto in = inputs({ { "RootHooks", std::vector<std::string> {} }, { "GameHooks", std::vector<std::string> {} } }, {}, {});
    in.staticHooks = { { "Thing::setLookup", false }, { "Thing::shown", true } };
    struct Case {
        const char* what;
        std::vector<WaitingEntry> waiting;
        bool ok;
        size_t hooks, stale;
    };
    const Case cases[] = {
        { "nothing waits for the empty one", {}, false, 1, 0 },
        { "the empty one waits", { { "18 games", { "Thing::setLookup" } } }, true, 1, 0 },
        { "a filled one still on the list", { { "18 games", { "Thing::setLookup", "Thing::shown" } } }, false, 1, 1 },
    };
    for (const auto& c : cases) {
        WiringReport report = compareWiring(in, c.waiting);
        EXPECT_EQ(report.ok(), c.ok) << c.what;
        EXPECT_EQ(report.hooks.size(), c.hooks) << c.what;
        EXPECT_EQ(report.stale.size(), c.stale) << c.what;
    }
    // Left empty on purpose (its empty state is the real behaviour): no
    // finding; a name that is filled by now or gone is stale.
    in.defaulted = { "Thing::setLookup" };
    EXPECT_TRUE(compareWiring(in, {}).ok());
    in.defaulted = { "Thing::setLookup", "Thing::shown", "Thing::gone" };
    EXPECT_EQ(compareWiring(in, {}).stale.size(), 2u);
}

// The waiting list itself: every entry names its subsystem and something
// to wait for, and no name waits twice.
TEST(WiringCheck, TheWaitingListIsShortAndNamed)
{
    std::set<std::string_view> seen;
    for (const auto& entry : waitingList()) {
        EXPECT_FALSE(entry.subsystem.empty());
        EXPECT_FALSE(entry.names.empty()) << entry.subsystem;
        for (auto name : entry.names)
            EXPECT_TRUE(seen.insert(name).second) << name;
    }
}
