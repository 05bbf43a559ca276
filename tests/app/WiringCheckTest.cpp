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

// Callbacks and optional methods: each is listed with how it is filled; one
// that nothing sets or overrides fails unless it is left so on purpose, and
// a name on those lists that is filled by now (or gone) is stale.
TEST(WiringCheck, ACallbackNothingSetsOrAMethodNothingOverridesFailsUnlessListed)
{
    auto in = inputs({ { "RootHooks", std::vector<std::string> { "showTab" } }, { "GameHooks", std::vector<std::string> {} } }, {}, {});
    in.callbacks = { { "Screen.onClose", "app/Start.cpp:4" }, { "Screen::Actions.back", "" } };
    in.optionalMethods = { { "Delegate::maybe", 2 }, { "Delegate::asks", 0 } };
    in.staticHooks = { { "Thing::shown", true } };
    {
        WiringReport report = compareWiring(in, {});
        EXPECT_FALSE(report.ok());
        std::set<std::string> findings;
        for (const auto& f : report.hooks)
            findings.insert(f.name);
        EXPECT_EQ(findings, (std::set<std::string> { "RootHooks.showTab", "Screen::Actions.back", "Delegate::asks" }));
        // Every hook is listed once: set, or found unset.
        const std::vector<std::string> listed { "hook \"RootHooks.startSystemDial\" set", "hook \"GameHooks.enter\" set",
            "hook \"GameHooks.quit\" set", "hook \"Thing::shown\" set", "callback \"Screen.onClose\" set at app/Start.cpp:4",
            "optional method \"Delegate::maybe\" overridden by 2" };
        EXPECT_EQ(std::set<std::string>(report.listed.begin(), report.listed.end()), std::set<std::string>(listed.begin(), listed.end()));
    }
    in.unset["RootHooks"] = std::vector<std::string> {};
    in.defaultedCallbacks = { "Screen::Actions.back" };
    in.unoverridden = { "Delegate::asks" };
    EXPECT_TRUE(compareWiring(in, {}).ok());
    in.defaultedCallbacks = { "Screen::Actions.back", "Screen.onClose", "Screen.gone" };
    in.unoverridden = { "Delegate::asks", "Delegate::maybe" };
    EXPECT_EQ(compareWiring(in, {}).stale.size(), 3u);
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
