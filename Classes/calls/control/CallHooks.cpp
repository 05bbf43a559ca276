#include "Classes/calls/control/CallHooks.h"

#include "Classes/calls/control/CallTypes.h"
#include "Classes/common/FixedText.h"
#include "Classes/common/ServiceConfig.h"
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

bool isReviewAccount(const std::string& account)
{
    if (account.empty())
        return false;
    for (const char* key : { "calls.review_account1", "calls.review_account2" }) {
        if (serviceConfigString(key, "") == account)
            return true;
    }
    return false;
}

std::string signedInAccount() { return fixedString(g_settings.account); }

void postCallStatus(const std::string& text)
{
    platform::NotificationCenter::defaultCenter().post(CallNotificationNames::NotifyToCallingUI, text);
}

}
