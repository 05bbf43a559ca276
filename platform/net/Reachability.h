// Whether the network is reachable, and how: none, Wi-Fi or mobile data.
//
// By default the status follows the machine's interfaces (an up, running,
// non-loopback interface with an address; wireless names count as Wi-Fi,
// wwan/ppp/rmnet names as mobile data, anything else, a wired link
// included, as Wi-Fi: the machine's fast link stands in for the phone's
// Wi-Fi) and, once the notifier runs, changes as they change. Tests set the
// status instead; a set status holds until followSystem() is called.
//
// The setting $MURREX_NETWORK stands in for the phone's radio: "wifi",
// "none", or a mobile network "2g", "3g", "4g" ("mobile" is "3g"); the
// status is then held at what it names. A mobile link also has the data
// network type the phone's status bar shows (1 2G, 2 3G, 3 4G; 0 when the
// link is no mobile one).
//
// Every change posts kReachabilityChangedNotification on the default
// notification centre with the new NetworkStatus as object, on the thread
// that made the change (the main loop for system changes).
#pragma once

#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace murrex::platform {

enum class NetworkStatus : int { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

inline constexpr const char* kReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

class Reachability {
public:
    static Reachability& shared();

    NetworkStatus currentStatus() const { return m_status.load(); }
    bool isReachable() const { return currentStatus() != NetworkStatus::NotReachable; }

    // Pins the status (tests, demo mode); posts when it changes. A mobile
    // status without a type set reads as 3G.
    void setStatus(NetworkStatus status);
    // Pins a mobile link of that data network type (1 2G, 2 3G, 3 4G).
    void setMobileStatus(int dataNetworkType);
    int dataNetworkType() const;
    // Applies a $MURREX_NETWORK value; false (nothing changed) when it
    // names no network.
    bool applySetting(std::string_view value);
    // Drops a pinned status and reads the interfaces again.
    void followSystem();
    // Reads the interfaces now (ignored while pinned).
    void refresh();
    // Watches interface changes on the loop (a netlink socket). False when
    // the system offers no such watch; the status then changes only by
    // refresh() or setStatus().
    bool startNotifier(RunLoop& loop = RunLoop::main());
    void stopNotifier();

    // What the interfaces say right now.
    static NetworkStatus systemStatus();

private:
    Reachability() = default;
    void apply(NetworkStatus status);

    std::atomic<NetworkStatus> m_status { NetworkStatus::NotReachable };
    std::atomic<bool> m_pinned { false };
    std::atomic<int> m_mobileType { 2 };
    bool m_starting { false }; // only while shared() sets itself up
    std::mutex m_notifierMutex;
    RunLoop* m_loop { nullptr };
    int m_netlinkFd { -1 };
    uint64_t m_watchId { 0 };
};

}
