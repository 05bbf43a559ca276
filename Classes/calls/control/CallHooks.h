// What the call sessions need of the rest of the application: the call
// sounds, the root controller's network state and messages, the address
// book and the friend roster, the local notification, and where a call's
// audio channel comes from. Start-up installs them; every hook left empty
// does nothing (or answers "no"), so a session runs without them.
#pragma once

#include "Classes/common/ReviewAccounts.h"
#include "core/core_files/MurrexCore/SoundChannel.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace murrex::calls {

// What the roster knows of a peer.
struct CallPeerFacts {
    bool stranger { false };
    bool hidesNumber { false }; // the roster's hidden-number mark
};

struct CallHooks {
    // Root controller.
    std::function<bool()> networkAvailable;                      // empty: available
    std::function<void(const std::string& text)> showMessage;
    std::function<void(const std::string& number)> askAboutOfflinePeer;
    std::function<void(const std::string& peer)> incomingCallAlarm; // the local notification
    // The current call screen's recharge or membership tips after a relayed
    // call: kind "直拨非蓝钻用户" or "直拨Zorbit不足".
    std::function<void(const std::string& message, const std::string& kind)> callFailedTips;
    // The current call screen's callback confirmation.
    std::function<void(const std::string& message)> setCallBackOK;
    // Call sounds.
    std::function<void(int direction)> playCallTone;   // ring (incoming) or ringback (outgoing)
    std::function<void()> stopCallTone;
    std::function<void()> stopBackgroundSound;
    std::function<void(int reason)> playReplyTone;     // "call_busy", "no_connect", ...
    std::function<void(const std::string& name)> playSound; // "call_ended", "call_start", "trueheart_continu"
    std::function<void()> detectMuteSwitch;
    // Address book and roster.
    std::function<bool(const std::string& number)> inAddressBook;
    std::function<std::optional<CallPeerFacts>(const std::string& number)> rosterFacts;
    std::function<void(const std::string& number, const std::string& uid)> addStranger;
    // The audio channel of a call (tests hand out channels on file devices).
    std::function<std::unique_ptr<core::SoundChannel>()> makeSoundChannel;
};

CallHooks& callHooks();
void setCallHooks(CallHooks hooks);

// Whether the in-app ring stays silent: the incoming call was announced by a
// push that rang already (the shell's flag); a peer-to-peer call that clears
// resets it. It never answers a call.
bool inAppRingSuppressed();
void setInAppRingSuppressed(bool on);

// The signed-in account of the settings record.
std::string signedInAccount();

// Posts "NotifyToCallingUI" with a status text.
void postCallStatus(const std::string& text);

}
