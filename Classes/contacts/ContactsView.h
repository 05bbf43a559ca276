// The address-book list of the contacts tab: every contact under the
// initial of its name in 28 sections with a side index, friends first in
// each section, an invite-friends row on top and an invite-contacts row at
// the end, a search bar with its mask and results, and a long press that
// deletes a contact after two questions. Rebuilt off the main thread on
// "com.murrex.queueForContacts" whenever the address book, the roster or
// the friend marks change.
#pragma once

#include "Classes/contacts/ContactCell.h"
#include "Classes/contacts/ContactsSections.h"
#include "Classes/widgets/AdBanner.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace murrex {

class ContactsList;
struct FriendInfo;

inline constexpr const char* kContactsQueueLabel = "com.murrex.queueForContacts";
inline constexpr const char* kDeleteContact = "deletecontact33";
inline constexpr const char* kEditContact = "editcontact224";
inline constexpr const char* kEditContactForExist = "editcontactforexist";
inline constexpr const char* kEditContactIntoSystem = "EDITcontactintosystem2222";
inline constexpr const char* kRosterGainedUsers = "36qluyjd7&^";
inline constexpr const char* kRosterRefreshed = "onUserRefreshUpdate";
inline constexpr const char* kEnableCancelButton = "enableCancelButton";
inline constexpr const char* kContactSelected = "nfcontactssel120";

class ContactsViewDelegate {
public:
    virtual ~ContactsViewDelegate() = default;
    // true when a search takes over the screen, false when it ends.
    virtual void ContactsViewIsShowSupeViewNavigationBar(bool searching) { (void)searching; }
};

class ContactsView : public platform::ui::ViewController,
                     public platform::ui::TableViewDataSource,
                     public platform::ui::TableViewDelegate,
                     public platform::ui::SearchBarDelegate {
public:
    // list may be null (no address book yet): the list is empty then.
    explicit ContactsView(ContactsList* list);
    ~ContactsView() override;

    // The list whose view has loaded, or null.
    static ContactsView* shareInstance();
    bool getBShowSearch() const { return _bShowSearch; }
    void setDelegate(ContactsViewDelegate* delegate) { m_delegate = delegate; }

    // Outward calls, set by whoever shows the list.
    std::function<FriendInfo*(const std::string& number)> findFriend;
    std::function<int32_t()> loginCount;
    std::function<void(const ContactRow&)> onOpenContact;            // the contact page
    std::function<void(const std::string& userName)> onOpenFriend;   // the friend page
    std::function<void()> onShareApp;                                // the invite-friends row
    std::function<void()> onInviteContacts;                          // the invite-contacts button
    std::function<void(const std::string& userName)> onP2PCall;      // a friend's call button
    std::function<void(const std::string& text)> showMessage;

    // Rebuilds.
    void buildTableContents(bool matchFriends);
    void onUpContact();
    void onShowNameCompleteReload();
    void onRosterComplete();
    // Runs the rebuilds queued so far and their reloads (tests).
    void waitForRebuilds();

    // Opening a row's page.
    void onContactInfoShow(const ContactRow& row);
    // The delete questions for a row, as a long press starts them.
    void beginDelete(const ContactRow& row);
    void removeKeyboardNoitification() { addkeyboardNotificationCount = 0; }
    void addKeyboardNoitification() { addkeyboardNotificationCount = 1; }
    void gotoSetting();

    // Search.
    void setMaskViewHide(bool hide);
    void hideMaskView();
    void enableCancelButton();

    // What the list shows (tests read it).
    const ContactsSections& sections() const { return m_sections; }
    const std::vector<ContactRow>& searchResults() const { return _searchResults; }
    const std::string& placeholder() const { return m_placeholder; }
    platform::ui::TableView* tableView() const { return _tableView.get(); }
    platform::ui::View* banner() const { return _customBanner ? _customBanner->bannerView().get() : nullptr; }
    // The banner's first page loaded: it goes above the list.
    void CustomBannerDidLoad();
    platform::ui::SearchBar* searchBar() const { return _searchBar.get(); }
    platform::ui::View* maskView() const { return _maskView.get(); }
    platform::ui::Label* noResultLabel() const { return _uiLabel.get(); }
    platform::ui::View* hintPanel() const { return _uiView.get(); }
    size_t count() const { return m_sections.count; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Table.
    int numberOfSections(platform::ui::TableView&) override;
    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    std::vector<std::string> sectionIndexTitles(platform::ui::TableView&) override;
    int sectionForSectionIndexTitle(platform::ui::TableView&, const std::string& title, int index) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForHeader(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::View> viewForHeader(platform::ui::TableView&, int section) override;
    std::optional<platform::ui::IndexPath> willSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void scrollViewDidEndDragging(platform::ui::ScrollView&, bool willDecelerate) override;

    // Search bar.
    void searchBarTextDidBeginEditing(platform::ui::SearchBar&) override;
    void searchBarTextDidChange(platform::ui::SearchBar&, const std::string& text) override;
    void searchBarSearchButtonClicked(platform::ui::SearchBar&) override;
    void searchBarCancelButtonClicked(platform::ui::SearchBar&) override;

private:
    struct Built {
        ContactsSections sections;
        std::vector<ContactRow> records;
    };
    static Built build(ContactsList* list, bool matchFriends, const std::function<FriendInfo*(const std::string&)>& findFriend);
    void requestRebuild(bool matchFriends, bool updatePlaceholder);
    void apply(Built built);
    bool matchesEveryBuild() const;
    const ContactRow* rowAt(platform::ui::IndexPath indexPath) const;
    bool isInviteContactsRow(platform::ui::IndexPath indexPath) const;
    void mySearchAction(const std::string& text);
    void showCount();
    void setPlaceholder(std::string text);
    void tellDelegate(bool searching);
    void showCancelButton(bool show);
    void dropKeyboard();
    void onLongPress(platform::ui::Point point);
    void refreshHintPanel();
    std::weak_ptr<ContactsView> weakSelf();

    ContactsList* m_list;
    ContactsViewDelegate* m_delegate { nullptr };
    platform::ObserverScope m_observers;
    platform::ScopedTimer m_loadPoll;
    std::unique_ptr<platform::DispatchQueue> contactsForQueue;
    uint64_t m_generation { 0 };
    uint64_t m_applied { 0 };

    ContactsSections m_sections;
    std::vector<ContactRow> m_records;
    std::vector<ContactRow> _searchResults;
    std::string m_searchKey;
    bool _bShowSearch { false };
    bool _bSearchBarFocused { false };
    int addkeyboardNotificationCount { 0 };
    std::string m_placeholder;
    ContactRow m_pressed;

    platform::ui::Ref<platform::ui::TableView> _tableView;
    // The ad banner of slot "1012", above the list once its page loaded.
    std::shared_ptr<AdBanner> _customBanner;
    platform::ui::Ref<platform::ui::SearchBar> _searchBar;
    platform::ui::Ref<platform::ui::View> _maskView;
    platform::ui::Ref<platform::ui::Label> _uiLabel;
    platform::ui::Ref<platform::ui::View> _uiView;
};

}
