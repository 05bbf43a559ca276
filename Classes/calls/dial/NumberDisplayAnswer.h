// How a screen that switches the number display (the dial page's button,
// the dial settings' switch) shows the service's answer.
#pragma once

#include "Classes/webapi/ReplyRecords.h"

#include <string>

namespace murrex {

// "<retVal>" 0: switched to SHOW; 300: not a right of the account; any
// other: failed, with the service's message or FALLBACK when it sent none.
template <class Screen>
void showNumberDisplayAnswer(Screen& screen, const return_val& reply, bool show, const std::string& fallback = {})
{
    if (reply.ret == 0)
        screen.setShowPhoneNumberSucceed(show);
    else if (reply.ret == 300)
        screen.setShowPhoneNumberFailNonRight();
    else
        screen.setShowPhoneNumberFail(reply.msg.empty() ? fallback : reply.msg);
}

}
