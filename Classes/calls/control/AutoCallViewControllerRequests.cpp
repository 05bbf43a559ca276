// The call screen's offers and requests: video during the call, and the
// report, blacklist and friend request after it.
#include "Classes/calls/control/AutoCallViewController.h"

#include "Classes/shell/PushState.h"

#include "Classes/calls/control/CallGameHooks.h"
#include "Classes/calls/control/CallHooks.h"
#include "Classes/calls/control/CallSignalling.h"
#include "Classes/calls/control/SoundPlay.h"
#include "Classes/calls/dial/PhoneKeyboardView.h"
#include "Classes/common/FixedText.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/im/ImNotificationNames.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/MurrexLog.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "core/core_files/MurrexCore/MediaFunctions.h"
#include "core/core_files/MurrexCore/VideoFunctions.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserHandle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace murrex::calls {

using namespace platform::ui;
using namespace std::chrono_literals;

// ---- video

bool AutoCallViewController::showVideoView(bool show)
{
    // Only one video screen exists at a time, held in m_videoView. Opening returns false when it
    // is already there, and onVideoButtonClick() relies on that to start or accept video once per
    // screen.
    if (show) {
        if (m_videoView)
            return false;
        int encrypt = 0, quality = 1;
        std::string codecs;
        // Only the two P2P modes with a call view can ask what the peer offers. The other modes
        // keep encryption 0, quality 1 and no codec.
        if ((m_callMode == CallModeP2PIn || m_callMode == CallModeP2POut) && m_callView) {
            encrypt = m_callView->GetPeerVideoEncrypt();
            quality = m_callView->GetPeerVideoQuality();
            codecs = m_callView->GetPeerVideoCodec();
        }
        core::matchPeerVideoCodec(codecs.empty() ? nullptr : &codecs);
        core::setVideoEncryptFlag(unsigned(encrypt));
        // The higher of the two levels is taken, so a peer's 1 and a device's 3 give 3. The check
        // below matters only when both values are zero or less; then the core keeps the level it
        // had.
        quality = std::max(quality, core::getDeviceVideoLevel());
        if (quality > 0)
            core::setVideoQualityLevel(quality);
        auto self = std::static_pointer_cast<AutoCallViewController>(ref());
        // The video screen refers to its host weakly, because this controller already owns it
        // through m_videoView. A strong reference back would make a cycle that lasts as long as
        // that field is set.
        m_videoView = make<VideoView>(std::weak_ptr<VideoHost>(std::static_pointer_cast<VideoHost>(self)));
        m_videoView->set_callMode(m_callMode);
        m_videoView->set_callNumber(m_callNumber);
        // The video screen is presented only when this screen is itself loaded and up. Otherwise
        // just its view is asked for, and the closing branch below tells the two cases apart by
        // presentedViewController().
        if (isViewLoaded() && presentingViewController())
            presentViewController(m_videoView, false);
        else
            m_videoView->view();
        // The video clock goes on from this call's own count: opened 75 seconds into the call, it
        // starts at 75.
        m_videoView->StartSecondsTimer(m_seconds);
        return true;
    }
    if (m_videoView) {
        m_videoView->CloseReferences();
        // The local copy keeps the video screen alive until dismissed() has run, since
        // onVideoViewDismissed() clears m_videoView. A presented screen gets dismissed() when the
        // dismissal completes, one that was never presented gets it at once.
        auto video = m_videoView;
        if (presentedViewController() == video.get())
            dismissViewController(false, [video] { video->dismissed(); });
        else
            video->dismissed();
    }
    return true;
}

// Puts the call screen back to voice once the video screen has gone. Clearing m_videoRequest lets
// onSpeakerInit() work again, and a close that had to wait for the video is carried out last.
void AutoCallViewController::onVideoViewDismissed()
{
    m_videoRequest = false;
    m_videoView.reset();
    m_callModeLabel->setText(callModeText(CallMode(m_callMode), m_callNumber, false, peerFlags()).text);
    if (m_bDismissAfterVideoDissmissed)
        dismissModal();
}

void AutoCallViewController::onVideoClose()
{
    if (m_callView && m_callView->videoStatus() != VideoCallNone)
        m_callView->StopVideo();
}

void AutoCallViewController::onVideoHungup()
{
    // onVideoViewDismissed() reads this flag to decide whether the call screen closes too, so it
    // is cleared before the video screen starts to go.
    m_bDismissAfterVideoDissmissed = false;
    showVideoView(false);
}

// ---- report, blacklist, friend request

void AutoCallViewController::onJuBao()
{
    auto sheet = make<ActionSheet>("", nullptr, "取消", "", std::vector<std::string> { "骚扰信息", "色情信息", "性别不符" });
    // The handler is stored in the sheet itself, so it holds a plain pointer. A shared one would
    // make the sheet own itself and never be freed.
    auto* raw = sheet.get();
    sheet->setTag(101);
    // The weak token tells the handler whether this controller still exists, and the number is
    // copied so that the request does not depend on it.
    std::weak_ptr<int> alive = m_alive;
    const std::string number = m_callNumber;
    sheet->onClick = [this, alive, number, raw](int index) {
        const std::string type = reportTypeOfTitle(raw->buttonTitleAtIndex(index));
        if (!alive.lock() || type.empty())
            return;
        QHProgressHUD::shareInstance().showWating(*view(), "正在处理");
        // The credentials are read at the tap, while the lambda is being made, and not when the
        // queue gets round to it.
        platform::DispatchQueue::global().async([number, type, credentials = currentCredentials()] {
            CarriedCredentials carried(credentials);
            return_val reply;
            reportUser(number, type, reply);
            // The answer needs nothing of this screen, so it captures no this and shows even after
            // the call screen has closed.
            platform::runOnMain([reply] {
                if (reply.ret == 0)
                    QHProgressHUD::shareInstance().showSucceedWithMessage(reply.msg);
                else
                    QHProgressHUD::shareInstance().showFailWithMessage(reply.msg);
            });
        });
    };
    sheet->showInView(view());
}

// Blocks the peer after a confirmation. The request runs on a worker queue; back on the main
// thread the new state is saved, the lists are told and the call is ended, in that order and only
// if the service agreed.
void AutoCallViewController::hiddenAction()
{
    auto sheet = make<ActionSheet>("是否拉黑对方", nullptr, "取消", "", std::vector<std::string> { "拉黑对方" });
    auto* raw = sheet.get();
    sheet->setTag(100);
    std::weak_ptr<int> alive = m_alive;
    const std::string number = m_callNumber;
    sheet->onClick = [this, alive, number, raw](int index) {
        // The choice is known by its title, so cancel falls out here. The text must stay equal to
        // the one given to the sheet above.
        if (!alive.lock() || raw->buttonTitleAtIndex(index) != "拉黑对方")
            return;
        auto peer = findFriend(number);
        // Decided once and carried along, so that the request sent and the state saved later agree
        // even if the roster changes meanwhile.
        const bool isFriend = peer && !peer->stranger;
        // A number without a roster record becomes a stranger first.
        FriendList* roster = FriendList::shared();
        // Without a record the lookup after the reply would find nothing to keep the blacklisted
        // state in.
        if (!peer && roster)
            roster->CreateFriend(number.c_str(), true);
        QHProgressHUD::shareInstance().showWating(*view(), "正在处理，请稍候…");
        std::string tail;
        // For uid 12345 the tail reads "&data[12345][...]=2", with the encrypted number in the
        // second brackets. The 2 is the same state that is saved locally on success.
        if (isFriend)
            tail = "&data[" + std::to_string(peer->uid) + "][" + encryptWithAccountKey(number) + "]=2";
        platform::DispatchQueue::global().async([this, alive, number, isFriend, tail, account = platform::UserHandle::current(),
                                                 credentials = currentCredentials()] {
            CarriedCredentials carried(credentials);
            return_val reply;
            if (isFriend)
                setBuddy(tail, reply);
            else
                setBlacklist(number, "add", reply);
            platform::runOnMain([this, alive, reply, number, isFriend, account] {
                // A refusal saves no state and leaves the call running; only the message is shown.
                if (reply.ret != 0) {
                    QHProgressHUD::shareInstance().showFailWithMessage(reply.msg);
                    return;
                }
                // The friend is shielded (2), the stranger blacklisted (4),
                // in the roster and store of the account that asked (never
                // in the next one's, which may know the same number).
                const bool kept = account.write("a blocked caller's state", [&] {
                    // The roster and store are looked up now, not at the tap, and a store set in
                    // the call screen's environment goes before the shared one. The result is true
                    // even if no record was found, so that case is not taken for a changed
                    // account.
                    FriendList* roster = FriendList::shared();
                    DB* store = callScreenEnvironment().store ? callScreenEnvironment().store : DB::shared();
                    if (FriendInfo* info = roster ? roster->FindFriendByPhoneNumber(number.c_str()) : nullptr; info && store)
                        FriendList::saveFriendStatesToCacheAndDB(info, isFriend ? 2 : 4, *store);
                    return true;
                });
                if (!kept) {
                    // Another account has signed in since: its lists and
                    // pages hear nothing of this block (they would ask the
                    // service again in its name).
                    QHProgressHUD::shareInstance().hideProgress();
                    return;
                }
                // This comes before any use of a member: with the controller gone the block is
                // already saved, and only the notice is left to show.
                if (!alive.lock()) {
                    QHProgressHUD::shareInstance().showSucceedWithMessage(reply.msg);
                    return;
                }
                if (!m_modalShowed) {
                    // The screen closed while the service answered.
                    onUIProcess();
                    QHProgressHUD::shareInstance().showSucceedWithMessage(reply.msg);
                    return;
                }
                // The call ends now and its screen shows so before it
                // closes; the success shows over the screen beneath once
                // it has gone, one notice at a time.
                QHProgressHUD::shareInstance().hideProgress();
                // Set before onUIProcess(), which without a call view starts closing the screen at
                // once.
                m_noticeAfterClose = reply.msg;
                onUIProcess();
            });
        });
    };
    sheet->showInView(view());
}

// Expects the peer's new state to be saved already, because the posts make other pages read it.
// After them the call is hung up, or the screen is closed directly when there is no call view.
void AutoCallViewController::onUIProcess()
{
    // The conversation list, the friend and contact lists and an open
    // friend page all read the peer's new state.
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post("fjkek5746nnmmm");
    center.post("onUserRefreshUpdate");
    center.post("reloadFirendInfo");
    if (m_callView)
        m_callView->Hungup();
    else
        DimissCallingUI();
}

void AutoCallViewController::onAddFriend()
{
    QHProgressHUD::shareInstance().showWating(*view(), "正在发送请求");
    const std::string number = m_callNumber;
    const std::string source = friendRequestSource(CallMode(m_callMode));
    // The thread works on copies and captures no this, so the request and its notice outlast the
    // call screen. A failure without a message from the service gets a fixed text.
    platform::detachThread("autocall-ask", [number, source, credentials = currentCredentials(), account = platform::UserHandle::current()] {
        CarriedCredentials carried(credentials);
        return_val reply;
        sendFriendRequest(number, source, 1, reply, account);
        platform::runOnMain([reply] {
            if (reply.ret == 0)
                QHProgressHUD::shareInstance().showSucceedWithMessage("发送请求成功");
            else
                QHProgressHUD::shareInstance().showFailWithMessage(reply.msg.empty() ? "发送请求失败" : reply.msg);
        });
    });
}

}
