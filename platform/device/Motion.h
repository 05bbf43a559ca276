// The phone's shake gesture (the motion event a shake ends with). There is
// no motion sensor here: the headless driver's "shake" command and tests
// shake the phone. Screens that react observe the notification, which is
// posted on the main loop.
#pragma once

namespace murrex::platform {

inline constexpr const char* kDeviceShakeNotification = "DeviceShakeMotionEnded";

void shakeDevice();

}
