/*
 * Feeds hand-built interface lists to IPAddress, so the results don't depend on the host's
 * network, and checks the model name lookup against a table.
 */
#include "Classes/shell/DeviceIdentity.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

using namespace murrex;

namespace {
InterfaceAddressEntry v4(const char* name, const char* addr, bool up = true)
{
    InterfaceAddressEntry e;
    e.name = name;
    e.isIPv4 = true;
    e.isUp = up;
    // inet_pton stores the address in network byte order; addr must be a dotted quad.
    inet_pton(AF_INET, addr, &e.address);
    return e;
}
}

TEST(IPAddress, PicksTheSecondInterfaceWhenThereAreTwo)
{
    EXPECT_EQ(IPAddress(std::vector<InterfaceAddressEntry> {}).GetLocalIPAddress(), "0.0.0.0");
    EXPECT_EQ(IPAddress({ v4("lo", "127.0.0.1") }).GetLocalIPAddress(), "127.0.0.1");
    EXPECT_EQ(IPAddress({ v4("lo", "127.0.0.1"), v4("eth0", "10.1.2.3") }).GetLocalIPAddress(), "10.1.2.3");
}

TEST(IPAddress, SkipsAliasesDownInterfacesAndIPv6AndStopsAtFour)
{
    InterfaceAddressEntry v6;
    v6.name = "eth0";
    // Kept are lo, eth0, eth1 and eth2; eth3 comes after the fourth slot is filled.
    IPAddress ip({ v4("lo", "127.0.0.1"), v4("lo:1", "127.0.0.2"), v6, v4("wlan0", "192.0.2.9", false),
        v4("eth0", "10.0.0.1"), v4("eth1", "10.0.0.2"), v4("eth2", "10.0.0.3"), v4("eth3", "10.0.0.4") });
    ASSERT_EQ(ip.count(), 4);
    EXPECT_EQ(ip.nameAt(0), "lo");
    EXPECT_EQ(ip.nameAt(1), "eth0");
    // Were the v6 entry kept, the count and both names would still match, but this slot would hold
    // 10.0.0.2.
    EXPECT_EQ(ip.addressTextAt(3), "10.0.0.3");
}

TEST(DeviceHardwareInfo, ModelNames)
{
    struct Case { const char* id; const char* name; };
    // An identifier without a known name comes back unchanged, even an empty one.
    const Case cases[] = {
        { "iPhone7,2", "iPhone 6" }, { "iPhone7,1", "iPhone 6 Plus" }, { "iPad2,4", "iPad 2 (WiFi)" },
        { "x86_64", "Simulator" }, { "iPhone9,9", "iPhone9,9" }, { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceHardwareInfo::deviceStringFor(c.id), c.name);
}
