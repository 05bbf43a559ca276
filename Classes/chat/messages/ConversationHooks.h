// What the conversation list needs of parts of the application built after
// it: the friend roster, the address book, the group store and list, and
// the root's tab screen. Start-up fills them; one left empty takes the
// stated default, so the list works (and is tested) on the local store alone.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/common/RecentTalk.h"

#include "platform/ui/Image.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

struct ConversationHooks {
    // ---- friends: the roster's record of an account or a number; empty:
    // the store's friend table (account only).
    std::function<std::optional<FriendInfo>(const std::string& userName)> findFriend;
    std::function<std::optional<FriendInfo>(const std::string& number)> findFriendByPhoneNumber;
    // A stranger record for a conversation peer the roster does not know
    // (the root writes its row and fetches its profile).
    std::function<void(const std::string& userName)> addStranger;
    // ---- address book: the contact name of a number ("" for none).
    std::function<std::string(const std::string& number)> contactName;

    // ---- groups: their conversations (ConversationGroupSource), their
    // titles and head images, and what deleting a group conversation does.
    std::function<std::vector<RecentTalk>()> groupRecentTalks;
    std::function<bool(uint32_t clusterId)> findCluster;
    std::function<std::string(uint32_t clusterId)> clusterTitle;
    std::function<platform::ui::Image(uint32_t clusterId)> clusterHeadImage;
    std::function<void(uint32_t clusterId, bool hidden)> setClusterHidden;
    std::function<int32_t(uint32_t clusterId)> clusterUnread;
    // Drops the conversation row of a group no longer known.
    std::function<void(uint32_t clusterId)> deleteClusterRecentTalk;
    // The bodies of a group's messages (their media files are deleted).
    std::function<std::vector<std::string>(uint32_t clusterId)> clusterMessageBodies;
    // Removes the group's row, conversation row and messages from the group store.
    std::function<void(uint32_t clusterId)> removeClusterConversation;
};

// The process's hooks (main thread only).
ConversationHooks& conversationHooks();

}
