/*
 * Shows the notification settings and stores what the user chooses. Sound, vibration and playback
 * mode go straight into the global settings record. The ad-message switch is sent to the service
 * as a logged change: pushOutcome sorts the reply, keepPushAnswer stores an accepted value for the
 * account that asked, and the screen is updated only if it and that account are still in use. A
 * change left in the log is sent again through resendPushSwitch, and receivesAdMessages lets such
 * a waiting change take precedence over the stored value.
 */
#include "Classes/settings/MessageNotify.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/AccountChange.h"
#include "platform/net/UrlEscape.h"

#include "Classes/calls/dial/AreaCodeView.h"
#include "Classes/calls/dial/DialCfgCell.h"
#include "Classes/settings/SettingsReplies.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/settings/SettingsScreenFrame.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

namespace {

// A switch left in a log by an earlier run or a signed-out account is sent
// again at its account's sign-in, with no screen to tell.
const bool g_adMessagesSender = [] {
    // The constant exists to run this call during static initialization, so the resend handler is
    // registered without any MessageNotify having been created.
    registerLoggedChangeKind(kAdMessagesChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        MessageNotify::resendPushSwitch(account, entry);
    });
    return true;
}();

// Indexed by section, so the order must match the sections built in cellForRow.
const char* const kHeaders[3] = { "接收新消息通知", "语音消息播放模式", "广告消息设置" };
// The index is also the value stored as voiceRoute: 0 is the loudspeaker, 1 the earpiece.
// Reordering the names would change the meaning of settings already saved.
const char* const kModes[2] = { "扬声器模式", "听筒模式" };

}

MessageNotify::MessageNotify(ScreenContext context)
    : m_context(context)
{
    setTitle("提醒设置");
}

MessageNotify::~MessageNotify()
{
    // The table refers back to this screen as data source and delegate, so both links are cut
    // before the screen goes. The table is null if loadView never ran.
    if (_tableView) {
        _tableView->setDataSource(nullptr);
        _tableView->setDelegate(nullptr);
    }
}

void MessageNotify::loadView()
{
    _tableView = settings::tableBelowBar(TableViewStyle::Grouped);
    nav2 = settings::placeBarAndContent(*this, _navItem, _tableView);
}

void MessageNotify::viewDidLoad()
{
    ViewController::viewDidLoad();
    std::weak_ptr<bool> alive = m_alive;
    settings::styleBarScreen(*view(), *nav2, _navItem, "提醒设置", m_alive, [this] { onGoBack(); });
    sendRequest = std::make_unique<CommRequestSEL>();
    _tableView->setScrollEnabled(false);
    _tableView->setBackgroundView(nullptr);
    _tableView->setBackgroundColor(Color::clear());
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
}

// Borrows an AreaCodeCell for its label only: its own switch and text field are hidden, and a new
// Switch becomes the accessory. The sw parameter refers to a member, so each call makes that
// member point to the newest control, which is the one the handlers read.
Ref<TableViewCell> MessageNotify::switchRow(const char* text, Ref<Switch>& sw, bool on, void (MessageNotify::*action)())
{
    auto cell = make<AreaCodeCell>("AreaCodeCell", m_context.web);
    cell->switchView()->setHidden(true);
    cell->textField()->setEnabled(false);
    cell->textField()->setHidden(true);
    cell->label()->setText(text);
    cell->label()->setTextColor(Color::black());
    cell->label()->setFont(Font::systemFont(16));
    cell->label()->sizeToFit();
    cell->label()->setFrame(Rect(15, 0, cell->label()->frame().width(), 40));
    sw = make<Switch>();
    // The state is set before the target is attached, so filling the row cannot run the action.
    sw->setOn(on);
    std::weak_ptr<bool> alive = m_alive;
    sw->addTarget(this, ControlEvent::ValueChanged, [this, alive, action](Control&) {
        if (alive.lock())
            (this->*action)();
    });
    cell->setAccessoryView(sw);
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    return cell;
}

Ref<TableViewCell> MessageNotify::cellForRow(TableView&, IndexPath indexPath)
{
    GlobalSettingsRecord record;
    {
        // The record is copied under the lock and the row is built from the copy. The lock must be
        // released before receivesAdMessages below, which takes the same mutex.
        std::lock_guard lock(globalSettingsMutex());
        record = g_settings;
    }
    if (indexPath.section == 0)
        return indexPath.row == 0 ? switchRow("声音", _switchMute, record.messageSound != 0, &MessageNotify::onMuteSwitch)
                                  : switchRow("震动", _switchVibrate, record.messageVibrate != 0, &MessageNotify::onVibrateSwitch);
    // The label says "do not receive", so the switch shows the opposite of the setting: receiving
    // ads means off.
    if (indexPath.section == 2)
        return switchRow("不接收广告消息", _switchPush, !receivesAdMessages(), &MessageNotify::changeOnPushSwitch);
    // The two mode rows are kept in m_modeRows instead of being made anew, so that didSelectRow
    // can change their icons without a reload. The & 1 keeps the index within the two entries.
    auto& row = m_modeRows[size_t(indexPath.row & 1)];
    if (!row)
        row = make<DialCfgCell>();
    row->labelText()->setText(kModes[indexPath.row & 1]);
    row->imageIcon()->setImage(Image::named(record.voiceRoute == indexPath.row ? "select_me.png" : "select_me_no.png"));
    row->contentView()->setBackgroundColor(Color::clear());
    auto selected = make<ImageView>(Image::named("cell_bg.png").stretchable(5, 50));
    selected->setFrame(row->bounds());
    row->setSelectedBackgroundView(selected);
    return row;
}

Ref<View> MessageNotify::viewForHeader(TableView&, int section)
{
    auto header = make<View>(Rect(0, 0, 320, 35));
    header->setBackgroundColor(Color::clear());
    auto label = make<Label>(Rect(15, 12, 290, 20));
    label->setText(kHeaders[section % 3]);
    label->setFont(Font::systemFont(14));
    label->setTextColor(Color::rgb(107, 107, 107));
    label->setBackgroundColor(Color::clear());
    header->addSubview(label);
    return header;
}

Ref<View> MessageNotify::viewForFooter(TableView&, int)
{
    auto footer = make<View>(Rect(0, 0, 320, 0.01));
    footer->setBackgroundColor(Color::clear());
    return footer;
}

void MessageNotify::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    if (indexPath.section != 1)
        return;
    const int mode = indexPath.row & 1;
    // The row number itself is the stored value. Tapping row 1 saves 1, and the loop then marks
    // row 1 and unmarks row 0; a row not built yet is skipped and reads the saved value when it is
    // made.
    updateGlobalSettings([mode](GlobalSettingsRecord& record) { record.voiceRoute = mode; });
    for (int i = 0; i < 2; ++i)
        if (m_modeRows[size_t(i)])
            m_modeRows[size_t(i)]->imageIcon()->setImage(Image::named(i == mode ? "select_me.png" : "select_me_no.png"));
}

void MessageNotify::onMuteSwitch()
{
    // On means that the sound plays, despite the method's name: the switch turned on stores 1.
    const bool on = _switchMute->isOn();
    updateGlobalSettings([on](GlobalSettingsRecord& record) { record.messageSound = on ? 1 : 0; });
}

void MessageNotify::onVibrateSwitch()
{
    const bool on = _switchVibrate->isOn();
    updateGlobalSettings([on](GlobalSettingsRecord& record) { record.messageVibrate = on ? 1 : 0; });
}

ChangeOutcome MessageNotify::pushOutcome(const std::optional<std::string>& data)
{
    // A reply without the result tag, such as an unrelated page, says nothing about the change. It
    // counts as Unknown rather than Refused, so the switch is not turned back.
    if (!data || data->find("<retVal>") == std::string::npos)
        return ChangeOutcome::Unknown;
    return setReceiveAccepted(*data) ? ChangeOutcome::Taken : ChangeOutcome::Refused;
}

void MessageNotify::changeOnPushSwitch()
{
    QHProgressHUD::shareInstance().showWating(*view(), "正在修改...");
    // Locked while the request runs, so a second change cannot start before the first is settled.
    // Each way of showing the result unlocks it again.
    _switchPush->setUserInteractionEnabled(false);
    // On: no ad messages (status 0); off: receive them (status 1).
    const bool receive = !_switchPush->isOn();
    std::weak_ptr<bool> alive = m_alive;
    // The switch waits in the asking account's log until the service
    // answers, and is kept for that account, through its handle, whether or
    // not this screen is still there when the answer comes.
    runLoggedChange(kAdMessagesChange, kAdMessagesChange, { { "receive", receive ? "1" : "0" } },
        [url = setReceiveUrl(receive)] { return httpGetSync(platform::escapeUrlText(url)); }, pushOutcome,
        [this, alive, receive](const std::optional<std::string>& data, ChangeOutcome outcome, const platform::UserHandle& account) {
            // Storing comes before the check for the screen, so an accepted change is kept even if
            // the user has left. The reply is dereferenced only for Taken, which pushOutcome
            // returns only when there is one.
            const bool accepted = outcome == ChangeOutcome::Taken && keepPushAnswer(*data, receive, account);
            if (!alive.lock() || !account.inUse())
                return;
            if (outcome == ChangeOutcome::Unknown)
                showPushWaiting();
            else
                showPushAnswer(accepted);
        });
}

void MessageNotify::resendPushSwitch(const platform::UserHandle& account, const LoggedChange& entry)
{
    // The wanted value comes from the log entry, not from the settings, which still hold the old
    // choice. An entry without the argument is read as not receiving.
    const bool receive = entry.arguments.contains("receive") && entry.arguments.at("receive") == "1";
    sendLoggedChange(account, entry, [url = setReceiveUrl(receive)] { return httpGetSync(platform::escapeUrlText(url)); }, pushOutcome,
        [receive](const std::optional<std::string>& data, ChangeOutcome outcome, const platform::UserHandle& account) {
            // Only an accepted change has something to store here, and nothing is shown for the
            // other outcomes.
            if (outcome == ChangeOutcome::Taken)
                keepPushAnswer(*data, receive, account);
        });
}

bool MessageNotify::receivesAdMessages()
{
    // With 1 stored and a waiting change to "0" the answer is false, so the row shows the switch
    // as the user left it. The log is asked before the settings mutex is taken.
    if (auto waiting = waitingChange(platform::UserHandle::current(), kAdMessagesChange))
        return waiting->arguments["receive"] == "1";
    std::lock_guard lock(globalSettingsMutex());
    return g_settings.pushOn != 0;
}

bool MessageNotify::keepPushAnswer(const std::string& data, bool receive, const platform::UserHandle& account)
{
    // changeOnPushSwitch and resendPushSwitch arrive here with an outcome already sorted, but
    // onPustRequestSuccess passes its reply unchecked, so the test is needed here too. A refused
    // change leaves the settings untouched.
    if (!setReceiveAccepted(data))
        return false;
    keepAnswerInSettings(account, "the ad message setting", [receive](GlobalSettingsRecord& record) { record.pushOn = receive ? 1 : 0; });
    return true;
}

void MessageNotify::onPustRequestSuccess(const std::string& data, const platform::UserHandle& account)
{
    // The requested value is read back from the switch, so this must run while the switch still
    // stands as the user set it.
    showPushAnswer(keepPushAnswer(data, !_switchPush->isOn(), account));
}

void MessageNotify::showPushAnswer(bool accepted)
{
    if (!accepted) {
        // onPushFail shows its own message and unlocks the switch itself, so nothing more is done
        // here.
        onPushFail();
        return;
    }
    QHProgressHUD::shareInstance().showSucceedWithMessage("修改成功");
    _switchPush->setUserInteractionEnabled(true);
}

void MessageNotify::showPushWaiting()
{
    // Not refused: the switch stays as asked while the change waits.
    QHProgressHUD::shareInstance().showFailWithMessage(kChangeWaitingText);
    _switchPush->setUserInteractionEnabled(true);
}

void MessageNotify::onPushFail()
{
    QHProgressHUD::shareInstance().showFailWithMessage("修改失败");
    _switchPush->setUserInteractionEnabled(true);
    // Undoes the user's change by flipping the current position: a refused "on" goes back to off.
    // It must run once per refusal, as a second call would flip the switch to the refused position
    // again.
    _switchPush->setOn(!_switchPush->isOn(), true);
}

void MessageNotify::onGoBack()
{
    if (m_context.router)
        m_context.router->hide("HideMessageNotifySeting");
}

}
