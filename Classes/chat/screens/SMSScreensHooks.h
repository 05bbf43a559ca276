// What the SMS and composing screens need of subsystems that come after
// the chat screens: the address book, number attribution and the friend
// roster, the open chat (quick replies send into it) and the network call.
// Start-up fills them; an empty hook gives the stated default, so the
// screens work, and are tested, before those subsystems are wired.
// Main thread only.
#pragma once

#include "Classes/common/FriendInfo.h"

#include "platform/foundation/UserHandle.h"
#include "platform/ui/View.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

// One contact of the address book as the picker reads it.
struct SmsContact {
    std::string name;
    std::vector<std::string> numbers;
};

struct SMSScreensHooks {
    // The address-book name of a number ("" when none).
    std::function<std::string(const std::string& number)> contactName;
    // The attribution text of a number ("" when unknown).
    std::function<std::string(const std::string& number)> attribution;
    // The address-book record id holding a number, if any (opens the
    // contact page).
    std::function<std::optional<int64_t>(const std::string& number)> contactIdByNumber;
    // Every contact in the address book's order.
    std::function<std::vector<SmsContact>()> addressBook;
    // The roster: the friend with a phone number, and all friends.
    std::function<std::optional<FriendInfo>(const std::string& number)> findFriendByPhoneNumber;
    std::function<std::vector<FriendInfo>()> friends;
    // Sends a text into the open chat ("sendMessageFromOtherController").
    std::function<void(const std::string& text)> sendMessageFromOtherController;
    // A network call to a number ("VOIPMakeCall").
    std::function<void(const std::string& number)> VOIPMakeCall;
    // The "message sent" sound (the call subsystem's sound player).
    std::function<void()> playSendMessageSound;
    // A new group chat with these friends (the group subsystem creates it on
    // the server, stores it and opens it); done reports whether it was
    // created and the server's message.
    std::function<void(const std::vector<FriendInfo>& members,
        std::function<void(bool created, const std::string& message)> done)> createGroupChat;
    // A remark saved for a friend as ACCOUNT (the friend page and call
    // records update, through that account's handle).
    std::function<void(const std::string& userName, const std::string& remark, const std::string& opener,
        const platform::UserHandle& account)> remarkSaved;
};

// The process's hooks (main thread only).
SMSScreensHooks& smsScreensHooks();

}
