// What the device tells the service about itself: its local IPv4 address
// (the relay call's "MakeCall" carries it) and a readable model name (the
// User-Agent and the feedback form).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace murrex {

// One interface of the system's list, in list order.
struct InterfaceAddressEntry {
    std::string name;    // may carry an alias suffix ("eth0:1")
    bool isIPv4 { false };
    bool isUp { false };
    uint32_t address { 0 }; // network byte order
};

class IPAddress {
public:
    static constexpr int kMaxEntries = 4;

    // Reads the system's interfaces.
    IPAddress();
    // Builds the tables from a given list (tests).
    explicit IPAddress(const std::vector<InterfaceAddressEntry>& list);

    // The address of entry 1 when it exists, else of entry 0, else "0.0.0.0".
    std::string GetLocalIPAddress() const;

    int count() const { return m_count; }
    const std::string& nameAt(int i) const { return m_names[i]; }
    const std::string& addressTextAt(int i) const { return m_addressTexts[i]; }

private:
    void collectInterfaceAddresses(const std::vector<InterfaceAddressEntry>& list);

    int m_count { 0 };
    std::string m_names[kMaxEntries];
    std::string m_addressTexts[kMaxEntries];
    uint32_t m_addresses[kMaxEntries] {};
};

class DeviceHardwareInfo {
public:
    // The readable model name of the machine identifier, or the identifier
    // itself when the table lacks it.
    static std::string deviceString();
    static std::string deviceStringFor(const std::string& identifier);
};

}
