/*
 * Keeps one network status for the whole process and posts a notification when it changes. Once
 * set up, the status changes only through apply(), reached from two sides: the setters, which pin
 * it, and refresh(), which reads the interfaces unless it is pinned. While the notifier runs, a
 * netlink socket on the run loop calls refresh() when links or addresses change. Status, pin and
 * mobile type are atomics; the mutex covers the notifier's socket, loop and watch.
 */
#include "platform/net/Reachability.h"

#include "platform/foundation/NotificationCenter.h"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace murrex::platform {

Reachability& Reachability::shared()
{
    // Built once, even when several threads ask first at the same time, and never deleted, so it
    // stays usable while the process shuts down.
    static Reachability* instance = [] {
        auto* r = new Reachability();
        r->m_status = systemStatus();
        // The setting is where the status starts, not a change: nobody is
        // told (a listener that asks for shared() here would wait on this
        // very set-up).
        r->m_starting = true;
        if (const char* setting = std::getenv("MURREX_NETWORK"); setting && *setting)
            r->applySetting(setting);
        r->m_starting = false;
        return r;
    }();
    return *instance;
}

NetworkStatus Reachability::systemStatus()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return NetworkStatus::NotReachable;
    NetworkStatus best = NetworkStatus::NotReachable;
    for (ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
        // An interface without an address can be listed with a null one.
        if (!ifa->ifa_addr || !ifa->ifa_name)
            continue;
        int family = ifa->ifa_addr->sa_family;
        // The list has an entry per address, link-layer ones included; only IP addresses count
        // here.
        if (family != AF_INET && family != AF_INET6)
            continue;
        unsigned flags = ifa->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK))
            continue;
        std::string_view name = ifa->ifa_name;
        bool mobile = name.starts_with("wwan") || name.starts_with("ppp") || name.starts_with("rmnet");
        if (!mobile) {
            best = NetworkStatus::ReachableViaWiFi; // Wi-Fi wins over mobile data, as on the phone
            break;
        }
        // The search goes on, since a later entry may still be a faster link.
        best = NetworkStatus::ReachableViaWWAN;
    }
    ::freeifaddrs(list);
    return best;
}

void Reachability::apply(NetworkStatus status)
{
    // The exchange hands back the old status in one step, so two threads setting the same new
    // status post once between them.
    if (m_status.exchange(status) != status && !m_starting)
        NotificationCenter::defaultCenter().post(kReachabilityChangedNotification, status);
}

void Reachability::setStatus(NetworkStatus status)
{
    // Pinned first, so a refresh() that begins after this leaves the status alone.
    m_pinned = true;
    apply(status);
}

void Reachability::setMobileStatus(int dataNetworkType)
{
    // Stored before the status, so a listener told of the change reads the new type. Going from 3G
    // to 4G leaves the status the same and posts nothing.
    m_mobileType = dataNetworkType;
    setStatus(NetworkStatus::ReachableViaWWAN);
}

// The stored type outlives the mobile link, so it is hidden while another status holds.
int Reachability::dataNetworkType() const { return currentStatus() == NetworkStatus::ReachableViaWWAN ? m_mobileType.load() : 0; }

// The match is exact: "4g" is known, "4G" is not.
bool Reachability::applySetting(std::string_view value)
{
    if (value == "wifi")
        setStatus(NetworkStatus::ReachableViaWiFi);
    else if (value == "none")
        setStatus(NetworkStatus::NotReachable);
    else if (value == "2g")
        setMobileStatus(1);
    else if (value == "3g" || value == "mobile")
        setMobileStatus(2);
    else if (value == "4g")
        setMobileStatus(3);
    else
        return false;
    return true;
}

void Reachability::followSystem()
{
    // The pin must go first, or refresh() would do nothing.
    m_pinned = false;
    refresh();
}

void Reachability::refresh()
{
    if (!m_pinned)
        apply(systemStatus());
}

bool Reachability::startNotifier(RunLoop& loop)
{
    std::lock_guard lock(m_notifierMutex);
    // A second call succeeds but keeps the loop given the first time.
    if (m_netlinkFd >= 0)
        return true;
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    sockaddr_nl address {};
    address.nl_family = AF_NETLINK;
    // Links going up or down and IP addresses coming or going are what systemStatus() looks at.
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    m_netlinkFd = fd;
    m_loop = &loop;
    m_watchId = loop.watchFd(fd, FdEvent::Read, [this](int readyFd, bool, bool, bool) {
        // The messages only say that something changed; the interfaces say what.
        char buffer[8192];
        // Emptying the queue turns a burst of messages into one refresh().
        while (::recv(readyFd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) { }
        refresh();
    });
    // Picks up a change that happened before the watch began.
    refresh();
    return true;
}

void Reachability::stopNotifier()
{
    std::lock_guard lock(m_notifierMutex);
    // The watch ends before the socket is closed, since the system may give the same descriptor
    // number to the next file opened. The fields are then reset so that startNotifier() can run
    // again.
    if (m_watchId && m_loop)
        m_loop->unwatchFd(m_watchId);
    m_watchId = 0;
    if (m_netlinkFd >= 0)
        ::close(m_netlinkFd);
    m_netlinkFd = -1;
}

}
