// The wiring check's verdict over small made-up inputs: what is unset or
// unregistered fails unless it waits for a named subsystem, and a waiting
// entry that is wired by now fails too.
#include "app/WiringCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A member holding a platform::Timer fails the check whatever waits: the
// report names it with its file and line.
TEST(WiringCheck, ATimerMemberFailsEvenWhenItsNameWaits)
{
    auto in = inputs({ { "RootHooks", std::vector<std::string> {} }, { "GameHooks", std::vector<std::string> {} } }, {}, {});
    EXPECT_TRUE(compareWiring(in, {}).ok());
    in.timerMembers = { { "Screen::m_hide", "Classes/x/Screen.h:9" } };
    const WiringReport report = compareWiring(in, { { "18 games", { "Screen::m_hide" } } });
    EXPECT_FALSE(report.ok());
    ASSERT_EQ(report.timers.size(), 1u);
    EXPECT_EQ(report.timers[0].name, "Screen::m_hide");
    EXPECT_NE(report.timers[0].detail.find("at Classes/x/Screen.h:9"), std::string::npos) << report.timers[0].detail;
    EXPECT_NE(report.timers[0].detail.find("platform::ScopedTimer"), std::string::npos) << report.timers[0].detail;
    std::FILE* sink = std::tmpfile();
    EXPECT_EQ(printWiringReport(report, sink), 1);
    std::rewind(sink);
    char line[512] {};
    std::string printed;
    while (std::fgets(line, sizeof line, sink))
        printed += line;
    std::fclose(sink);
    EXPECT_NE(printed.find("timer member \"Screen::m_hide\" at Classes/x/Screen.h:9"), std::string::npos) << printed;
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

// Callbacks, judged on each object the app makes, and optional methods,
// judged in each host: each is listed with how it is filled; one that
// nothing sets (on that object) or overrides (in that host) fails unless it
// is left so on purpose, for the class or interface or for the one object
// or host; a purpose entry that is filled by now (or gone) is stale.
TEST(WiringCheck, ACallbackNothingSetsOrAMethodNothingOverridesFailsUnlessListed)
{
    auto in = inputs({ { "RootHooks", std::vector<std::string> { "showTab" } }, { "GameHooks", std::vector<std::string> {} } }, {}, {});
    in.unset["RootHooks"] = std::vector<std::string> {};
    in.callbacks = {
        { "Screen.onClose", "app/Start.cpp:3 screen", "app/Start.cpp:4" },
        { "Screen.onClose", "Classes/x/Other.cpp:9 m_screen", "" },
        { "Screen::Actions.back", "app/Start.cpp:6 actions", "" },
        { "Panel.onClose", "", "" }, // a class no code makes
    };
    in.optionalMethods = { { "Delegate::maybe", "Host", true }, { "Delegate::maybe", "Other", false }, { "Quiet::asks", "", false } };
    in.staticHooks = { { "Thing::shown", true } };
    struct Case {
        const char* what;
        std::vector<std::string> callbacks;
        std::vector<std::string> methods;
        std::set<std::string> findings;
        size_t stale;
    };
    const std::vector<Case> cases {
        { "nothing on purpose", {}, {},
            { "Screen.onClose of Classes/x/Other.cpp m_screen", "Screen::Actions.back of app/Start.cpp actions", "Panel.onClose",
                "Delegate::maybe in Other", "Quiet::asks" },
            0 },
        { "by object and host",
            { "Screen.onClose of Classes/x/Other.cpp m_screen", "Screen::Actions.back of app/Start.cpp actions", "Panel.onClose" },
            { "Delegate::maybe in Other", "Quiet::asks" }, {}, 0 },
        { "by class and interface", { "Screen.onClose", "Screen::Actions.back", "Panel.onClose" }, { "Delegate::maybe", "Quiet::asks" }, {},
            0 },
        { "stale: set, overridden or gone",
            { "Screen.onClose of app/Start.cpp screen", "Screen.gone", "Screen.onClose of Classes/x/Other.cpp m_screen",
                "Screen::Actions.back", "Panel.onClose" },
            { "Delegate::maybe in Host", "Delegate::maybe in Other", "Quiet::asks", "Quiet::gone" }, {}, 4 },
    };
    for (const auto& c : cases) {
        in.defaultedCallbacks = c.callbacks;
        in.unoverridden = c.methods;
        WiringReport report = compareWiring(in, {});
        std::set<std::string> findings;
        for (const auto& f : report.hooks)
            findings.insert(f.name);
        EXPECT_EQ(findings, c.findings) << c.what;
        EXPECT_EQ(report.stale.size(), c.stale) << c.what;
        EXPECT_EQ(report.ok(), c.findings.empty() && c.stale == 0) << c.what;
    }
    // Every hook is listed once with its object or host: set, left empty on
    // purpose, or found unset.
    in.defaultedCallbacks = {};
    in.unoverridden = {};
    WiringReport report = compareWiring(in, {});
    const std::set<std::string> listed(report.listed.begin(), report.listed.end());
    EXPECT_TRUE(listed.contains("callback \"Screen.onClose of app/Start.cpp screen\" (made at app/Start.cpp:3 screen) set at app/Start.cpp:4"))
        << ::testing::PrintToString(report.listed);
    EXPECT_TRUE(listed.contains("optional method \"Delegate::maybe in Host\" overridden"));
    auto other = std::ranges::find(report.hooks, std::string("Screen.onClose of Classes/x/Other.cpp m_screen"), &WiringFinding::name);
    ASSERT_NE(other, report.hooks.end());
    EXPECT_EQ(other->detail, "no code of the app sets it on the object made at Classes/x/Other.cpp:9 m_screen");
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
