/*
 * Carries one copied group record through three stages: filled from the picked friends on the
 * calling thread, completed by the server on a worker, stored and shown on the main thread. A
 * group id of 0 marks failure throughout, so each later step tests the id instead of a separate
 * flag. The account handle is taken before the worker starts and goes along to the end, which ties
 * the server calls and the final write to the same account.
 */
#include "Classes/cluster/ClusterCreate.h"

#include "Classes/cluster/ClusterCmdMessage.h"
#include "Classes/cluster/ClusterDB.h"
#include "Classes/cluster/ClusterInviteView.h"
#include "Classes/cluster/ClusterList.h"
#include "Classes/cluster/ClusterWebApi.h"
#include "Classes/friends/FriendList.h"
#include "Classes/root/RootAccess.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"

namespace murrex {

void createClusterChat(const std::vector<FriendInfo>& members, std::function<void(bool, const std::string&)> done)
{
    // The list's record of id 0 is handed to the next attempt after a
    // refusal; its member list is replaced each time.
    ClusterInfo record = ClusterList::shared().CreateCluster(0);
    record.members.clear();
    for (const FriendInfo& f : members)
        record.members.push_back(makeClusterMember(fixedText(f.username), fixedText(f.showName), fixedText(f.faceUrl), 0));
    // The new group is the account's that created it.
    platform::DispatchQueue::global().async([record, done = std::move(done), account = platform::UserHandle::current()]() mutable {
        ClusterReplyTexts texts;
        createClusterOnServer(record, texts, account);
        if (record.clusterId > 0 && fixedText(record.logo_url).size() > 10)
            storeClusterLogo(record.clusterId, fixedString(record.logo_url), account);
        if (record.clusterId > 0) {
            // A group whose members cannot be read back, or come back empty, counts as failed: its
            // id returns to 0, so nothing is stored here and done gets false.
            auto read = fetchClusterMembers(record.clusterId, account);
            if (read && !read->empty())
                record.members = *read;
            else
                record.clusterId = 0;
        }
        if (record.clusterId == 0 && texts.message.empty())
            texts.message = "创建群失败";
        platform::runOnMain([record, texts, done = std::move(done), account] {
            // Kept for the account that created it alone: after another
            // one signed in nothing of it is stored or shown.
            bool created = record.clusterId != 0 && account.write("the new group", [&] {
                // The draft of id 0 goes once its group exists; left in the list, it would be the
                // starting record of the next new group.
                ClusterList::shared().RemoveCluster(0);
                ClusterList::shared().put(record);
                ClusterDB::shared().AddCluster(record);
                if (FriendList* roster = FriendList::shared())
                    ClusterCmdMessage::AddClusterTip(record.clusterId, ClusterInviteView::inviteTip(*roster, texts.members), false);
                return true;
            });
            // Posted after the write has ended, so observers that read the list find the new
            // group.
            if (created)
                platform::NotificationCenter::defaultCenter().post(ClusterNotifications::ListChanged);
            // Called for success and failure alike, and before the chat view is opened.
            if (done)
                done(created, texts.message);
            if (!created)
                return;
            refreshClusterMemberHeads(record.clusterId);
            if (ScreenRouter* root = rootRouter())
                root->show("ShowClusterTalkView:", { int64_t(record.clusterId) });
        });
    });
}

}
