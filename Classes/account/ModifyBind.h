// Binding of the account's own number: a code is texted to the account,
// typed back and checked by the service; then the phone-bound flag is set
// and "nfbindupdate" posted. One screen object lives for the whole run, so
// a showing finds the typed code and a running countdown of the last one.
#pragma once

#include "Classes/webapi/ReplyRecords.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace murrex {

class NavigationBar2;
class ModifyBindCell1;
class ModifyBindCell3;

class ModifyBind : public platform::ui::ViewController,
                   public platform::ui::TableViewDataSource,
                   public platform::ui::TableViewDelegate,
                   public platform::ui::TextFieldDelegate {
public:
    ModifyBind();
    ~ModifyBind() override;

    void GetCode();
    void onSecondsTimer();
    void OnDone();
    void onGoBack();
    int seconds() const { return m_seconds; }
    bool countdownRunning() const { return m_myTimer.isValid(); }

    platform::ui::TableView* tableView() const { return m_tableView.get(); }
    ModifyBindCell3* cellNumber1() const { return m_cellNumber1.get(); }
    ModifyBindCell1* cellNumber2() const { return m_cellNumber2.get(); }
    platform::ui::NavigationItem& navItem() { return m_navItem; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfRows(platform::ui::TableView&, int) override { return 2; }
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override { return indexPath.row == 0 ? 50 : 54; }
    std::optional<platform::ui::IndexPath> willSelectRow(platform::ui::TableView&, platform::ui::IndexPath) override { return std::nullopt; }

private:
    std::weak_ptr<ModifyBind> weakSelf();
    void loadTips();
    void OnModifyAck1(const return_val& reply);
    void OnModifyAck2(const return_val& reply, const platform::UserHandle& account);
    void resetCodeButton();

    platform::ui::NavigationItem m_navItem;
    platform::ui::Ref<NavigationBar2> m_nav2;
    platform::ui::Ref<platform::ui::TableView> m_tableView;
    platform::ui::Ref<ModifyBindCell3> m_cellNumber1;
    platform::ui::Ref<ModifyBindCell1> m_cellNumber2;
    int m_seconds { 0 };
    platform::ScopedTimer m_myTimer;
};

}
