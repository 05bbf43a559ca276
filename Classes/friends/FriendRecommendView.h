// Invitations by SMS: the address book's mobile numbers that have no
// record in the roster, in initial-letter sections, picked one by one or
// all at once (or typed by hand), sent as one SMS through the phone's
// composer; every number of a message sent or failed is reported to the
// service.
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace murrex {

class FriendList;

struct InviteContact {
    std::string name;
    std::string number;
    bool selected { false };
    bool byHand { false }; // typed in, listed first under the index's search key
};

// The rows: for each contact (name, numbers) in address-book order, its
// mobile numbers without a roster record; a number under several contacts
// stays under the last. Nothing when the own account is no mobile number.
std::vector<InviteContact> buildInviteList(const std::vector<std::pair<std::string, std::vector<std::string>>>& contacts,
    FriendList& roster, const std::string& ownAccount);

// The invitation text: the stored share texts, else the built-in text
// with the download address and the own account in Base64.
std::string invitationText(const std::string& ownAccount);

class FriendRecommendView : public platform::ui::ViewController,
                            public platform::ui::TableViewDataSource,
                            public platform::ui::TableViewDelegate,
                            public platform::ui::SearchBarDelegate {
public:
    explicit FriendRecommendView(FriendList& roster);

    // The address book's contacts (name, numbers), in its order.
    std::function<std::vector<std::pair<std::string, std::vector<std::string>>>()> contactsSource;
    std::function<void(const std::string& text)> showMessage;
    std::function<void()> onGoBack;

    void InitUI(int listType);
    void SelectAllAction();
    // A row of the sections (or the results) ticked or unticked.
    void toggle(const std::string& number);
    bool addNumber(const std::string& number);
    // The "+" button: asks for a number to add by hand.
    void addNumToListClick();
    // Rows whose name or number holds the text (any case), newest first.
    void mySearchAction(const std::string& text);
    bool isShowingSearch() const { return bShowSearch; }
    std::vector<std::string> searchResultNumbers() const;
    platform::ui::SearchBar* searchBar() const { return m_searchBar.get(); }
    void gotoSMSUI();
    const std::vector<std::string>& listForSMS() const { return m_listForSMS; }
    const std::vector<InviteContact>& contacts() const { return m_contacts; }
    platform::ui::TableView* tableView() const { return m_table.get(); }

    void loadView() override;
    void viewDidLoad() override;
    int numberOfSections(platform::ui::TableView&) override { return bShowSearch ? 1 : static_cast<int>(m_keys.size()); }
    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 46; }
    double heightForHeader(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::View> viewForHeader(platform::ui::TableView&, int section) override;
    std::vector<std::string> sectionIndexTitles(platform::ui::TableView&) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void scrollViewWillBeginDragging(platform::ui::ScrollView&) override;

    void searchBarTextDidBeginEditing(platform::ui::SearchBar&) override;
    void searchBarTextDidChange(platform::ui::SearchBar&, const std::string& text) override;
    void searchBarSearchButtonClicked(platform::ui::SearchBar&) override;
    void searchBarCancelButtonClicked(platform::ui::SearchBar&) override;

private:
    void UpdateIPhoneContacts();
    void sortByName();
    InviteContact* rowAt(platform::ui::IndexPath indexPath);
    void dropFocus();

    FriendList& m_roster;
    int m_fromPayView { 0 };
    bool m_selectAll { false };
    std::vector<InviteContact> m_contacts;
    std::vector<std::string> m_keys;
    std::map<std::string, std::vector<size_t>> m_sections; // key -> indexes into m_contacts
    std::vector<std::string> m_listForSMS;
    platform::ui::Ref<platform::ui::TableView> m_table;
    platform::ui::Ref<platform::ui::Button> m_selectAllButton;
    platform::ui::Ref<platform::ui::SearchBar> m_searchBar;
    std::vector<size_t> searchResults; // indexes into m_contacts
    bool bShowSearch { false };
    bool bSearchBarFocused { false };
    platform::ObserverScope m_observers;
};

}
