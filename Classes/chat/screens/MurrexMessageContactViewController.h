// The free-SMS segment's list in the composer: every mobile number of the
// address book as one row under the first letter of its contact's name
// (28 index keys: the search symbol, A to Z, "#"), filtered by what the
// token field holds, ticked for multiple choice and reported to the
// composer after every tap. A first-use hint explains free SMS once.
#pragma once

#include "Classes/chat/screens/MurrexTokenField.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace murrex {

class MurrexMessageContactViewController;

class MurrexMessageContactViewControllerDelegate {
public:
    virtual ~MurrexMessageContactViewControllerDelegate() = default;
    virtual void MurrexMessageContactViewControllerSelectResult(MurrexMessageContactViewController&, const std::vector<ShareAndNewSmsInfo*>& chosen) = 0;
    virtual void MurrexMessageContactViewControllerTableViewIsDraging(MurrexMessageContactViewController&, bool dragging) = 0;
};

// Hands a finished number list ("A,B,C") to the SMS sending choice.
struct MurrexSendMessageOperate {
    static void sendSMSWithContactPhoneNumberString(const std::string& numbers);
};

class MurrexMessageContactViewController : public platform::ui::ViewController,
                                           public platform::ui::TableViewDataSource,
                                           public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kSearchKey = "{search}";
    static constexpr const char* kHintText = "Murrex支持给普通手机发送文字、图片、声音等彩信,对方还能免费回复呢。赶快体验一下吧！";

    MurrexMessageContactViewController();
    const char* className() const { return "MurrexMessageContactViewController"; }

    void loadView() override;
    void viewDidLoad() override;

    void setDelegate(MurrexMessageContactViewControllerDelegate* d) { _delegate = d; }
    void UpdateIPhoneContacts();
    void searchWithSearchString(const std::string& text);
    void removeListSMSObjectAtIndex(size_t index);
    void ShowTipClick();
    // A tap on a shown row.
    void tapRow(platform::ui::IndexPath path);

    // The section key of a name: its ASCII letter, the pinyin initial of a
    // Chinese first character, else "#"; an empty name counts as "A".
    static std::string keyOfName(std::string_view name);

    const std::vector<std::string>& keys() const { return _keys; }
    const std::vector<ShareAndNewSmsInfo*>& rowsOf(const std::string& key) const;
    const std::vector<ShareAndNewSmsInfo*>& chosen() const { return _listForSMS; }
    const std::vector<ShareAndNewSmsInfo*>& searchResults() const { return _searchResults; }
    bool filtering() const { return _bShowSearch; }
    platform::ui::TableView* tableView() const { return _tableView.get(); }

    int numberOfSections(platform::ui::TableView&) override;
    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 46; }
    double heightForHeader(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::View> viewForHeader(platform::ui::TableView&, int section) override;
    std::vector<std::string> sectionIndexTitles(platform::ui::TableView&) override;
    int sectionForSectionIndexTitle(platform::ui::TableView&, const std::string& title, int index) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override { tapRow(indexPath); }
    void scrollViewDidEndDragging(platform::ui::ScrollView&, bool) override;

private:
    ShareAndNewSmsInfo* rowAt(platform::ui::IndexPath path) const;
    void SortByName();

    std::vector<std::unique_ptr<ShareAndNewSmsInfo>> m_records;
    std::vector<ShareAndNewSmsInfo*> _iphoneContacts;
    std::vector<std::string> _keys;
    std::map<std::string, std::vector<ShareAndNewSmsInfo*>> _tableContents;
    std::vector<ShareAndNewSmsInfo*> _listForSMS;
    std::vector<ShareAndNewSmsInfo*> _searchResults;
    bool _bShowSearch { false };
    std::string _searchString;
    MurrexMessageContactViewControllerDelegate* _delegate { nullptr };
    platform::ui::Ref<platform::ui::TableView> _tableView;
    platform::ScopedTimer m_hintTimer; // ends with the picker
};

}
