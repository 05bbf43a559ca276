// What the web-API client needs to know about the device and the
// application: the texts of the User-Agent, the per-device identifier and
// the application's version.
//
// By default the facts come from the platform's device information and the
// model table; tests install a source of their own.
#pragma once

#include "Classes/common/AppVersion.h"

#include <functional>
#include <string>

namespace murrex {

struct DeviceFacts {
    std::string model { "iPhone" };            // the device's model text
    std::string systemVersion { "8.0" };
    std::string readableModel { "iPhone 5S" }; // the model table's name
    std::string deviceIdentifier;              // stable per device; empty: derived from the machine id
    int screenPixelWidth { 640 };              // current screen mode, 0 when unknown
    int screenPixelHeight { 1136 };
    std::string shortVersion { appVersion() }; // the application's short version
    std::string bundleIdentifier { "com.murrex.client" };
};

using DeviceFactsSource = std::function<DeviceFacts()>;

// Installs the source; an empty function restores the device's own facts.
// Thread-safe.
void setDeviceFactsSource(DeviceFactsSource source);
DeviceFacts currentDeviceFacts();
// The per-device identifier (the source's, else one derived from the
// machine id, stable across runs).
std::string deviceIdentifier();

}
