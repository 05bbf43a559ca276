// One new-friend row: a time strip over a card that shows the other user's
// head and name, what the row is (a friend request, a request answered, a
// contact who joined) and its buttons.
#pragma once

#include "Classes/common/NewFriend.h"
#include "Classes/friends/ButtonNewFriend.h"
#include "Classes/widgets/CustomLabel.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <functional>

namespace murrex {

class FriendList;

class NewFriendCell : public platform::ui::TableViewCell {
public:
    static constexpr double kHeight = 200;
    static constexpr const char* kReuseIdentifier = "_newfriendcell_";
    enum Tag { Card = 100, CallButton = 101, MessageButton = 102, AddButton = 103, Divider = 104 };

    explicit NewFriendCell(FriendList& roster);
    const char* className() const override { return "NewFriendCell"; }

    // Rebuilds the whole row for a request row.
    void ShowFriend(const NewFriend& row, int index);
    void UpdateFriendStatus();
    void UpdateFriendHead();
    platform::ui::ImageView* headImageView() const { return _headImageView.get(); }
    const NewFriend& GetFriendInfo() const { return _friendInfo; }
    int GetRow() const { return _row; }

    platform::ui::Label* labelConfirm() const { return _labelConfirm.get(); }
    CustomLabel* labelTip() const { return _labelTip.get(); }
    platform::ui::ImageView* statusMark() const { return _confirmedImageView.get(); }
    ButtonNewFriend* button(int tag) const;

    void setSelected(bool selected, bool animated = false) override;

    // The row's reactions (set by the list).
    std::function<void(NewFriendCell&)> onTouchBegan;
    std::function<void(NewFriendCell&)> onTouchEnded;
    std::function<void(NewFriendCell&)> onAdd;
    std::function<void(NewFriendCell&)> onMessage;
    std::function<void(NewFriendCell&)> onCall;
    std::function<void(NewFriendCell&)> onDelete;

    void touchesBegan(const platform::ui::Touches& touches) override;
    void touchesEnded(const platform::ui::Touches& touches) override;
    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(const std::string& action) const override;
    void performAction(const std::string& action) override;

private:
    void showMenu();

    FriendList& m_roster;
    NewFriend _friendInfo {};
    int _row { 0 };
    platform::ui::Ref<platform::ui::ImageView> _headImageView;
    platform::ui::Ref<platform::ui::ImageView> _confirmedImageView;
    platform::ui::Ref<platform::ui::ImageView> m_card;
    platform::ui::Ref<platform::ui::Label> _labelConfirm;
    platform::ui::Ref<CustomLabel> _labelTip;
};

}
