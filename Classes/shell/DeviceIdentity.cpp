/*
 * Finds a local IPv4 address for this machine and turns a machine identifier into a readable model
 * name. For the address, the system's interfaces are first copied into plain entries, which a
 * constructor then filters into small fixed tables; a caller's own list takes the same path. The
 * tables are filled once, at construction, so a later network change shows only in a new object.
 * The model name is a plain table search with no state kept between calls.
 */
#include "Classes/shell/DeviceIdentity.h"

#include "platform/foundation/DeviceInfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>
#include <utility>

namespace murrex {

namespace {
// The system lists one entry per address, so an interface can come several times. Entries of other
// families are kept with address 0 and left for the collector to drop.
std::vector<InterfaceAddressEntry> systemInterfaces()
{
    std::vector<InterfaceAddressEntry> list;
    ifaddrs* head = nullptr;
    if (getifaddrs(&head) != 0)
        return list;
    for (ifaddrs* it = head; it; it = it->ifa_next) {
        InterfaceAddressEntry e;
        e.name = it->ifa_name ? it->ifa_name : "";
        // ifa_addr can be null for an interface without an address. The cast below relies on this
        // test.
        e.isIPv4 = it->ifa_addr && it->ifa_addr->sa_family == AF_INET;
        e.isUp = it->ifa_flags & IFF_UP;
        if (e.isIPv4)
            e.address = reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr;
        list.push_back(std::move(e));
    }
    // Frees the whole list at once; the names and addresses have been copied by now.
    freeifaddrs(head);
    return list;
}
}

IPAddress::IPAddress() { collectInterfaceAddresses(systemInterfaces()); }

IPAddress::IPAddress(const std::vector<InterfaceAddressEntry>& list) { collectInterfaceAddresses(list); }

void IPAddress::collectInterfaceAddresses(const std::vector<InterfaceAddressEntry>& list)
{
    m_count = 0;
    std::string previousName;
    for (const auto& entry : list) {
        if (m_count >= kMaxEntries)
            break;
        // Skipped before the name is remembered, so an IPv6 entry of eth0 does not hide its IPv4
        // one.
        if (!entry.isIPv4)
            continue;
        // Alias names ("eth0:1") count as their base interface; only the
        // interface examined just before is remembered.
        std::string name = entry.name.substr(0, entry.name.find(':'));
        // For example, eth0, eth0:1, wlan0 leaves eth0 and wlan0, while eth0, wlan0, eth0:1 leaves
        // three entries, two of them named eth0.
        if (name == previousName)
            continue;
        // Remembered before the up test, so an eth0 that is down also drops an eth0:1 right after
        // it.
        previousName = name;
        if (!entry.isUp)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        in_addr addr { entry.address };
        inet_ntop(AF_INET, &addr, text, sizeof text);
        m_names[m_count] = name;
        m_addressTexts[m_count] = text;
        m_addresses[m_count] = entry.address;
        ++m_count;
    }
}

std::string IPAddress::GetLocalIPAddress() const
{
    // The loopback interface usually comes first: with lo and eth0 both up, entry 1 is eth0's
    // address.
    if (m_count > 1)
        return m_addressTexts[1];
    if (m_count > 0)
        return m_addressTexts[0];
    return "0.0.0.0";
}

std::string DeviceHardwareInfo::deviceStringFor(const std::string& identifier)
{
    static const std::pair<const char*, const char*> kModels[] = {
        { "iPhone1,1", "iPhone 1G" }, { "iPhone1,2", "iPhone 3G" }, { "iPhone2,1", "iPhone 3GS" },
        { "iPhone3,1", "iPhone 4" }, { "iPhone3,3", "Verizon iPhone 4" }, { "iPhone4,1", "iPhone 4S" },
        { "iPhone5,1", "iPhone 5 (GSM)" }, { "iPhone5,2", "iPhone 5 (GSM+CDMA)" }, { "iPhone5,3", "iPhone 5c (GSM)" },
        { "iPhone5,4", "iPhone 5c (GSM+CDMA)" }, { "iPhone6,1", "iPhone 5s (GSM)" }, { "iPhone6,2", "iPhone 5s (GSM+CDMA)" },
        { "iPhone7,2", "iPhone 6" }, { "iPhone7,1", "iPhone 6 Plus" }, { "iPod1,1", "iPod Touch 1G" },
        { "iPod2,1", "iPod Touch 2G" }, { "iPod3,1", "iPod Touch 3G" }, { "iPod4,1", "iPod Touch 4G" },
        { "iPod5,1", "iPod Touch 5G" }, { "iPad1,1", "iPad" }, { "iPad2,1", "iPad 2 (WiFi)" },
        { "iPad2,2", "iPad 2 (GSM)" }, { "iPad2,3", "iPad 2 (CDMA)" }, { "iPad2,4", "iPad 2 (WiFi)" },
        { "iPad2,5", "iPad Mini (WiFi)" }, { "iPad2,6", "iPad Mini (GSM)" }, { "iPad2,7", "iPad Mini (GSM+CDMA)" },
        { "iPad3,1", "iPad 3 (WiFi)" }, { "iPad3,2", "iPad 3 (GSM+CDMA)" }, { "iPad3,3", "iPad 3 (GSM)" },
        { "iPad3,4", "iPad 4 (WiFi)" }, { "iPad3,5", "iPad 4 (GSM)" }, { "iPad3,6", "iPad 4 (GSM+CDMA)" },
        { "iPad4,1", "iPad Air (WiFi)" }, { "iPad4,2", "iPad Air (Cellular)" }, { "iPad4,4", "iPad mini 2G (WiFi)" },
        { "iPad4,5", "iPad mini 2G (Cellular)" }, { "i386", "Simulator" }, { "x86_64", "Simulator" },
    };
    // The match is exact: "iPhone7,2" gives "iPhone 6", while "iPhone7" comes back unchanged.
    for (const auto& [id, name] : kModels)
        if (identifier == id)
            return name;
    return identifier;
}

std::string DeviceHardwareInfo::deviceString()
{
    // The machine identifier the platform reports (a setting here, since a
    // desktop's uname would only ever read as a simulator).
    return deviceStringFor(platform::DeviceInfo::current().machine());
}

}
