// One position fix for a screen: starts the device's location updates
// with a 15-second time-out and reports once to its delegate: code -2 with
// the position, -1 when no fix came in time, 1 when location services are
// off or refused (told at once, before anything starts), or the error code
// of the location source (0 no location yet, 1 denied, 2 network). The
// first fix ends the attempt; a fix after the time-out is not reported.
#pragma once

#include "platform/device/LocationManager.h"
#include "platform/foundation/ScopedTimer.h"

#include <memory>
#include <optional>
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
    // The result codes (`GpsResultCode`).
    static constexpr int kFix = -2;
    static constexpr int kTimeOut = -1;
    static constexpr int kRefused = 1;
    static constexpr double kCheckSeconds = 15;

    explicit GPSManager(platform::LocationManager& device = platform::LocationManager::shared());
    ~GPSManager();

    void setDelegate(GPSManagerDelegate* delegate) { m_delegate = delegate; }
    GPSManagerDelegate* delegate() const { return m_delegate; }
    // A free tag of the user, kept for it.
    void setDownType(std::string type) { m_downType = std::move(type); }
    const std::string& downType() const { return m_downType; }

    void startGPS();
    // Ends the attempt without a report; the time-out keeps running.
    void stopGPS();
    void startTimer();
    void stopTimer();
    // Whether a fix is being sought (the phone keeps its location manager
    // only then).
    bool isRunning() const { return m_client.has_value(); }
    bool obtainLocationSuccess() const { return m_obtainLocationSuccess; }

    // The time-out.
    void gpsCheckAction();

private:
    void located(platform::Coordinate where);
    void failed(int code);
    void authorizationChanged(platform::LocationAuthorization status);
    void report(double longitude, double latitude, int code);

    platform::LocationManager& m_device;
    GPSManagerDelegate* m_delegate { nullptr };
    std::string m_downType;
    std::optional<platform::LocationManager::ClientToken> m_client;
    bool m_obtainLocationSuccess { false };
    platform::ScopedTimer m_gpsCheckTimer;
    std::shared_ptr<bool> m_alive;
};

}
