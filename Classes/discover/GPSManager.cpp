// One position fix for a screen.
#include "Classes/discover/GPSManager.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <chrono>

namespace murrex {

// Seeks a single position for a delegate, racing the device's updates against a timer. startGPS
// registers a client, and the stored client token doubles as the sign that an attempt is running.
// A fix, an error or the time-out first stops the client and the timer and only then reports, so
// the delegate may start a new attempt from inside its callback. The delegate is not owned and
// must be cleared or outlive this object.
GPSManager::GPSManager(platform::LocationManager& device)
    : m_device(device)
    , m_alive(std::make_shared<bool>(true))
{
}

GPSManager::~GPSManager()
{
    *m_alive = false;
    stopGPS();
    stopTimer();
    m_delegate = nullptr;
    m_downType.clear();
}

void GPSManager::startGPS()
{
    auto status = m_device.authorization();
    if (!m_device.servicesEnabled() || status == platform::LocationAuthorization::Denied
        || status == platform::LocationAuthorization::Restricted) {
        report(0, 0, kRefused);
        return;
    }
    // A second start during a running attempt changes nothing: the client and the time already
    // used up stay.
    if (m_client)
        return;
    // The device and the run loop may hold callbacks longer than this object lives. They check
    // this flag, which the destructor sets to false, before they touch any member.
    std::weak_ptr<bool> alive = m_alive;
    auto live = [alive] {
        auto a = alive.lock();
        return a && *a;
    };
    platform::LocationManager::UpdateClient client;
    client.located = [this, live](platform::Coordinate where) {
        if (live())
            located(where);
    };
    client.failed = [this, live](int code) {
        if (live())
            failed(code);
    };
    client.authorizationChanged = [this, live](platform::LocationAuthorization status) {
        if (live())
            authorizationChanged(status);
    };
    m_client = m_device.addUpdateClient(std::move(client));
    m_device.requestAuthorization(true);
    m_obtainLocationSuccess = false;
    // stopGPS leaves the timer running and startTimer does nothing while one is valid. Without
    // this stop, an attempt restarted 10 seconds after the last start would have only 5 of its 15
    // seconds.
    stopTimer();
    startTimer();
}

void GPSManager::stopGPS()
{
    if (!m_client)
        return;
    m_device.removeUpdateClient(*m_client);
    m_client.reset();
}

void GPSManager::startTimer()
{
    if (m_gpsCheckTimer.isValid())
        return;
    std::weak_ptr<bool> alive = m_alive;
    m_gpsCheckTimer = platform::RunLoop::main().runAfter(
        std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(kCheckSeconds)), [this, alive] {
            if (auto live = alive.lock(); live && *live)
                gpsCheckAction();
        });
}

void GPSManager::stopTimer()
{
    m_gpsCheckTimer.invalidate();
}

void GPSManager::gpsCheckAction()
{
    stopGPS();
    stopTimer();
    if (m_obtainLocationSuccess)
        return;
    report(0, 0, kTimeOut);
}

void GPSManager::located(platform::Coordinate where)
{
    // Only the first fix of an attempt counts: the updates stop with it.
    if (!m_client)
        return;
    stopGPS();
    stopTimer();
    m_obtainLocationSuccess = true;
    report(where.longitude, where.latitude, kFix);
}

void GPSManager::failed(int code)
{
    if (!m_client)
        return;
    stopGPS();
    stopTimer();
    platform::logWarning("location", "a fix failed with the location source's error " + std::to_string(code));
    report(0, 0, code);
}

void GPSManager::authorizationChanged(platform::LocationAuthorization status)
{
    if (status == platform::LocationAuthorization::NotDetermined)
        m_device.requestAuthorization(false);
}

void GPSManager::report(double longitude, double latitude, int code)
{
    if (m_delegate)
        m_delegate->gpsManager(*this, longitude, latitude, code);
}

}
