// The page of one address-book contact: the picture in a header, a row per
// number (label, number in 3-4-4 groups, region, "网络电话"), a row that
// deletes the contact, and a bottom bar with "免费短信" and "添加好友". A tap
// on a number calls it, a long press offers "拷贝"; "修改" opens the phone's
// person editor. One page serves every contact of the run.
#pragma once

#include "Classes/common/ContactInfo.h"
#include "Classes/contacts/MultiSelectNumView.h"
#include "Classes/widgets/NavigationBar2.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <string>

namespace murrex {

class ContactsList;

// "138-0013-8000" for an 11-digit mainland mobile number; anything else as
// it is.
std::string separatePhoneNumber(const std::string& number);

class ContactInfoView : public platform::ui::ViewController,
                        public platform::ui::TableViewDataSource,
                        public platform::ui::TableViewDelegate,
                        public MultiSelectNumDelegate {
public:
    static constexpr int kBigHeadTag = 909090;

    explicit ContactInfoView(ContactsList* list);
    ~ContactInfoView() override;

    // Shows the contact of that record id; returnMark clear when the page was
    // opened from the free-SMS conversation beneath it.
    void showContact(int64_t recordId, bool returnMark);

    // Outward calls (set by whoever shows the page).
    std::function<void(const std::string& number)> onCall;
    std::function<void(const std::string& number)> onSendSms;
    std::function<void(const std::string& text)> showMessage;
    std::function<void()> onHide;

    // The page's actions, as its controls call them.
    void setContactInfo();
    void selectNum();
    void gotoSMSUI();
    void addFriend(const std::string& number);
    void GiveSelectedNum(const std::string& number) override;
    void deleteContactInfo();
    void onEditContact();
    void onGoBack();
    void onTouchUsrHead();
    void longPressRow(int row);
    void copyWith();

    // What the page shows (tests read it).
    const ContactInfo& record() const { return m_info; }
    int numCount() const { return _numCount; }
    bool returnMark() const { return _showSMSDetailView; }
    int modeFlag() const { return _ModeFlag; }
    platform::ui::Button* smsButton() const { return _btnSms.get(); }
    platform::ui::Button* inviteButton() const { return _btnInvite.get(); }
    platform::ui::TableView* tableView() const { return _tableView.get(); }
    NavigationBar2* bar() const { return nav2.get(); }
    platform::ui::ImageView* headView() const { return m_head.get(); }

    void loadView() override;
    void viewDidLoad() override;
    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(const std::string& action) const override { return action == "copyWith:"; }
    void performAction(const std::string& action) override;

    int numberOfSections(platform::ui::TableView&) override { return 2; }
    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    double heightForHeader(platform::ui::TableView&, int section) override { return section == 0 ? 0 : 15; }
    platform::ui::Ref<platform::ui::View> viewForHeader(platform::ui::TableView&, int section) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void scrollViewDidScroll(platform::ui::ScrollView&) override;

private:
    void showShareSmsbutton();
    void applyHeader();
    void applyBarButtons();
    std::weak_ptr<ContactInfoView> weakSelf();

    ContactsList* m_list;
    ContactInfo m_info;
    int64_t _recordId { 0 };
    int _numCount { 0 };
    bool _showSMSDetailView { true };
    int _ModeFlag { 0 };
    std::string _addNumber;
    std::string phoneNum;
    platform::ObserverScope m_observers;

    platform::ui::Ref<platform::ui::TableView> _tableView;
    platform::ui::Ref<NavigationBar2> nav2;
    platform::ui::Ref<platform::ui::View> m_header;
    platform::ui::Ref<platform::ui::ImageView> m_headerBg;
    platform::ui::Ref<platform::ui::ImageView> m_head;
    platform::ui::Ref<platform::ui::Button> _btnSms;
    platform::ui::Ref<platform::ui::Button> _btnInvite;
};

}
