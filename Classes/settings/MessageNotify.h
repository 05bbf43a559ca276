// The notification settings: a sound and a vibration for new messages and
// the voice-message playback route (local, saved at once), and the
// ad-message switch, which the service must accept before it is stored.
#pragma once

#include "Classes/shell/ScreenContext.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/CommRequestSEL.h"
#include "Classes/widgets/NavigationBar2.h"

#include "platform/foundation/UserHandle.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace murrex {

class DialCfgCell;

// The ad-message switch's entry in the account's log of unanswered changes
// (ChangeLog.h): kind and subject, argument "receive" ("1" or "0").
inline constexpr const char* kAdMessagesChange = "ad-messages";

class MessageNotify final : public platform::ui::ViewController,
                            public platform::ui::TableViewDataSource,
                            public platform::ui::TableViewDelegate {
public:
    explicit MessageNotify(ScreenContext context);
    ~MessageNotify() override;

    void loadView() override;
    void viewDidLoad() override;

    void onMuteSwitch();
    void onVibrateSwitch();
    void changeOnPushSwitch();
    // The service's answer to the ad-message switch ACCOUNT asked for: a
    // change it took is stored for that account alone.
    void onPustRequestSuccess(const std::string& data, const platform::UserHandle& account);
    // What the service's answer keeps for ACCOUNT, which asked to RECEIVE
    // ad messages or not, with or without this screen: whether it took it.
    static bool keepPushAnswer(const std::string& data, bool receive, const platform::UserHandle& account);
    void showPushAnswer(bool accepted);
    // No answer came (a time-out): the switch stays as asked, its change
    // waits in the account's log.
    void showPushWaiting();
    void onPushFail();
    // The service's answer to the switch: taken, refused or not known.
    static ChangeOutcome pushOutcome(const std::optional<std::string>& data);
    // Sends a switch of ACCOUNT's log again (its sign-in).
    static void resendPushSwitch(const platform::UserHandle& account, const LoggedChange& entry);
    // Whether the account in use receives ad messages: the switch waiting
    // in its log, else the stored choice.
    static bool receivesAdMessages();
    void onGoBack();

    platform::ui::Switch* switchMute() const { return _switchMute.get(); }
    platform::ui::Switch* switchVibrate() const { return _switchVibrate.get(); }
    platform::ui::Switch* switchPush() const { return _switchPush.get(); }
    platform::ui::TableView* tableView() const { return _tableView.get(); }

    int numberOfSections(platform::ui::TableView&) override { return 3; }
    int numberOfRows(platform::ui::TableView&, int section) override { return section == 2 ? 1 : 2; }
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 40; }
    double heightForHeader(platform::ui::TableView&, int) override { return 35; }
    double heightForFooter(platform::ui::TableView&, int) override { return 0.01; }
    platform::ui::Ref<platform::ui::View> viewForHeader(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::View> viewForFooter(platform::ui::TableView&, int) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;

private:
    platform::ui::Ref<platform::ui::TableViewCell> switchRow(const char* text, platform::ui::Ref<platform::ui::Switch>& sw, bool on,
        void (MessageNotify::*action)());

    ScreenContext m_context;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    platform::ui::Ref<NavigationBar2> nav2;
    platform::ui::NavigationItem _navItem;
    platform::ui::Ref<platform::ui::TableView> _tableView;
    platform::ui::Ref<platform::ui::Switch> _switchMute;
    platform::ui::Ref<platform::ui::Switch> _switchVibrate;
    platform::ui::Ref<platform::ui::Switch> _switchPush;
    std::array<platform::ui::Ref<DialCfgCell>, 2> m_modeRows;
    std::unique_ptr<CommRequestSEL> sendRequest;
};

}
