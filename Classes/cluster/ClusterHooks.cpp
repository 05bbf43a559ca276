// Start-up wiring of groups into the root, the IM client and the tab badge.
#include "Classes/cluster/ClusterHooks.h"

#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/messages/ConversationHooks.h"
#include "Classes/chat/screens/TalkViewHooks.h"
#include "Classes/chat/screens/SMSScreensHooks.h"
#include "Classes/cluster/ClusterCmdMessage.h"
#include "Classes/cluster/ClusterCreate.h"
#include "Classes/cluster/ClusterDB.h"
#include "Classes/cluster/ClusterList.h"
#include "Classes/cluster/ClusterMsgRecvBuffer.h"
#include "Classes/im/ImServices.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/root/RootAccess.h"
#include "Classes/root/RootHooks.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstdlib>

namespace murrex {

namespace {

// Connects the group list, the group database and the receive buffer to the layers that deliver
// and show messages, by filling callback slots that those layers own. A lambda that needs the list
// or the database calls shared() when it runs, so a database dropped by resetShared() is replaced
// without installing again. installClusterHooks also keeps a pointer to the root's hooks, through
// which the kick-off handler and refreshOpenGroupChat ask what the chat screen shows. The two
// event handlers are subscribed last, and both stay silent about a group the list doesn't hold.
uint32_t groupIdOf(const platform::Notification& n)
{
    if (auto* id = n.objectAs<uint32_t>())
        return *id;
    // Text is read as decimal: "1024" gives 1024, and text without a leading number gives 0.
    if (auto* text = n.objectAs<std::string>())
        return uint32_t(std::strtoul(text->c_str(), nullptr, 10));
    if (auto* text = n.objectAs<const char*>())
        return uint32_t(std::strtoul(*text, nullptr, 10));
    // 0 is the placeholder id of a group being created, so an unreadable event normally finds no
    // group and the handlers return early.
    return 0;
}

void showRootMessage(const std::string& text)
{
    // Without a router the message is dropped, but the callers go on: a kick-off still adds its
    // tip and posts its event.
    if (ScreenRouter* root = rootRouter())
        root->showMessage(text);
}

// Borrowed, not owned: the hooks object must outlive every handler call. Null until installation,
// hence the checks before each use.
RootHooks* g_rootHooks = nullptr;

platform::ObserverScope& observers()
{
    // Built on first use and kept between installations, so that a later one can drop the
    // subscriptions of an earlier one.
    static platform::ObserverScope scope;
    return scope;
}

}

std::string onClusterKickOff(uint32_t clusterId)
{
    auto group = ClusterList::shared().FindCluster(clusterId);
    if (!group)
        return {};
    // The event carries only the group id, so the group's creator is named as the one who removed
    // the user.
    std::string who = clusterMemberDisplayName(clusterId, fixedString(group->creator));
    std::string name = "\"" + fixedString(group->name) + "\"";
    std::string alert = "您被" + who + "移出群" + name;
    std::string tip = "您被" + who + "移出群聊";
    ChatScreenState chat;
    if (g_rootHooks && g_rootHooks->chatScreen)
        chat = g_rootHooks->chatScreen();
    if (chat.onFront && chat.talkMode == 2 && chat.clusterId == clusterId) {
        // The tip goes in before the refresh, so that the reloaded chat can show it.
        ClusterCmdMessage::AddClusterTip(clusterId, tip, false);
        if (g_rootHooks && g_rootHooks->refreshChat)
            g_rootHooks->refreshChat();
        // Empty because no alert was shown; this path doesn't post ListChanged either.
        return {};
    }
    showRootMessage(alert);
    ClusterCmdMessage::AddClusterTip(clusterId, tip, true);
    // Posted after the tip is added, so a listener that reloads on this event doesn't read the
    // state from before it.
    platform::NotificationCenter::defaultCenter().post(ClusterNotifications::ListChanged, clusterId);
    return alert;
}

void refreshOpenGroupChat(uint32_t clusterId)
{
    if (!g_rootHooks || !g_rootHooks->chatScreen || !g_rootHooks->refreshChat)
        return;
    ChatScreenState chat = g_rootHooks->chatScreen();
    // Tests exists where the kick-off tests onFront: a chat covered by another screen, such as the
    // group info screen after a rename, is reloaded too.
    if (chat.exists && chat.talkMode == 2 && chat.clusterId == clusterId)
        g_rootHooks->refreshChat();
}

void onClusterDismiss(uint32_t clusterId)
{
    auto group = ClusterList::shared().FindCluster(clusterId);
    // A hidden group ends without an alert. Nothing is removed from the list or the database here.
    if (!group || group->hidden)
        return;
    showRootMessage("您已经退出群\"" + fixedString(group->name) + "\"");
}

void installClusterHooks(RootHooks& hooks)
{
    // Only the address is kept, so slots of this object that are filled or changed later are seen
    // by the handlers.
    g_rootHooks = &hooks;
    hooks.pushGroupMessage = [](const TalkMsg& m) { ClusterMsgRecvBuffer::shared().PushMsg(m); };
    hooks.groupState = [](uint32_t id) {
        GroupState state;
        auto group = ClusterList::shared().FindCluster(id);
        state.known = group.has_value();
        state.hidden = group && group->hidden;
        // An unknown group counts as receiving; only a known group with recvMsg off gives false.
        state.receiving = !group || group->recvMsg;
        state.hasHeadImage = hasClusterHeadImage(id);
        if (group)
            state.creator = fixedString(group->creator);
        return state;
    };
    hooks.groupMsgRepeat = [](const TalkMsg& m) { return ClusterDB::shared().IsMsgRepeat(m); };
    hooks.storeGroupMsg = [](const TalkMsg& m) { ClusterDB::shared().AddTalkMsg(m); };
    hooks.addGroupRecentTalk = [](const TalkMsg& m, bool unread) { ClusterDB::shared().AddRecentTalk(m, unread); };
    hooks.groupUnread = [](uint32_t id) { return ClusterDB::shared().GetUnReadTalksByClusterId(id); };
    // Acknowledgements and time-outs are of our own messages: another
    // member's message of the same id stays as it is.
    hooks.setGroupMsgStatus = [](uint32_t id, uint64_t msgId, int32_t status) { ClusterDB::shared().SetTalkMsgStatus(id, storedAccount(), msgId, status); };
    // storedAccount() is read when the hook runs, not at installation, so the change goes to the
    // messages of the account stored at that moment.
    hooks.setGroupMsgTick = [](uint32_t id, uint64_t msgId, int64_t tick) { ClusterDB::shared().SetTalkMsgTick(id, storedAccount(), msgId, tick); };
    hooks.memberDisplayName = [](uint32_t id, const std::string& member) { return clusterMemberDisplayName(id, member); };
    hooks.isMember = [](uint32_t id, const std::string& member) { return ClusterList::shared().findClusterMember(id, member).has_value(); };
    hooks.refreshGroup = [](uint32_t id) { ClusterList::shared().RefreshCluster(id); };

    TabScreenQueries::groupUnreadTotal() = [] { return ClusterDB::shared().GetUnReadTalks(); };
    bubbleHooks().clusterMemberDisplayName = [](uint32_t id, const std::string& member) { return clusterMemberDisplayName(id, member); };

    ConversationHooks& list = conversationHooks();
    list.groupRecentTalks = [] { return ClusterDB::shared().GetRecentTalks(); };
    list.findCluster = [](uint32_t id) { return ClusterList::shared().contains(id); };
    list.clusterTitle = [](uint32_t id) {
        auto group = ClusterList::shared().FindCluster(id);
        return group ? clusterListTitle(*group) : std::string();
    };
    list.clusterHeadImage = [](uint32_t id) { return clusterHeadImage(id); };
    // The inner lambda holds hidden by reference and so relies on update() running it before
    // returning. The flag is changed in the list; this hook makes no database call.
    list.setClusterHidden = [](uint32_t id, bool hidden) { ClusterList::shared().update(id, [&](ClusterInfo& c) { c.hidden = hidden; }); };
    list.clusterUnread = [](uint32_t id) { return ClusterDB::shared().GetUnReadTalksByClusterId(id); };
    list.clusterMessageBodies = [](uint32_t id) {
        std::vector<std::string> bodies;
        // GetTalkMsg gives the messages oldest first without stored command texts, and the bodies
        // keep that order.
        for (const auto& m : ClusterDB::shared().GetTalkMsg(id))
            bodies.push_back(fixedString(m.body));
        return bodies;
    };
    list.removeClusterConversation = [](uint32_t id) {
        ClusterDB& db = ClusterDB::shared();
        // Only the conversation row and the messages go. The group stays in the list and its
        // table, unlike a quit, which also calls RemoveCluster on both.
        db.DeleteRecentTalk(id);
        db.ClearTalkMsg(id);
    };

    TalkViewHooks& talk = talkViewHooks();
    talk.findGroup = [](uint32_t id) -> std::optional<TalkGroup> {
        auto group = ClusterList::shared().FindCluster(id);
        if (!group)
            return std::nullopt;
        // The count is 0 for a group whose member list hasn't been loaded, since its record is
        // then empty of members.
        return TalkGroup { id, fixedString(group->name), int(group->members.size()) };
    };
    talk.groupMessages = [](uint32_t id) { return ClusterDB::shared().GetTalkMsg(id); };
    talk.addGroupMessage = [](const TalkMsg& m) {
        ClusterDB::shared().AddTalkMsg(m);
        // countUnread is false, so a message added from the chat screen updates the conversation
        // without raising its unread counter.
        ClusterDB::shared().AddRecentTalk(m, false);
    };
    talk.clearGroupUnread = [](uint32_t id) { ClusterDB::shared().ClearRecentTalk(id); };
    talk.deleteGroupMessage = [](uint32_t id, const std::string& sender, uint64_t msgId) { ClusterDB::shared().DelTalkMsg(id, sender, msgId); };
    // The caller names the sender here, while the root's status hook fills in the own account.
    talk.setGroupMessageStatus = [](uint32_t id, const std::string& sender, uint64_t msgId, int32_t status) {
        ClusterDB::shared().SetTalkMsgStatus(id, sender, msgId, status);
    };
    // Our group picture or voice message takes the server's address once
    // uploaded; another member's message of the same id stays as it is.
    talk.updateGroupMessageBody = [](const std::string& body, uint32_t id, uint64_t msgId) {
        ClusterDB::shared().UpdateTalkMsgMessage(body, id, storedAccount(), msgId);
    };
    talk.unreadGroupCount = [] { return ClusterDB::shared().GetUnReadTalks(); };
    talk.unreadGroups = [] {
        std::vector<UnreadPeopleEntry> entries;
        // The rows are text maps, so the counter is parsed back: a "tick" of "3" becomes 3. The
        // reference is not const because operator[] on a map may insert.
        for (auto& row : ClusterDB::shared().GetUnReadClusterList())
            entries.push_back({ row["id"], int32_t(std::atoll(row["tick"].c_str())), row["type"] });
        return entries;
    };
    talk.memberHeadImage = [](uint32_t id, const std::string& userName) {
        auto member = ClusterList::shared().findClusterMember(id, userName);
        // A sender who is no longer in the member list still gets a picture lookup, through a
        // temporary record that holds just the user name.
        return clusterMemberHeadImage(member ? *member : makeClusterMember(userName, "", "", 0));
    };
    smsScreensHooks().createGroupChat = [](const std::vector<FriendInfo>& members, std::function<void(bool, const std::string&)> done) {
        createClusterChat(members, std::move(done));
    };
    talk.inviteToNewGroup = [](const std::string& firstMember) {
        // The leading 0 is the id reserved for a group being created; int64_t fixes the argument's
        // type.
        if (ScreenRouter* root = rootRouter())
            root->show("ClusterInviteView", { int64_t(0), firstMember });
    };

    auto& o = observers();
    // Drops the subscriptions of an earlier installation; without this, installing twice would
    // show each alert twice.
    o.stopObserving();
    o.observe(ClusterNotifications::KickedOff, [](const platform::Notification& n) { onClusterKickOff(groupIdOf(n)); });
    o.observe(ClusterNotifications::Dismissed, [](const platform::Notification& n) { onClusterDismiss(groupIdOf(n)); });
}

void installClusterImServices(ImServices& services)
{
    services.clusterHasMember = [](const std::string& groupId, const std::string& account) {
        // The IM client passes the group id as text, while the list is keyed by number: "42"
        // becomes 42.
        uint32_t id = uint32_t(std::strtoul(groupId.c_str(), nullptr, 10));
        return ClusterList::shared().findClusterMember(id, account).has_value();
    };
}

}
