#include "Classes/calls/control/CallHooks.h"

#include "Classes/calls/control/CallTypes.h"
#include "Classes/common/FixedText.h"
#include "Classes/shell/GlobalSettings.h"
#include "platform/foundation/NotificationCenter.h"

#include <atomic>

namespace murrex::calls {

namespace {
std::atomic<bool> g_ringSuppressed { false };
}

CallHooks& callHooks()
{
    static CallHooks hooks;
    return hooks;
}

void setCallHooks(CallHooks hooks) { callHooks() = std::move(hooks); }

bool inAppRingSuppressed() { return g_ringSuppressed; }

void setInAppRingSuppressed(bool on) { g_ringSuppressed = on; }

std::string signedInAccount() { return fixedString(g_settings.account); }

void postCallStatus(const std::string& text)
{
    platform::NotificationCenter::defaultCenter().post(CallNotificationNames::NotifyToCallingUI, text);
}

}
