// The chat's gift operations: every screen that gives a gift sends it here
// with its own class name ("GiftHostViewPagerController", "FriendInfoView",
// "TalkView"), so the sender's copy, its status and the outcome are handled
// in one place.
//
// A send takes a new message id, posts sns/send_gift_v3.php on a worker
// through the chat screen's transfer wrapper, stores the sender's copy
// ("Media:3:" form, status 1, or 5 offline), flies the gift in over the
// sending screen and plays the gift sound. The service's answer sets the
// status to 2 (and posts "GiftSendSuccessNotification") or to 5; code 208
// offers the recharge.
#pragma once

#include "Classes/common/Gift.h"
#include "Classes/common/TalkMsg.h"
#include "Classes/webapi/TalkWebApiWrapper.h"

#include "platform/foundation/UserHandle.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace murrex {
struct ScreenContext;
}

namespace murrex::games {

inline constexpr const char* kGiftSendSuccessNotification = "GiftSendSuccessNotification";
inline constexpr int kNotEnoughZorbitAlertTag = 110;
inline constexpr int kNotEnoughZorbitCode = 208;

// A chat gift's post as the gift pages send it (an Environment's upload),
// to run off the main thread: through the open chat's wrapper, taken now;
// nothing without an open chat.
std::function<void()> giftPostThroughChat(const TalkWebApiWrapper::Fields& fields);

class TalkViewGifts {
public:
    // What the sends reach outside the chat; start-up points them at the
    // application, tests record.
    struct Environment {
        std::function<uint64_t()> getMsgID;
        std::function<bool()> getNetStatus;
        std::function<void(const std::string& text)> showMessage;
        std::function<void()> showNewRechargeWay;
        // The gift sound: true sent, false received.
        std::function<void(bool sent)> playSound;
        // Whether the IM client sleeps (the app is in the background).
        std::function<bool()> imAsleep;
        // Runs the blocking post off the main thread.
        std::function<void(std::function<void()> work)> runInBackground;
        // Called on the main thread: takes what posting the fields needs
        // (the chat screen's transfer wrapper, whose reports come back as the
        // chat's gift jobs) and returns the blocking post for
        // runInBackground, or nothing when there is nowhere to post.
        std::function<std::function<void()>(const TalkWebApiWrapper::Fields& fields)> upload;
        // The friend page's report of a gift sent from it (its failure
        // report does nothing, so it is not asked).
        std::function<void(int64_t giftId, const std::string& userName)> sendGiftFinished;
    };

    static TalkViewGifts& shared();
    void setEnvironment(Environment environment) { m_env = std::move(environment); }
    Environment& environment() { return m_env; }

    void sendPresentWithGift(const Gift& gift, const std::string& acceptGiftName, platform::ui::View* giftAnimationSupview,
        const std::string& sendGiftClassName);
    // From the chat itself (class "TalkView"), flying over the chat.
    void uploadPresentWithGift(const Gift& gift, const std::string& toName);
    // A failed gift sent again to the chat peer (only a complete gift).
    void transferPresentWithGift(const Gift& gift);

    static bool giftAnimationIsDoingFromView(const platform::ui::View& view);
    // True when one ran already (nothing started); else a received gift's
    // fly-in (from the top) starts and false comes back.
    static bool playGiftAnimationByGift(const Gift& gift, platform::ui::View& view);
    // A gift arrived in the open chat: fly-in, and the sound when the app
    // is awake and the chat in front.
    void acceptGiftWithGift(const Gift& gift);

    // The sender's copy: stored, the conversation row updated, a bubble in
    // the chat when it shows that peer, "fjkek5746nnmmm" posted.
    TalkMsg StoreTalkMsgMessageWithMsgID(uint64_t msgId, const std::string& text, const std::string& toName);

    // The wrapper's reports of a gift job.
    void onGiftJob(const TalkWebApiJob& job, const std::string& what);
    void onTalkWebApiUploadGiftFinished(const TalkWebApiJob& job);
    void onTalkWebApiUploadGiftFailed(const TalkWebApiJob& job);
    void setPresentStatusWithMsgID(uint64_t msgId, const std::string& toName);

    // The send fields of a gift (what the wrapper posts).
    TalkWebApiWrapper::Fields giftSendFields(const Gift& gift, const std::string& toName, uint64_t msgId,
        const std::string& className) const;

    const std::string& giftSendClassName() const { return m_giftSendClassName; }
    platform::ui::AlertView* notEnoughZorbitAlert() const { return m_alert.get(); }

private:
    struct Sent {
        std::string toName;
        std::string className;
        platform::UserHandle account { platform::UserHandle::current() }; // the account that sent it
    };
    // The gift of msgId in flight, taken off the list; none when another
    // account signed in after it was sent (its answer is that account's
    // business no longer).
    std::optional<Sent> takeSent(uint64_t msgId);

    Environment m_env;
    std::string m_giftSendClassName;
    // The plain receiver and class of each gift in flight (the job carries
    // the receiver enciphered).
    std::map<uint64_t, Sent> m_sent;
    platform::ui::Ref<platform::ui::AlertView> m_alert;
};

}
