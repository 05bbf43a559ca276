// Events that later subsystems post to the shell's root, each with the one
// payload type its observer reads, declared beside its name. Post them
// through the helpers so that the payload cannot drift from what is read.
#pragma once

#include "platform/foundation/NotificationCenter.h"

#include <string>
#include <utility>

namespace murrex::ShellEvents {

// (none) the own name or head changed: the name card's edit, or the own
// profile downloaded after a sign-in; screens showing them redraw.
inline constexpr const char* OwnNameChanged = "refreshPhoneNameController";

// Invite a number to the service by SMS (the root opens the SMS screen with
// the invitation text). Payload: InviteBySmsRequest.
inline constexpr const char* InviteBySms = "gotosmsui9889";
struct InviteBySmsRequest {
    std::string number;
    bool giveBean { false };
};
inline void postInviteBySms(std::string number, bool giveBean = false)
{
    platform::NotificationCenter::defaultCenter().post(InviteBySms, InviteBySmsRequest { std::move(number), giveBean });
}

}
