#include "app/AccountFolderUsers.h"
#include "app/ShellServices.h"

#include "Classes/calls/dial/DialController.h"
#include "Classes/chat/messages/MurrexMessageViewController.h"
#include "Classes/chat/messages/TraceLessObject.h"
#include "Classes/chat/messages/TracelessMessages.h"
#include "Classes/cluster/ClusterDB.h"
#include "Classes/cluster/ClusterList.h"
#include "Classes/commerce/CommerceScreens.h"
#include "Classes/commerce/PaymentMethodBundle.h"
#include "Classes/contacts/ContactsList.h"
#include "Classes/discover/RankModuleHostPagerController.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsNotificationNames.h"
#include "Classes/games/gifts/GiftManager.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/im/ImMessage.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/root/MurrexViewController.h"
#include "Classes/root/TabController.h"
#include "Classes/storage/AccountFolder.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/ImageCache.h"
#include "Classes/common/TalkMsg.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserFolder.h"

namespace murrex::app {

namespace {

void registerAccountFolderUsers()
{
    using platform::UserFolderUser;
    // The main store and the group store: one connection each, moved to
    // the new account's files (everyone keeps the same instance; the main
    // store opens "murrex.sqlite3" of the documents folder in use).
    platform::onUserFolderChange(UserFolderUser {
        .name = "store",
        .close = [] {
            if (DB* store = DB::shared())
                store->CloseSQLite3();
        },
        .reopen = [] {
            if (DB* store = DB::shared())
                store->InitSQLite3();
        },
    });
    platform::onUserFolderChange(UserFolderUser {
        .name = "groups",
        .reopen = [] {
            ClusterDB::shared().reopen(ClusterDB::dataFilePath());
            ClusterList::shared().reload();
        },
    });
    // The lists in memory: the roster, the conversations with the tab's
    // unread badge, the call records and the traceless countdowns.
    platform::onUserFolderChange(UserFolderUser {
        .name = "roster",
        .close = [] {
            // The contacts point into the roster: unlinked before it empties.
            if (ContactsList* contacts = ContactsList::shared())
                contacts->relinkFriends(true);
            if (FriendList* roster = FriendList::shared())
                roster->Clear();
            // Until the new account's roster has come, its friends are not
            // newly joined ones.
            if (IMProtocol* im = IMProtocol::shared())
                im->forgetRosterComplete();
        },
        .reopen = [] {
            FriendList* roster = FriendList::shared();
            if (DB* store = DB::shared(); roster && store)
                roster->loadRosterWhenInit(*store);
            if (ContactsList* contacts = ContactsList::shared())
                contacts->relinkFriends();
            ImageCache::UpdateFriendList();
            platform::NotificationCenter::defaultCenter().post(FriendsNotificationNames::UserRefreshUpdate);
        },
    });
    // The gift catalogue read from the account's folder (its update time
    // is the "last_time" of the next refresh).
    platform::onUserFolderChange(UserFolderUser {
        .name = "gifts",
        .close = [] { forgetPendingCallGifts(); },
        .reopen = [] { games::GiftManager::sharedInstance().resetForNewDataRoot(); },
    });
    // The traceless state: what the service answered the leaving account
    // about its peers' support, and its running countdowns (their ends stay
    // in its folder and resume when it signs in again).
    platform::onUserFolderChange(UserFolderUser {
        .name = "traceless",
        .close = [] {
            TracelessMessages::shared().reset();
            TraceLessObjectContainer::shareInstance().clear();
        },
    });
    // The messaging link's send queue: what the previous account sent and
    // never saw confirmed is marked failed in its own stores (still open:
    // this closes first) and never goes out in the new account's session.
    platform::onUserFolderChange(UserFolderUser {
        .name = "send queue",
        .close = [] {
            IMProtocol* im = IMProtocol::shared();
            if (!im)
                return;
            std::string previous = platform::userFolder();
            for (const std::string& text : im->comm().ForgetQueuedData()) {
                uint64_t msgId = im::imUnsignedValue(text, "MsgID");
                if (!msgId || previous.empty())
                    continue;
                if (im::imValue(text, "MsgType") == "Cluster")
                    ClusterDB::shared().SetTalkMsgStatus(uint32_t(im::imIntValue(text, "ClusterID")), previous, msgId, ChatMessageStatusFailed);
                else if (DB* store = DB::shared())
                    store->SetTalkMsgStatus(previous, msgId, ChatMessageStatusFailed);
            }
        },
    });
    // The screens the root keeps for the run (the personal centre with its
    // name card, the album, the chat screens) and the tabs' roots with the
    // screens pushed on them were made on the leaving account's records:
    // they go before its folder is left, and the next account gets new
    // ones, each tab at its root, first page and top.
    platform::onUserFolderChange(UserFolderUser {
        .name = "screens",
        .close = [] {
            // Tabs shown before any account's folder was in use (a first
            // start signing in) hold nothing of an account: they stay.
            if (auto* tabs = TabController::shared(); tabs && !platform::userFolder().empty())
                tabs->forgetAccountTabs();
            if (auto* root = MurrexViewController::shared())
                root->forgetAccountScreens();
        },
        .reopen = [] {
            if (auto* root = MurrexViewController::shared())
                root->makeStartUpScreens();
            if (auto* tabs = TabController::shared())
                tabs->showAccountTabs();
        },
    });
    // What the store holds open for the account signing in is credited to
    // it now, quietly (no waiting alert over the start); the recharge lists
    // offer it again when they appear.
    creditOpenPurchasesAtSignIn([] {
        PaymentMethodBundle::Environment env = paymentEnvironment(MurrexViewController::shared());
        env.showWaiting = nullptr;
        env.hideWaiting = nullptr;
        return env;
    });
    platform::onUserFolderChange(UserFolderUser {
        .name = "lists",
        .reopen = [] {
            if (auto* conversations = MurrexMessageViewController::shared())
                conversations->getMessageFromDB();
            if (auto* dial = DialController::shared())
                dial->reloadCallRecords();
            if (auto* tabs = TabController::shared()) {
                tabs->onMessageUpdate(); // the unread badge
                // The discover tab's rankings ask with the filters of the
                // account signing in.
                if (auto* discover = dynamic_cast<ScenePersonalsController*>(tabs->tabRoot(MainTabs::kDiscoverTab)))
                    if (RankModuleHostPagerController* rankings = discover->pager())
                        rankings->accountChanged();
            }
        },
    });
}

}

void useStoredAccountFolder()
{
    std::string account = storedAccount();
    accountfolder::moveFlatLayout(platform::dataRootDir(), account);
    accountfolder::useAccount(account);
    accountfolder::moveDeviceDefaultsOfAccount(account);
    registerAccountFolderUsers();
}

}
