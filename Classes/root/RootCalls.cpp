// Calls at the root.
#include "Classes/root/RootCalls.h"

#include "Classes/common/FixedText.h"
#include "Classes/common/ReviewAccounts.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/PushState.h"
#include "Classes/root/RootHooks.h"
#include "Classes/root/RootImClient.h"
#include "Classes/webapi/NetworkHelpers.h"
#include "Classes/webapi/PhoneNumber.h"

#include "platform/device/LocalNotificationCenter.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <cstdlib>
#include <ctime>

namespace murrex {

using platform::ui::ActionSheet;
using platform::ui::make;
using platform::ui::Rect;
using platform::ui::Ref;

namespace {

constexpr const char* kAssistantNumber = "80000";
constexpr const char* kP2PGotoVoipCall = "nfP2Pgotovoipcall";
constexpr int kUserBusy = 1;

// Rows follow the order of CallSheetKind, and the position of a title in its row is the index that
// actionSheetDidDismiss switches on, so the three must change together. The null pads the last row
// to four, and showSheet leaves it out.
const char* const kSheetButtons[3][4] = {
    { "免费电话", "Murrex直拨(需Zorbit)", "Murrex回拨(需Zorbit)", "手机呼出" },
    { "Murrex直拨(需Zorbit)", "Murrex回拨(需Zorbit)", "自动选择直拨回拨", "手机呼出" },
    { "免费电话", "拨打对方电话(需Zorbit)", "手机呼出", nullptr },
};

// Collects references before anything is changed, so onShowHelp can remove the views without
// altering the list it is walking.
std::vector<Ref<platform::ui::View>> subviewsWithTag(platform::ui::View& parent, int tag)
{
    std::vector<Ref<platform::ui::View>> out;
    for (const auto& view : parent.subviews())
        if (view->tag() == tag)
            out.push_back(view);
    return out;
}

// The sheet's title reads on the sheet's own colour, not on the dimmed
// screen behind it.
void giveTitleBackground(ActionSheet& sheet)
{
    sheet.setBackgroundColor(platform::ui::Color::white(0.86));
    sheet.setCornerRadius(4);
}

// What the help panel says when the dial pad offers none.
Ref<platform::ui::View> plainHelpPanel(Rect frame)
{
    auto panel = make<platform::ui::View>(frame);
    panel->setBackgroundColor(platform::ui::Color::rgb(0, 0, 0, 0.82));
    auto text = make<platform::ui::Label>(Rect(12, 8, frame.width() - 48, frame.height() - 16));
    text->setNumberOfLines(0);
    text->setFont(platform::ui::Font(13));
    text->setTextColor(platform::ui::Color::white(1));
    text->setText("免费电话：双方都用Murrex，走网络不花钱\n直拨：网络打到对方手机，按分钟扣Zorbit\n"
                  "回拨：系统先打给你，接听后再接通对方\n手机呼出：用手机自己的话费拨打");
    panel->addSubview(text);
    return panel;
}

}

RootCalls::RootCalls(Env env)
    : m_env(std::move(env))
{
}

RootCalls::~RootCalls()
{
    // The sheets and the alert were given this object as their delegate and are reference counted,
    // so another holder may keep them longer than this object lives. Clearing the delegate stops a
    // late callback from reaching a destroyed object.
    for (auto* sheet : { m_dialActionSheet.get(), m_offlineSheet.get() })
        if (sheet)
            sheet->setDelegate(nullptr);
    if (m_reviewAlert)
        m_reviewAlert->setDelegate(nullptr);
}

// The order of the checks matters. An empty number and a missing network end the call first, the
// area code is settled before the number is stored or compared, and the phone binding comes last,
// so the assistant and the review accounts get their calls without a bound phone. The second
// parameter is not used.
bool RootCalls::prepare(std::string& number, bool)
{
    if (number.empty()) {
        if (m_env.showMessage)
            m_env.showMessage("呼叫的号码不能为空.");
        return false;
    }
    if (m_env.netAvailable && !m_env.netAvailable()) {
        if (m_env.showMessage)
            m_env.showMessage("网络不可用，请检查.");
        return false;
    }
    std::string areaCode = fixedString(g_settings.areaCode);
    // With area code "010" set, a number the helper takes for a local one, say "62345678", goes on
    // as "01062345678". With no area code set, the call stops here and the area code screen
    // receives the number as typed.
    if (isLocalNumberWithoutAreaCode(number)) {
        if (areaCode.empty()) {
            if (m_env.show)
                m_env.show("ShowAreaCodeView::", { number, true });
            return false;
        }
        number = areaCode + number;
    }
    // Kept in its final form because the sheets are answered later: decide, freeCallFromSheet and
    // actionSheetDidDismiss all call this member, not the typed text. A call refused above leaves
    // the previous number in place.
    m_peerNunmber = number;
    RootHooks* hooks = m_env.hooks;
    if (number == kAssistantNumber) {
        if (hooks && hooks->startDirectCall)
            hooks->startDirectCall(number);
        return false;
    }
    // Review accounts are served entirely in this block, a free call when the number belongs to a
    // friend and a direct call otherwise. They therefore never reach the binding check, the call
    // mode or a sheet.
    if (isReviewAccount(fixedString(g_settings.account))) {
        if (isLocalNumberWithoutAreaCode(number)) {
            if (areaCode.empty()) {
                if (m_env.show)
                    m_env.show("ShowAreaCodeView::", { number, true });
            } else if (hooks && hooks->startDirectCall)
                hooks->startDirectCall(areaCode + number);
            return false;
        }
        auto record = hooks && hooks->findFriend ? hooks->findFriend(number) : std::nullopt;
        if (record) {
            if (hooks->startFreeCall)
                hooks->startFreeCall(*record, false);
        } else if (hooks && hooks->startDirectCall)
            hooks->startDirectCall(number);
        return false;
    }
    if (!g_settings.phoneBound) {
        if (m_env.show)
            m_env.show("ShowBindView", {});
        return false;
    }
    return true;
}

// Looks the number up as a friend's number first, then as a user id, and may start a free call at
// once without consulting the call mode. VOIPMakeCall2 does neither the id lookup nor this
// shortcut.
void RootCalls::VOIPMakeCall(const std::string& typed, bool longPress)
{
    std::string number = typed;
    if (!prepare(number, longPress))
        return;
    RootHooks* hooks = m_env.hooks;
    std::optional<FriendInfo> record = hooks && hooks->findFriend ? hooks->findFriend(number) : std::nullopt;
    if (!record && hooks && hooks->findFriendById) {
        char* end = nullptr;
        unsigned long uid = std::strtoul(number.c_str(), &end, 10);
        // The text counts as an id only when strtoul consumed all of it and the value fits 32 bits
        // without being zero: "123" is looked up as 123, while "123#" stops at the '#' and "0" is
        // no id.
        if (end && *end == 0 && uid > 0 && uid <= 0xffffffffUL)
            record = hooks->findFriendById(uint32_t(uid));
    }
    m_bCallNumIsFriend = record.has_value();
    // Free calls to strangers and to users who hide their number, unless
    // the number is the address book's.
    if (record && (record->stranger || record->markInteger1)) {
        // A record can only have come from a hook, so hooks is not null here. When the
        // inAddressBook hook is not set, the number counts as unknown and the free call goes
        // ahead.
        bool known = hooks->inAddressBook && hooks->inAddressBook(fixedString(record->username));
        if (!known) {
            if (hooks->startFreeCall)
                hooks->startFreeCall(*record, false);
            return;
        }
    }
    decide(longPress, m_bCallNumIsFriend);
}

void RootCalls::VOIPMakeCall2(const std::string& typed, bool longPress)
{
    std::string number = typed;
    if (!prepare(number, longPress))
        return;
    // The typed number is looked up again rather than taking the friend flag
    // of an earlier, unrelated call, so a non-friend never gets the free-call
    // sheet.
    RootHooks* hooks = m_env.hooks;
    auto record = hooks && hooks->findFriend ? hooks->findFriend(number) : std::nullopt;
    m_bCallNumIsFriend = record.has_value();
    decide(longPress, m_bCallNumIsFriend);
}

// Expects prepare to have succeeded, since the calls started here use m_peerNunmber. A long press
// overrides the call mode and always asks.
void RootCalls::decide(bool longPress, bool isFriend)
{
    // Remembered for actionSheetDidDismiss, which needs it to tell a four-button sheet from the
    // three-button one when the call mode is 2 or 3.
    m_LongPressOption = longPress;
    RootHooks* hooks = m_env.hooks;
    if (longPress) {
        showSheet(isFriend ? CallSheetKind::AskFriend : CallSheetKind::AskNotFriend);
        return;
    }
    switch (g_settings.callMode) {
    case 0:
        if (hooks && hooks->startAutoCall)
            hooks->startAutoCall(m_peerNunmber);
        break;
    case 1:
        showSheet(isFriend ? CallSheetKind::AskFriend : CallSheetKind::AskNotFriend);
        break;
    case 2:
        if (isFriend)
            showSheet(CallSheetKind::SingleModeFriend);
        else if (hooks && hooks->startDirectCall)
            hooks->startDirectCall(m_peerNunmber);
        break;
    case 3:
        if (isFriend)
            showSheet(CallSheetKind::SingleModeFriend);
        else if (hooks && hooks->startCallBack)
            hooks->startCallBack(m_peerNunmber);
        break;
    default:
        break;
    }
}

void RootCalls::showSheet(CallSheetKind kind)
{
    std::vector<std::string> buttons;
    for (const char* title : kSheetButtons[int(kind)])
        if (title)
            buttons.emplace_back(title);
    // A replaced sheet may still be dismissed later; without its delegate it can no longer report
    // a choice that would be applied to the new number.
    if (m_dialActionSheet)
        m_dialActionSheet->setDelegate(nullptr);
    m_sheetKind = kind;
    m_bShowHelp = false;
    // Stored before it is shown, because willPresentActionSheet compares the sheet's address with
    // this member and ignores any other sheet.
    m_dialActionSheet = make<ActionSheet>("请选择", this, "取消", "", std::move(buttons));
    giveTitleBackground(*m_dialActionSheet);
    m_dialActionSheet->showInView(m_env.hostView ? m_env.hostView() : nullptr);
}

// Adds the help button to a call-type sheet and opens the help panel unasked on the first three
// showings. The offline sheet has the same delegate but is turned away by the address check.
void RootCalls::willPresentActionSheet(ActionSheet& sheet)
{
    if (&sheet != m_dialActionSheet.get())
        return;
    auto& defaults = platform::UserDefaults::standard();
    int64_t shown = defaults.integer(kHelpCountKey);
    // The count is kept in the user defaults, so it carries over between runs: it goes 0, 1, 2, 3,
    // and from the fourth sheet on the panel opens only by the button.
    if (shown < 3) {
        onShowHelp();
        defaults.set(kHelpCountKey, platform::PlistValue(shown + 1));
        defaults.synchronize();
    }
    auto help = make<platform::ui::Button>(platform::ui::ButtonType::Custom);
    // At the title's right end, inside the sheet (8 points in from each of
    // the screen's edges).
    double sheetWidth = platform::ui::Screen::main().bounds().width() - 16;
    // On a screen 320 points wide the sheet is 304 wide, so the button starts at 267 and ends at
    // 293, 11 points short of the sheet's right edge.
    help->setFrame(Rect(sheetWidth - 37, 9, 26, 26));
    help->setImage(platform::ui::Image::named("dial_help_n_1.png"), platform::ui::ControlState::Normal);
    help->setImage(platform::ui::Image::named("dial_help_h_1.png"), platform::ui::ControlState::Highlighted);
    help->setTag(kHelpButtonTag);
    help->addAction(platform::ui::ControlEvent::TouchUpInside, [this](platform::ui::Control&) { onShowHelp(); });
    sheet.addSubview(help);
    sheet.bringSubviewToFront(help.get());
}

// A toggle driven by m_bShowHelp: one call adds the panel, the next removes it. showSheet resets
// the flag, since a new sheet starts without a panel.
void RootCalls::onShowHelp()
{
    ActionSheet* sheet = m_dialActionSheet.get();
    if (!sheet)
        return;
    if (m_bShowHelp) {
        for (auto& view : subviewsWithTag(*sheet, kHelpPanelTag))
            view->removeFromSuperview();
        m_bShowHelp = false;
        return;
    }
    // Above the sheet, as wide as it (it stands 8 points in from the
    // screen's edges), so that the title and the help button stay in view;
    // tall enough for the whole help text above its arrow.
    Rect frame(0, -172, platform::ui::Screen::main().bounds().width() - 16, 168);
    RootHooks* hooks = m_env.hooks;
    // The hook may be unset or may return null; both lead to the plain text panel.
    Ref<platform::ui::View> panel = hooks && hooks->makeDialHelpView ? hooks->makeDialHelpView(frame) : nullptr;
    if (!panel)
        panel = plainHelpPanel(frame);
    // Frame and tag are set whoever made the panel. The tag is how the next toggle and the
    // dismissal find it again.
    panel->setFrame(frame);
    panel->setTag(kHelpPanelTag);
    sheet->addSubview(panel);
    if (auto* button = sheet->viewWithTag(kHelpButtonTag))
        sheet->bringSubviewToFront(button);
    m_bShowHelp = true;
}

// Looks the friend up afresh, since only the number was kept while the sheet was open. With
// byIdToo the number may also be a user id, under the same limits as in VOIPMakeCall. If no record
// is found, no call is started.
void RootCalls::freeCallFromSheet(bool byIdToo)
{
    RootHooks* hooks = m_env.hooks;
    if (!hooks)
        return;
    std::optional<FriendInfo> record = hooks->findFriend ? hooks->findFriend(m_peerNunmber) : std::nullopt;
    if (!record && byIdToo && hooks->findFriendById) {
        char* end = nullptr;
        unsigned long uid = std::strtoul(m_peerNunmber.c_str(), &end, 10);
        if (end && *end == 0 && uid > 0 && uid <= 0xffffffffUL)
            record = hooks->findFriendById(uint32_t(uid));
    }
    if (record && hooks->startFreeCall)
        hooks->startFreeCall(*record, false);
}

// Serves both sheets, told apart by address. The offline sheet passes its choice to a hook; for
// the call-type sheet, the meaning of a button index depends on which set of titles was shown.
void RootCalls::actionSheetDidDismiss(ActionSheet& sheet, int b)
{
    // The panel is placed above the sheet's top edge, outside its bounds, and is hidden here
    // whichever button was pressed.
    for (auto& view : subviewsWithTag(sheet, kHelpPanelTag))
        view->setHidden(true);
    RootHooks* hooks = m_env.hooks;
    auto call = [&](const std::function<void(const std::string&)>& entry) {
        if (entry)
            entry(m_peerNunmber);
    };
    if (&sheet == m_offlineSheet.get()) {
        // The number is copied and the member cleared before the hook runs, so the hook may lead
        // to a new offline sheet without that one being wiped afterwards. The sheet reference must
        // not be used after this point.
        std::string number = m_offlineNumber;
        m_offlineSheet = nullptr;
        // The hook gets 0 for direct, 1 for callback, and -1 for cancel or anything else.
        if (hooks && hooks->offlinePeerChoice)
            hooks->offlinePeerChoice(number, b == 0 || b == 1 ? b : -1);
        return;
    }
    if (&sheet != m_dialActionSheet.get())
        return;
    m_bShowHelp = false;
    // Cancelling places no call. Titles are counted from 0, so a negative index is not a button
    // either.
    if (b == sheet.cancelButtonIndex() || b < 0)
        return;
    // Holds the sheet alive to the end of the method: a call hook below may bring up another
    // sheet, which replaces m_dialActionSheet while the sheet reference is still needed.
    auto keep = m_dialActionSheet;
    // Mode 1 and a long press both show a four-button sheet, whose kind then decides what each
    // index means. Otherwise only the three-button friend sheet can have been shown.
    if (hooks && (g_settings.callMode == 1 || m_LongPressOption)) {
        bool newUser = m_env.isNewUser && m_env.isNewUser();
        if (m_sheetKind == CallSheetKind::AskFriend) {
            switch (b) {
            case 0: freeCallFromSheet(true); break;
            case 1: call(hooks->startDirectCall); break;
            case 2:
                if (hooks->startCallBack)
                    hooks->startCallBack(m_peerNunmber);
                break;
            case 3: call(hooks->startSystemDial); break;
            }
        } else {
            switch (b) {
            case 0:
                if (newUser)
                    platform::Analytics::shared().event("newDirectCall");
                call(hooks->startDirectCall);
                break;
            case 1:
                if (newUser)
                    platform::Analytics::shared().event("newCallBack");
                if (hooks->startCallBack)
                    hooks->startCallBack(m_peerNunmber);
                break;
            case 2: {
                if (newUser)
                    platform::Analytics::shared().event("newAutoCall");
                // Automatic choice: on Wi-Fi the automatic call is used, on other networks the
                // callback. The Env function, when set, takes the place of the platform's answer.
                bool wifi = m_env.onWifi ? m_env.onWifi() : isWifiActive();
                if (wifi)
                    call(hooks->startAutoCall);
                else if (hooks->startCallBack)
                    hooks->startCallBack(m_peerNunmber);
                break;
            }
            case 3: call(hooks->startSystemDial); break;
            }
        }
    } else if (hooks && m_bCallNumIsFriend) {
        switch (b) {
        case 0: freeCallFromSheet(false); break;
        case 1:
            // The middle button has one title for two kinds of paid call; the mode picks direct
            // for 2 and callback for 3.
            if (g_settings.callMode == 2)
                call(hooks->startDirectCall);
            else if (g_settings.callMode == 3 && hooks->startCallBack)
                hooks->startCallBack(m_peerNunmber);
            break;
        case 2: call(hooks->startSystemDial); break;
        }
    }
    // Cleared only if it is still the sheet that was answered, so that a newer one put up by a
    // call hook keeps its delegate.
    if (m_dialActionSheet.get() == &sheet) {
        m_dialActionSheet->setDelegate(nullptr);
        m_dialActionSheet = nullptr;
    }
}

void RootCalls::showP2PUserOffLineAS(const std::string& number)
{
    if (m_offlineSheet)
        m_offlineSheet->setDelegate(nullptr);
    // Kept apart from m_peerNunmber, so a call prepared while this sheet is open does not change
    // the number it offers.
    m_offlineNumber = number;
    m_offlineSheet = make<ActionSheet>("对方不在线，建议您用Zorbit呼叫对方", this, "取消", "",
        std::vector<std::string> { "直拨(需Zorbit)", "回拨(需Zorbit)" });
    giveTitleBackground(*m_offlineSheet);
    m_offlineSheet->setTag(kPeerOfflineSheetTag);
    m_offlineSheet->setAccessibilityLabel(number);
    m_offlineSheet->show();
}

// Sorts a request by the call screen's state. During an ordinary call, a request whose special is
// not 1 is answered again if it repeats the current call and otherwise refused as busy. All other
// requests are answered, and then go to the true-heart hook, to a new incoming call, or no
// further.
void RootCalls::onNatRequest(const NatRequest& incoming)
{
    // Only the copy is used: the IM client reuses its record.
    const NatRequest request = incoming;
    RootHooks* hooks = m_env.hooks;
    bool screen = hooks && hooks->callScreenExists && hooks->callScreenExists();
    bool trueHeart = screen && hooks->callIsTrueHeart && hooks->callIsTrueHeart();
    std::string channel = fixedString(request.channel);
    if (screen && !trueHeart && request.special != 1) {
        // The same channel means the peer is repeating the request of the call already on screen,
        // so it gets the answer once more instead of a busy reply.
        bool repeat = hooks->isSameCallRequest && hooks->isSameCallRequest(channel);
        if (!repeat) {
            if (m_env.im)
                m_env.im->SendAudioReply(fixedString(request.buddyName), kUserBusy, channel, request.sequence);
            return;
        }
        if (m_env.im)
            m_env.im->SendAudioAnswer(request);
        return;
    }
    if (m_env.im)
        m_env.im->SendAudioAnswer(request);
    // A caller may ask for a silent ring; the call still waits for the
    // user to take it.
    if (fixedString(request.ring) == "false")
        setRingSilenced(true);
    if (screen) {
        // With a call screen up, no second one is started. Only a request with special equal to 1,
        // arriving during a true-heart call, is passed on to it.
        if (trueHeart && request.special == 1 && hooks->receiveTrueHeart)
            hooks->receiveTrueHeart(request);
        return;
    }
    if (hooks && hooks->startIncomingCall)
        hooks->startIncomingCall(request);
}

// ---- review accounts

void RootCalls::addShenHeCode()
{
    // Observes at most once, however often this is called, and only if the account signed in at
    // that moment is a review account. The flag is not set for other accounts, so a later call can
    // still start observing.
    if (m_reviewObserving || !isReviewAccount(fixedString(g_settings.account)))
        return;
    m_reviewObserving = true;
    m_reviewObserver.observe(kP2PGotoVoipCall, [this](const platform::Notification& n) { onP2PGotoDirectCall(n.text()); });
}

void RootCalls::onP2PGotoDirectCall(const std::string& text)
{
    // Each notice restarts the one-second wait, so of several arriving within a second only the
    // last leads to an alert.
    m_reviewTimer.invalidate();
    m_reviewTimer = platform::RunLoop::main().runAfter(std::chrono::seconds(1), [this, text] { onCloseTimer(text); });
}

void RootCalls::onCloseTimer(const std::string& text)
{
    // The text is a kind and a number joined by '#': "2#123" gives kind "2" and number "123".
    // Without a '#', the whole text is the kind and the number is empty. Kinds other than "1" and
    // "2" show nothing.
    auto hash = text.find('#');
    std::string kind = text.substr(0, hash);
    std::string number = hash == std::string::npos ? std::string() : text.substr(hash + 1);
    if (kind == "1")
        ShowMessageCallNumber("对方暂时无法接通，是否直接呼叫对方手机", number);
    else if (kind == "2")
        ShowMessageCallNumber("对方无应答，是否直接呼叫对方手机", number);
}

void RootCalls::ShowMessageCallNumber(const std::string& text, const std::string& number)
{
    if (m_reviewAlert)
        m_reviewAlert->setDelegate(nullptr);
    // Held until the alert is answered; a newer alert overwrites it, which is why the older alert
    // loses its delegate first.
    m_reviewNumber = number;
    m_reviewAlert = make<platform::ui::AlertView>("Murrex提示您", text, this, "取消", std::vector<std::string> { "确定" });
    m_reviewAlert->setTag(kReviewAlertTag);
    m_reviewAlert->setAccessibilityLabel(number);
    m_reviewAlert->show();
}

void RootCalls::alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index)
{
    if (alert.tag() != kReviewAlertTag || index == alert.cancelButtonIndex())
        return;
    RootHooks* hooks = m_env.hooks;
    // Goes straight to the hook with the notice's number, past prepare and decide, so no area code
    // is added and the call mode plays no part.
    if (hooks && hooks->startDirectCall)
        hooks->startDirectCall(m_reviewNumber);
}

// ---- month-offline reminder

int64_t RootCalls::monthNoticeDelay(int hour, int minute, int second)
{
    // Works out the time left to the next 14:00, borrowing an hour when the minutes are negative.
    // At 09:15:20 this gives 5 h and -15 min, hence 4 h 45 min, or 17100 s; less 20 s and plus the
    // thirty days (2592000 s) the result is 2609080.
    int h = 14 - hour;
    int m = 0 - minute;
    if (m < 0) {
        m += 60;
        h -= 1;
    }
    // Past 14:00 today, so the target is tomorrow: 15:20 gives -2 h 40 min after the borrow, then
    // 22 h 40 min.
    if (h < 0)
        h += 24;
    // During the minute of 14:00 itself the difference is zero, and a full day is used instead.
    // Without this, subtracting the seconds would put the time slightly before the thirty days.
    if (h < 1 && m < 1) {
        h = 24;
        m = 0;
    }
    return int64_t(h) * 3600 + int64_t(m) * 60 - second + 2'592'000;
}

int64_t RootCalls::addMonthNoti()
{
    auto& center = platform::LocalNotificationCenter::shared();
    for (const auto& notification : center.scheduled()) {
        center.cancel(notification.id);
        auto key = notification.userInfo.find("key");
        if (key != notification.userInfo.end() && key->second.string() && *key->second.string() == kMonthNoticeKey)
            break;
    }
    platform::WallTime now = platform::wallNow();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    // The delay is computed from the local time of day, so the reminder is aimed at 14:00 where
    // the user is. The same now serves as the base of fireDate below, which keeps the two
    // consistent.
    std::tm local {};
    localtime_r(&t, &local);
    int64_t delay = monthNoticeDelay(local.tm_hour, local.tm_min, local.tm_sec);
    platform::LocalNotification notice;
    notice.alertBody = "下载精品软件送Zorbit金币，可兑换手机话费";
    // The key marks the notification as this reminder, and the loop above looks for it on the next
    // call.
    notice.userInfo["key"] = platform::PlistValue(std::string(kMonthNoticeKey));
    notice.fireDate = now + std::chrono::seconds(delay);
    notice.repeat = platform::RepeatInterval::Month;
    center.schedule(std::move(notice));
    platform::logInfo("root", std::to_string(delay));
    return delay;
}

}
