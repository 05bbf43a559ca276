// The wallet page: the service number, the Zorbit balance with what it buys
// in call minutes and messages, the validity date, the points, the active
// privileges with their expiry and the entry to the account records. It
// shows the last good count reply (the file "BalancePackagePath") at once,
// asks the service again on a worker and sends the user on to recharge,
// free Zorbit, the points exchange, the privileges and the records. It
// lives inside the personal centre, which calls InitUI at each opening.
#pragma once

#include "Classes/commerce/CountQueryReply.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

class QueryPointsView : public platform::ui::ViewController,
                        public platform::ui::TableViewDataSource,
                        public platform::ui::TableViewDelegate {
public:
    struct Actions {
        // The show-me flag, 0 for the review accounts.
        std::function<int()> showMe;
        // The settings record's user id and own-sex flag (true: male).
        std::function<uint32_t()> userId;
        std::function<bool()> isMale;
        std::function<bool()> isNewUser;
        // The count query (blocking, on a worker); nullopt: no reply.
        std::function<std::optional<std::string>()> fetch;
        // A Show or Hide of the root with its arguments as texts.
        std::function<void(const std::string& name, const std::vector<std::string>& args)> show;
        std::function<void()> goBack;
    };

    explicit QueryPointsView(Actions actions);
    ~QueryPointsView() override;
    const char* className() const { return "QueryPointsView"; }

    void loadView() override;
    void viewDidLoad() override;
    // Sets the page up afresh and starts a query.
    void InitUI();
    void queryUserInfo();
    static std::filesystem::path localPackagePath();
    void parBalanceFromText(const std::string& text);
    void onBalance(const std::string& message);
    static bool IsNumber(const std::string& text);
    void refreshTableView();
    void showSelectWay();
    void ShowPaymentView();
    void onGoBack();
    // The renewal sheet's answer.
    void selectWay(int index);

    int numberOfSections(platform::ui::TableView&) override;
    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    double heightForHeader(platform::ui::TableView&, int) override { return 0.01; }
    double heightForFooter(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::View> viewForHeader(platform::ui::TableView&, int) override;
    platform::ui::Ref<platform::ui::View> viewForFooter(platform::ui::TableView&, int) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;

    // What the page shows (tests read them without views).
    const std::optional<std::array<std::string, 4>>& arrStoreQuery() const { return _arrStoreQuery; }
    const std::vector<CountQueryReply::Service>& storeArray() const { return _storeArray; }
    int32_t userStatus() const { return _userStatus; }
    int32_t pushButton() const { return userPushButton; }
    int64_t integralNumber() const { return _integralNumber; }
    const std::string& expire() const { return _expire; }
    bool firstLogin() const { return FirstLogin; }
    platform::ui::TableView* tableView() const { return _tableView.get(); }
    platform::ui::ActionSheet* selectWaySheet() const { return m_sheet.get(); }

private:
    void startFetch();
    void open(const std::string& name, std::vector<std::string> args = {});
    platform::ui::Ref<platform::ui::Label> titleLabel(const std::string& text, double width) const;
    platform::ui::Ref<platform::ui::Label> valueLabel(const std::string& text, double x) const;
    platform::ui::Ref<platform::ui::Button> rowButton(const std::string& title, std::function<void()> action) const;
    platform::ui::Ref<platform::ui::Label> getLable() const;

    Actions m_actions;
    platform::ui::Ref<platform::ui::TableView> _tableView;
    std::optional<std::array<std::string, 4>> _arrStoreQuery;
    bool FirstLogin { false };
    std::string _retMsg;
    std::string _expire;
    int32_t _userStatus { 1 };
    int32_t userPushButton { 0 };
    int64_t _integralNumber { 0 };
    int32_t _showMe { 0 };
    std::map<std::string, std::string> _dicNames;
    std::vector<CountQueryReply::Service> _storeArray;
    platform::ui::Ref<platform::ui::ActionSheet> m_sheet;
    std::shared_ptr<bool> m_alive;
};

}
