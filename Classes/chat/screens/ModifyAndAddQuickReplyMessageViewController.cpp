// The one-field editor.
#include "Classes/chat/screens/ModifyAndAddQuickReplyMessageViewController.h"
#include "Classes/chat/screens/TalkView.h"

#include "Classes/chat/screens/ComposeScreenBar.h"
#include "Classes/chat/screens/QuickReplyViewController.h"
#include "Classes/chat/screens/SMSDetailView.h"
#include "Classes/chat/screens/SMSScreensHooks.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Unicode.h"

namespace murrex {

using namespace platform::ui;

namespace {

// Both openers share the remark's title, its limit of 12 and the save through the service, so a
// further remark opener only needs adding here.
bool isRemarkOpener(const std::string& opener)
{
    return opener == "FriendInfoView" || opener == "CallRecView";
}

std::string titleFor(const std::string& opener)
{
    if (opener == "QuickReplyViewController")
        return "自定义常用语";
    if (isRemarkOpener(opener))
        return "备注名";
    if (opener == "SMSDetailView")
        return "设置短信签名";
    return {};
}

}

// Leaves _contentStr empty, which viewDidLoad relies on to open a blank field when a quick reply
// is added.
ModifyAndAddQuickReplyMessageViewController::ModifyAndAddQuickReplyMessageViewController(ScreenContext& context, int32_t mode, std::string id,
    std::string text, std::string opener)
    : m_context(context)
    , modifyOrAdd(mode)
    , _quickReplayMessageId(std::move(id))
    , _quickReplayMessageStr(std::move(text))
    , _fromWhere(std::move(opener))
{
}

// Leaves modifyOrAdd at 0, so viewDidLoad fills the field from _contentStr.
ModifyAndAddQuickReplyMessageViewController::ModifyAndAddQuickReplyMessageViewController(ScreenContext& context, std::string content,
    std::string userName, std::string opener)
    : m_context(context)
    , _contentStr(std::move(content))
    , _userName(std::move(userName))
    , _fromWhere(std::move(opener))
{
}

void ModifyAndAddQuickReplyMessageViewController::loadView()
{
    setView(make<View>(Screen::main().bounds()));
}

void ModifyAndAddQuickReplyMessageViewController::viewDidLoad()
{
    View& root = *view();
    TWAppUtils::setViewBackgroundColor(root);
    // Set before the first refreshCounter below, which subtracts from it.
    m_maxCount = isRemarkOpener(_fromWhere) ? 12 : 50;
    setTitle(titleFor(_fromWhere));
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { onGoBack(); });
    NavigationActionGenerate::setRightButtonForNavagationItem(navigationItem(), "确定", [this] { onModifyButton(); });

    // Below the 64-point bar: the field over its background.
    const double top = kComposeBarHeight + 4;
    _textFiledImageView = make<ImageView>(Rect(15, top + 1, 285, 103));
    _textFiledImageView->setImage(Image::named("login_input.png"));
    _textFiledImageView->setBackgroundColor(Color::whiteColor());
    _textFiledImageView->setCornerRadius(5);
    root.addSubview(_textFiledImageView);
    _uiTextView = make<TextView>(Rect(23, top, 245, 100));
    _uiTextView->setFont(Font(16));
    _uiTextView->setBackgroundColor(Color::clear());
    _uiTextView->setDelegate(this);
    root.addSubview(_uiTextView);
    _uiDeletebutton = make<Button>(Rect(270, top + 6, 24, 24));
    _uiDeletebutton->setImage(Image::named("input_clear.png"), ControlState::Normal);
    _uiDeletebutton->setAccessibilityLabel("清空");
    _uiDeletebutton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { deleteAction(); });
    root.addSubview(_uiDeletebutton);
    _uiLabel = make<Label>(Rect(230, top + 106, 70, 20));
    _uiLabel->setTextAlignment(TextAlignment::Right);
    _uiLabel->setTextColor(Color::hex(0x6a6a6a));
    _uiLabel->setFont(Font(13));
    _uiLabel->setBackgroundColor(Color::clear());
    root.addSubview(_uiLabel);
    placeComposeBar(*this);

    // Mode 1 starts from the quick reply being changed. Mode 0 takes _contentStr: the current
    // remark or signature, or nothing when a quick reply is being added.
    _uiTextView->setText(modifyOrAdd == 1 ? _quickReplayMessageStr : _contentStr);
    refreshCounter();
    _uiTextView->becomeFirstResponder();
}

// Shows what is left, counted in UTF-16 units, so a character outside the basic plane, such as
// many emoji, costs two. The number goes negative past the limit: 14 units against 12 show -2.
void ModifyAndAddQuickReplyMessageViewController::refreshCounter()
{
    _uiLabel->setText(std::to_string(m_maxCount - static_cast<int32_t>(utf16Length(_uiTextView->text()))));
}

// Looks at the length before the edit, not at the replacement's. With 10 of 12 units used, pasting
// 5 is let through, the counter shows -3, and onModifyButton refuses the remark. At the limit only
// edits that replace or delete existing text pass, so the user can still shorten it.
bool ModifyAndAddQuickReplyMessageViewController::shouldChangeText(TextView& textView, TextRange range, const std::string&)
{
    return static_cast<int32_t>(utf16Length(textView.text())) < m_maxCount || range.length > 0;
}

void ModifyAndAddQuickReplyMessageViewController::textViewDidChange(TextView&)
{
    refreshCounter();
}

void ModifyAndAddQuickReplyMessageViewController::deleteAction()
{
    _uiTextView->setText("");
    refreshCounter();
}

void ModifyAndAddQuickReplyMessageViewController::onGoBack()
{
    if (m_context.router)
        m_context.router->hide("HideModifyAndAddQuickReplyMessageViewController");
}

// The opener decides where the text goes. A refusal shows its message and leaves the editor open
// with the text intact. Quick replies and signatures are handed over and the editor closes at
// once, while a remark closes it only when saveRemark has its outcome. An empty signature is
// accepted, unlike the other two.
void ModifyAndAddQuickReplyMessageViewController::onModifyButton()
{
    std::string text = _uiTextView->text();
    auto refuse = [this](const std::string& message) {
        if (m_context.router)
            m_context.router->showMessage(message);
    };
    const int32_t length = static_cast<int32_t>(utf16Length(text));
    if (_fromWhere == "QuickReplyViewController") {
        if (text.empty())
            return refuse("输入信息不能为空");
        if (length > 50)
            return refuse("输入信息不能超过50字");
        if (auto* list = QuickReplyViewController::current())
            list->modifyOrAddQuickReplyMessage(modifyOrAdd, _quickReplayMessageId, text);
        onGoBack();
    } else if (isRemarkOpener(_fromWhere)) {
        if (text.empty())
            return refuse("输入信息不能为空");
        if (length > 12)
            return refuse("输入信息不能超过12字");
        saveRemark(text);
    } else if (_fromWhere == "SMSDetailView") {
        if (auto* sms = SMSDetailView::shared())
            sms->changeSMSSignWithNewString(text);
        onGoBack();
    }
}

void ModifyAndAddQuickReplyMessageViewController::saveRemark(const std::string& text)
{
    _uiTextView->resignFirstResponder();
    QHProgressHUD::shareInstance().showCenterWating(*view(), "正在处理请求");
    // The answer can come after the editor is gone. This token tells whether it still exists, and
    // the strings are copied so that the outcome can be recorded without it.
    std::weak_ptr<bool> alive = m_alive;
    std::string user = _userName;
    std::string from = _fromWhere;
    // The remark is kept, once the service took it, for the account that
    // saved it, whether or not the editor is still there: the editor only
    // tells its outcome and closes. It waits in the account's log of
    // changes until the service answers (the friends' "friend-remark" kind,
    // whose sender sends it again at the next sign-in).
    struct RemarkAnswer {
        // Kept apart from the reply's code, so that getting no answer is never read as a verdict
        // of the service.
        bool answered { false };
        return_val reply;
    };
    // The change is keyed per friend: for user "1234" the key is "friend-remark:1234". The first
    // function sends the request using only its copies, the second sorts the answer into an
    // outcome, and the third records it and tells the editor. keepTakenChangeForSignIn must be
    // given the same key.
    runLoggedChange(
        "friend-remark", "friend-remark:" + user, { { "users", user }, { "remark", text } },
        [user, text] {
            RemarkAnswer answer;
            answer.answered = setFriendRemark(user, text, answer.reply);
            return answer;
        },
        [](const RemarkAnswer& answer) {
            // Checked first: only an answered request has a code worth reading, where 0 means
            // taken and anything else refused.
            if (!answer.answered)
                return ChangeOutcome::Unknown;
            return answer.reply.ret == 0 ? ChangeOutcome::Taken : ChangeOutcome::Refused;
        },
        [this, alive, user, text, from](const RemarkAnswer& answer, ChangeOutcome outcome, const platform::UserHandle& account) {
            return_val reply = answer.reply;
            // Taken while another account is in use: nothing of the run is
            // touched; the remark waits answered in the asking account's
            // log, and its next sign-in keeps it without asking again.
            if (outcome == ChangeOutcome::Taken)
                keepTakenChangeForSignIn(account, "friend-remark:" + user);
            // Waiting is no refusal: the remark shows as saved meanwhile.
            if (outcome != ChangeOutcome::Refused)
                reply.ret = 0;
            // From here a code of 0 covers both a taken and a waiting remark. This part runs even
            // when the editor has closed, so it uses only the captured copies and not the members.
            if (reply.ret == 0) {
                if (smsScreensHooks().remarkSaved)
                    smsScreensHooks().remarkSaved(user, text, from, account);
                // An open chat with the friend shows the new name in its
                // title.
                if (from == "FriendInfoView" && account.inUse())
                    if (TalkView* chat = TalkView::shared())
                        chat->refreshTalkTitleName(user);
            }
            // Everything below touches the editor, its callback or its messages, so it stops here
            // if the editor is gone.
            auto token = alive.lock();
            if (!token)
                return;
            // A refusal keeps the editor open, so the user can correct the name and try again. The
            // service's own message is preferred over the general one.
            if (reply.ret != 0) {
                QHProgressHUD::shareInstance().showFailWithMessage(reply.msg.empty() ? std::string("修改备注名失败") : reply.msg);
                if (onRemarkAnswered)
                    onRemarkAnswered(false);
                return;
            }
            // A waiting remark gets its own text instead of the success message, but still reports
            // true and closes the editor.
            if (outcome == ChangeOutcome::Unknown)
                QHProgressHUD::shareInstance().showFailWithMessage(kChangeWaitingText);
            else
                QHProgressHUD::shareInstance().showSucceedWithMessage("修改备注名成功");
            if (onRemarkAnswered)
                onRemarkAnswered(true);
            // Closing comes last, after the callback, which is a member of the editor being
            // closed.
            onGoBack();
        });
}

}
