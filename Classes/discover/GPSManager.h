// One position for a screen: starts the device's location updates with a
// 15-second check, and reports once to its delegate: code -2 with the
// position, -1 when no position came in time, 1 when location services
// are off or refused, or the error code of the location source (0 no
// position yet, 2 network).
#pragma once

#include "platform/device/LocationManager.h"
#include "platform/foundation/ScopedTimer.h"

#include <memory>
#include <string>

namespace murrex {

class GPSManager;

class GPSManagerDelegate {
public:
    virtual ~GPSManagerDelegate() = default;
    virtual void gpsManager(GPSManager& manager, double longitude, double latitude, int errorCode) = 0;
};

class GPSManager {
public:
    static constexpr int kFix = -2;
    static constexpr int kTimeOut = -1;
    static constexpr int kRefused = 1;
    static constexpr double kCheckSeconds = 15;

    explicit GPSManager(platform::LocationManager& device = platform::LocationManager::shared());
    ~GPSManager();

    void setDelegate(GPSManagerDelegate* delegate) { m_delegate = delegate; }
    void setDownType(std::string type) { m_downType = std::move(type); }
    const std::string& downType() const { return m_downType; }

    void startGPS();
    void stopGPS();
    void stopTimer();
    // Whether updates run (the phone keeps its location manager only then).
    bool isRunning() const { return m_running; }

private:
    void report(double longitude, double latitude, int code);

    platform::LocationManager& m_device;
    GPSManagerDelegate* m_delegate { nullptr };
    std::string m_downType;
    bool m_running { false };
    platform::ScopedTimer m_timer;
    std::shared_ptr<bool> m_alive;
};

}
