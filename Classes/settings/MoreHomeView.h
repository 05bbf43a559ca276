// The More tab's page: a head row (head image, name, service number,
// membership badges) and the rows that open the wallet, coupons, recharge,
// privileges, points exchange, sharing, the free-Zorbit page, feedback,
// settings and about screens, chosen by the show-me flag, the review
// accounts and the sex flag. Each showing of the tab refreshes the
// services record into the settings record and checks the game centre,
// whose answer can rename the free-Zorbit row into a partner application's
// row.
#pragma once

#include "Classes/settings/MoreRows.h"
#include "Classes/profile/UserProfessionObj.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/webapi/CommRequestSEL.h"
#include "Classes/widgets/CommVC.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <optional>
#include <string>

namespace murrex {

class MoreCell;

class MoreHomeView final : public CommVC,
                           public platform::ui::TableViewDataSource,
                           public platform::ui::TableViewDelegate {
public:
    explicit MoreHomeView(ScreenContext context);
    ~MoreHomeView() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void sendRequest();
    void initTableViewElement();
    void NF_RefreshShowMeFlag();
    void updatePrivilege() { reload(); }
    // The own profile came or changed: the head row, and the rows that hang
    // on the own sex when it is not the one they were laid out for.
    void updateNameAndHead();
    void refreshFeedBackStatus() { reload(); }
    void refreshHeadInfo();
    void replaceTitle(const std::string& title);
    // The services reply of the account that asked (ACCOUNT): its marks
    // and balances go into that account's settings only while it is in use.
    void getGoldSucess(const std::string& data, const platform::UserHandle& account);
    void getGoldFail(const std::string&) { }
    // The game centre's answer (on the main thread): a reply naming a
    // partner application renames the free-Zorbit row.
    void gameCenterAnswered(const std::string& reply);
    // The partner-application steps of the row "疯狂赚Zorbit".
    void partnerApplicationSteps(platform::ui::IndexPath indexPath);
    // A tap on the row with that title.
    void tapRow(const std::string& title, platform::ui::IndexPath indexPath);

    const RowSections& moreDataDic() const { return m_moreDataDic; }
    int32_t showMe() const { return _showMe; }
    platform::ui::TableView* tableView() const { return _tableView.get(); }

    int numberOfSections(platform::ui::TableView&) override { return int(m_moreDataDic.size()); }
    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override { return indexPath.section == 0 ? 79 : 44; }
    double heightForHeader(platform::ui::TableView&, int) override { return 0.01; }
    double heightForFooter(platform::ui::TableView&, int) override { return 15; }
    platform::ui::Ref<platform::ui::View> viewForFooter(platform::ui::TableView&, int) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;

private:
    void reload();
    void show(const char* name);
    platform::ui::Ref<platform::ui::TableViewCell> headRow();
    void drawRow(MoreCell& cell, const std::string& title);

    ScreenContext m_context;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    platform::ui::Ref<platform::ui::TableView> _tableView;
    RowSections m_moreDataDic;
    uint8_t m_layoutSex { 1 };
    int32_t _showMe { 0 };
    std::string itunesURL;
    std::optional<platform::ui::IndexPath> selectIndexPath;
    std::unique_ptr<CommRequestSEL> requestSEL;
    UserProfessionXmlParser userProfessionXML;
    std::optional<UserProfessionObj> userProfessionObj;
    platform::ObserverScope m_observers;
};

}
