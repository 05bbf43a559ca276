// What the chat screen needs of subsystems that come after it: the friend
// roster (records, the blocking status), the groups (their records and
// message store), the group-invite screen and the gift acceptance. Start-up
// fills what exists; an empty hook makes the screen skip that step (a group
// chat without the group hooks opens empty), so the screen works, and is
// tested, on its own.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/common/Gift.h"
#include "Classes/common/TalkMsg.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/ReplyRecords.h"
#include "Classes/webapi/TalkWebApiWrapper.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

// A group as the chat screen shows it.
struct TalkGroup {
    uint32_t clusterId { 0 };
    std::string name;
    int members { 0 };
};

struct TalkViewHooks {
    // The roster's record of an account (friend or known stranger).
    std::function<std::optional<FriendInfo>(const std::string& userName)> findFriend;
    // A blocking request of ACCOUNT succeeded: the roster and the store of
    // that account take the new friend status ("saveFriendStatesToCacheAndDB")
    // through its handle, and the friend page shows it; nothing is changed
    // once another account is in use (false then).
    std::function<bool(const std::string& userName, int32_t status, const platform::UserHandle& account)> saveFriendStates;
    // The user blocks (BLOCK) or unblocks PEER, a friend (the shield) or a
    // stranger (the blacklist): the change waits in the account's log until
    // the service answers, the new state is kept for the asking account
    // (at once when no answer came), and DONE(reply, outcome, stored) tells
    // the chat on the main thread.
    std::function<void(const FriendInfo& peer, bool block,
        std::function<void(const return_val& reply, ChangeOutcome outcome, bool stored)> done)>
        changeBlock;
    // The roster's record takes the traceless flag the user switched to
    // (kept in memory for the run, not stored).
    std::function<void(const std::string& userName, bool traceless)> setFriendTraceless;
    // The runtime offline-notice mark of a service account's roster record.
    std::function<void(const std::string& userName)> markOfflineTipShown;

    // The user's own chat background for a peer (or for all chats), as a
    // picture file; "" for none.
    std::function<std::string(const std::string& userName)> customBackgroundPath;

    // Groups.
    std::function<std::optional<TalkGroup>(uint32_t clusterId)> findGroup;
    std::function<std::vector<TalkMsg>(uint32_t clusterId)> groupMessages;
    std::function<void(const TalkMsg& message)> addGroupMessage;   // ClusterDB::AddTalkMsg + AddRecentTalk
    std::function<void(uint32_t clusterId)> clearGroupUnread;
    // One shown message: its group, its sender and its id (ids are each
    // sender's own counter).
    std::function<void(uint32_t clusterId, const std::string& sender, uint64_t msgId)> deleteGroupMessage;
    // A message's status (a sending result, a voice message played).
    std::function<void(uint32_t clusterId, const std::string& sender, uint64_t msgId, int32_t status)> setGroupMessageStatus;
    // Our own message's body once an upload gives the address.
    std::function<void(const std::string& body, uint32_t clusterId, uint64_t msgId)> updateGroupMessageBody;
    std::function<int32_t()> unreadGroupCount;
    // The groups with unread messages: id = the group id in decimal.
    std::function<std::vector<UnreadPeopleEntry>()> unreadGroups;
    // A group member's head image (their bubbles carry it).
    std::function<platform::ui::Image(uint32_t clusterId, const std::string& userName)> memberHeadImage;
    // "多人聊天": the invite screen for a new group starting with this peer.
    std::function<void(const std::string& firstMember)> inviteToNewGroup;
    // The short "message sent" sound (as the settings allow), when the
    // service accepts an own message.
    std::function<void()> playSendMessageSound;

    // Gifts: whether the picture of a gift is cached, and the acceptance
    // (animation and sound) of a received one.
    std::function<bool(const Gift& gift)> giftImageCached;
    std::function<void(const Gift& gift)> acceptGift;
    // Fetches a gift's picture into the image cache; done(true) only when it
    // came from the network now (a copy from the cache or a failure: false).
    std::function<void(const Gift& gift, std::function<void(bool downloaded)> done)> downloadGiftImage;
    // The chat's gift operations: a failed gift sent again from its bubble,
    // whether a fly-in runs over a view, a fly-in of a tapped gift bubble
    // (direction 1 own, 2 the peer's) and the reports of a gift's upload.
    std::function<void(const Gift& gift)> transferPresent;
    std::function<bool(const platform::ui::View& view)> giftAnimationRunning;
    std::function<void(platform::ui::View& view, const Gift& gift, int direction)> showGiftAnimation;
    std::function<void(const TalkWebApiJob& job, const std::string& what, const std::string& value)> giftJob;
};

// The process's hooks (main thread only).
TalkViewHooks& talkViewHooks();

}
