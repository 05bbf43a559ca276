// Password change for a signed-in user: the account and user id, the
// current password and the new one twice, checked here (the service checks
// the current password again), then sent; on success the settings keep the
// new password. One screen object serves every showing.
#pragma once

#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <string>

namespace murrex {

class NavigationBar2;
class PwdCell;

class ModifyPwdView : public platform::ui::ViewController,
                      public platform::ui::TableViewDataSource,
                      public platform::ui::TableViewDelegate,
                      public platform::ui::TextFieldDelegate {
public:
    ModifyPwdView();
    ~ModifyPwdView() override;

    void InitUI();
    void showPassWordOrNot(int tag);
    void onModifyButton();
    void onGoBack();
    void viewTapped();
    // The three show flags (current, new, repeated) live for the process.
    static bool showFlag(int row);

    platform::ui::TableView* pwdTableView() const { return m_pwdTableView.get(); }
    PwdCell* cell(int row) const;
    platform::ui::Button* toggle(int row) const;
    platform::ui::NavigationItem& navItem() { return m_navItem; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    std::optional<platform::ui::IndexPath> willSelectRow(platform::ui::TableView&, platform::ui::IndexPath) override { return std::nullopt; }
    void scrollViewWillBeginDragging(platform::ui::ScrollView&) override { viewTapped(); }
    bool textFieldShouldBeginEditing(platform::ui::TextField& field) override;

private:
    std::weak_ptr<ModifyPwdView> weakSelf();
    void onModifyOk(const std::string& message);
    void onModifyFail(const std::string& message);
    void alertShow(const std::string& text);
    std::string fieldText(int row) const;

    std::array<std::string, 5> m_pwdLabels;
    platform::ui::NavigationItem m_navItem;
    platform::ui::Ref<NavigationBar2> m_nav2;
    platform::ui::Ref<platform::ui::TableView> m_pwdTableView;
    std::array<platform::ui::Ref<PwdCell>, 5> m_cells;
    std::array<platform::ui::Ref<platform::ui::Button>, 5> m_toggles;
    platform::ui::Ref<platform::ui::AlertView> m_alert;
};

}
