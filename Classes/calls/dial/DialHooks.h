// What the dial tab, its rows and the call-record page need of the call
// screens and of the directories they look numbers up in.
//
// `DialHooks` places calls: the call screens install the entries of their
// call screen (free, direct, callback, automatic, the phone's own dialer)
// and the root's call placement (which asks for or applies the call-mode
// preference). A hook left empty writes one line to the standard output
// instead, so the dial tab works, and is tested, before the call screens
// exist.
//
// `DialDirectory` answers the look-ups of a number: the friend roster, the
// address book, the number's region and the keypad search. The dial's
// registration fills it from the roster and the contacts core; tests hand
// their own. Main thread only.
#pragma once

#include "Classes/calls/dial/BalanceButton.h"
#include "Classes/common/FriendInfo.h"

#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace murrex {

struct ContactInfo;
struct T9SearchItem;
class T9SearchResults;

// How the dial tab calls a number.
enum DialCallType : int32_t {
    DialCallNone = -1,
    DialCallFree = 0,     // free call between users
    DialCallDirect = 1,   // network to telephone through the relay
    DialCallBack = 2,     // callback through the web API
    DialCallAuto = 3,     // the automatic route
    DialCallSystem = 4,   // the phone's own dialer
};

struct DialHooks {
    // The call screen's entries.
    std::function<void(const FriendInfo& peer)> StartP2PCallOut;
    std::function<void(const std::string& number)> StartDirectCall;
    std::function<void(const std::string& number, bool redial)> StartCallBack;
    std::function<void(const std::string& number)> StartAutoCall;
    std::function<void(const std::string& number)> StartSystemDial;
    // The root's call placement: checks, area code, mode by the preference;
    // with longPress it offers the modes instead.
    std::function<void(const std::string& number, bool longPress)> VOIPMakeCall;
    std::function<void(const std::string& number, bool longPress)> VOIPMakeCall2;
    // DTMF of the relayed call that is running (the in-call keypad).
    std::function<void(char key)> sendDtmf;
    // The call screens' tips panel of an empty dial list; it reports
    // "myFriend", "purchaseZorbit" or "hideKeyBoard". Unset: no panel.
    std::function<platform::ui::Ref<platform::ui::View>(platform::ui::Rect frame, std::function<void(const std::string&)> onAction)>
        makeDialTipsView;
    // The top bar's balance button (it queries the balance itself). Unset:
    // a plain button whose tap opens the wallet without a query.
    std::function<platform::ui::Ref<BalanceButton>(platform::ui::Rect frame)> makeBalanceButton;
};

DialHooks& dialHooks();

struct DialDirectory {
    // The roster's user of a user name or phone number (strangers and the
    // service assistant included), or null.
    std::function<FriendInfo*(const std::string& number)> findFriendByPhoneNumber;
    std::function<FriendInfo*(uint32_t uid)> findFriendByID;
    // The address-book contact holding the number, or null.
    std::function<ContactInfo*(const std::string& number)> contactByNumber;
    // Fills a contact of a record id with what the list rows leave out: its
    // numbers with their labels and regions, and its photo.
    std::function<void(ContactInfo& contact)> fillContactInfo;
    std::function<std::string(const std::string& number)> contactName;
    // Region text of a number ("" when unknown).
    std::function<std::string(const std::string& number)> attribution;
    // Keypad search: name matches first, then number matches.
    std::function<void(const std::string& keys, T9SearchResults& results)> search;
};

DialDirectory& dialDirectory();

// The user record of a number: by user name, else by the number read as a
// decimal user id.
FriendInfo* dialFindUser(const std::string& number);

// Whether the signed-in account is one of the two store-review accounts
// (isReviewAccount, Classes/common/ReviewAccounts.h).
bool signedInIsReviewAccount();

// Starts the call screen entry of a call type for a number; false when the
// type starts nothing (-1, unknown types, a free call to a number that is
// no user's).
bool startDialCall(DialCallType type, const std::string& number);

}
