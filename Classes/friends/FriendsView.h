// The friend list: the roster's friends in sections by the initial of their
// display names, the service assistant first and the friends who joined
// during the run second, a live search over names and numbers, and a long
// press that deletes a friend. Browse mode (the contacts tab) opens a
// friend's page on a tap; picking mode (message composer, group invitation)
// ticks friends and reports each change to its host.
#pragma once

#include "Classes/friends/FriendActions.h"
#include "Classes/friends/FriendCell.h"
#include "Classes/friends/FriendsSections.h"
#include "Classes/widgets/AdBanner.h"

#include "platform/net/CancellableQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

class DB;
class FriendList;

class FriendsViewDelegate {
public:
    virtual ~FriendsViewDelegate() = default;
    // The host hides its navigation bar for false and shows it for true.
    virtual void friendViewIsShowSupeViewNavigationBar(bool show) { (void)show; }
    virtual void friendViewCurrentTableViewIsDrag(bool drag) { (void)drag; }
    // Picking mode: the tick of this record changed (selectedMark says how).
    virtual void friendViewSelectedFriendInfo(FriendInfo& info) { (void)info; }
};

class FriendsView : public platform::ui::ViewController,
                    public platform::ui::TableViewDataSource,
                    public platform::ui::TableViewDelegate,
                    public platform::ui::SearchBarDelegate,
                    public BlockStateListener {
public:
    enum Mode { Browse = 0, Picking = 1 };

    FriendsView(FriendList& roster, DB* store);
    ~FriendsView() override;

    // The most recent friend list, for pushes from other screens.
    static FriendsView* current();

    void setFrienViewMode(int mode) { m_mode = mode; }
    int getFriendViewMode() const { return m_mode; }
    void setShowWaiter(bool show) { _showWaiter = show; }
    // Picking for a group: its members are left out of the sections.
    void setInviteClusterId(uint32_t id, std::function<bool(const std::string& userName)> isMember);
    void setInviteBuddyName(std::string userName) { inviteBuddyName = std::move(userName); }
    void set_delegate(FriendsViewDelegate* delegate) { _delegate = delegate; }
    // Shown alone (not inside the contacts tab): the screen places its own bar.
    void setShowsOwnBar(bool own) { m_ownBar = own; }

    void searchWithSearchString(const std::string& text);
    void onShowNameCompleteReload();
    void onSingleUserUpdate(const FriendInfo& info);
    void onRefreshFriendForbidden(const FriendInfo& info) override;
    void setMaskViewHide(bool hide);
    void hideMaskView();
    void enableCancelButton();
    // The hint panel at the top that asks for a head image (the contacts
    // tab's tip timer shows it).
    void ShowTipClick();
    bool hasHintPanel() const;
    // The ad banner reported its content: it goes above the table.
    void CustomBannerDidLoad();
    platform::ui::View* banner() const { return _customBanner ? _customBanner->bannerView().get() : nullptr; }

    // What the list shows now (tests read it).
    const FriendsSections& sections() const { return m_sections; }
    const std::vector<FriendInfo*>& searchResults() const { return _searchResults; }
    bool isShowingSearch() const { return _bShowSearch; }
    platform::ui::TableView* tableView() const { return _tableView.get(); }
    platform::ui::SearchBar* searchBar() const { return _searchBar.get(); }
    platform::ui::View* maskView() const { return _maskView.get(); }
    platform::ui::Label* noResultLabel() const { return _uiLabel.get(); }
    std::string placeholder() const { return m_placeholder; }
    // The delete flow for a row, as the long press starts it.
    void beginDelete(FriendInfo* info);

    // Outward calls (set by whoever shows the list).
    std::function<void(const std::string& userName)> onOpenFriend;
    std::function<void(const std::string& text)> showMessage;

    void loadView() override;
    void viewDidLoad() override;
    // A roster download that failed is asked again when the list shows.
    void viewWillAppear(bool animated) override;

    // Table.
    int numberOfSections(platform::ui::TableView&) override;
    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    std::vector<std::string> sectionIndexTitles(platform::ui::TableView&) override;
    int sectionForSectionIndexTitle(platform::ui::TableView&, const std::string& title, int index) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return FriendCell::kHeight; }
    double heightForHeader(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::View> viewForHeader(platform::ui::TableView&, int section) override;
    std::optional<platform::ui::IndexPath> willSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void accessoryButtonTapped(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void scrollViewDidEndDragging(platform::ui::ScrollView&, bool willDecelerate) override;

    // Search bar.
    void searchBarTextDidBeginEditing(platform::ui::SearchBar&) override;
    void searchBarTextDidChange(platform::ui::SearchBar&, const std::string& text) override;
    void searchBarSearchButtonClicked(platform::ui::SearchBar&) override;
    void searchBarCancelButtonClicked(platform::ui::SearchBar&) override;

private:
    FriendInfo* recordAt(platform::ui::IndexPath indexPath) const;
    FriendsSectionOptions sectionOptions() const;
    void buildTableContents();
    void mySearchAction(const std::string& text);
    void showOnlineInfo();
    void setPlaceholder(std::string text);
    void tellHost(bool showBar);
    void showCancelButton(bool show);
    void onLongPress(platform::ui::Point point);
    void deleteFriendRequest(FriendInfo* info);
    // The list's redraw once the service answered a deletion (kept or not).
    void finishDelete(bool ok, bool deleted, const std::string& message);
    // Once no deletion waits for its answer: the spinner goes, and the
    // outcome is told in one alert unless the list is asking the user.
    void tellDeleteOutcome();
    std::weak_ptr<FriendsView> weakSelf();

    FriendList& m_roster;
    DB* m_store;
    int m_mode { Browse };
    bool _showWaiter { true };
    bool m_ownBar { false };
    uint32_t inviteClusterId { 0 };
    std::function<bool(const std::string&)> m_isClusterMember;
    std::string inviteBuddyName;
    FriendsViewDelegate* _delegate { nullptr };

    FriendsSections m_sections;
    uint64_t m_buildGeneration { 0 };
    std::map<std::string, FriendCellObject> _friendCellObjects;
    std::vector<FriendInfo*> _searchResults;
    bool _bShowSearch { false };
    bool _bSearchBarFocused { false };
    FriendInfo* _friendInfo { nullptr };
    std::string m_placeholder;

    platform::ui::Ref<platform::ui::TableView> _tableView;
    platform::ui::Ref<platform::ui::SearchBar> _searchBar;
    platform::ui::Ref<platform::ui::View> _maskView;
    platform::ui::Ref<platform::ui::Label> _uiLabel;
    platform::ui::Ref<platform::ui::View> m_spinner;
    // Deletions sent and not answered yet, and what their answers said so
    // far (told together once the last has come).
    int m_deletesWaiting { 0 };
    bool m_deletedSome { false };
    std::optional<std::string> m_deleteFailure;
    // The list's sheet or confirmation is open.
    bool m_asking { false };
    std::shared_ptr<AdBanner> _customBanner;
    platform::ObserverScope m_observers;
    std::unique_ptr<platform::CancellableQueue> friendsForQueue;
};

}
