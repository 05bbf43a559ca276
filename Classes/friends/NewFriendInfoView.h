// The page of one friend request: the requester's head, name and
// signature, "通过验证" to accept, a chat button and the block entry.
// Accepting asks the service, turns the requester into a friend, marks the
// request answered and puts a tip into the chat with the new friend.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/common/NewFriend.h"
#include "Classes/friends/FriendHeadView.h"

#include "platform/net/CancellableQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>

namespace murrex {

class DB;
class FriendList;

inline constexpr const char* kAcceptedTip = "我已成为你的好友,我们现在可以Murrex啦";

// Fetches a requester's small head image from its address on a thread of
// its own and hands it to the request page that still shows that user.
class NewFriendRefreshFaceUrl {
public:
    static NewFriendRefreshFaceUrl& shareInstance();
    void Refresh(const std::string& userName, const std::string& faceUrl);

private:
    NewFriendRefreshFaceUrl() = default;
};

class NewFriendInfoView : public platform::ui::ViewController,
                          public platform::ui::TableViewDataSource,
                          public platform::ui::TableViewDelegate {
public:
    NewFriendInfoView(FriendList& roster, DB* store);
    ~NewFriendInfoView() override;

    // The request page that exists now, if any.
    static NewFriendInfoView* current();

    // The row to show; the requester's roster record (a stranger made for
    // it when missing) becomes the page's record, and the root refreshes
    // its profile from the service.
    void setNewFriendInfo1(int type, const NewFriend& row, bool repeat);
    FriendInfo* friendInfo() const { return _friendInfo; }
    const NewFriend& request() const { return friendInfo_; }

    // The requester's profile was fetched again: when the page shows that
    // user, its head, name and rows show the new record.
    void refreshNewFriendInfo(const std::string& userName);
    // The profile of the shown user was stored: the head block and the
    // rows show it.
    void onUserInfoLoadSelector();
    // The downloaded head image of the shown user.
    void RefreshSmallHead(const platform::ui::Image& image);
    // The head picture big over the page.
    void onTouchUsrHead();

    void onAccept();
    void onBlack();
    std::string blockTitle() const;
    bool isAccepting() const { return _threadRun; }

    // Outward calls.
    std::function<void(FriendInfo& info)> onOpenChat;
    std::function<void()> onGoBack;
    std::function<void(const std::string& text)> onHudWaiting;
    std::function<void(bool success, const std::string& text)> onHudResult;
    // A member badge was tapped: the VIP screen.
    std::function<void()> onShowVip;

    void loadView() override;
    void viewDidLoad() override;
    int numberOfSections(platform::ui::TableView&) override { return 2; }
    int numberOfRows(platform::ui::TableView&, int section) override { return section == 0 ? 1 : 2; }
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForHeader(platform::ui::TableView&, int section) override { return section == 0 ? 65 : 1; }
    platform::ui::Ref<platform::ui::View> viewForHeader(platform::ui::TableView&, int section) override;
    // A drag that ends gliding leaves the head untappable until the head
    // image is set again.
    void scrollViewDidEndDragging(platform::ui::ScrollView&, bool willDecelerate) override;

    platform::ui::Button* acceptButton() const { return m_accept.get(); }
    platform::ui::Button* blockButton() const { return m_right.get(); }
    FriendHeadView* headView() const { return _headView.get(); }
    platform::ui::Button* headButton() const { return headBtn.get(); }
    platform::ui::TableView* tableView() const { return _tableView.get(); }

private:
    // What an accepted request changes, kept through ACCOUNT's handle
    // (false when another account is in use); the page's redraw after it.
    static bool keepAcceptance(const NewFriend& request, FriendInfo* info, FriendList& roster, DB* store,
        const platform::UserHandle& account);
    void finishAccept(bool ok, bool kept, const std::string& message);
    void showBlockState();
    void setHeaderInfo();
    void getSmallHeadImg();
    void diomandActions();
    std::weak_ptr<NewFriendInfoView> weakSelf();

    FriendList& m_roster;
    DB* m_store;
    NewFriend friendInfo_ {};
    FriendInfo* _friendInfo { nullptr };
    int Retype { 1 };
    bool _repeat { false };
    bool _threadRun { false };
    bool m_blockRunning { false };
    // The head image download of this opening has been started.
    bool m_headRequested { false };
    platform::ui::Ref<platform::ui::TableView> _tableView;
    platform::ui::Ref<platform::ui::Button> m_accept;
    // The first table row: the message and block buttons side by side.
    platform::ui::Ref<platform::ui::View> m_footRow;
    platform::ui::Ref<platform::ui::Button> m_left;
    platform::ui::Ref<platform::ui::Button> m_right;
    platform::ui::Ref<FriendHeadView> _headView;
    platform::ui::Ref<platform::ui::Button> headBtn;
    platform::ui::Image _smallHeadImg;
    platform::ObserverScope m_observers;
    std::unique_ptr<platform::CancellableQueue> m_queue;
};

}
