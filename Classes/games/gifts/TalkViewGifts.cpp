// Gift sending, its outcome and received gifts in the chat.
#include "Classes/games/gifts/TalkViewGifts.h"

#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/chat/screens/TalkView.h"
#include "Classes/common/FixedText.h"
#include "Classes/friends/FriendsNotificationNames.h"
#include "Classes/games/gifts/GiftAnimation.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/RequestSignature.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserHandle.h"

namespace murrex::games {

using namespace platform::ui;

namespace {

std::string ownAccount() { return currentCredentials().account; }

// Both optionals are tested before they are read, so a gift lacking its name or picture name is
// refused rather than dereferenced.
bool completeGift(const Gift& gift)
{
    return gift._giftID >= 1 && gift._giftImageName && !gift._giftImageName->empty() && gift._giftName && !gift._giftName->empty();
}

}

TalkViewGifts& TalkViewGifts::shared()
{
    static TalkViewGifts gifts;
    return gifts;
}

TalkWebApiWrapper::Fields TalkViewGifts::giftSendFields(const Gift& gift, const std::string& toName, uint64_t msgId,
    const std::string& className) const
{
    // Credentials are read once, so that the sender's name and the signature in "pwd" belong to
    // the same account.
    const AccountCredentials credentials = currentCredentials();
    TalkWebApiWrapper::Fields fields;
    fields["fromName"] = credentials.account;
    fields["toName"] = toName;
    fields["type"] = "2";
    fields["giftID"] = std::to_string(gift._giftID);
    fields["msgID"] = std::to_string(msgId);
    fields["sceneID"] = std::to_string(TalkView::getSceneIDByUserName(toName, DB::shared()));
    fields["className"] = className;
    fields["pwd"] = signDoubleDigest(SignFamily::GiftSend, credentials);
    return fields;
}

// Runs in a fixed order: note the gift as in flight, start the post, store the sender's copy, then
// show and sound it. An empty receiver stops it before an id is taken.
void TalkViewGifts::sendPresentWithGift(const Gift& gift, const std::string& acceptGiftName, View* giftAnimationSupview,
    const std::string& sendGiftClassName)
{
    if (acceptGiftName.empty())
        return;
    const uint64_t msgId = m_env.getMsgID ? m_env.getMsgID() : 0;
    TalkWebApiWrapper::Fields fields = giftSendFields(gift, acceptGiftName, msgId, sendGiftClassName);
    m_giftSendClassName = sendGiftClassName;
    // Noted before the post starts, because the outcome handlers find the receiver, class and
    // sending account here by message id. m_giftSendClassName holds just the latest class, so it
    // can't serve several gifts in flight.
    m_sent[msgId] = { acceptGiftName, sendGiftClassName, platform::UserHandle::current() };

    // The post blocks: it runs off the main thread, with what it needs taken
    // here. Offline it still goes out and fails, which marks the message
    // failed.
    std::function<void()> post = m_env.upload ? m_env.upload(fields) : nullptr;
    if (post && m_env.runInBackground)
        m_env.runInBackground(std::move(post));
    else if (post)
        post();

    // The wrapper reports on the main thread, so when the post runs on a worker its answer is
    // handled after this call has stored the copy whose status it changes.
    StoreTalkMsgMessageWithMsgID(msgId, ChatBodyFormats::generateLocalSavedMessageForGift(&gift), acceptGiftName);

    // A fly-in already running in this view is left alone and no second one starts. With none
    // running, an offline send shows the notice and returns before the sound; the copy has been
    // stored by then. A null view also enters this branch, but gets no fly-in.
    if (!giftAnimationSupview || !giftAnimationIsDoingFromView(*giftAnimationSupview)) {
        if (m_env.getNetStatus && !m_env.getNetStatus()) {
            if (m_env.showMessage)
                m_env.showMessage("网络暂时不可用，请检查网络.");
            return;
        }
        if (giftAnimationSupview)
            make<GiftAnimation>()->showGiftWithParent(*giftAnimationSupview, gift, GiftAnimation::kFromBottom);
    }
    if (m_env.playSound)
        m_env.playSound(true);
}

// When the chat's view is not loaded, over is null and the gift is still sent, without a fly-in.
void TalkViewGifts::uploadPresentWithGift(const Gift& gift, const std::string& toName)
{
    TalkView* talk = TalkView::shared();
    View* over = talk && talk->isViewLoaded() ? talk->view() : nullptr;
    sendPresentWithGift(gift, toName, over, "TalkView");
}

// The retry goes through the whole send, so it asks for a message id again and stores a copy of
// its own; the failed message is not touched here.
void TalkViewGifts::transferPresentWithGift(const Gift& gift)
{
    TalkView* talk = TalkView::shared();
    const FriendInfo* peer = talk ? talk->GetBuddyInfo() : nullptr;
    if (!peer || !completeGift(gift))
        return;
    uploadPresentWithGift(gift, fixedString(peer->username));
}

// Searches the view and its whole subtree, depth first, for the animation's tag. The fly-in is
// found by tag alone, so a different view carrying kTag would block new ones.
bool TalkViewGifts::giftAnimationIsDoingFromView(const View& view)
{
    if (view.tag() == GiftAnimation::kTag)
        return true;
    for (const auto& child : view.subviews())
        if (giftAnimationIsDoingFromView(*child))
            return true;
    return false;
}

bool TalkViewGifts::playGiftAnimationByGift(const Gift& gift, View& view)
{
    if (giftAnimationIsDoingFromView(view))
        return true;
    make<GiftAnimation>()->showGiftWithParent(view, gift, GiftAnimation::kFromTop);
    return false;
}

void TalkViewGifts::acceptGiftWithGift(const Gift& gift)
{
    TalkView* talk = TalkView::shared();
    if (!talk || !talk->isViewLoaded())
        return;
    // playGiftAnimationByGift returns true when an earlier fly-in is still running, hence the
    // negation. The fly-in itself does not wait for the app to be awake or the chat in front; just
    // the sound does. A missing imAsleep hook counts as awake.
    const bool started = !playGiftAnimationByGift(gift, *talk->view());
    const bool asleep = m_env.imAsleep && m_env.imAsleep();
    if (started && !asleep && talk->IsOnFront() && m_env.playSound)
        m_env.playSound(false);
}

TalkMsg TalkViewGifts::StoreTalkMsgMessageWithMsgID(uint64_t msgId, const std::string& text, const std::string& toName)
{
    // Value-initialised, so fields not set below start out as zero.
    TalkMsg record {};
    record.msgId = msgId;
    setFixedText(record.from, ownAccount());
    setFixedText(record.to, toName);
    record.type = TalkMsgTypeTalk;
    // Without a getNetStatus hook the network counts as up, and the copy starts as sending.
    record.status = !m_env.getNetStatus || m_env.getNetStatus() ? ChatMessageStatusSending : ChatMessageStatusFailed;
    record.tick = platform::unixSeconds();
    record.sceneId = TalkView::getSceneIDByUserName(toName, DB::shared());
    setFixedText(record.body, text);
    // Without an open database the copy is not kept, but the bubble, the notification and the
    // returned record still follow.
    if (DB* db = DB::shared()) {
        db->AddTalkMsg(&record);
        const bool systemTip = text.starts_with(kSystemTipBodyPrefix);
        db->AddRecentTalk(record, 1, systemTip);
    }
    // A bubble only in the chat of that peer: a gift from the friend page
    // or a call must not show in another conversation.
    if (TalkView* talk = TalkView::shared(); talk && talk->isShowing(toName) && talk->isViewLoaded())
        talk->insertTalkMsg(record);
    platform::NotificationCenter::defaultCenter().post(FriendsNotificationNames::ConversationsChanged);
    return record;
}

void TalkViewGifts::onGiftJob(const TalkWebApiJob& job, const std::string& what)
{
    if (what == "upload finished")
        onTalkWebApiUploadGiftFinished(job);
    else if (what == "upload failed")
        onTalkWebApiUploadGiftFailed(job);
    // Downloads and progress of gifts need nothing.
}

// There are three results. An unknown id gives an empty Sent bound to the current account, so the
// status is still handled but no receiver is known. A known id gives its entry, or nullopt if its
// account is no longer in use. A known entry is erased in both cases, so a second report for the
// same id counts as unknown.
std::optional<TalkViewGifts::Sent> TalkViewGifts::takeSent(uint64_t msgId)
{
    auto it = m_sent.find(msgId);
    if (it == m_sent.end())
        return Sent {};
    Sent sent = std::move(it->second);
    m_sent.erase(it);
    if (!sent.account.inUse())
        return std::nullopt;
    return sent;
}

void TalkViewGifts::onTalkWebApiUploadGiftFinished(const TalkWebApiJob& job)
{
    std::optional<Sent> taken = takeSent(job.msgId);
    if (!taken)
        return;
    const Sent& sent = *taken;
    if (sent.className == "FriendInfoView" && m_env.sendGiftFinished)
        m_env.sendGiftFinished(job.giftId, sent.toName);
    // The write goes through the handle of the account that sent the gift, and the callback
    // returns false when there is no database to write to.
    sent.account.write("a gift's status", [&] {
        DB* db = DB::shared();
        if (db)
            db->SetTalkMsgStatus(ownAccount(), job.msgId, ChatMessageStatusAccepted);
        return db != nullptr;
    });
    // Must follow the status write, because the bubble is redrawn from the stored record.
    setPresentStatusWithMsgID(job.msgId, sent.toName);
    platform::NotificationCenter::defaultCenter().post(kGiftSendSuccessNotification);
}

void TalkViewGifts::onTalkWebApiUploadGiftFailed(const TalkWebApiJob& job)
{
    // Another account's answer neither alerts this one nor marks its
    // messages.
    std::optional<Sent> taken = takeSent(job.msgId);
    if (!taken)
        return;
    const Sent& sent = *taken;
    const std::string message = fixedString(job.resultMsg);
    // Just this code raises the alert; other failures go straight to marking the message failed.
    if (job.resultCode == kNotEnoughZorbitCode) {
        m_alert = make<AlertView>("Murrex提示", message, nullptr, "充Zorbit", std::vector<std::string> { "知道了" });
        m_alert->setTag(kNotEnoughZorbitAlertTag);
        // The hook is copied into the click handler, so a later setEnvironment does not change
        // what an alert already shown does. Index 0 alone leads to the recharge.
        auto recharge = m_env.showNewRechargeWay;
        m_alert->onClick = [recharge](int index) {
            if (index == 0 && recharge)
                recharge();
        };
        m_alert->show();
    }
    sent.account.write("a gift's status", [&] {
        DB* db = DB::shared();
        if (db)
            db->SetTalkMsgStatus(ownAccount(), job.msgId, ChatMessageStatusFailed);
        return db != nullptr;
    });
    setPresentStatusWithMsgID(job.msgId, sent.toName);
}

// Reads the record back and swaps the bubble for one built from it, so the chat shows the stored
// status. An empty receiver, as takeSent gives for an unknown id, ends it early, and so does a
// message without a stored record. A chat that has no bubble for this id is left as it is.
void TalkViewGifts::setPresentStatusWithMsgID(uint64_t msgId, const std::string& toName)
{
    DB* db = DB::shared();
    TalkView* talk = TalkView::shared();
    if (!db || !talk || toName.empty())
        return;
    // Our own message to that receiver: ids are only unique per sender.
    std::optional<TalkMsg> record = db->GetTalkMsgByMsgid(ownAccount(), toName, msgId);
    if (!record)
        return;
    if (talk->bubbleById(msgId))
        talk->replaceBubbleWithMsgID(msgId, *record);
}

// Gives an empty function when there is no chat screen; sendPresentWithGift tests for that before
// running the post.
std::function<void()> giftPostThroughChat(const TalkWebApiWrapper::Fields& fields)
{
    // The post goes through the chat screen's wrapper, which reports on the
    // main thread. The wrapper is taken here, on the main thread as the user
    // acts: the worker never asks for the screen, which an account change
    // may replace meanwhile.
    TalkView* talk = TalkView::shared();
    if (!talk)
        return nullptr;
    return messagePostOffMain(talk->media().sharedWrapper(), MessageMediaTypeGift, fields);
}

}
