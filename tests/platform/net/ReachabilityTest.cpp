#include "platform/foundation/NotificationCenter.h"
#include "platform/net/Reachability.h"

#include <gtest/gtest.h>

using namespace murrex::platform;

TEST(Reachability, SetStatusPostsOnlyChanges)
{
    Reachability& reachability = Reachability::shared();
    reachability.setStatus(NetworkStatus::NotReachable);
    std::vector<NetworkStatus> seen;
    ObserverScope scope;
    scope.observe(kReachabilityChangedNotification, [&](const Notification& n) {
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

    EXPECT_EQ(seen, (std::vector<NetworkStatus> { NetworkStatus::ReachableViaWiFi, NetworkStatus::ReachableViaWWAN, NetworkStatus::NotReachable }));
    EXPECT_EQ(static_cast<int>(NetworkStatus::ReachableViaWWAN), 2);

    reachability.followSystem();
    EXPECT_EQ(reachability.currentStatus(), Reachability::systemStatus());
}

TEST(Reachability, NotifierStartsAndStops)
{
    Reachability& reachability = Reachability::shared();
    if (!reachability.startNotifier())
        GTEST_SKIP() << "no netlink here";
    EXPECT_EQ(reachability.currentStatus(), Reachability::systemStatus());
    EXPECT_TRUE(reachability.startNotifier()) << "starting twice is harmless";
    reachability.stopNotifier();
}
