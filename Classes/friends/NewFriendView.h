// The list of new-friend rows: friend requests, requests answered and
// address-book contacts who joined, oldest first and scrolled to the
// newest. Opening it marks every row read; a tap opens the request page or
// the friend page; a long press deletes a row.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/common/NewFriend.h"
#include "Classes/friends/NewFriendCell.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <string>
#include <vector>

namespace murrex {

class DB;
class FriendList;

class NewFriendView : public platform::ui::ViewController,
                      public platform::ui::TableViewDataSource,
                      public platform::ui::TableViewDelegate {
public:
    NewFriendView(FriendList& roster, DB& store);
    ~NewFriendView() override;

    // The list on screen, when there is one (the root stores rows read
    // while it is in front).
    static NewFriendView* current();

    bool IsOnFront() const { return _bOnFront; }
    void SetFriendStatus(const std::string& userName, int32_t status);
    void DeleteNewFriend(const std::string& userName);
    // A user's profile refresh ended: that user's row on screen shows the
    // head image again.
    void onUserInfoUpdate(const std::string& userName);
    const std::vector<NewFriend>& rows() const { return _newfriendList; }
    platform::ui::TableView* tableView() const { return _tableView.get(); }

    // Outward calls.
    std::function<void(const std::string& userName)> onOpenFriend;
    std::function<void(const NewFriend& row)> onOpenRequest;
    std::function<void(FriendInfo& info)> onOpenChat;
    std::function<void(const std::string& number)> onCall;
    std::function<void()> onClose;

    void onGoBack();

    void loadView() override;
    void viewDidLoad() override;

    int numberOfRows(platform::ui::TableView&, int) override { return static_cast<int>(_newfriendList.size()); }
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return NewFriendCell::kHeight; }
    void scrollViewDidScroll(platform::ui::ScrollView&) override { UnSelectCells(); }

private:
    void reloadRows();
    void scrollToNewest();
    void UnSelectCells();
    void openRow(const NewFriend& row);
    NewFriendCell* _curCell { nullptr };

    FriendList& m_roster;
    DB& m_store;
    std::vector<NewFriend> _newfriendList;
    bool _bOnFront { false };
    platform::ui::Ref<platform::ui::TableView> _tableView;
    platform::ObserverScope m_observers;
    platform::ScopedTimer m_timer;
};

}
