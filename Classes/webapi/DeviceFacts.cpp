// Device and application facts.
#include "Classes/webapi/DeviceFacts.h"

#include "Classes/webapi/Digest.h"

#include "Classes/shell/DeviceIdentity.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/File.h"

#include <cctype>
#include <mutex>

namespace murrex {

namespace {
// Guards g_deviceFactsSource, which one thread may replace while another reads it.
std::mutex g_deviceFactsMutex;
DeviceFactsSource g_deviceFactsSource;
}

void setDeviceFactsSource(DeviceFactsSource source)
{
    std::lock_guard lock(g_deviceFactsMutex);
    g_deviceFactsSource = std::move(source);
}

DeviceFacts currentDeviceFacts()
{
    // The source is copied under the lock and called after its release, so a source may call back
    // into these functions without a deadlock.
    DeviceFactsSource source;
    {
        std::lock_guard lock(g_deviceFactsMutex);
        source = g_deviceFactsSource;
    }
    if (source)
        return source();
    auto& device = platform::DeviceInfo::current();
    DeviceFacts facts;
    facts.model = device.model();
    facts.systemVersion = device.systemVersion();
    facts.readableModel = DeviceHardwareInfo::deviceString();
    platform::ScreenSize screen = device.screen();
    // Points times scale gives pixels, and the cast drops a fraction: a width of 320 at scale 2
    // gives 640. The fields not set here keep the struct's defaults, so deviceIdentifier stays
    // empty.
    facts.screenPixelWidth = static_cast<int>(screen.width * screen.scale);
    facts.screenPixelHeight = static_cast<int>(screen.height * screen.scale);
    return facts;
}

std::string deviceIdentifier()
{
    DeviceFacts facts = currentDeviceFacts();
    // Asked on each call, so a source installed later still wins over the derived text.
    if (!facts.deviceIdentifier.empty())
        return facts.deviceIdentifier;
    // A digest of the machine id: stable on this machine and reveals nothing
    // of the id itself.
    static const std::string derived = [] {
        // Computed once per run. When the file cannot be read, the word "unknown" is hashed in its
        // place.
        auto id = platform::readFile("/etc/machine-id");
        std::string digest = md5HexString("murrex-device:" + id.value_or("unknown"));
        for (char& c : digest)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Cuts the 32 digits into groups of 8, 4, 4, 4 and 12.
        return digest.substr(0, 8) + "-" + digest.substr(8, 4) + "-" + digest.substr(12, 4) + "-"
            + digest.substr(16, 4) + "-" + digest.substr(20, 12);
    }();
    return derived;
}

}
