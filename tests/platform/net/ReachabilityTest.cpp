/*
 * Checks the process-wide Reachability object: which status changes it posts, how its notifier
 * starts and stops, and how a setting overrides the real interfaces. Since the tests share that
 * one object, those that pin a status hand it back with followSystem() at the end; otherwise the
 * pin would carry over into whichever test runs next.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/Reachability.h"

#include <gtest/gtest.h>

using namespace murrex::platform;

TEST(Reachability, SetStatusPostsOnlyChanges)
{
    Reachability& reachability = Reachability::shared();
    // Sets a known starting point before the observer exists, so this change is not among those
    // collected.
    reachability.setStatus(NetworkStatus::NotReachable);
    std::vector<NetworkStatus> seen;
    ObserverScope scope;
    scope.observe(kReachabilityChangedNotification, [&](const Notification& n) {
        // A failed ASSERT leaves only this lambda, which is enough to keep the next line from
        // dereferencing a null pointer.
        ASSERT_TRUE(n.objectAs<NetworkStatus>());
        seen.push_back(*n.objectAs<NetworkStatus>());
        EXPECT_EQ(Reachability::shared().currentStatus(), seen.back()) << "the query agrees inside the notification";
    });

    reachability.setStatus(NetworkStatus::ReachableViaWiFi);
    reachability.setStatus(NetworkStatus::ReachableViaWiFi);
    reachability.setStatus(NetworkStatus::ReachableViaWWAN);
    reachability.refresh(); // pinned: the interfaces do not overrule the test
    EXPECT_EQ(reachability.currentStatus(), NetworkStatus::ReachableViaWWAN);
    reachability.setStatus(NetworkStatus::NotReachable);
    EXPECT_FALSE(reachability.isReachable());

    // Four calls give three entries, as the repeated WiFi status posts nothing. The loop is not
    // run in between, so observers have to be called before setStatus returns.
    EXPECT_EQ(seen, (std::vector<NetworkStatus> { NetworkStatus::ReachableViaWiFi, NetworkStatus::ReachableViaWWAN, NetworkStatus::NotReachable }));
    // Pins the number itself, so reordering the enumerators fails here.
    EXPECT_EQ(static_cast<int>(NetworkStatus::ReachableViaWWAN), 2);

    reachability.followSystem();
    EXPECT_EQ(reachability.currentStatus(), Reachability::systemStatus());
}

TEST(Reachability, NotifierStartsAndStops)
{
    Reachability& reachability = Reachability::shared();
    if (!reachability.startNotifier())
        GTEST_SKIP() << "no netlink here";
    // Holds only while no status is pinned.
    EXPECT_EQ(reachability.currentStatus(), Reachability::systemStatus());
    EXPECT_TRUE(reachability.startNotifier()) << "starting twice is harmless";
    reachability.stopNotifier();
}

// The setting that stands in for the phone's radio: each value pins the
// status and the mobile link's type; a value naming no network changes
// nothing.
TEST(Reachability, TheNetworkSettingPinsStatusAndMobileType)
{
    Reachability& reachability = Reachability::shared();
    struct Case {
        const char* value;
        bool known;
        NetworkStatus status;
        int type;
    } cases[] = {
        { "3g", true, NetworkStatus::ReachableViaWWAN, 2 },
        { "wifi", true, NetworkStatus::ReachableViaWiFi, 0 },
        { "2g", true, NetworkStatus::ReachableViaWWAN, 1 },
        { "4g", true, NetworkStatus::ReachableViaWWAN, 3 },
        { "mobile", true, NetworkStatus::ReachableViaWWAN, 2 },
        { "none", true, NetworkStatus::NotReachable, 0 },
        { "ethernet", false, NetworkStatus::NotReachable, 0 },
        { "", false, NetworkStatus::NotReachable, 0 },
    };
    // The order of the rows matters. "ethernet" is refused and its expected status and type are
    // those left by "none" before it; placed after "4g" it would have to expect WWAN and 3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(reachability.applySetting(c.value), c.known);
        EXPECT_EQ(reachability.currentStatus(), c.status);
        EXPECT_EQ(reachability.dataNetworkType(), c.type);
        reachability.refresh();
        EXPECT_EQ(reachability.currentStatus(), c.status) << "held against the interfaces";
    }
    reachability.followSystem();
}
