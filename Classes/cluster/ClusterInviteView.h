// Picking friends to invite into a group, or to create a new group with
// the one-to-one peer: the picked friends as tokens on top, the friend list
// in picking mode below (the group's members and the peer left out).
// "确定" invites or creates on a worker thread, reads the group's details
// and members, stores them, sends the invitation command and stores a tip.
#pragma once

#include "Classes/cluster/ClusterWebApi.h"
#include "Classes/friends/FriendsView.h"

#include "platform/net/CancellableQueue.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace murrex {

class DB;
class FriendList;

class ClusterInviteView : public platform::ui::ViewController, public FriendsViewDelegate {
public:
    ClusterInviteView(FriendList& roster, DB* store);
    ~ClusterInviteView() override;

    void setClusterId(uint32_t id) { clusterId = id; }
    uint32_t getClusterId() const { return clusterId; }
    void setBuddyName(std::string name) { buddyName = std::move(name); }
    bool isInviteOk() const { return inviteOk; }
    bool isWorking() const { return m_working; }
    const std::vector<FriendInfo*>& selectedFriends() const { return _selectedFriendArray; }
    FriendsView* friendsView() const { return _friendsView.get(); }

    void onDone();
    void onGoBack();
    // A token was deleted (by its index in the selection).
    void deleteToken(size_t index);
    // The tip of a successful invitation for the "Members" text.
    static std::string inviteTip(FriendList& roster, const std::string& members);

    // Told when the screen goes away after a success, with the group id.
    std::function<void(uint32_t clusterId)> onInviteFinished;
    // Closes the screen (a pushed one; a presented one dismisses itself).
    std::function<void()> onClose;
    std::function<void(const std::string& text)> showMessage;
    std::function<void(const std::string& text)> onHudWaiting;
    std::function<void()> onHudHide;

    void loadView() override;
    void viewDidLoad() override;
    void friendViewSelectedFriendInfo(FriendInfo& info) override;
    void friendViewCurrentTableViewIsDrag(bool drag) override;

private:
    struct Outcome {
        bool ok { false };
        uint32_t clusterId { 0 };
        ClusterReplyTexts texts;
    };
    void rebuildTokens();
    void clearSelection();
    void endEditing();
    void setInputsEnabled(bool on);
    void onInviteOk(const Outcome& outcome);
    void onInviteFailed(const std::string& text);
    std::weak_ptr<ClusterInviteView> weakSelf();

    FriendList& m_roster;
    DB* m_store;
    uint32_t clusterId { 0 };
    std::string buddyName;
    bool inviteOk { false };
    bool m_working { false };
    std::vector<FriendInfo*> _selectedFriendArray;
    platform::ui::Ref<FriendsView> _friendsView;
    platform::ui::Ref<platform::ui::ScrollView> _selectedContactView;
    std::unique_ptr<platform::CancellableQueue> m_queue;
};

}
