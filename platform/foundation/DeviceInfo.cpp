/*
 * Keeps the device's settings behind a mutex and hands out copies. The shared instance is built on
 * first use and then overlaid with the environment, while one constructed directly has just the
 * defaults and the host's name. Version numbers are parsed from the text at each question, so a
 * changed version counts at once.
 */
#include "platform/foundation/DeviceInfo.h"

#include "platform/foundation/Log.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace murrex::platform {

namespace {
std::string hostName()
{
    // Zeroed, with the last byte held back, so the name stays terminated even when it is cut
    // short.
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0 || !buf[0])
        return "iPhone";
    return buf;
}

// Major and minor of a dotted version; missing parts are 0.
std::pair<int, int> versionParts(const std::string& version)
{
    int major = 0, minor = 0;
    // Reading stops where the text no longer fits: "8.4.1" gives 8 and 4, "9" gives 9 and 0,
    // "beta" gives 0 and 0.
    std::sscanf(version.c_str(), "%d.%d", &major, &minor);
    return { major, minor };
}
}

DeviceInfo& DeviceInfo::current()
{
    // Never destroyed, so code that runs during process exit can still use it.
    static auto* device = [] {
        auto* d = new DeviceInfo();
        d->applyEnvironment();
        return d;
    }();
    return *device;
}

DeviceInfo::DeviceInfo()
    : m_name(hostName())
{
}

std::string DeviceInfo::model() const { return "iPhone"; }

std::string DeviceInfo::machine() const
{
    std::lock_guard lock(m_mutex);
    return m_machine;
}

std::string DeviceInfo::systemName() const { return "iPhone OS"; }

std::string DeviceInfo::systemVersion() const
{
    std::lock_guard lock(m_mutex);
    return m_systemVersion;
}

int DeviceInfo::systemMajorVersion() const { return versionParts(systemVersion()).first; }

bool DeviceInfo::systemVersionAtLeast(int major, int minor) const
{
    // Compares the major number first, then the minor: 10.0 is at least 9.3, though as text it
    // would sort before it.
    return versionParts(systemVersion()) >= std::pair { major, minor };
}

std::string DeviceInfo::name() const
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

ScreenSize DeviceInfo::screen() const
{
    std::lock_guard lock(m_mutex);
    return m_screen;
}

void DeviceInfo::setSystemVersion(std::string version)
{
    std::lock_guard lock(m_mutex);
    m_systemVersion = std::move(version);
}

void DeviceInfo::setMachine(std::string machine)
{
    std::lock_guard lock(m_mutex);
    m_machine = std::move(machine);
}

void DeviceInfo::setName(std::string name)
{
    std::lock_guard lock(m_mutex);
    m_name = std::move(name);
}

void DeviceInfo::setScreen(ScreenSize size)
{
    std::lock_guard lock(m_mutex);
    m_screen = size;
}

void DeviceInfo::applyEnvironment()
{
    if (const char* v = std::getenv("MURREX_SYSTEM_VERSION"); v && *v) {
        // Text without a positive leading number leaves the current version in place.
        if (versionParts(v).first > 0)
            setSystemVersion(v);
        else
            logWarning("device", std::string("ignoring system version ") + v);
    }
    if (const char* v = std::getenv("MURREX_SCREEN"); v && *v) {
        double w = 0, h = 0;
        // Both numbers are required, so "320" alone is ignored. The scale cannot be given and is
        // set to 2.
        if (std::sscanf(v, "%lfx%lf", &w, &h) == 2 && w > 0 && h > 0)
            setScreen({ w, h, 2 });
        else
            logWarning("device", std::string("ignoring screen size ") + v);
    }
    // An empty variable counts as unset.
    if (const char* v = std::getenv("MURREX_DEVICE_NAME"); v && *v)
        setName(v);
    if (const char* v = std::getenv("MURREX_MACHINE"); v && *v)
        setMachine(v);
}

}
