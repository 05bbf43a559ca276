/*
 * Turns a shake into an object-less notification, handed to runOnMain from whichever thread calls.
 */
#include "platform/device/Motion.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace murrex::platform {

void shakeDevice()
{
    runOnMain([] { NotificationCenter::defaultCenter().post(kDeviceShakeNotification); });
}

}
