// What the root asks of subsystems that come after the shell: the chat
// and SMS screens' state, the friend roster, groups, the message banner,
// sounds, contacts, calls, the dial pad and the tab screen.
//
// Each is a function member that the owning subsystem (or app/ at start-up)
// fills; one left empty makes the root skip that step or take the stated
// default, so the root works, and is tested, before those subsystems exist.
// Records cross by value. Main thread only.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/common/NatRequest.h"
#include "Classes/common/TalkMsg.h"

#include "platform/foundation/UserHandle.h"
#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace murrex {

// The chat screen as the root sees it. talkMode 1: one-to-one with `peer`;
// 2: the group `clusterId`.
struct ChatScreenState {
    bool exists { false };
    bool onFront { false };
    bool inStack { false }; // somewhere in the root's view stack
    int talkMode { 0 };
    std::string peer;
    uint32_t clusterId { 0 };
};

struct SmsScreenState {
    bool exists { false };
    bool onFront { false };
    std::string peer;
};

// A group as the group list knows it (known = the list holds it).
struct GroupState {
    bool known { false };
    bool hidden { false };    // its conversation was removed from the list
    bool receiving { true };  // its new-message switch is on
    bool hasHeadImage { true };
    std::string creator;      // the creator's account
};

// The in-app banner: whose message it shows (messageType 4: a group's).
struct BannerState {
    std::string peerName;
    int messageType { 0 };
    uint32_t clusterId { 0 };
};

struct RootHooks {
    // ---- chat screens (chat/screens)
    std::function<ChatScreenState()> chatScreen;
    std::function<void(bool onFront)> setChatOnFront;
    std::function<void(const TalkMsg& message)> insertIntoChat;
    std::function<void()> refreshChat;
    std::function<SmsScreenState()> smsScreen;

    // ---- conversation list and banner (chat/messages)
    std::function<void()> refreshMessageList;
    std::function<BannerState()> banner;
    std::function<void()> hideBanner;
    std::function<void(const std::string& text, const std::string& name)> showStatusMessage;
    std::function<void(const std::string& text, const std::string& name, uint32_t clusterId)> showClusterMessage;

    // ---- friends
    // The roster's record of an account; empty: the store's friend table.
    std::function<std::optional<FriendInfo>(const std::string& account)> findFriend;
    // A new stranger for the roster (the store row is written by the root);
    // one the roster lists as a friend by now stays a friend.
    std::function<void(const FriendInfo& stranger)> addStranger;
    // Fetch a stranger's profile from the web API (worker thread).
    std::function<void(const FriendInfo& stranger)> refreshStrangerInfo;

    // ---- groups (cluster)
    // Hands a group message to the group buffer; it comes back through
    // "fjejclpop1" (or a direct call of onClusterMsgPop).
    std::function<void(const TalkMsg& message)> pushGroupMessage;
    std::function<GroupState(uint32_t clusterId)> groupState;
    std::function<bool(const TalkMsg& message)> groupMsgRepeat;
    std::function<void(const TalkMsg& message)> storeGroupMsg;
    std::function<void(const TalkMsg& message, bool unread)> addGroupRecentTalk;
    std::function<int32_t(uint32_t clusterId)> groupUnread;
    std::function<void(uint32_t clusterId, uint64_t msgId, int32_t status)> setGroupMsgStatus;
    std::function<void(uint32_t clusterId, uint64_t msgId, int64_t tick)> setGroupMsgTick;
    std::function<std::string(uint32_t clusterId, const std::string& member)> memberDisplayName;
    std::function<bool(uint32_t clusterId, const std::string& member)> isMember;
    std::function<void(uint32_t clusterId)> refreshGroup;

    // ---- sounds, contacts, calls, dial pad, tabs
    std::function<void()> playReceiveSound;
    std::function<std::string(const std::string& number)> contactName;
    // The call screen (the call screens install these; left empty, an
    // incoming request finds no screen and a placed call goes nowhere).
    std::function<bool()> callScreenExists;
    // The volume keys: the free call object, when one exists, stops an
    // incoming call's ring ("Mute").
    std::function<void()> muteRingingCall;
    // The call audio session, set up once at launch before the volume
    // listener is registered.
    std::function<void()> initCallAudioSession;
    // An incoming free call the root has answered ("StartP2PCallIn:").
    std::function<void(const NatRequest& request)> startIncomingCall;
    // The running call carries this channel: a repeated request
    // ("IsSameP2PRequest:").
    std::function<bool(const std::string& channel)> isSameCallRequest;
    // Outgoing calls: free to a user (voice or video), direct through the
    // relay, callback, the automatic route.
    std::function<void(const FriendInfo& peer, bool video)> startFreeCall;
    std::function<void(const std::string& number)> startDirectCall;
    std::function<void(const std::string& number)> startCallBack;
    std::function<void(const std::string& number)> startAutoCall;
    // The user's choice in the offline-peer sheet for the running call:
    // 0 direct, 1 callback, anything else cancels the call.
    std::function<void(const std::string& number, int button)> offlinePeerChoice;
    // The dial pad's typed number; nullopt when no dial pad exists.
    std::function<std::optional<std::string>()> dialInput;
    // The dial pad's balance button asks for the balance again; nothing
    // when no dial pad exists.
    std::function<void()> refreshDialBalance;
    std::function<void(int tab)> showTab;
    std::function<bool()> tabScreenOnTop;

    // ---- the call screen, besides its entries above: the phone's own
    // dialer, the call games' requests, the call-mode help panel.
    std::function<void(const std::string& number)> startSystemDial;
    std::function<void(const NatRequest& request)> receiveTrueHeart;
    std::function<bool()> callIsTrueHeart;
    // The dial pad's call-mode help panel; unset: a plain text panel.
    std::function<platform::ui::Ref<platform::ui::View>(platform::ui::Rect frame)> makeDialHelpView;

    // ---- roster, address book and lists (friends, contacts)
    std::function<std::optional<FriendInfo>(uint32_t uid)> findFriendById;
    // Puts the record into the roster (a new one, or replacing the record
    // of the same user name); a stranger's record leaves a friend the
    // roster holds as it is.
    std::function<void(const FriendInfo& record)> putFriend;
    std::function<bool(const std::string& number)> inAddressBook;
    std::function<void(const std::string& name, const std::string& number)> addToAddressBook;
    // Fetches the whole roster again, page by page, for the account the
    // download was started for, and returns when done (called on one of the
    // root's download workers).
    std::function<void(const platform::UserHandle& account)> refetchRoster;
    // The address book and the stored roster are loaded (each on a worker
    // of its own); the root asks once per run, at the launch of a
    // signed-in account or when it first appears.
    std::function<void()> loadContactInfo;
    // The roster download a login starts (the sign-in decides when); runs
    // on a download worker.
    std::function<void()> startRosterFetch;
    // The contacts list has read the address book (its first full load
    // ended); the roster download waits for it, so that friends without a
    // head image of their own find their address-book photo. Unset: no
    // address book to wait for.
    std::function<bool()> addressBookLoaded;
    // The login screen of the account screens: up now; told of a login
    // success.
    std::function<bool()> loginScreenShown;
    std::function<void()> loginScreenSucceeded;
    std::function<bool()> newFriendListOnFront;
    std::function<void()> updateTalkQuickSwitchPanel;
    // The open new-friend page and the friend list refresh one user.
    std::function<void(const std::string& userName)> refreshNewFriendInfo;
    std::function<void(const FriendInfo& record)> refreshFriendRow;
    // The conversation list shows a conversation with that user.
    std::function<bool(const std::string& userName)> conversationShows;
    std::function<void()> refreshChatHeadImages;
    // Starts the address-book upload (mode "1": every contact; others
    // compare with the stored snapshot first); returns at once.
    std::function<void(const std::string& mode)> uploadAddressBook;
    // "sendSmsMsg:": asks how to send an SMS to the numbers (joined by ","):
    // the service's free SMS or the phone's own composer.
    std::function<void(const std::string& numbers)> chooseSmsMode;
};

}
