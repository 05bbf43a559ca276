// The settings page of one group: the member grid as the header of a
// grouped table, then the group's name (tap to rename), the new-message
// switch, the chat background, clearing the history and quitting. Every
// change goes to the service on a worker thread, then to the group list and
// database and, where the other members must learn of it, out as a group
// command message. The page keeps no group data of its own: it reads the
// group list each time.
#pragma once

#include "Classes/cluster/ClusterListView.h"
#include "Classes/cluster/ClusterWebApi.h"
#include "Classes/webapi/AccountChange.h"

#include "platform/net/CancellableQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>

namespace murrex {

// The kind of the logged change by which a user leaves a group: the own
// quit or a member's removal (arguments "group", "member", "own").
inline constexpr const char* kClusterQuitChange = "group-out";
// The kind of the logged new-message switch of a group (arguments "id",
// "mute"; subject clusterStatusSubject).
inline constexpr const char* kClusterStatusChange = "group-notice";

class ClusterInfoView : public platform::ui::ViewController,
                        public platform::ui::TableViewDataSource,
                        public platform::ui::TableViewDelegate {
public:
    ClusterInfoView();
    ~ClusterInfoView() override;

    void setClusterId(uint32_t clusterId) { _clusterId = clusterId; }
    uint32_t clusterId() const { return _clusterId; }
    // The group's name, or "未命名".
    std::string getClusterName() const;
    // The remaining count of the rename editor for a name.
    static int renameAllowance(const std::string& name);

    // Removes that member, or leaves the group when it is the own account.
    void DeleteMember(const std::string& userName);
    void onSwitchMsg();
    void onExitCluster();
    void onClearHistory();
    // The rename editor over this screen.
    void onRename();
    // The service took a new name (the list, database, command, tip) for
    // ACCOUNT, the one that renamed the group.
    static void renamed(uint32_t id, const std::string& name, const platform::UserHandle& account);
    void onInviteFinished(uint32_t clusterId);
    // What the service's answer to a quit (OWN) or a removal says: a member
    // no longer in the group, or for the own quit a group the user is no
    // longer in, is a change the service holds already.
    static ChangeOutcome quitOutcome(const ClusterQuitAnswer& answer, bool own);
    // Sends again ACCOUNT's quit or removal waiting in its log (at its sign-in).
    static void resendQuit(const platform::UserHandle& account, const LoggedChange& entry);
    // A quit or removal the service took: kept in ACCOUNT's group list and
    // store (it is in use).
    static void keepTakenRemoval(const platform::UserHandle& account, const LoggedChange& entry);
    static void resendRename(const platform::UserHandle& account, const LoggedChange& entry);
    static void resendStatus(const platform::UserHandle& account, const LoggedChange& entry);
    // Whether the account signed in now takes group CLUSTERID's new-message
    // notices: as its switch waiting for the service's answer asks, else
    // as the group list holds.
    static bool receivesNotices(uint32_t clusterId);

    ClusterListView* grid() const { return _clusterView.get(); }
    platform::ui::Switch* switchMsg() const { return _switchMsg.get(); }
    platform::ui::TableView* tableView() const { return _tableView.get(); }

    // Outward calls (the registration sets them).
    std::function<void()> onGoBack;
    std::function<void()> onPopAll;
    std::function<void(uint32_t clusterId)> onInvite;
    std::function<void(const ClusterMember& member, bool own)> onOpenMember;
    std::function<void(const std::string& ownerKey)> onChatBackground;
    std::function<void(const std::string& text)> showMessage;
    std::function<void(const std::string& text)> onHudWaiting;
    std::function<void()> onHudHide;

    void loadView() override;
    void viewDidLoad() override;
    int numberOfSections(platform::ui::TableView&) override { return 4; }
    int numberOfRows(platform::ui::TableView&, int section) override { return section == 0 ? 2 : 1; }
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    double heightForHeader(platform::ui::TableView&, int section) override { return section == 0 ? 0 : 1; }
    double heightForFooter(platform::ui::TableView&, int) override { return 10; }
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void scrollViewDidScroll(platform::ui::ScrollView&) override;

private:
    void onClusterUpdate(uint32_t clusterId);
    void rebuildGrid();
    static bool keepQuit(uint32_t id, const std::string& userName, bool own, const std::string& shownName, bool ok,
        const platform::UserHandle& account);
    void hud(const std::string& text);
    void hideHud();
    std::weak_ptr<ClusterInfoView> weakSelf();

    uint32_t _clusterId { 0 };
    platform::ui::Ref<platform::ui::TableView> _tableView;
    platform::ui::Ref<ClusterListView> _clusterView;
    platform::ui::Ref<platform::ui::Label> _clusterName;
    platform::ui::Ref<platform::ui::Switch> _switchMsg;
    platform::ObserverScope m_observers;
    std::unique_ptr<platform::CancellableQueue> m_queue;
};

}
