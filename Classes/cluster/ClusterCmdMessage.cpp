// Group command messages and local tips.
#include "Classes/cluster/ClusterCmdMessage.h"

#include "Classes/cluster/ClusterDB.h"
#include "Classes/cluster/ClusterList.h"
#include "Classes/cluster/ClusterWebApi.h"
#include "Classes/common/TalkMsg.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/root/RootAccess.h"
#include "platform/foundation/Clock.h"

#include <mutex>

namespace murrex {

namespace {

constexpr size_t kCommandMax = 254;
constexpr size_t kInviteMax = 511;

std::mutex& senderMutex()
{
    // Built on the first call, so setSender works even while other statics are still being set up,
    // and the language makes that first call thread-safe.
    static std::mutex m;
    return m;
}

ClusterCmdMessage::Sender& senderSlot()
{
    static ClusterCmdMessage::Sender sender;
    return sender;
}

// "CMD[[" + head + tail + "]]" within limit bytes, cutting the tail.
// The receivers split a command at every ":", so a ":" inside a name or
// invitee text travels as the full-width "：".
std::string command(const std::string& head, const std::string& text, size_t limit)
{
    std::string tail;
    // The swap comes before the cut because "：" takes three bytes in UTF-8 where ":" takes one,
    // and the limit must count the longer form. Going byte by byte is enough, since ":" never
    // occurs inside a multi-byte character.
    for (char c : text) {
        if (c == ':')
            tail += "：";
        else
            tail += c;
    }
    // 5 and 2 are the lengths of "CMD[[" and "]]". With account "ann" and id 7 the head
    // "ClusterName:ann:7:" has 18 bytes, so fixed is 25 and 229 of the 254 bytes are left for the
    // name. The test below keeps the unsigned subtraction from wrapping.
    size_t fixed = 5 + head.size() + 2;
    std::string cut = fixed >= limit ? std::string() : cutUtf8(tail, limit - fixed);
    return "CMD[[" + head + cut + "]]";
}

void send(uint32_t clusterId, const std::string& body)
{
    ClusterCmdMessage::Sender sender;
    {
        // Only the copy is made under the lock. The sender runs outside it, so it may call
        // setSender itself without a deadlock.
        std::lock_guard lock(senderMutex());
        sender = senderSlot();
    }
    std::string to = std::to_string(clusterId);
    if (sender) {
        sender(to, body);
        return;
    }
    IMProtocol* im = IMProtocol::shared();
    ScreenRouter* root = rootRouter();
    // Without an IM client the command is dropped, and the caller is not told.
    if (!im)
        return;
    // Without a root the id is the clock in milliseconds at whole seconds: 1700000000 becomes
    // 1700000000000.
    uint64_t id = root ? root->getMsgID() : uint64_t(platform::unixSeconds()) * 1000;
    im->SendTalkMsg(to, TalkMsgTypeCluster, body, id, 1, 0, 0, 0);
}

}

std::string ClusterCmdText::Create() { return "CMD[[ClusterCreate]]"; }
std::string ClusterCmdText::Dismiss() { return "CMD[[ClusterDismiss]]"; }

std::string ClusterCmdText::UpdateName(const std::string& account, uint32_t userId, const std::string& name)
{
    return command("ClusterName:" + account + ":" + std::to_string(userId) + ":", name, kCommandMax);
}

std::string ClusterCmdText::Invite(const std::string& account, uint32_t userId, const std::string& invitees)
{
    return command("ClusterInvite:" + account + ":" + std::to_string(userId) + ":", invitees, kInviteMax);
}

std::string ClusterCmdText::Delete(const std::string& userName, uint32_t userId)
{
    return command("ClusterRemove:" + userName + ":" + std::to_string(userId), "", kCommandMax);
}

void ClusterCmdMessage::setSender(Sender sender)
{
    std::lock_guard lock(senderMutex());
    // An empty Sender brings back the default way through the IM client.
    senderSlot() = std::move(sender);
}

void ClusterCmdMessage::Create(uint32_t clusterId) { send(clusterId, ClusterCmdText::Create()); }
void ClusterCmdMessage::Dismiss(uint32_t clusterId) { send(clusterId, ClusterCmdText::Dismiss()); }

void ClusterCmdMessage::UpdateName(uint32_t clusterId, const std::string& name)
{
    send(clusterId, ClusterCmdText::UpdateName(storedAccount(), loggedInUserId(), name));
}

void ClusterCmdMessage::Invite(uint32_t clusterId, const std::string& invitees)
{
    send(clusterId, ClusterCmdText::Invite(storedAccount(), loggedInUserId(), invitees));
}

void ClusterCmdMessage::Delete(uint32_t clusterId, const std::string& userName, uint32_t userId)
{
    send(clusterId, ClusterCmdText::Delete(userName, userId));
}

void ClusterCmdMessage::AddClusterTip(uint32_t clusterId, const std::string& tip, bool countUnread, ClusterDB& db)
{
    TalkMsg m {};
    m.type = TalkMsgTypeCluster;
    m.clusterId = clusterId;
    setFixedText(m.from, storedAccount());
    m.tick = platform::unixSeconds();
    m.msgId = 0;
    m.status = ChatMessageStatusReceived;
    setFixedText(m.body, tip);
    // The order matters: the row takes the plain text before the body is overwritten with the
    // prefixed one for the message table.
    db.AddRecentTalk(m, countUnread);
    setFixedText(m.body, "+ClusterTip+:" + tip);
    db.AddTalkMsg(m);
}

void ClusterCmdMessage::AddClusterTip(uint32_t clusterId, const std::string& tip, bool countUnread)
{
    AddClusterTip(clusterId, tip, countUnread, ClusterDB::shared());
}

}
