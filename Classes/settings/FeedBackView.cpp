/*
 * Builds the feedback form and carries one submission from the tap to the service and back. The
 * bar's send button checks that both fields are filled, builds the request body, posts it from the
 * web queue and returns to the main thread with the reply, which ends in a failure message or in
 * an alert that leaves the form. A flag and a timer at file level hold back quick repeats across
 * form instances. Deferred callbacks carry a weak reference to m_alive and do nothing once the
 * form is gone.
 */
#include "Classes/settings/FeedBackView.h"

#include "Classes/settings/AccountRecordsListVC.h"
#include "Classes/settings/SettingsReplies.h"
#include "Classes/shell/DeviceIdentity.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/MurrexNewIconOperate.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/UserAgent.h"
#include "Classes/webapi/XmlReply.h"
#include "Classes/settings/SettingsScreenFrame.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;
using namespace std::chrono_literals;

// The brackets stay even when a part is empty: no address, version "9.1" and no Wi-Fi give
// "(9.1)(2G/3G)".
std::string FeedBackView::feedbackDiagnosticText(const std::string& serverIPv4, const std::string& systemVersion, bool wifi)
{
    return serverIPv4 + "(" + systemVersion + ")(" + (wifi ? "WIFI" : "2G/3G") + ")";
}

namespace {

bool g_sending = false;
platform::Timer g_sendGuard;

std::string trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n";
    size_t begin = text.find_first_not_of(blanks);
    // Blank-only or empty text ends here, so the search from the back below is sure to find a
    // character.
    if (begin == std::string::npos)
        return {};
    // For " 12 " begin is 1 and the last non-blank is at 2, so 2 - 1 + 1 = 2 characters are kept.
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

Ref<UIPlaceHolderTextView> inputField(Rect frame, const char* placeholder)
{
    auto field = make<UIPlaceHolderTextView>(frame);
    field->setPlaceHolder(placeholder);
    field->setBackgroundColor(Color::whiteColor());
    field->setFont(Font::systemFont(15));
    field->setCornerRadius(10);
    field->setBorderWidth(0.5);
    field->setBorderColor(Color::rgb(219, 219, 216));
    return field;
}

}

bool FeedBackView::sendInProgress() { return g_sending; }

// The timer is stopped before the flag is cleared; left running, it could end the guard of a later
// send too early.
void FeedBackView::resetSendGuard()
{
    g_sendGuard.invalidate();
    g_sending = false;
}

FeedBackView::FeedBackView(ScreenContext context)
    : m_context(context)
{
    setTitle("用户反馈");
}

void FeedBackView::loadView()
{
    // No content view is handed over, because interfaceInit adds the fields to the screen's view
    // itself.
    nav2 = settings::placeBarAndContent(*this, _navItem, nullptr);
}

void FeedBackView::viewDidLoad()
{
    ViewController::viewDidLoad();
    // m_alive is owned by this form alone, so the weak reference expires with it and the callback
    // never reaches a destroyed object through its raw this.
    std::weak_ptr<bool> alive = m_alive;
    settings::styleBarScreen(*view(), *nav2, _navItem, "用户反馈", m_alive, [this] { onGoBack(); });
    NavigationActionGenerate::setRightButtonForNavagationItem(_navItem, "发送", [this, alive] {
        if (alive.lock())
            sendMessageToSever();
    });
    auto& defaults = platform::UserDefaults::account();
    // The flag belongs to the account and is set once. It is stored before the notification is
    // posted, so an observer that reads it back already finds it true.
    if (!defaults.boolean("feedBacknew")) {
        defaults.set("feedBacknew", platform::PlistValue(true));
        defaults.synchronize();
        platform::NotificationCenter::defaultCenter().post(kRefreshFeedBackStatus);
    }
    interfaceInit();
}

void FeedBackView::interfaceInit()
{
    auto hint = make<Label>(Rect(5, 69, 320, 20));
    hint->setText("请详细描述所遇到的问题，您将有机会获得Zorbit奖励！");
    hint->setFont(Font::systemFont(13));
    hint->setTextColor(Color::rgb(107, 107, 107));
    hint->setShadowColor(Color::whiteColor());
    hint->setShadowOffset({ 0.5, 0.5 });
    hint->setBackgroundColor(Color::clear());
    // The whole sentence stays readable on the narrow screen.
    hint->setAdjustsFontSizeToFitWidth(true);
    hint->setMinimumScaleFactor(0.8);
    // Replaces the 320-wide frame given at creation by one that keeps 5 points free on both sides
    // of the actual screen.
    hint->setFrame(Rect(5, 69, Screen::main().bounds().width() - 10, 20));
    view()->addSubview(hint);
    _textView_QQ = inputField(Rect(10, 94, 300, 44), "请输入您的QQ号");
    _textView_QQ->setKeyboardType(KeyboardType::NumberPad);
    _textView_QQ->setScrollEnabled(false);
    _textView_QQ->setContentInset(EdgeInsets { 4, 0, 0, 0 });
    _textView_Content = inputField(Rect(10, 148, 300, 130), "请详细描述您所遇到的问题");
    view()->addSubview(_textView_QQ);
    view()->addSubview(_textView_Content);
    // The y position follows the description field's height: 130 + 160 = 290, which is 12 below
    // that field's bottom edge at 148 + 130 = 278.
    auto history = make<Button>(Rect(105, _textView_Content->frame().height() + 160, 110, 30));
    history->setTitle("查看历史反馈");
    history->titleLabel()->setFont(Font::systemFont(14));
    history->setTitleColor(Color::rgb(0, 114, 160));
    std::weak_ptr<bool> alive = m_alive;
    history->addTarget(this, ControlEvent::TouchUpInside, [this, alive](Control&) {
        if (alive.lock())
            historyFeedBack();
    });
    view()->addSubview(history);
}

void FeedBackView::InitUI() { }

void FeedBackView::sendMessageToSever()
{
    if (g_sending)
        return;
    // A repeated send within 3 s is ignored, whatever its reply.
    g_sending = true;
    // The callback captures nothing of the form, so the flag is cleared even if the form that sent
    // is gone by then.
    g_sendGuard = platform::RunLoop::main().runAfter(3s, [] { g_sending = false; });
    _textView_QQ->resignFirstResponder();
    _textView_Content->resignFirstResponder();
    ScreenRouter* router = m_context.router;
    // Trimming serves only this check and the next one; the texts are sent as typed.
    if (trimmed(_textView_QQ->text()).empty()) {
        if (router)
            router->showMessage("请输入您的qq号");
        return;
    }
    if (trimmed(_textView_Content->text()).empty()) {
        if (router)
            router->showMessage("请详细描述您所遇到的问题");
        return;
    }
    QHProgressHUD::shareInstance().showWating(*view(), "正在提交反馈");
    if (btnSend)
        btnSend->setUserInteractionEnabled(false);
    // Description first, QQ number second: both are strings, so swapped arguments would still
    // compile.
    doSend(_textView_Content->text(), _textView_QQ->text());
}

void FeedBackView::doSend(const std::string& describe, const std::string& qq)
{
    // The values are matched to the form's fields by position, so their order here has to follow
    // FeedbackForm.
    FeedbackForm form { platformVersionTag(), _gk, describe, qq, DeviceHardwareInfo::deviceString() };
    const std::string url = feedbackUrl();
    const std::string body = feedbackBody(form);
    std::weak_ptr<bool> alive = m_alive;
    platform::DispatchQueue& queue = m_context.webQueue();
    // The request waits for its reply, so it runs on the web queue. The lambda works on copies of
    // the url and body and touches no member there; the form is used again only after the hop to
    // the main thread.
    queue.async([this, alive, url, body] {
        std::optional<std::string> reply = httpPostFormSync20(url, body);
        platform::runOnMain([this, alive, reply] {
            if (alive.lock())
                endProcess(reply);
        });
    });
}

void FeedBackView::endProcess(const std::optional<std::string>& reply)
{
    if (btnSend)
        btnSend->setUserInteractionEnabled(true);
    // The test for a missing reply comes first, as the second test reads its text. No reply and a
    // refused one get the same message, and the typed texts stay in the fields for another try.
    if (!reply || !feedbackAccepted(*reply)) {
        QHProgressHUD::shareInstance().showFailWithMessage("网络连接失败");
        return;
    }
    QHProgressHUD::shareInstance().hideProgress();
    auto alert = make<AlertView>("Murrex提示", xmlTag(*reply, "msg"), nullptr, "确认");
    alert->setTag(2);
    std::weak_ptr<bool> alive = m_alive;
    // Leaving waits for the alert's button, since onGoBack also empties both fields.
    alert->onClick = [this, alive](int) {
        if (alive.lock())
            onGoBack();
    };
    alert->show();
}

void FeedBackView::historyFeedBack()
{
    // Inside a TrueHeart call's stack the history goes on that stack.
    if (_comFromTrueHeart) {
        if (auto* stack = navigationController()) {
            auto records = make<AccountRecordsListVC>(m_context);
            // The same 2 that the router path below passes as its argument, so both ways open the
            // same kind of list.
            records->setShowType(2);
            records->setComFromTrueHeart(true);
            stack->pushViewController(records, true);
        }
        return;
    }
    if (m_context.router)
        m_context.router->show("ShowAccountRecordsListVC:", { int64_t(2) });
}

// Needs the fields made by interfaceInit. They are emptied because the form may be shown again
// later and would otherwise still hold the old texts.
void FeedBackView::onGoBack()
{
    _textView_QQ->resignFirstResponder();
    _textView_Content->resignFirstResponder();
    _textView_QQ->setText("");
    _textView_Content->setText("");
    if (_comFromTrueHeart) {
        // The whole stack over the call goes, the form with it.
        ViewController* stack = navigationController();
        (stack ? stack : this)->dismissViewController(true);
        return;
    }
    if (m_context.router)
        m_context.router->hide("HideFeedBackView");
}

}
