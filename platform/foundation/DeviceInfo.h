// What the application knows about the phone it runs on.
//
// The values are settings: the defaults describe a 4-inch phone (320x568
// points at scale 2) on the newest system version the application branches
// on, so the modern code paths are the ones in use. The environment can
// change them at start-up (MURREX_SYSTEM_VERSION="8.4",
// MURREX_SCREEN="320x480", MURREX_DEVICE_NAME, MURREX_MACHINE), and tests
// change them with the setters.
#pragma once

#include <mutex>
#include <string>

namespace murrex::platform {

struct ScreenSize {
    double width { 320 };
    double height { 568 };
    double scale { 2 };
};

class DeviceInfo {
public:
    static constexpr const char* kDefaultSystemVersion = "9.0";

    // The process's device, with the environment's settings applied.
    static DeviceInfo& current();

    DeviceInfo();

    // "iPhone": the kind of device.
    std::string model() const;
    // The hardware identifier a model table maps to a name ("iPhone6,1").
    std::string machine() const;
    std::string systemName() const;
    // Dotted version text ("9.0").
    std::string systemVersion() const;
    // The leading number of the version (9 for "9.0").
    int systemMajorVersion() const;
    // True when the version is at least major.minor.
    bool systemVersionAtLeast(int major, int minor = 0) const;
    // The name the user gave the device.
    std::string name() const;
    ScreenSize screen() const;
    // True for the 3.5-inch screen (480 points high).
    bool isShortScreen() const { return screen().height < 568; }

    void setSystemVersion(std::string version);
    void setMachine(std::string machine);
    void setName(std::string name);
    void setScreen(ScreenSize size);
    // Reads the MURREX_* variables of the file comment.
    void applyEnvironment();

private:
    mutable std::mutex m_mutex;
    std::string m_machine { "iPhone6,1" };
    std::string m_systemVersion { kDefaultSystemVersion };
    std::string m_name;
    ScreenSize m_screen;
};

}
