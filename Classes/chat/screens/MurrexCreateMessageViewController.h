// The new-message screen. Segment 0 ("Murrex消息") picks friends, or
// friends' mobile numbers typed in the token field: one recipient opens
// the chat with that friend, several a new group chat. Segment 1 ("免费短信
// (需Zorbit)") picks address-book numbers or typed mobile numbers and hands
// them, joined by ",", to the SMS sending choice. The two never mix: a
// segment cannot be left while recipients of its kind are chosen. One
// instance lives for the run; closing it keeps every choice.
#pragma once

#include "Classes/chat/screens/MurrexMessageContactViewController.h"
#include "Classes/chat/screens/MurrexTokenField.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/widgets/CustomSegmentControl.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace murrex {

class MurrexCreateMessageViewController : public platform::ui::ViewController,
                                          public CustomSegmentControlDelegate,
                                          public MurrexTokenFieldViewOwner,
                                          public MurrexMessageContactViewControllerDelegate,
                                          public platform::ui::TableViewDataSource,
                                          public platform::ui::TableViewDelegate {
public:
    explicit MurrexCreateMessageViewController(ScreenContext& context);
    ~MurrexCreateMessageViewController() override;

    static MurrexCreateMessageViewController* shared();
    // A ticked friend leaves the roster: it leaves the composer too.
    static void deleteOneFriendWithFriendInfo(const std::string& userName);

    void loadView() override;
    void viewDidLoad() override;

    void onGoBack();
    void onDone();
    int32_t getSelecedContactViewMode() const { return _currentType; }

    // The friend list's tick of a friend (its pick mark already toggled).
    void friendViewSelectedFriendInfo(FriendInfo& info);
    // A tap on a row of the friend list.
    void tapFriendRow(size_t row);

    // Segments.
    bool answersCanClick() const override { return true; }
    bool cliclButtonCanClick(CustomSegmentControl&, int tag) override;
    void CustomSegmentControl_clickButtonTag(CustomSegmentControl&, int tag) override;
    // A tap on a segment as the control makes it (asks, then changes).
    void tapSegment(int tag);

    // Token field.
    void tokenFieldViewLineCount(int32_t lines) override;
    void tokenFieldViewDeleteContact(int32_t kind, size_t index) override;
    void tokenFieldViewSearch(int32_t kind, const std::string& text) override;

    // Picker.
    void MurrexMessageContactViewControllerSelectResult(MurrexMessageContactViewController&, const std::vector<ShareAndNewSmsInfo*>& chosen) override;
    void MurrexMessageContactViewControllerTableViewIsDraging(MurrexMessageContactViewController&, bool dragging) override;

    // Friend list.
    int numberOfRows(platform::ui::TableView&, int) override { return static_cast<int>(m_shownFriends.size()); }
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 64; }
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void scrollViewDidEndDragging(platform::ui::ScrollView&, bool) override;

    ShowSelectedContactView* selectedContactView() const { return _selectedContactView.get(); }
    MurrexMessageContactViewController* picker() const { return _messageContactViewController.get(); }
    platform::ui::TableView* friendsTable() const { return m_friendsTable.get(); }
    const std::vector<FriendInfo*>& selectedFriends() const { return _selectedFriendArray; }
    const std::vector<FriendInfo*>& shownFriends() const { return m_shownFriends; }
    platform::ui::ImageView* background() const { return _imageView.get(); }

private:
    void loadFriends();
    void filterFriends(const std::string& text);
    std::vector<TokenEntry> friendEntries() const;
    std::vector<TokenEntry> contactEntries() const;
    void resetFriendSelection();
    void createGroup(const std::vector<FriendInfo*>& members);

    ScreenContext& m_context;
    int32_t _currentType { 0 };
    std::vector<std::unique_ptr<FriendInfo>> m_friends;
    std::string m_friendFilter;
    platform::ObserverScope m_observers;
    std::vector<FriendInfo*> m_shownFriends;
    std::vector<FriendInfo*> _selectedFriendArray;
    std::vector<ShareAndNewSmsInfo*> _selectedContactArray;
    platform::ui::Ref<ShowSelectedContactView> _selectedContactView;
    platform::ui::Ref<platform::ui::TableView> m_friendsTable;
    platform::ui::Ref<MurrexMessageContactViewController> _messageContactViewController;
    platform::ui::Ref<CustomSegmentControl> _segmentUI_custom;
    platform::ui::Ref<platform::ui::ImageView> _imageView;
};

}
