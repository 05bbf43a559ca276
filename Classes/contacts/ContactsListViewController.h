// The contact picker: every address-book contact in sections A to Z and
// "#" (by pinyin, the service's users first); a tap hands the contact's
// record id and the kept number to the address-book editor
// ("editcontactforexist") and closes the picker.
#pragma once

#include "Classes/contacts/ContactsSections.h"
#include "Classes/widgets/NavigationBar2.h"

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <string>

namespace murrex {

class ContactsList;

class ContactsListViewController : public platform::ui::ViewController,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate {
public:
    explicit ContactsListViewController(ContactsList* list);

    // Called on every opening, with the number to add.
    void setPhoneNum(const std::string& number);
    void onGoBack();
    std::function<void()> onHide;
    // Whether the picker is the top screen of the root.
    std::function<bool()> isOnTop;

    const ContactsSections& sections() const { return m_sections; }
    const std::string& phoneNum() const { return _phoneNum; }
    platform::ui::TableView* tableView() const { return _tableView.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    int numberOfSections(platform::ui::TableView&) override { return static_cast<int>(m_sections.keys.size()); }
    int numberOfRows(platform::ui::TableView&, int section) override { return m_sections.rowCount(section); }
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    std::vector<std::string> sectionIndexTitles(platform::ui::TableView&) override;
    int sectionForSectionIndexTitle(platform::ui::TableView&, const std::string& title, int index) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 46; }
    double heightForHeader(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::View> viewForHeader(platform::ui::TableView&, int section) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;

private:
    void buildTableContents();

    ContactsList* m_list;
    ContactsSections m_sections;
    std::string _phoneNum;
    // A contact was chosen and the editor came on top: the picker closes
    // when it shows again.
    bool m_handedOver { false };
    platform::ui::Ref<platform::ui::TableView> _tableView;
    platform::ui::Ref<NavigationBar2> nav2;
};

}
