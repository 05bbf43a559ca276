// The page of one friend request: the requester's head, name and
// signature, "通过验证" to accept, a chat button and the block entry.
// Accepting asks the service, turns the requester into a friend, marks the
// request answered and puts a tip into the chat with the new friend.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/common/NewFriend.h"

#include "platform/foundation/DispatchQueue.h"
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

class NewFriendInfoView : public platform::ui::ViewController,
                          public platform::ui::TableViewDataSource,
                          public platform::ui::TableViewDelegate {
public:
    NewFriendInfoView(FriendList& roster, DB* store);
    ~NewFriendInfoView() override;

    // The row to show; the requester's roster record (a stranger made for
    // it when missing) becomes the page's record.
    void setNewFriendInfo1(int type, const NewFriend& row, bool repeat);
    FriendInfo* friendInfo() const { return _friendInfo; }
    const NewFriend& request() const { return friendInfo_; }

    // The requester's profile was fetched again: when the page shows that
    // user, its head, name and rows show the new record.
    void refreshNewFriendInfo(const std::string& userName);

    void onAccept();
    void onBlack();
    std::string blockTitle() const;
    bool isAccepting() const { return _threadRun; }

    // Outward calls.
    std::function<void(FriendInfo& info)> onOpenChat;
    std::function<void()> onGoBack;
    std::function<void(const std::string& text)> onHudWaiting;
    std::function<void(bool success, const std::string& text)> onHudResult;

    void loadView() override;
    void viewDidLoad() override;
    int numberOfSections(platform::ui::TableView&) override { return 2; }
    int numberOfRows(platform::ui::TableView&, int section) override { return section == 0 ? 1 : 2; }
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForHeader(platform::ui::TableView&, int section) override { return section == 0 ? 65 : 1; }
    platform::ui::Ref<platform::ui::View> viewForHeader(platform::ui::TableView&, int section) override;

    platform::ui::Button* acceptButton() const { return m_accept.get(); }
    platform::ui::Button* blockButton() const { return m_right.get(); }

private:
    void finishAccept(bool ok, const std::string& message);
    void showBlockState();
    std::weak_ptr<NewFriendInfoView> weakSelf();

    FriendList& m_roster;
    DB* m_store;
    NewFriend friendInfo_ {};
    FriendInfo* _friendInfo { nullptr };
    int Retype { 1 };
    bool _repeat { false };
    bool _threadRun { false };
    bool m_blockRunning { false };
    platform::ui::Ref<platform::ui::TableView> _tableView;
    platform::ui::Ref<platform::ui::Button> m_accept;
    platform::ui::Ref<platform::ui::Button> m_left;
    platform::ui::Ref<platform::ui::Button> m_right;
    platform::ui::Ref<platform::ui::ImageView> m_head;
    platform::ui::Ref<platform::ui::Label> m_name;
    std::unique_ptr<platform::DispatchQueue> m_queue;
};

}
