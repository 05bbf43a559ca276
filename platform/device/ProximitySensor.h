// The proximity sensor: while monitoring is on (during a call), the phone
// near the ear darkens the screen. The state is injected (tests, the
// headless driver) and each change is posted as kProximityStateChanged
// (object: bool, true when near).
#pragma once

#include <mutex>

namespace murrex::platform {

inline constexpr const char* kProximityStateChanged = "murrex.proximity.changed";

class ProximitySensor {
public:
    static ProximitySensor& shared();

    bool isMonitoringEnabled() const;
    // Turning monitoring off reports "far" when the sensor was near.
    void setMonitoringEnabled(bool enabled);
    bool isNear() const;
    // Ignored while monitoring is off, as the phone reports nothing then.
    void setNear(bool near);

private:
    mutable std::mutex m_mutex;
    bool m_enabled { false };
    bool m_near { false };
};

}
