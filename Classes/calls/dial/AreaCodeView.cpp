// The dial settings screen and its rows.
#include "Classes/calls/dial/AreaCodeView.h"

#include "Classes/calls/dial/DialHooks.h"
#include "Classes/calls/dial/DialNotificationNames.h"
#include "Classes/calls/dial/NumberDisplayAnswer.h"
#include "Classes/calls/dial/NumberDisplayChange.h"
#include "Classes/common/FixedText.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/ReplyRecords.h"
#include "Classes/webapi/WebApiCommerce.h"
#include "Classes/webapi/XmlReply.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

namespace {

// Makes one line of the tips. Only body lines lift the limit on the number of lines, which the
// long second tip needs to wrap.
Ref<Label> tipLine(Rect frame, const std::string& text, bool title)
{
    auto label = make<Label>(frame);
    label->setText(text);
    label->setBackgroundColor(Color::clear());
    if (title) {
        label->setFont(Font::systemFont(15));
        label->setTextColor(Color::hex(0xa85400));
    } else {
        label->setFont(Font::systemFont(13));
        label->setTextColor(Color::white(96 / 255.0));
        label->setShadowColor(Color::whiteColor());
        label->setShadowOffset({ 0.5, 0.5 });
        label->setNumberOfLines(0);
    }
    return label;
}

}

// Places everything relative to top. The last line starts at 37 and is 40 high, so the host needs
// 77 points below top; the footer in viewDidLoad has 80.
void addDialTipLines(View& host, double top)
{
    host.addSubview(tipLine(Rect(15, top, 300, 20), "温馨提示：", true));
    host.addSubview(tipLine(Rect(15, top + 20, 300, 20), "1、为保证通话质量，建议在2G下选择回拨方式", false));
    // Two lines: it starts a little higher than the others' spacing.
    host.addSubview(tipLine(Rect(15, top + 37, 300, 40), "2、回拨需先接听一个系统来电（可能陌生号，可放心接听），接听后再接通对方", false));
}

// ---- the row ----------------------------------------------------------------

AreaCodeCell::AreaCodeCell(std::string reuseIdentifier, platform::DispatchQueue* web)
    : TableViewCell(TableViewCellStyle::Default, std::move(reuseIdentifier))
    , m_web(web)
{
    // One cell class serves three different rows: each cell gets a label, a field and a switch,
    // and the screen hides what a row does not use.
    _label = make<Label>(Rect(15, 0, 100, 40));
    _label->setFont(Font::systemFont(16));
    _label->setBackgroundColor(Color::clear());
    _textField = make<TextField>(Rect(70, 5, 170, 30));
    _textField->setKeyboardType(KeyboardType::NumberPad);
    _switch = make<Switch>(Point { 255, 5 });
    // The handler gets a plain pointer because a counted reference inside the switch's own handler
    // would keep the switch alive for good.
    Switch* raw = _switch.get();
    _switch->addTarget(this, ControlEvent::ValueChanged, [this, raw](Control&) { showRealPhoneNumber(raw); });
    contentView()->addSubview(_label);
    contentView()->addSubview(_textField);
    contentView()->addSubview(_switch);
    setSelectionStyle(TableViewCellSelectionStyle::None);
}

// Announces the change to the screen, then sends it. The outcome comes back later and reaches the
// screen through the delegate methods below, which put the switch and the progress display into
// their final state.
void AreaCodeCell::showRealPhoneNumber(Switch* sender)
{
    if (!sender)
        return;
    const bool show = sender->isOn();
    if (_delegate)
        _delegate->setShowPhoneNumberStart();
    std::weak_ptr<bool> alive = m_alive;
    // The switch is the account's: it waits in the account's log until the
    // service answers, and its answer reaches the dial page whether or not
    // this screen is still there; only this screen's redraw goes with it.
    switchNumberDisplay(show, [this, alive, show](const return_val& reply, ChangeOutcome outcome, const platform::UserHandle& account) {
        // The answer may arrive after this cell is gone or after another account has signed in.
        // Neither case may touch the switch on screen, so the answer is dropped here.
        if (!alive.lock() || !account.inUse())
            return;
        // An unknown outcome is not a refusal, so the switch is shown as asked instead of being
        // turned back.
        if (outcome == ChangeOutcome::Unknown)
            setShowPhoneNumberWaiting(show);
        else
            showNumberDisplayAnswer(*this, reply, show, "网络连接失败");
    });
}

// The delegate is a plain pointer that the screen clears in its destructor, so each of these
// forwarding methods tests it first.
void AreaCodeCell::setShowPhoneNumberWaiting(bool show)
{
    if (_delegate)
        _delegate->setShowPhoneNumberWaiting(show);
}

void AreaCodeCell::setShowPhoneNumberSucceed(bool show)
{
    if (_delegate)
        _delegate->setShowPhoneNumberReturn(true, show, {});
}

// Passes no switch value, which tells the screen to go back to the last value it knows.
void AreaCodeCell::setShowPhoneNumberFail(const std::string& message)
{
    if (_delegate)
        _delegate->setShowPhoneNumberReturn(false, std::nullopt, message);
}

void AreaCodeCell::setShowPhoneNumberFailNonRight()
{
    if (_delegate)
        _delegate->haveNonRight();
}

// ---- the screen -------------------------------------------------------------

const char* const AreaCodeView::kModes[4] = { "自动选择直拨或回拨", "手动选择直拨或回拨", "仅使用直拨", "仅使用回拨" };

AreaCodeView::AreaCodeView(ScreenContext context)
    : m_context(context)
{
}

// The cell is reference counted and may outlive the screen, so its pointer back to the screen is
// cleared. The other two cells never get a delegate.
AreaCodeView::~AreaCodeView()
{
    if (_cellShowNumber)
        _cellShowNumber->_delegate = nullptr;
}

void AreaCodeView::loadView()
{
    Rect screen = Screen::main().bounds();
    setView(make<View>(screen));
    nav2 = make<NavigationBar2>(Rect(0, 0, screen.width(), 64));
    // The bar receives a pointer to a member, so the item lives exactly as long as this screen.
    nav2->setItems({ &_navItem });
    _tableView = make<TableView>(Rect(0, 64, screen.width(), screen.height() - 64), TableViewStyle::Grouped);
    view()->addSubview(_tableView);
    // Added after the table so that the bar lies above it.
    view()->addSubview(nav2);
}

// Builds all rows once and keeps them as members; cellForRow only fills in their current values.
// The settings themselves are not read here.
void AreaCodeView::viewDidLoad()
{
    setTitle("电话设置");
    _navItem.setTitle("电话设置");
    TWAppUtils::customizeNavigationBar(*nav2);
    // The button and tap handlers below capture this and may be kept by objects that outlive the
    // screen, so each of them checks this token before it uses a member.
    std::weak_ptr<bool> alive = m_alive;
    NavigationActionGenerate::setBackButtonForNavagationItem(_navItem, [this, alive] {
        if (alive.lock())
            onGoBack();
    });
    NavigationActionGenerate::setRightButtonForNavagationItem(_navItem, "设定", [this, alive] {
        if (alive.lock())
            onModifyButton();
    });
    TWAppUtils::setViewBackgroundColor(*view());
    _tableView->setBackgroundView(nullptr);
    _tableView->setBackgroundColor(Color::clear());

    auto tap = make<TapGestureRecognizer>([this, alive](GestureRecognizer& recognizer) {
        if (!alive.lock())
            return;
        // The cell is created further down. That is early enough, because a tap can only arrive
        // after this method has returned.
        TextField* field = _cellAreaCode->textField();
        // The tap position is taken in the field's own coordinates, so it is compared with bounds
        // and not with frame. A tap outside the field puts the keyboard away.
        if (field->bounds().contains(recognizer.locationIn(field)))
            field->becomeFirstResponder();
        else
            keyBoardDismiss();
    });
    // Without this the recognizer would swallow the touches, and rows could no longer be selected
    // by tapping.
    tap->setCancelsTouchesInView(false);
    _tableView->addGestureRecognizer(tap);

    auto footer = make<View>(Rect(0, 0, 320, 80));
    addDialTipLines(*footer, 0);
    _tableView->setTableFooterView(footer);

    _cellShowNumber = make<AreaCodeCell>("AreaCodeCell", m_context.web);
    _cellShowNumber->label()->setText("去电显真号：");
    _cellShowNumber->label()->setFrame(Rect(15, 0, 100, 40));
    // This row shows only a label and a switch, so its text field is hidden and takes no touches.
    _cellShowNumber->textField()->setUserInteractionEnabled(false);
    _cellShowNumber->textField()->setHidden(true);
    _cellShowNumber->_delegate = this;

    _cellAreaCode = make<AreaCodeCell>("AreaCodeCell", m_context.web);
    _cellAreaCode->switchView()->setHidden(true);
    _cellAreaCode->label()->setText("区号：");
    _cellAreaCode->label()->setTextColor(Color::black());
    _cellAreaCode->label()->sizeToFit();
    // sizeToFit has measured the text. Only the width is kept, and the height goes back to the 40
    // points the label had.
    _cellAreaCode->label()->setFrame(Rect(15, 0, _cellAreaCode->label()->frame().width(), 40));
    _cellAreaCode->textField()->setPlaceholder("例如：0755");

    _cellTip = make<AreaCodeCell>("AreaCodeCell", m_context.web);
    _cellTip->switchView()->setHidden(true);
    _cellTip->label()->setText("拨打提示：");
    _cellTip->label()->sizeToFit();
    _cellTip->label()->setFrame(Rect(15, 0, _cellTip->label()->frame().width(), 40));
    _cellTip->textField()->setEnabled(false);
    _cellTip->textField()->setHidden(true);
    // This switch belongs to the screen and sits in the accessory view. It is not the cell's
    // built-in switch, which is hidden above and would send a number display change.
    _switch = make<Switch>();
    _switch->addTarget(this, ControlEvent::ValueChanged, [this](Control&) { areaCodeShowOrNot(); });
    _cellTip->setAccessoryView(_switch);

    // The position in kModes is also the value stored in g_settings.callMode. Changing the order
    // would give saved settings another meaning.
    for (size_t i = 0; i < m_modeCells.size(); ++i) {
        auto cell = make<DialCfgCell>();
        cell->labelText()->setText(kModes[i]);
        cell->contentView()->setBackgroundColor(Color::clear());
        auto selected = make<ImageView>(cell->contentView()->frame());
        selected->setImage(Image::named("cell_bg.png").stretchable(5, 50));
        cell->setSelectedBackgroundView(selected);
        m_modeCells[i] = cell;
    }

    // Connected last, because the table's callbacks return the cells created above.
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
}

// Section 0 holds the number display switch and the area code, section 1 the prompt switch,
// section 2 the four call modes. cellForRow and didSelectRow rely on the same layout.
int AreaCodeView::numberOfRows(TableView&, int section)
{
    return section == 0 ? 2 : section == 1 ? 1 : 4;
}

double AreaCodeView::heightForHeader(TableView&, int section)
{
    // The 60 points of section 1 make room for the 49-point explanation from viewForHeader.
    return section == 0 ? 10 : section == 1 ? 60 : 0;
}

Ref<View> AreaCodeView::viewForHeader(TableView&, int section)
{
    if (section != 1)
        return nullptr;
    auto header = make<View>(Rect(0, 0, 320, 49));
    auto label = make<Label>(Rect(10, 0, 300, 49));
    label->setNumberOfLines(2);
    label->setFont(Font::systemFont(13));
    label->setTextColor(Color::darkGray());
    label->setBackgroundColor(Color::clear());
    label->setText("拨打固话需要加区号，设置此区号，拨打固话时未加区号的号码前会自动加此区号");
    header->addSubview(label);
    return header;
}

Ref<TableViewCell> AreaCodeView::cellForRow(TableView&, IndexPath indexPath)
{
    // Held for the whole method, since most branches read g_settings.
    std::lock_guard lock(globalSettingsMutex());
    if (indexPath.section == 0 && indexPath.row == 0) {
        _cellShowNumber->switchView()->setOn(m_shouldShowRealPhoneNumber);
        return _cellShowNumber;
    }
    if (indexPath.section == 0) {
        // Each reload fills the field from the saved code again.
        _cellAreaCode->textField()->setText(fixedString(g_settings.areaCode));
        return _cellAreaCode;
    }
    if (indexPath.section == 1) {
        _switch->setOn(g_settings.areaCodePrompt != 0);
        return _cellTip;
    }
    auto& cell = m_modeCells[size_t(indexPath.row)];
    // The cells are kept between reloads, so a row that is not the current mode must have its mark
    // removed explicitly.
    cell->imageIcon()->setImage(indexPath.row == g_settings.callMode ? Image::named("select_me.png") : Image());
    return cell;
}

void AreaCodeView::didSelectRow(TableView& table, IndexPath indexPath)
{
    if (indexPath.section != 2)
        return;
    {
        // The lock ends with this block: reloadData below leads to cellForRow, which takes the
        // same mutex.
        std::lock_guard lock(globalSettingsMutex());
        g_settings.callMode = indexPath.row;
    }
    saveGlobalSettings();
    table.deselectRow(indexPath, true);
    table.reloadData();
}

// Accepts three or four ASCII digits starting with 0: "010" and "0755" pass, "755" and "07551" do
// not. The length test comes first, so front() never sees an empty text.
bool AreaCodeView::IsAresCode(std::string_view text)
{
    if (text.size() != 3 && text.size() != 4)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return text.front() == '0';
}

void AreaCodeView::keyBoardDismiss()
{
    // The cell does not exist before viewDidLoad.
    if (_cellAreaCode)
        _cellAreaCode->textField()->resignFirstResponder();
}

void AreaCodeView::onGoBack()
{
    keyBoardDismiss();
    if (m_context.router)
        m_context.router->hide("HideAreaCodeView");
}

// Saves the area code, closes the screen and, if a call was waiting for the code, places it. An
// invalid code changes nothing and leaves the screen open.
void AreaCodeView::onModifyButton()
{
    const std::string code = _cellAreaCode->textField()->text();
    if (!IsAresCode(code)) {
        if (m_context.router)
            m_context.router->showMessage("请设置正确区号,以0开头3位或4位数字.");
        return;
    }
    {
        std::lock_guard lock(globalSettingsMutex());
        setFixedText(g_settings.areaCode, code);
    }
    saveGlobalSettings();
    keyBoardDismiss();
    if (m_context.router)
        m_context.router->hide("HideAreaCodeView");
    if (shouldMakeCall && !callNum.empty()) {
        // The hook gets the number as it was dialled. The fallback gets the code in front: "0755"
        // and "12345678" become "075512345678".
        if (dialHooks().VOIPMakeCall)
            dialHooks().VOIPMakeCall(callNum, false);
        else
            startDialCall(DialCallAuto, code + callNum);
    }
}

// Stores the switch as 1 or 0, the form in which cellForRow reads it back.
void AreaCodeView::areaCodeShowOrNot()
{
    {
        std::lock_guard lock(globalSettingsMutex());
        g_settings.areaCodePrompt = _switch->isOn() ? 1 : 0;
    }
    saveGlobalSettings();
}

void AreaCodeView::initShowRealNumber()
{
    // A change still waiting for its answer is shown at once, before the service has been asked.
    if (auto waiting = waitingNumberDisplay())
        m_shouldShowRealPhoneNumber = *waiting;
    std::weak_ptr<bool> alive = m_alive;
    // The credentials are read now, on the calling thread, and carried into the web queue, so the
    // request belongs to the account that asked even if another signs in meanwhile. The worker
    // leaves this untouched; it is used only on the main thread, after the token check.
    m_context.webQueue().async([this, alive, credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        std::optional<std::string> reply = fetchUserStatus();
        std::optional<std::string> status;
        // With no reply or an empty one, status stays unset. It is still passed on, because a
        // waiting change can supply the value to show.
        if (reply && !reply->empty())
            status = xmlTagValue(*reply, "<touchuan_status>", "</touchuan_status>");
        platform::runOnMain([this, alive, status] {
            if (!alive.lock())
                return;
            // A switch still waiting for its answer shows as asked.
            if (auto shown = shownNumberDisplay(status))
                getShowRealPhoneNumberStatusSucceed(*shown ? "1" : "0");
            else
                getShowRealPhoneNumberStatusFail();
        });
    });
}

void AreaCodeView::getShowRealPhoneNumberStatusSucceed(const std::string& status)
{
    // Any other value leaves the switch as it was.
    if (status != "1" && status != "0")
        return;
    m_shouldShowRealPhoneNumber = status == "1";
    // The status can be set before the view is loaded, when there is no table yet.
    if (_tableView)
        _tableView->reloadData();
}

void AreaCodeView::setShowPhoneNumberStart()
{
    QHProgressHUD::shareInstance().showWating(*view(), "正在设置，请稍候...");
}

// On success the switch already stands where the user put it, so only the value is remembered.
// Success without a value is handled like a failure.
void AreaCodeView::setShowPhoneNumberReturn(bool succeeded, std::optional<bool> show, const std::string& message)
{
    if (succeeded && show) {
        m_shouldShowRealPhoneNumber = *show;
        QHProgressHUD::shareInstance().hideProgress();
        return;
    }
    // Returns the switch to the last known value: if that was off and the user turned it on, a
    // failure turns it off again.
    _cellShowNumber->switchView()->setOn(m_shouldShowRealPhoneNumber);
    QHProgressHUD::shareInstance().showFailWithMessage(message);
}

void AreaCodeView::setShowPhoneNumberWaiting(bool show)
{
    // Not refused: the switch stays as asked while the change waits.
    m_shouldShowRealPhoneNumber = show;
    _cellShowNumber->switchView()->setOn(show);
    QHProgressHUD::shareInstance().showFailWithMessage(kChangeWaitingText);
}

// The account lacks the right to this feature, so the switch goes back to its last known value.
// Depending on the settings and the account, the alert offers to enable the right or only reports
// the failure.
void AreaCodeView::haveNonRight()
{
    QHProgressHUD::shareInstance().hideProgress();
    _cellShowNumber->switchView()->setOn(m_shouldShowRealPhoneNumber);
    int32_t showMe;
    {
        // The value is copied out so that no alert is shown while the lock is held.
        std::lock_guard lock(globalSettingsMutex());
        showMe = g_settings.showMe;
    }
    if (showMe == 1 && !signedInIsReviewAccount()) {
        auto alert = make<AlertView>("Murrex提示您", "您还没有此项特权", nullptr, "取消", std::vector<std::string> { "去开通" });
        ScreenRouter* router = m_context.router;
        // Captures the router and not this, so the alert may outlive the screen; the router must
        // outlive the alert. Index 1 is the button that opens the enabling page.
        alert->onClick = [router](int index) {
            if (index == 1 && router)
                router->show("ShowEnableVipView", {});
        };
        alert->show();
    } else {
        make<AlertView>("Murrex提示您", "设置失败", nullptr, "取消")->show();
    }
}

}
