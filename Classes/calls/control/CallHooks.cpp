#include "Classes/calls/control/CallHooks.h"

#include "Classes/shell/PushState.h"

#include "Classes/calls/control/CallTypes.h"
#include "Classes/common/FixedText.h"
#include "Classes/shell/GlobalSettings.h"
#include "platform/foundation/NotificationCenter.h"

#include <atomic>

namespace murrex::calls {

CallHooks& callHooks()
{
    static CallHooks hooks;
    return hooks;
}

void setCallHooks(CallHooks hooks) { callHooks() = std::move(hooks); }

// The shell's flag: the application delegate sets it for a few seconds after
// a call push (which rang already), a cleared call resets it.
bool inAppRingSuppressed() { return ringSilenced(); }

void setInAppRingSuppressed(bool on) { setRingSilenced(on); }

std::string signedInAccount() { return fixedString(g_settings.account); }

void postCallStatus(const std::string& text)
{
    platform::NotificationCenter::defaultCenter().post(CallNotificationNames::NotifyToCallingUI, text);
}

}
