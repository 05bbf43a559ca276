// The process's SMS-screen hooks.
#include "Classes/chat/screens/SMSScreensHooks.h"

namespace murrex {

SMSScreensHooks& smsScreensHooks()
{
    static SMSScreensHooks hooks;
    return hooks;
}

}
