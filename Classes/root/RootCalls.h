// Calls at the root: every screen places a call through VOIPMakeCall, which
// normalises the number, applies the fixed rules (area code, the service
// assistant, the review accounts, the phone binding, free calls to
// strangers) and then the user's call-mode preference:
//
//   callMode | long press | friend | action
//   ---------+------------+--------+-------------------------------------
//   any      | yes        | y / n  | ask sheet, friend / not-a-friend kind
//   0        | no         | any    | automatic call
//   1        | no         | y / n  | ask sheet, friend / not-a-friend kind
//   2        | no         | no     | direct call
//   3        | no         | no     | callback call
//   2, 3     | no         | yes    | the three-button sheet (free, paid, phone)
//   other    | no         | any    | nothing
//
// It also answers incoming free-call requests (busy, repeat, answer), offers
// paid calls when a free-call peer is offline, runs the review accounts'
// direct-call offer and keeps the month-offline reminder. The call screen is
// reached only through the call entries of RootHooks. Main thread only.
#pragma once

#include "Classes/common/NatRequest.h"
#include "Classes/shell/ScreenArgs.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace murrex {

struct RootHooks;
class RootImClient;

// The call-type sheets.
enum class CallSheetKind {
    AskFriend,      // "免费电话", "Murrex直拨(需Zorbit)", "Murrex回拨(需Zorbit)", "手机呼出"
    AskNotFriend,   // "Murrex直拨(需Zorbit)", "Murrex回拨(需Zorbit)", "自动选择直拨回拨", "手机呼出"
    SingleModeFriend, // "免费电话", "拨打对方电话(需Zorbit)", "手机呼出"
};

class RootCalls final : public platform::ui::ActionSheetDelegate, public platform::ui::AlertViewDelegate {
public:
    static constexpr int kHelpPanelTag = 120;
    static constexpr int kHelpButtonTag = 110;
    static constexpr int kPeerOfflineSheetTag = 529;
    static constexpr int kReviewAlertTag = 530;
    static constexpr const char* kHelpCountKey = "dirAndCallShowTipCount";
    static constexpr const char* kMonthNoticeKey = "A_month_off_line_notice";

    struct Env {
        RootHooks* hooks { nullptr };
        RootImClient* im { nullptr };
        std::function<bool()> netAvailable;
        std::function<void(const std::string&)> showMessage;
        std::function<bool(std::string_view showName, const ScreenArgs& args)> show;
        std::function<platform::ui::View*()> hostView;
        std::function<bool()> isNewUser;
        // "wifi" when the phone is on Wi-Fi; default the platform's answer.
        std::function<bool()> onWifi;
    };

    explicit RootCalls(Env env);
    ~RootCalls() override;

    void setIm(RootImClient* im) { m_env.im = im; }

    void VOIPMakeCall(const std::string& number, bool longPress);
    void VOIPMakeCall2(const std::string& number, bool longPress);

    void onNatRequest(const NatRequest& request);
    void showP2PUserOffLineAS(const std::string& number);

    // Review accounts: observe the free-call session's fallback notice.
    void addShenHeCode();
    void onP2PGotoDirectCall(const std::string& text);
    void ShowMessageCallNumber(const std::string& text, const std::string& number);

    // Replaces the month-offline reminder; returns the delay in seconds.
    int64_t addMonthNoti();
    // The delay from a local time of day to 14:00 thirty days later.
    static int64_t monthNoticeDelay(int hour, int minute, int second);

    // The call-type sheet shown now (tests), its kind, and the help toggle.
    platform::ui::ActionSheet* dialActionSheet() const { return m_dialActionSheet.get(); }
    CallSheetKind sheetKind() const { return m_sheetKind; }
    platform::ui::ActionSheet* peerOfflineSheet() const { return m_offlineSheet.get(); }
    platform::ui::AlertView* reviewAlert() const { return m_reviewAlert.get(); }
    void onShowHelp();
    bool helpShown() const { return m_bShowHelp; }
    const std::string& peerNumber() const { return m_peerNunmber; }

    // ActionSheetDelegate
    void willPresentActionSheet(platform::ui::ActionSheet& sheet) override;
    void actionSheetDidDismiss(platform::ui::ActionSheet& sheet, int index) override;
    // AlertViewDelegate
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;

private:
    // Steps shared by both entries; false when the call was handled or
    // redirected. The number comes back with the area code applied.
    bool prepare(std::string& number, bool longPress);
    void decide(bool longPress, bool isFriend);
    void showSheet(CallSheetKind kind);
    void freeCallFromSheet(bool byIdToo);
    void onCloseTimer(const std::string& text);

    Env m_env;
    std::string m_peerNunmber;
    bool m_bCallNumIsFriend { false };
    bool m_LongPressOption { false };
    bool m_bShowHelp { false };
    CallSheetKind m_sheetKind { CallSheetKind::AskFriend };
    platform::ui::Ref<platform::ui::ActionSheet> m_dialActionSheet;
    platform::ui::Ref<platform::ui::ActionSheet> m_offlineSheet;
    platform::ui::Ref<platform::ui::AlertView> m_reviewAlert;
    std::string m_offlineNumber;
    std::string m_reviewNumber;
    platform::ScopedTimer m_reviewTimer;
    platform::ObserverScope m_reviewObserver;
    bool m_reviewObserving { false };
};

}
