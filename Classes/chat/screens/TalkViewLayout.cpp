// The chat screen's layout: the input bar on the keyboard or on one of its
// two panels (which replace each other), the table that always ends at the
// bar's top edge; and the more sheet with its moderation requests.
#include "Classes/chat/screens/TalkView.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/shell/MurrexNewIconOperate.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/FriendRequestChange.h"
#include "Classes/webapi/PhoneNumber.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/widgets/NewFeatureMark.h"
#include "Classes/widgets/QHProgressHUD.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

namespace {
constexpr double kPanelSeconds = 0.25;
constexpr double kEmojiPanelHeight = 216;

void place(View& v, double y, std::optional<double> height = std::nullopt)
{
    Rect f = v.frame();
    v.setFrame(Rect(f.x(), y, f.width(), height.value_or(f.height())));
}
}

std::string TalkView::panelUnderBar() const
{
    if (!m_containView)
        return {};
    if (m_containView->isEmojiPanelShown())
        return "emoji";
    if (m_containView->multiMediaContentView() && m_containView->multiMediaContentView()->superview())
        return "media";
    if (m_keyboardUp)
        return "keyboard";
    return {};
}

void TalkView::keyboardWasShown(double K, double duration)
{
    if (!isViewLoaded())
        return;
    m_keyboardUp = true;
    m_containView->removeViewsFromSuperView();
    double V = viewHeight(), H = barHeight(), W = view()->bounds().width();
    Animator::animate(duration, 0, AnimationCurve::EaseInOut, [&] {
        place(*m_containView, V - K - H);
        m_tableView->setFrame(Rect(0, kTop, W, V - kTop - H - K));
    });
    scrollToBottom();
    view()->bringSubviewToFront(m_containView.get());
}

void TalkView::keyboardWasHidden(double duration)
{
    m_keyboardUp = false;
    if (_emojiButtonClick || !isViewLoaded())
        return;
    double V = viewHeight(), H = barHeight(), W = view()->bounds().width();
    Animator::animate(duration, 0, AnimationCurve::EaseInOut, [&] {
        place(*m_containView, V - H);
        m_tableView->setFrame(Rect(0, kTop, W, V - kTop - H));
    });
    view()->bringSubviewToFront(m_containView.get());
}

void TalkView::emojiButtonAction(Control*)
{
    if (_emojiButtonClick)
        return;
    m_containView->removeViewsFromSuperView();
    _emojiButtonClick = true;
    m_containView->textView()->resignFirstResponder();
    addEmojiViewToSelfView(true);
}

void TalkView::multiMediaBtnClick(Control*)
{
    if (_emojiButtonClick)
        return;
    m_containView->removeViewsFromSuperView();
    _emojiButtonClick = true;
    m_containView->textView()->resignFirstResponder();
    addMultiMediaViewToSelfView(true);
}

void TalkView::addEmojiViewToSelfView(bool)
{
    View* panel = m_containView->emojiContentView();
    double V = viewHeight(), H = barHeight(), W = view()->bounds().width();
    double P = kEmojiPanelHeight;
    panel->setFrame(Rect(0, V, W, P));
    view()->addSubview(panel->ref());
    std::weak_ptr<bool> alive = m_alive;
    Animator::animate(kPanelSeconds, [&] {
        place(*panel, V - P);
        place(*m_containView, V - P - H);
        m_tableView->setFrame(Rect(0, kTop, W, V - kTop - H - P));
    }, [this, alive](bool) {
        if (alive.expired())
            return;
        _emojiButtonClick = false;
        scrollToBottom();
    });
}

void TalkView::addMultiMediaViewToSelfView(bool)
{
    if (auto* old = m_containView->multiMediaContentView())
        old->removeFromSuperview();
    // What the "+" panel offers: everything to a friend or stranger; a
    // service account no video call; a group only the two picture items.
    bool service = _talkMode == ChatScreenModeSingle && _bIsMiShu;
    bool full = _talkMode == ChatScreenModeSingle && !service;
    double P = full ? 195 : 105;
    double V = viewHeight(), H = barHeight(), W = view()->bounds().width();
    auto panel = make<MultiMediaContentView>(Rect(0, Screen::main().bounds().height() - 20, m_containView->frame().width(), P), m_containView.get(), full);
    if (service) {
        panel->presentImageView()->setIndex(1);
        panel->pickPictureImageView()->setIndex(2);
        panel->takePictureImageView()->setIndex(3);
        panel->phoneImageView()->setIndex(4);
        panel->videoImageView()->setHidden(true);
    } else if (_talkMode == ChatScreenModeCluster) {
        panel->presentImageView()->setHidden(true);
        panel->pickPictureImageView()->setIndex(1);
        panel->takePictureImageView()->setIndex(2);
        panel->phoneImageView()->setHidden(true);
        panel->videoImageView()->setHidden(true);
    }
    m_containView->setMultiMediaContentView(panel);
    panel->setFrame(Rect(0, V, W, P));
    view()->addSubview(panel);
    panel->resetSubViewsframe();
    std::weak_ptr<bool> alive = m_alive;
    View* p = panel.get();
    Animator::animate(kPanelSeconds, [&] {
        place(*p, V - P);
        place(*m_containView, V - P - H);
        m_tableView->setFrame(Rect(0, kTop, W, V - kTop - H - P));
    }, [this, alive](bool) {
        if (alive.expired())
            return;
        _emojiButtonClick = false;
        scrollToBottom();
    });
}

void TalkView::removeEmojiViewFromSelfView(bool scroll)
{
    if (!m_containView->isEmojiPanelShown())
        return;
    View* panel = m_containView->emojiContentView();
    double V = viewHeight(), H = barHeight(), W = view()->bounds().width();
    std::weak_ptr<bool> alive = m_alive;
    Animator::animate(kPanelSeconds, [&] {
        place(*m_containView, V - H);
        place(*panel, V);
        m_tableView->setFrame(Rect(0, kTop, W, V - kTop - H));
    }, [this, alive, weakPanel = std::weak_ptr<View>(panel->ref()), scroll](bool) {
        // The panel may have gone meanwhile (a tap frees it).
        auto panel = weakPanel.lock();
        if (alive.expired() || !panel)
            return;
        if (!m_keyboardUp || panel->frame().y() >= viewHeight())
            panel->removeFromSuperview();
        _emojiButtonClick = false;
        if (scroll)
            scrollToBottom();
    });
}

void TalkView::removeMultiMediaViewFromSelfView(bool scroll)
{
    View* panel = m_containView->multiMediaContentView();
    if (!panel || !panel->superview())
        return;
    double V = viewHeight(), H = barHeight(), W = view()->bounds().width();
    m_tableView->setFrame(Rect(0, kTop, W, V - kTop - H));
    std::weak_ptr<bool> alive = m_alive;
    Animator::animate(kPanelSeconds, [&] {
        place(*m_containView, V - H);
        place(*panel, V);
    }, [this, alive, weakPanel = std::weak_ptr<View>(panel->ref()), scroll](bool) {
        // A tap on "+" frees the panel while it slides away.
        auto panel = weakPanel.lock();
        if (alive.expired())
            return;
        if (panel)
            panel->removeFromSuperview();
        _emojiButtonClick = false;
        if (scroll)
            scrollToBottom();
    });
}

void TalkView::growingTextViewWillChangeHeight(KVGrowingTextView& textView, float height)
{
    double o = textView.frame().height();
    double d = o - height;
    Rect f = m_containView->frame();
    m_containView->setFrame(Rect(f.x(), f.y() + d, f.width(), f.height() - d));
    m_tableView->setFrame(Rect(0, kTop, view()->bounds().width(), m_containView->frame().y() - kTop));
    if (o >= 56) {
        Rect t = textView.frame();
        textView.setFrame(Rect(t.x(), 4, t.width(), t.height()));
    }
    scrollToBottom();
}

// ---- the more sheet

void TalkView::showSceneOptions()
{
    if (_talkMode != ChatScreenModeSingle)
        return;
    followRosterOnPeer();
    std::vector<std::string> items = sceneOptionItems(_buddyInfo.stranger, _buddyInfo.states);
    sceneOptionSheet(items);
    // The new-feature mark on "多人聊天" until the user first chose it.
    if (!MurrexNewIconOperate::sharedMurrexNewIconOperate().getDictValueForKey("talkViewPeoplesTalk"))
        markNewSheetEntry(*m_sheet, "多人聊天");
}

// The chat's copy of the peer's record is from its opening: a chat opened
// from a message that came before the roster holds a stranger whom the
// roster may list as a friend since. The sheet and the requests go by what
// the roster says now; a peer it does not hold keeps the copy's word.
void TalkView::followRosterOnPeer()
{
    if (!talkViewHooks().findFriend)
        return;
    if (auto held = talkViewHooks().findFriend(fixedString(_buddyInfo.username))) {
        _buddyInfo.stranger = held->stranger;
        _buddyInfo.states = held->states;
    }
}

void TalkView::sceneOptionSheet(std::vector<std::string> items)
{
    m_sheet = make<ActionSheet>("", this, "取消", "", std::move(items));
    m_sheet->showInView(view());
}

void TalkView::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index)
{
    std::string title = sheet.buttonTitleAtIndex(index);
    chooseSheetItem(title);
}

void TalkView::chooseSheetItem(const std::string& title)
{
    endEditing();
    if (_talkMode != ChatScreenModeSingle)
        return;
    std::string peer = fixedString(_buddyInfo.username);
    if (title == "和TA玩大冒险") {
        phoneAction();
    } else if (title == "查看资料") {
        if (m_context.router)
            m_context.router->show("ShowFriendInfo:::", { peer, false, std::string("talkView") });
    } else if (title == "设置当前聊天背景") {
        // This conversation's background is kept under the peer's account.
        if (m_context.router)
            m_context.router->show("ShowMurrexBKGConfigView:", { peer });
    } else if (title == "多人聊天") {
        MurrexNewIconOperate::sharedMurrexNewIconOperate().setDictValue(true, "talkViewPeoplesTalk");
        if (talkViewHooks().inviteToNewGroup)
            talkViewHooks().inviteToNewGroup(peer);
    } else if (title == "举报对方") {
        sceneOptionSheet({ "骚扰信息", "色情信息", "性别不符" });
    } else if (title == "添加好友" || title == "拉黑对方" || title == "解除拉黑" || title == "骚扰信息" || title == "色情信息"
        || title == "性别不符") {
        requestInBackground(title);
    }
}

// One request per chosen item on the worker queue; the reply shows in the
// HUD and, for blocking, the new status is kept only after success. The
// label decides the direction: "拉黑对方" always blocks, "解除拉黑" always
// lifts the block.
void TalkView::requestInBackground(const std::string& title)
{
    followRosterOnPeer();
    std::string peer = fixedString(_buddyInfo.username);
    bool stranger = _buddyInfo.stranger;
    uint32_t uid = _buddyInfo.uid;
    std::optional<int32_t> newStatus;
    if (title == "拉黑对方")
        newStatus = stranger ? 4 : 2;
    else if (title == "解除拉黑")
        newStatus = stranger ? 3 : 0;
    if (title == "添加好友") {
        if (isViewLoaded())
            QHProgressHUD::shareInstance().showWating(*view(), "正在处理，请稍候…");
        // The request waits in the account's log until the service answers.
        askFriendRequest(peer, "", 1, [](const return_val& reply, ChangeOutcome outcome, const platform::UserHandle& account) {
            if (!account.inUse())
                return;
            if (outcome == ChangeOutcome::Unknown)
                QHProgressHUD::shareInstance().showFailWithMessage(kChangeWaitingText);
            else if (reply.ret != 0)
                QHProgressHUD::shareInstance().showFailWithMessage(reply.msg);
            else
                QHProgressHUD::shareInstance().showSucceedWithMessage(reply.msg);
        });
        return;
    }
    auto work = [title, peer, stranger, uid]() {
        return_val reply;
        if (title == "拉黑对方" || title == "解除拉黑") {
            bool block = title == "拉黑对方";
            if (stranger)
                setBlacklist(peer, block ? "add" : "remove", reply);
            else
                setBuddy(bracketedTailItem("data", std::to_string(uid), encryptWithAccountKey(peer), block ? 2 : 0), reply);
        } else if (!reportUser(peer, title == "骚扰信息" ? "1" : title == "色情信息" ? "2" : "3", reply)) {
            // A report is not sent again (a second one would be a second
            // report): with no answer its outcome is not known.
            reply.msg = kNoAnswerText;
        }
        return reply;
    };
    if (isViewLoaded())
        QHProgressHUD::shareInstance().showWating(*view(), "正在处理，请稍候…");
    std::weak_ptr<bool> alive = m_alive;
    if (newStatus && m_context.web && talkViewHooks().changeBlock) {
        // A block waits in the account's log until the service answers; the
        // chat shows the state asked meanwhile.
        talkViewHooks().changeBlock(_buddyInfo, title == "拉黑对方",
            [this, alive, peer, newStatus](const return_val& reply, ChangeOutcome outcome, bool stored) {
                if (outcome == ChangeOutcome::Refused) {
                    QHProgressHUD::shareInstance().showFailWithMessage(reply.msg);
                    return;
                }
                if (!stored) {
                    QHProgressHUD::shareInstance().hideProgress();
                    return;
                }
                if (outcome == ChangeOutcome::Unknown)
                    QHProgressHUD::shareInstance().showFailWithMessage(kChangeWaitingText);
                else
                    QHProgressHUD::shareInstance().showSucceedWithMessage(reply.ret == 0 ? reply.msg : std::string());
                if (!alive.expired() && fixedString(_buddyInfo.username) == peer)
                    _buddyInfo.states = *newStatus;
            });
        return;
    }
    // The new state is kept for the account that asked, through its handle,
    // whether or not this chat is still open when the service answers.
    auto done = [this, alive, peer, newStatus](const return_val& reply, const platform::UserHandle& account) {
        if (reply.ret != 0) {
            QHProgressHUD::shareInstance().showFailWithMessage(reply.msg);
            return;
        }
        if (newStatus && talkViewHooks().saveFriendStates && !talkViewHooks().saveFriendStates(peer, *newStatus, account)) {
            QHProgressHUD::shareInstance().hideProgress();
            return;
        }
        QHProgressHUD::shareInstance().showSucceedWithMessage(reply.msg);
        if (newStatus && !alive.expired() && fixedString(_buddyInfo.username) == peer)
            _buddyInfo.states = *newStatus;
    };
    if (m_context.web)
        runAccountChange(work, done);
    else
        done(work(), platform::UserHandle::current());
}

}
