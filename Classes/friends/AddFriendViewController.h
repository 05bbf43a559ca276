// The add-friend menu: search a number, invite by SMS, match the address
// book against the service, or meet new people in the discover tab.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>

namespace murrex {

class AddFriendViewController : public platform::ui::ViewController,
                                public platform::ui::TableViewDataSource,
                                public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kRowTitles[4] = { "搜索号码", "短信分享", "匹配联系人好友", "认识新朋友" };
    static constexpr const char* kRowIcons[4] = { "searchPhoneNum.png", "messageInvite.png", "uploadAB_n.png", "add_friend_enter_scene_n.png" };
    static constexpr double kUploadWaitSeconds = 2.0;

    AddFriendViewController() = default;
    ~AddFriendViewController() override;

    // Row actions (set by whoever shows the menu).
    std::function<void()> onSearchNumber;
    std::function<void()> onInviteBySms;
    // The address-book upload (full, then the roster again); returns
    // whether an upload was started, and then calls done with whether the
    // service took the contacts.
    std::function<bool(std::function<void(bool uploaded)> done)> onUploadAddressBook;
    std::function<void()> onDiscover;
    std::function<void()> onGoBack;
    // HUD: waiting text, then the result.
    std::function<void(const std::string& text)> onHudWaiting;
    std::function<void(bool success, const std::string& text)> onHudResult;

    void processUpload();
    platform::ui::TableView* tableView() const { return m_table.get(); }

    void loadView() override;
    void viewDidLoad() override;
    int numberOfRows(platform::ui::TableView&, int) override { return 4; }
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;

private:
    platform::ui::Ref<platform::ui::TableView> m_table;
    platform::ScopedTimer m_hideTimer;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
