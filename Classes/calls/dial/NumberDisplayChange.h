// The number display (whether callees see the own number) as a change of
// the account that switches it: written into that account's log of
// changes (ChangeLog.h) before its request goes out, and kept there until
// the service answers, across the app's end and a switch of account.
#pragma once

#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/ReplyRecords.h"

#include "platform/foundation/UserHandle.h"

#include <functional>
#include <optional>

namespace murrex {

// The kind and subject of the logged switch (argument "show": "1" or "0").
inline constexpr const char* kNumberDisplayChange = "number-display";

// Switches the number display of the account signed in now to SHOW. The
// service's "<retVal>" 0 is kept (the dial page told, while the account is
// in use) whoever is signed in when it comes; ANSWERED(reply, outcome,
// account) runs after, on the main thread, with the handle of the account
// that asked. Call on the main thread, at the user's act.
void switchNumberDisplay(bool show,
    std::function<void(const return_val& reply, ChangeOutcome outcome, const platform::UserHandle& account)> answered);

// The number display the account signed in now has asked for and the
// service has not answered yet, if any: what its screens show meanwhile.
std::optional<bool> waitingNumberDisplay();

// What a screen shows of the number display the service reported
// (STATUS "1" shown, "0" hidden; anything else: not known): the switch
// still waiting, when there is one.
std::optional<bool> shownNumberDisplay(const std::optional<std::string>& status);

}
