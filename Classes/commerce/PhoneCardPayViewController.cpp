// Paying with a prepaid telephone card.
#include "Classes/commerce/PhoneCardPayViewController.h"

#include "Classes/commerce/PerchaseWaySelectViewController.h"

#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/XmlReply.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <chrono>

namespace murrex {

using namespace platform::ui;
using namespace std::chrono_literals;

namespace {

// Takes the serial number and password of a telephone card and sends them off as a payment. The
// pay mode picks the labels, the icon and the expected lengths; it has to be set before the view
// loads, since viewDidLoad builds the form from it. Two jobs run on workers: one fetches a notice
// for the web view, the other pays and hands the result to the message function. The notice comes
// back to the controller and so checks m_alive first; the payment works on copies and can end
// without the controller.
struct CardTexts {
    const char* title;
    const char* icon;
    const char* serialLabel;
    int serialLength;
    const char* passwordLabel;
    int passwordLength;
};

// Any other mode gives nullopt: the title and icon stay unset, the form gets blank texts and the
// counters don't move.
std::optional<CardTexts> textsOf(const std::string& payMode)
{
    if (payMode == "3")
        return CardTexts { "神州行充值", "payment_icon3.png", "神州行序列号", 17, "神州行密码", 18 };
    if (payMode == "4")
        return CardTexts { "联通卡充值", "payment_icon4.png", "联通卡序列号", 15, "联通卡密码", 19 };
    return std::nullopt;
}

std::string counter(int n)
{
    return "(" + std::to_string(n) + ")";
}

}

// Works out the count for an edit not yet made: with 17 expected, 5 typed, 2 replaced and 1
// inserted, 5 - 2 + 1 = 4 leaves 13. The replaced length is capped at the current one, and a text
// longer than expected gives 0, not a negative count.
int PhoneCardPayViewController::remaining(int expected, size_t currentLength, size_t replacedLength, size_t insertedLength)
{
    long after = long(currentLength) - long(std::min(replacedLength, currentLength)) + long(insertedLength);
    return int(std::max(0L, long(expected) - after));
}

// Gives nullopt for a reply with no message, with bad Base64 or with an empty text; the header
// then stays without a notice.
std::optional<std::string> PhoneCardPayViewController::noticeOfReply(const std::string& reply)
{
    std::string encoded = xmlTagValue(reply, "<msg>", "</msg>");
    if (encoded.empty())
        return std::nullopt;
    auto html = platform::base64Decode(encoded);
    if (!html)
        return std::nullopt;
    // The notice ends at its first zero byte, if it has one.
    html->resize(std::min(html->size(), html->find('\0')));
    // A text that began with a zero byte is empty by now. One without any kept its size, because
    // find then gives npos, the largest size_t.
    if (html->empty())
        return std::nullopt;
    return html;
}

PhoneCardPayViewController::PhoneCardPayViewController(Actions actions)
    : m_actions(std::move(actions))
    , m_alive(std::make_shared<bool>(true))
{
}

// The web view and the scroll view have this object as their delegate; both are null if the view
// never loaded. The lowered flag stops a late notice and the show timer's callback.
PhoneCardPayViewController::~PhoneCardPayViewController()
{
    *m_alive = false;
    if (_webView)
        _webView->setDelegate(nullptr);
    if (_tableView)
        _tableView->setDelegate(nullptr);
}

void PhoneCardPayViewController::loadView()
{
    setView(make<View>(Screen::main().bounds()));
}

void PhoneCardPayViewController::viewDidLoad()
{
    BaseNewViewController::viewDidLoad();
    view()->setBackgroundColor(Color::rgb(239, 239, 239));
    Rect bounds = view()->bounds();
    // A plain scroll view in spite of its name. The content height of 420 leaves room below the
    // footer line, which ends at 390.
    _tableView = make<ScrollView>(Rect(0, kBarHeight, bounds.width(), bounds.height() - kBarHeight));
    _tableView->setBackgroundColor(Color::clear());
    _tableView->setContentSize({ bounds.width(), 420 });
    _tableView->setDelegate(this);
    view()->insertSubview(_tableView, 0);
    _headerView = make<View>(Rect(0, 0, bounds.width(), 110));
    _imageIcon = make<ImageView>(Rect(10, 10, 30, 30));
    _webView = make<WebView>(Rect(48, 4, bounds.width() - 56, 102));
    _webView->setHidden(true);
    _webView->setBackgroundColor(Color::clear());
    _webView->setScrollEnabled(false);
    _webView->setDelegate(this);
    _headerView->addSubview(_imageIcon);
    _headerView->addSubview(_webView);
    _tableView->addSubview(_headerView);
    if (auto texts = textsOf(_payMode)) {
        customNavigationItem().setTitle(texts->title);
        _imageIcon->setImage(Image::named(texts->icon));
    }
    initCustomElement();

    // Comes after initCustomElement because keyboard() reads both text fields.
    m_observers.observe(kKeyboardWillShowNotification, [this](const platform::Notification&) { keyboard(true); });
    m_observers.observe(kKeyboardWillHideNotification, [this](const platform::Notification&) { keyboard(false); });

    std::weak_ptr<bool> alive = m_alive;
    auto fetch = m_actions.fetchNotice;
    std::string page = _pageVal, mode = _payMode, product = _proID;
    // The worker uses the copies made above; the controller's pointer is only passed on to the
    // main-thread step, which checks the flag before using it.
    platform::DispatchQueue::global().async([this, alive, fetch, page, mode, product, credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        auto reply = fetch ? fetch(page, mode, product) : std::nullopt;
        auto html = reply ? noticeOfReply(*reply) : std::nullopt;
        if (!html)
            return;
        platform::runOnMain([this, alive, html] {
            if (auto living = alive.lock(); living && *living)
                loadWebHeadView(*html);
        });
    });
}

void PhoneCardPayViewController::loadWebHeadView(const std::string& html)
{
    _webView->setBackgroundColor(Color::clear());
    // The service's notice is shown as it is, with no base address.
    _webView->loadHTML(html);
}

void PhoneCardPayViewController::webViewDidFinishLoad(WebView&)
{
    std::weak_ptr<bool> alive = m_alive;
    // The web view was hidden when built and appears 200 ms after the load ends, if the controller
    // still lives by then.
    m_showTimer = platform::RunLoop::main().runAfter(200ms, [this, alive] {
        if (auto living = alive.lock(); living && *living)
            _webView->setHidden(false);
    });
}

void PhoneCardPayViewController::scrollViewWillBeginDecelerating(ScrollView&)
{
    _cardNum->resignFirstResponder();
    _cardscr->resignFirstResponder();
}

void PhoneCardPayViewController::initCustomElement()
{
    // An unknown mode gets blank texts and counters at "(0)": the fields must exist in any case,
    // as other methods use them without a null check.
    auto texts = textsOf(_payMode).value_or(CardTexts { "", "", "", 0, "", 0 });
    auto label = [&](Rect frame, const std::string& text) {
        auto l = make<Label>(frame);
        l->setBackgroundColor(Color::clear());
        l->setText(text);
        _tableView->addSubview(l);
        return l;
    };
    label(Rect(20, 121, 190, 21), texts.serialLabel);
    _numCount = label(Rect(125, 121, 50, 21), counter(texts.serialLength));
    label(Rect(20, 214, 190, 21), texts.passwordLabel);
    _scrCount = label(Rect(110, 214, 50, 21), counter(texts.passwordLength));
    // The boxes go in before the fields and so lie beneath them: 153 to 193 holds the serial field
    // at 158 to 188, and 246 to 286 the password field at 254 to 284.
    for (double y : { 153.0, 246.0 }) {
        auto box = make<View>(Rect(10, y, 300, 40));
        box->setBackgroundColor(Color::whiteColor());
        box->setBorderWidth(0.5);
        box->setBorderColor(Color::lightGray());
        box->setCornerRadius(4);
        _tableView->addSubview(box);
    }
    _cardNum = make<TextField>(Rect(15, 158, 295, 30));
    _cardNum->setKeyboardType(KeyboardType::NumberPad);
    _cardNum->setDelegate(this);
    // shouldChangeCharacters tells the two fields apart by their tags: 1 is the serial number, 2
    // the password.
    _cardNum->setTag(1);
    _tableView->addSubview(_cardNum);
    // The card's password is a secret: typed as dots, never shown.
    _cardscr = make<TextField>(Rect(15, 254, 295, 30));
    _cardscr->setSecureTextEntry(true);
    _cardscr->setReturnKeyType(ReturnKeyType::Done);
    _cardscr->setDelegate(this);
    _cardscr->setTag(2);
    _tableView->addSubview(_cardscr);
    _button = make<Button>(Rect(10, 310, 300, 44));
    _button->setTitle("提交", ControlState::Normal);
    Image normal = Image::named("newfriend_accept_n.png");
    Image pressed = Image::named("newfriend_accept_h.png");
    _button->setBackgroundImage(normal.stretchable(normal.size().width / 2, normal.size().height / 2), ControlState::Normal);
    _button->setBackgroundImage(pressed.stretchable(pressed.size().width / 2, pressed.size().height / 2), ControlState::Highlighted);
    _button->addAction(ControlEvent::TouchUpInside, [this](Control&) { buttonDidClick(); });
    _tableView->addSubview(_button);
    _tableView->addSubview(morePayWaysLabel(370,
        "更多支付方式：请用电脑访问" + siteForText(m_actions.siteAddress ? m_actions.siteAddress() : std::string()) + "并登陆"));
}

// Runs before the field takes the edit, so the counter comes from the old text and the change: the
// first digit of a 17-digit serial number shows "(16)". It returns true in every case, so the
// counters inform but don't limit.
bool PhoneCardPayViewController::shouldChangeCharacters(TextField& field, TextRange range, const std::string& replacement)
{
    auto texts = textsOf(_payMode);
    if (!texts)
        return true;
    const size_t current = field.text().size();
    if (field.tag() == 1)
        _numCount->setText(counter(remaining(texts->serialLength, current, range.length, replacement.size())));
    else if (field.tag() == 2)
        _scrCount->setText(counter(remaining(texts->passwordLength, current, range.length, replacement.size())));
    return true;
}

bool PhoneCardPayViewController::textFieldShouldReturn(TextField& field)
{
    field.resignFirstResponder();
    buttonDidClick();
    return true;
}

// Scrolls the field in use upwards: the password box at 246 moves to 246 - 155 = 91, the serial
// box to 153 - 120 = 33. Hiding the keyboard goes back to the top.
void PhoneCardPayViewController::keyboard(bool shown)
{
    double offset = 0;
    if (shown)
        offset = _cardscr->isFirstResponder() ? 155 : _cardNum->isFirstResponder() ? 120 : 0;
    _tableView->setContentOffset({ 0, offset }, true);
}

void PhoneCardPayViewController::buttonDidClick()
{
    _cardNum->resignFirstResponder();
    _cardscr->resignFirstResponder();
    std::string failure;
    // The first failure wins, so one message shows at a time. Without a netStatus function the
    // network counts as available. The card texts are tested for being empty, not against the
    // expected lengths.
    if (m_actions.netStatus && !m_actions.netStatus())
        failure = "网络不可用";
    else if (_cardNum->text().empty())
        failure = "请输入卡号";
    else if (_cardscr->text().empty())
        failure = "请输入密码";
    else if (_proID.empty())
        failure = "错误的商品ID";
    else if (_payMode.empty())
        failure = "未知的支付方式";
    if (!failure.empty()) {
        if (m_actions.showMessage)
            m_actions.showMessage(failure);
        return;
    }
    if (m_actions.showWaiting)
        m_actions.showWaiting("正在购买，请稍候...");
    std::weak_ptr<bool> alive = m_alive;
    auto pay = m_actions.pay;
    auto hide = m_actions.hideWaiting;
    auto show = m_actions.showMessage;
    std::string product = _proID, serial = _cardNum->text(), password = _cardscr->text(), mode = _payMode;
    // Captures copies and no controller, so the waiting alert is hidden and the result shown even
    // after the screen has closed.
    platform::DispatchQueue::global().async([pay, hide, show, product, serial, password, mode, credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        return_val reply;
        // Stays as the message when no pay function is set.
        reply.msg = "网络连接失败";
        if (pay)
            reply = pay(product, serial, password, mode);
        std::string message = reply.msg.empty() ? std::string("网络连接失败") : reply.msg;
        platform::runOnMain([hide, show, message] {
            if (hide)
                hide();
            if (show)
                show(message);
        });
    });
}

void PhoneCardPayViewController::onGoBack()
{
    _cardNum->resignFirstResponder();
    _cardscr->resignFirstResponder();
    // Opened from that other place, the screen pops itself; without a navigation controller it
    // falls through to the goBack function.
    if (_comFromTrueHeart && navigationController()) {
        navigationController()->popViewController(true);
        return;
    }
    if (m_actions.goBack)
        m_actions.goBack();
}

}
