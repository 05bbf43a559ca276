// One position for a screen.
#include "Classes/discover/GPSManager.h"

#include "platform/foundation/RunLoop.h"

#include <chrono>

namespace murrex {

GPSManager::GPSManager(platform::LocationManager& device)
    : m_device(device)
    , m_alive(std::make_shared<bool>(true))
{
}

GPSManager::~GPSManager()
{
    *m_alive = false;
    stopGPS();
}

void GPSManager::startGPS()
{
    if (!m_device.servicesEnabled() || m_device.authorization() == platform::LocationAuthorization::Denied
        || m_device.authorization() == platform::LocationAuthorization::Restricted) {
        report(0, 0, kRefused);
        return;
    }
    if (m_running)
        return;
    m_running = true;
    m_device.requestAuthorization(true);
    // The device's one location source serves the discovery reports too,
    // so a screen's fix reads its position instead of taking its updates
    // over: at once when there is one, else when the check runs out.
    std::weak_ptr<bool> alive = m_alive;
    auto check = [this, alive](bool final) {
        auto live = alive.lock();
        if (!live || !*live || !m_running)
            return;
        if (!m_device.isAuthorized()) {
            stopGPS();
            stopTimer();
            report(0, 0, kRefused);
            return;
        }
        if (auto where = m_device.location()) {
            stopGPS();
            stopTimer();
            report(where->longitude, where->latitude, kFix);
        } else if (final) {
            stopGPS();
            report(0, 0, kTimeOut);
        }
    };
    m_timer = platform::RunLoop::main().runAfter(
        std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(kCheckSeconds)), [check] { check(true); });
    platform::runOnMain([check] { check(false); });
}

void GPSManager::stopGPS()
{
    if (!m_running)
        return;
    m_running = false;
}

void GPSManager::stopTimer()
{
    m_timer.invalidate();
}

void GPSManager::report(double longitude, double latitude, int code)
{
    if (m_delegate)
        m_delegate->gpsManager(*this, longitude, latitude, code);
}

}
