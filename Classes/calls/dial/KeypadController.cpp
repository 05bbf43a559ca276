// Keys, number checks and the hand-over of a typed number.
#include "Classes/calls/dial/KeypadController.h"

#include "Classes/calls/dial/DialHooks.h"
#include "Classes/calls/dial/DialNotificationNames.h"
#include "Classes/widgets/TallScreen.h"
#include "Classes/common/FixedText.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/webapi/PhoneNumber.h"

#include "platform/device/SystemSounds.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Image.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"

#include <cctype>

namespace murrex {

using namespace platform::ui;

namespace {

// Turns key taps, deletes and pastes into a typed number and hands it over for calling. The number
// lives in the text of m_labelTel, and edits are announced by notifications, one carrying the
// number and one showing or hiding the attribution bar. MyInit must run first, since it creates
// the label, keys and bar. Dialing passes from onDial, which may ask about the area code, to
// doDial, which validates, and then to sendCall once the current event is over. Both tables here
// are indexed by key tag, so tag 10 is "0" with tone 1200.
const char* const kKeyTexts[12] = { "1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#" };
const uint32_t kKeyTones[12] = { 1201, 1202, 1203, 1204, 1205, 1206, 1207, 1208, 1209, 1210, 1200, 1211 };

}

const char* KeypadController::keyText(int tag)
{
    return tag >= 0 && tag < 12 ? kKeyTexts[tag] : "";
}

uint32_t KeypadController::keyTone(int tag)
{
    return tag >= 0 && tag < 12 ? kKeyTones[tag] : 0;
}

KeypadController::KeypadController(ScreenRouter* router, View* barHost)
    : m_router(router)
    , m_barHost(barHost)
    , m_btnHeight(isTallScreen() ? 55.5 : 51.5)
{
}

// The observer holds this and the bar sits in the host's view, so both ties are cut here;
// otherwise a notification or the bar could call into a destroyed keypad.
KeypadController::~KeypadController()
{
    m_observers.stopObserving();
    if (m_bar) {
        m_bar->delegate = nullptr;
        m_bar->removeFromSuperview();
    }
}

void KeypadController::loadView()
{
    setView(make<View>(Rect(0, 0, Screen::main().bounds().size.width, 4 * m_btnHeight)));
}

void KeypadController::viewDidLoad()
{
    view()->setBackgroundColor(Color::clear());
    // Observing starts when the view loads, possibly before MyInit has made the bar;
    // ShowTelephoneNumAttribution ignores requests until then.
    m_observers.observe(kDialShowNumberBar, [this](const platform::Notification& n) { HideTelephoneNumAttribution(n); });
}

void KeypadController::MyInit()
{
    Rect screen = Screen::main().bounds();
    // Zero-sized and placed at the screen's far corner, the label is storage for the number, not
    // something to see.
    m_labelTel = make<Label>(Rect(screen.size.width, screen.size.height, 0, 0));
    m_labelTel->setText("");
    view()->addSubview(m_labelTel);
    InitButtons();
    InitTelephoneNumAttributionView();
}

void KeypadController::InitButtons()
{
    static const char* const normal[3] = { "Dial_numberleft_bg.png", "Dial_number_bg.png", "Dial_numberright_bg.png" };
    static const char* const pressed[3] = { "Dial_numberleft_bgs.png", "Dial_number_bgs.png", "Dial_numberright_bgs.png" };
    const double xs[3] = { 0, BTN_WIDTH, BTN_WIDTH + BTN_WIDTH_CENTER };
    const double widths[3] = { BTN_WIDTH, BTN_WIDTH_CENTER, BTN_WIDTH };
    for (int tag = 0; tag < 12; ++tag) {
        // Tags run row by row: tag 10 gives row 3, column 1, the middle key of the bottom row.
        int row = tag / 3, column = tag % 3;
        auto key = make<ButtonEx>(Rect(xs[column], row * m_btnHeight, widths[column], m_btnHeight));
        key->setTag(tag);
        key->setBackgroundImage(Image::named(normal[column]), ControlState::Normal);
        key->setBackgroundImage(Image::named(pressed[column]), ControlState::Highlighted);
        key->setImage(Image::named("Dial_number_" + std::to_string(tag) + ".png"), ControlState::Normal);
        key->setAdjustsImageWhenHighlighted(false);
        key->addTarget(this, ControlEvent::TouchUpInside, [this, tag](Control&) { onKeyClick(tag); });
        view()->addSubview(key);
        m_btnArray[size_t(tag)] = key;
    }
}

void KeypadController::InitTelephoneNumAttributionView()
{
    m_bar = make<TelephoneNumberAttributionView>(Rect(70, 0, 260, 49));
    m_bar->delegate = this;
    if (m_barHost) {
        m_barHost->addSubview(m_bar);
        m_barHost->bringSubviewToFront(m_bar.get());
    }
    m_bar->setAlpha(0);
    ShowTelephoneNumAttribution(false);
}

void KeypadController::post(const char* name, std::any object)
{
    platform::NotificationCenter::defaultCenter().post(name, std::move(object));
}

void KeypadController::showMessage(const std::string& text)
{
    if (m_router)
        m_router->showMessage(text);
}

void KeypadController::onKeyClick(int tag)
{
    std::string number = getPhoneNumber();
    // A key is accepted only while the number is shorter than kMaxKeyedLength; a refused key makes
    // no sound and posts nothing.
    if (number.size() > kMaxKeyedLength - 1 || tag < 0 || tag >= 12)
        return;
    platform::SystemSounds::shared().play(keyTone(tag));
    number += keyText(tag);
    m_labelTel->setText(number);
    post(kDialNumberChanged, number);
    if (!number.empty())
        post(kDialShowNumberBar, true);
}

// Removes the last character and posts the result, even an empty one. Called on an already empty
// number it removes nothing but still hides the bar and reports the empty text, which deleLongTap
// relies on to announce its clearing.
void KeypadController::onBackClick()
{
    std::string number = getPhoneNumber();
    if (!number.empty()) {
        number.pop_back();
        m_labelTel->setText(number);
    }
    if (number.empty())
        post(kDialShowNumberBar);
    post(kDialNumberChanged, number);
}

void KeypadController::deleLongTap(TelephoneNumberAttributionView&)
{
    if (getPhoneNumber().empty())
        return;
    m_labelTel->setText("");
    onBackClick();
}

void KeypadController::onDial()
{
    std::string number = getPhoneNumber();
    std::string areaCode;
    bool prompt;
    {
        std::lock_guard lock(globalSettingsMutex());
        areaCode = fixedString(g_settings.areaCode);
        prompt = g_settings.areaCodePrompt != 0;
    }
    // The prompt needs all three: a local number lacking its area code, the prompt setting on, and
    // a saved area code to offer.
    if (!isLocalNumberWithoutAreaCode(number) || !prompt || areaCode.empty()) {
        doDial();
        return;
    }
    auto alert = make<AlertView>("请选择", "", nullptr, "取消",
        std::vector<std::string> { "拨打：" + areaCode + "-" + number, "更改区号设置" });
    // Index 1 is the first listed choice and 2 the second; any other index leaves the number as
    // typed.
    alert->onClick = [this, number](int index) {
        if (index == 1)
            doDial();
        else if (index == 2 && m_router)
            m_router->show("ShowAreaCodeView::", { number, true });
    };
    alert->show();
}

void KeypadController::doDial()
{
    std::string number = getPhoneNumber();
    if (number.size() < 3 || !isAllDigits(number) || number.find_first_of("*#") != std::string::npos) {
        showMessage("您拨打的号码有误,请重试.");
        return;
    }
    if (signedInIsReviewAccount()) {
        // One 11-digit number starting with 140 in three spellings: bare, with 86 (13 digits) and
        // with 0086 (15).
        bool refused = (number.size() == 11 && number.starts_with("140")) || (number.size() == 13 && number.starts_with("86140"))
            || (number.size() == 15 && number.starts_with("0086140"));
        if (refused) {
            showMessage("您拨打的号码有误：\n中国大陆手机请拨:手机号码.\n中国大陆固话请拨:区号+号码.\n国际电话请拨:00+国家码+号码");
            return;
        }
    }
    // The call starts after this event, once the number is cleared.
    std::weak_ptr<ViewController> self = ref();
    // The number is captured by value because the label is cleared below, and the weak reference
    // drops the call if the keypad is gone by then.
    platform::runOnMain([self, number] {
        if (auto keypad = std::static_pointer_cast<KeypadController>(self.lock()))
            keypad->sendCall(number);
    });
    m_labelTel->setText("");
}

// Observers receive the dialed number first and then, through onBackClick on the label doDial
// emptied, an empty one.
void KeypadController::sendCall(const std::string& number)
{
    if (dialHooks().VOIPMakeCall2)
        dialHooks().VOIPMakeCall2(number, false);
    else
        startDialCall(DialCallAuto, number);
    post(kDialNumberChanged, number);
    post(kDialShowNumberBar);
    onBackClick();
}

// Dials at once through doDial, so the area-code question of onDial is skipped.
void KeypadController::setPhoneNumber(const std::string& number)
{
    m_labelTel->setText(number);
    doDial();
}

void KeypadController::onCopyAndPaste(Rect rect, View* inView)
{
    becomeFirstResponder();
    auto& menu = MenuController::shared();
    menu.setMenuItems({ { "拷贝", "myCopy:" }, { "粘贴", "myPaste:" } });
    menu.setTargetRect(rect, inView);
    menu.setMenuVisible(true, true);
}

// The action names must match those set in onCopyAndPaste and handled in performAction; any other
// action is refused.
bool KeypadController::canPerformAction(const std::string& action) const
{
    return action == "myCopy:" || action == "myPaste:";
}

void KeypadController::performAction(const std::string& action)
{
    if (action == "myCopy:")
        myCopy();
    else if (action == "myPaste:")
        myPaste();
}

void KeypadController::myCopy()
{
    std::string number = getPhoneNumber();
    if (!number.empty())
        Pasteboard::general().setString(number);
}

void KeypadController::myPaste()
{
    // Text that is not a whole number leaves the label alone, and the number already there is
    // announced again.
    std::string pasted = normalizePhoneNumber(Pasteboard::general().string());
    if (isPureInt(pasted))
        m_labelTel->setText(pasted);
    std::string number = getPhoneNumber();
    if (!number.empty()) {
        post(kDialNumberChanged, number);
        post(kDialShowNumberBar, true);
    }
}

// Accepts surrounding blanks and one leading sign, with no limit on size: " +123 " passes, while
// "", "+" and "12 3" fail.
bool KeypadController::isPureInt(std::string_view text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    if (begin < end && (text[begin] == '+' || text[begin] == '-'))
        ++begin;
    if (begin == end)
        return false;
    for (size_t i = begin; i < end; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

void KeypadController::onAddContact()
{
    std::string number = getPhoneNumber();
    if (number.empty()) {
        showMessage("请输入要添加的联系人的号码");
        return;
    }
    auto sheet = make<ActionSheet>("选择添加方式", nullptr, "取消", "", std::vector<std::string> { "添加新联系人", "添加到现有联系人" });
    ScreenRouter* router = m_router;
    // Works on copies of the number and router, so the choice applies to the number as it stood
    // when the sheet opened. Index 0 is the first choice here, unlike the alert in onDial.
    sheet->onClick = [number, router](int index) {
        if (index == 0)
            platform::NotificationCenter::defaultCenter().post(kDialAddContact, number);
        else if (index == 1 && router)
            router->show("ShowContactsListViewController:", { number });
    };
    sheet->showInView(view());
}

void KeypadController::ShowTelephoneNumAttribution(bool show)
{
    if (!m_bar)
        return;
    TelephoneNumberAttributionView* bar = m_bar.get();
    Animator::animate(0.5, [bar, show] { bar->setAlpha(show ? 1 : 0); });
}

void KeypadController::HideTelephoneNumAttribution(const platform::Notification& notification)
{
    // Only a bool true shows the bar; a notification with no object, as onBackClick posts, hides
    // it.
    const bool* show = notification.objectAs<bool>();
    ShowTelephoneNumAttribution(show && *show);
}

void KeypadController::setTelephoneNumAttribution(const std::string& text)
{
    if (auto* bar = TelephoneNumberAttributionView::shared())
        bar->setDailbuttonTitle(text);
}

}
