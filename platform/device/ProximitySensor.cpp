/*
 * Keeps an injected near/far state behind a mutex and posts a notification when it changes. Near
 * can hold only while monitoring is on.
 */
#include "platform/device/ProximitySensor.h"

#include "platform/foundation/NotificationCenter.h"

namespace murrex::platform {

ProximitySensor& ProximitySensor::shared()
{
    static auto* sensor = new ProximitySensor();
    return *sensor;
}

bool ProximitySensor::isMonitoringEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_enabled;
}

void ProximitySensor::setMonitoringEnabled(bool enabled)
{
    bool wasNear;
    {
        std::lock_guard lock(m_mutex);
        m_enabled = enabled;
        // Only a sensor that was near has a change to report, so disabling twice posts once.
        wasNear = m_near && !enabled;
        if (wasNear)
            m_near = false;
    }
    if (wasNear)
        NotificationCenter::defaultCenter().post(kProximityStateChanged, false);
}

bool ProximitySensor::isNear() const
{
    std::lock_guard lock(m_mutex);
    return m_near;
}

void ProximitySensor::setNear(bool near)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_enabled || m_near == near)
            return;
        m_near = near;
    }
    // Posted after the lock is released, because an observer may call isNear(), which takes the
    // same mutex.
    NotificationCenter::defaultCenter().post(kProximityStateChanged, near);
}

}
