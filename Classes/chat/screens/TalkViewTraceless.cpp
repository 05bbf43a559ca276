// Traceless mode in a one-to-one chat: whether the peer's client supports
// it (asked once per run), switching by a swipe on the input or by the
// pop-up switch with the sliding banners and the tips, and what happens
// when a received traceless message has been read: the receipt goes out,
// the message and its file leave this device.
#include "Classes/chat/messages/TraceLessObject.h"
#include "Classes/chat/messages/KXBubbleTableViewCell.h"
#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/TalkWebApiFileManager.h"
#include "Classes/chat/screens/TalkView.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/WebApiSocial.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <filesystem>

namespace murrex {

using namespace platform::ui;

namespace {
// Switches a one-to-one chat between normal and traceless sending and runs the reading of a
// received traceless message. A swipe or the pop-up switch reads _buddyInfo.destroy; turning the
// mode on first goes through the peer's support entry, and the flag is settled in setTracelessFlag
// once the banners have slid. For reading, clickWuHenBubble makes sure the content is on the
// device and opens one reused viewer. wuhenMessageHasRead then sends the receipt, swaps the bubble
// and deletes file and record, while tracelessMessageDestroyed updates just the screen's own
// lists. Work that finishes later checks that the screen lives or still shows the same peer.
constexpr const char* kNotSupported = "对方版本不支持无痕模式,请提示对方升级版本";
constexpr const char* kTracelessOn = "你启用了无痕聊天模式，信息将在对方阅读后自动销毁";
constexpr const char* kNormalOn = "你启用了普通聊天模式";
constexpr const char* kTracelessHint = "无痕模式(滑动切换模式)";
}

// Asks the service on the web queue; the answer lands in the support table
// on the main thread (the table is only touched there), kept for the account
// that asked only while it is signed in: the next account asks for its own.
void TalkView::threadToRequestSupportWuhen(const std::string& userName, std::function<void(bool)> then)
{
    // Runs on the web queue, so it captures the name alone and touches neither the screen nor the
    // support table. A ret of 0 counts as supported.
    auto ask = [userName] {
        return_val reply;
        checkTracelessAllowed(userName, reply);
        return reply.ret == 0;
    };
    std::weak_ptr<bool> alive = m_alive;
    // The account handle is taken now, when the question is asked, not when the answer arrives, so
    // an answer cannot be filed under an account that signed in meanwhile.
    auto store = [userName, alive, then, account = platform::UserHandle::current()](bool supported) {
        const bool kept = account.write("a peer's traceless support", [&] {
            TraceLessObjectContainer::shareInstance().setFriendSupportWuhen(userName, supported);
            return true;
        });
        // The table entry does not depend on the screen, but the callback does: it is called when
        // the answer was kept and the screen still exists.
        if (kept && then && !alive.expired())
            then(supported);
    };
    // Without a web queue nothing is asked and `then` is not called, so a caller cannot count on
    // an answer.
    if (!m_context.web)
        return;
    // The credentials are copied on the calling thread and carried into the task, which keeps the
    // request on the account that started it.
    m_context.web->async([ask, store, credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        bool supported = ask();
        platform::runOnMain([store, supported] { store(supported); });
    });
}

// A left swipe toggles the mode with direction 1, a right swipe with direction 2; the number
// decides which way the banners move. Groups and the account flagged by _bIsMiShu have no
// traceless mode, so both swipes leave early there.
void TalkView::murrexContainViewLeftSliding()
{
    if (_talkMode != ChatScreenModeSingle || _bIsMiShu)
        return;
    if (_buddyInfo.destroy)
        showNormalModeAimation(1);
    else
        checkBuddyIsSouportWuhen(1);
}

void TalkView::murrexContainViewRightSliding()
{
    if (_talkMode != ChatScreenModeSingle || _bIsMiShu)
        return;
    if (_buddyInfo.destroy) {
        _buddyInfo.destroy = false;
        showNormalModeAimation(2);
    } else {
        checkBuddyIsSouportWuhen(2);
    }
}

// The service is asked on the web queue rather than with the screen
// waiting up to 20 s for it; the switch follows its answer.
void TalkView::checkBuddyIsSouportWuhen(int direction)
{
    // Copied by value because the screen may show another peer when the answer arrives; the
    // callback compares it with isShowing.
    std::string peer = fixedString(_buddyInfo.username);
    // The table answers 1 for supported, 0 for not supported and -1 when the service has yet to be
    // asked. Just the last case costs a request, and its answer is stored for the next switch.
    int32_t s = TraceLessObjectContainer::shareInstance().currenFriendIsSupportWuhen(peer);
    if (s == 1) {
        showWuhenModeAimation(direction);
    } else if (s == 0) {
        showWuhenTipsMessage(kNotSupported);
    } else if (s == -1) {
        threadToRequestSupportWuhen(peer, [this, peer, direction](bool supported) {
            if (!isShowing(peer))
                return;
            if (supported)
                showWuhenModeAimation(direction);
            else
                showWuhenTipsMessage(kNotSupported);
        });
    }
}

// Slides the old mode's banner out and the new one's in at the height of the input bar, then calls
// done. The mode itself is not changed here; that is left to done, which is skipped when the
// screen has gone.
void TalkView::slideBanners(bool toTraceless, int direction, std::function<void()> done)
{
    double W = Screen::main().bounds().width();
    double y = m_containView->frame().y();
    auto normal = make<ImageView>(Rect());
    normal->setImage(Image::named("talkViewNormalMode.png"));
    auto traceless = make<ImageView>(Rect());
    traceless->setImage(Image::named("talkViewWuHenMode.png"));
    // A missing picture falls back to a frame of full width and 44 high, so the animation and its
    // completion still run.
    Size ns = normal->image().isNull() ? Size(W, 44) : normal->image().size();
    Size ts = traceless->image().isNull() ? Size(W, 44) : traceless->image().size();
    // (start, end) of each banner's x, by switch and direction.
    double n0, n1, t0, t1;
    // The incoming banner ends at 0 and the outgoing one starts there. With W = 320, switching to
    // traceless in direction 1 moves normal from 0 to -320 and traceless from 320 to 0; direction
    // 2 mirrors both.
    if (!toTraceless) {
        n0 = direction == 2 ? -W : W, n1 = 0;
        t0 = 0, t1 = direction == 2 ? W : -W;
    } else {
        n0 = 0, n1 = direction == 1 ? -W : W;
        t0 = direction == 1 ? W : -W, t1 = 0;
    }
    normal->setFrame(Rect(n0, y, ns.width, ns.height));
    traceless->setFrame(Rect(t0, y, ts.width, ts.height));
    view()->addSubview(normal);
    view()->addSubview(traceless);
    std::weak_ptr<bool> alive = m_alive;
    // This block refers to locals and so has to run before the method returns. The completion runs
    // later and holds copies, which also keep both banners alive until they are removed.
    Animator::animate(0.35, [&] {
        normal->setFrame(Rect(n1, y, ns.width, ns.height));
        traceless->setFrame(Rect(t1, y, ts.width, ts.height));
    }, [normal, traceless, alive, done](bool) {
        normal->removeFromSuperview();
        traceless->removeFromSuperview();
        if (!alive.expired())
            done();
    });
}

void TalkView::showNormalModeAimation(int direction)
{
    std::string peer = fixedString(_buddyInfo.username);
    // The input bar and the flag change after the slide, and not at all if another chat was opened
    // during it, since they would then alter the wrong peer.
    slideBanners(false, direction, [this, peer] {
        if (!isShowing(peer))
            return;
        m_containView->textView()->setPlaceholderText("");
        m_containView->setPageControlPage(0);
        setTracelessFlag(false);
        showWuhenTipsMessage(kNormalOn);
    });
}

void TalkView::showWuhenModeAimation(int direction)
{
    std::string peer = fixedString(_buddyInfo.username);
    slideBanners(true, direction, [this, peer] {
        if (!isShowing(peer))
            return;
        m_containView->textView()->setPlaceholderText(kTracelessHint);
        m_containView->setPageControlPage(1);
        setTracelessFlag(true);
        // Records the support again, so later switches for this peer find a 1 and need no request.
        TraceLessObjectContainer::shareInstance().setFriendSupportWuhen(peer, true);
        if (m_modeChangeView)
            m_modeChangeView->setCurrentMode(true);
        showWuhenTipsMessage(kTracelessOn);
    });
}

// Changes the flag of the open chat and passes it to the friend hook, when one is set, so the mode
// can outlast this screen's own copy of the friend.
void TalkView::setTracelessFlag(bool on)
{
    _buddyInfo.destroy = on;
    if (talkViewHooks().setFriendTraceless)
        talkViewHooks().setFriendTraceless(fixedString(_buddyInfo.username), on);
}

void TalkView::showWuhenTipsMessage(const std::string& text)
{
    auto alert = make<AlertView>("Murrex提示您", text, nullptr, "知道了");
    alert->show();
}

void TalkView::showModeSelectView()
{
    if (!m_modeChangeView || _talkMode != ChatScreenModeSingle || _bIsMiShu)
        return;
    // Set before the fade-in, so the switch appears with the mode the chat has at that moment.
    m_modeChangeView->setCurrentMode(_buddyInfo.destroy);
    view()->bringSubviewToFront(m_modeChangeView.get());
    Animator::animate(0.5, [this] { m_modeChangeView->setAlpha(1); });
}

// Needs m_modeChangeView to exist; the callers here are that view's own callbacks. It is faded to
// alpha 0 rather than removed, so showModeSelectView can bring it back.
void TalkView::hideModeSelectView()
{
    Animator::animate(0.5, [this] { m_modeChangeView->setAlpha(0); });
}

void TalkView::WuhenSelectViewNormalModeClick(WuhenModeChangeView&)
{
    hideModeSelectView();
    // In normal mode already, the press does no more than close the switch.
    if (_buddyInfo.destroy) {
        _buddyInfo.destroy = false;
        showNormalModeAimation(2);
    }
}

void TalkView::WuhenSelectViewWuhenModeClick(WuhenModeChangeView&)
{
    hideModeSelectView();
    // When the mode is on already, the tip is repeated without another slide or support check.
    if (_buddyInfo.destroy)
        showWuhenTipsMessage(kTracelessOn);
    else
        checkBuddyIsSouportWuhen(1);
}

void TalkView::WuhenSelectViewTouched(WuhenModeChangeView&)
{
    hideModeSelectView();
}

// The viewer's countdown ended: the sender learns it was read, and the
// message with its file leaves this device.
void TalkView::wuhenMessageHasRead(uint64_t msgId)
{
    if (_talkMode != ChatScreenModeSingle)
        return;
    // The peer's message: an own message of this chat may carry the same id.
    std::string sender = peerName();
    // Updates the screen's copy of the record, so that a bubble built from it later shows as read.
    // A played voice message keeps its status, which already implies reading.
    for (auto& m : _msgList)
        if (m.msgId == msgId && fixedText(m.from) == sender) {
            if (m.status != ChatMessageStatusRead && m.status != ChatMessageStatusVoicePlayed)
                m.status = ChatMessageStatusRead;
            break;
        }
    std::optional<TalkMsg> stored = m_context.store ? m_context.store->GetTalkMsgByMsgid(sender, ownAccount(), msgId) : std::nullopt;
    // A record that is no longer in the store ends the work here, so a second call after the
    // deletion below sends no further receipt.
    if (!stored)
        return;
    TalkMsg r = *stored;
    // A record stored as read gets no second receipt. One stored as voice-played still gets it,
    // but its status is not lowered to read.
    if (r.status != ChatMessageStatusRead) {
        if (imSendTalkMsg)
            imSendTalkMsg(sender, TalkMsgTypeTalk, "CMD[[Read:" + std::to_string(r.msgId) + "]]", nextMsgId(), 1, r.sceneId, 0, 0);
        if (r.status != ChatMessageStatusVoicePlayed) {
            r.status = ChatMessageStatusRead;
            m_context.store->SetTalkMsgStatus(sender, msgId, ChatMessageStatusRead);
        }
    }
    // Built from the local copy with its new status, before file and record go; the deletions
    // below take the file from this bubble's message.
    KXBubbleData::Ref bubble = bubbleDataWithTalkMsg(r);
    if (!bubble)
        return;
    // The lists are changed first and the visible cell after them, so a table reload cannot bring
    // back the unread bubble.
    replaceBubbleWithBubble(bubble, msgId);
    auto* cell = dynamic_cast<KXBubbleTableViewCell*>(GetTableViewCellByMsgID(msgId));
    if (cell)
        cell->setDataInternal(bubble);
    if (bubble->_mediaType == BubbleMediaType::Picture)
        deletePictureByMessage(bubble->_message, false);
    else if (bubble->_mediaType == BubbleMediaType::Voice)
        deleteAudioByMessage(bubble->_message, false);
    m_context.store->DelTalkMsg(sender, ownAccount(), msgId, TalkMsgTypeTalk);
    // Comes last, once the record is gone, and needs the section and row kept in the cell; without
    // a cell on hand it is skipped.
    if (cell)
        checkBubbleIsLastBubbleBySection(int32_t(cell->section), int32_t(cell->row), *bubble);
}

void TalkView::replaceBubbleWithBubble(const KXBubbleData::Ref& bubble, uint64_t msgId)
{
    if (!bubble)
        return;
    // The bubble of the same sender: the two sides' ids may meet.
    auto same = [&](const KXBubbleData::Ref& b) { return b->_msgID == msgId && b->_fromName == bubble->_fromName; };
    // Both lists must change together: the table draws from _bubbleSection, but reloadData
    // rebuilds that from _chatArray and would restore an old bubble left there. The table is not
    // reloaded here, so callers refresh the cell.
    for (auto& b : _chatArray)
        if (same(b)) {
            b = bubble;
            break;
        }
    for (auto& section : _bubbleSection)
        for (auto& b : section)
            if (same(b))
                b = bubble;
}

// ---- the traceless viewer

void TalkView::clickWuHenBubble(KXBubbleData& tapped)
{
    // Opens a peer's message that is still unread; own bubbles and those already read or played do
    // not react.
    if (tapped._type != BubbleSidePeer || tapped._status == ChatMessageStatusRead || tapped._status == ChatMessageStatusVoicePlayed)
        return;
    uint64_t msgId = tapped._msgID;
    auto found = std::find_if(_chatArray.begin(), _chatArray.end(), [msgId](const KXBubbleData::Ref& b) { return b->_msgID == msgId; });
    if (found == _chatArray.end())
        return;
    // A shared reference of its own, which the viewer can be given, where `tapped` is merely
    // borrowed for this call.
    KXBubbleData::Ref bubble = *found;
    std::string location = ChatBodyFormats::getFilePathByMessage(bubble->_message);
    if (bubble->_mediaType == BubbleMediaType::Picture) {
        // Not here yet: fetched now, opened by the next press.
        if (TraceLessView::getImageByBubbleData(*bubble, m_context.store).isNull()) {
            // The download is identified by the message id alone, so the other fields of the stub
            // stay at their defaults.
            TalkMsg stub {};
            stub.msgId = msgId;
            m_media->wrapper().DownloadFile_MediaType_talkMsg(location, MessageMediaTypePicture, &stub);
            return;
        }
    } else if (bubble->_mediaType == BubbleMediaType::Voice) {
        std::error_code ec;
        // The overload with an error code returns false for a missing or unreadable path instead
        // of throwing. The viewer opens only for a voice file that is present; otherwise the press
        // starts the download and ends.
        if (!std::filesystem::is_regular_file(TalkWebApiFileManager::shareInstance().MakeLocalFilePath(location), ec)) {
            if (!netUp()) {
                showMessage("网络连接失败");
                return;
            }
            m_media->loadAudioFileWhileReceiveAudio(bubble->_message, msgId);
            return;
        }
    }
    // Created at the first opening and reused afterwards, while the store is handed over again
    // each time.
    if (!m_tracelessView) {
        m_tracelessView = make<TraceLessView>(view()->bounds());
        m_tracelessView->setDelegate(this);
    }
    m_tracelessView->setStore(m_context.store);
    if (!m_tracelessView->superview())
        view()->addSubview(m_tracelessView);
    m_tracelessView->setHidden(false);
    m_tracelessView->setNewBubbleData(bubble);
    view()->bringSubviewToFront(m_tracelessView.get());
}

// A viewer that is hidden or was never created is left alone, so closing twice does no harm.
void TalkView::closeTracelessViewer()
{
    if (m_tracelessView && !m_tracelessView->isHidden())
        m_tracelessView->touchEndWithAnimation(false);
}

void TalkView::flipsideViewDidFinish(TraceLessView& viewer, KXBubbleData& bubble)
{
    // Hidden but left in the view tree, ready for the next clickWuHenBubble.
    viewer.setHidden(true);
    if (auto* cell = dynamic_cast<KXBubbleTableViewCell*>(GetTableViewCellByMsgID(bubble._msgID))) {
        cell->setBubbleImageNormal();
        cell->setBubbleAudioNormal();
    }
}

void TalkView::tracelessMessageDestroyed(const std::string& sender, uint64_t msgId)
{
    // Matches sender and id together, as the two sides may share ids. A message outside the pages
    // shown so far, or from another chat, is not found and changes nothing.
    auto record = std::find_if(_msgList.begin(), _msgList.end(), [&](const TalkMsg& m) { return m.msgId == msgId && fixedText(m.from) == sender; });
    if (record == _msgList.end())
        return;
    // Set before the bubble is rebuilt from this record, so the replacement already carries the
    // read status. Neither the receipt nor the deletion is done here.
    if (record->status != ChatMessageStatusRead && record->status != ChatMessageStatusVoicePlayed)
        record->status = ChatMessageStatusRead;
    KXBubbleData::Ref bubble = bubbleDataWithTalkMsg(*record);
    if (!bubble)
        return;
    replaceBubbleWithBubble(bubble, msgId);
    if (auto* cell = dynamic_cast<KXBubbleTableViewCell*>(GetTableViewCellByMsgID(msgId))) {
        cell->setDataInternal(bubble);
        checkBubbleIsLastBubbleBySection(int32_t(cell->section), int32_t(cell->row), *bubble);
    }
}

}
