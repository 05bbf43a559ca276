// What the bubbles need of later parts of the application: the root
// controller's screens and calls, the friend roster, the group member
// names, the gift animation, and the open chat screens. Start-up fills
// the hooks; an empty hook makes the bubble skip that step, so bubbles work
// (and are tested) on their own.
#pragma once

#include "Classes/common/Gift.h"
#include "Classes/common/TalkMsg.h"

#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

class KXBubbleData;

// The chat screens (the one-to-one and group chat, the free-SMS chat) as
// the bubble cells and links use them. The screens implement it; a cell
// finds its screen through its view controller.
class KXBubbleChatScreen {
public:
    virtual ~KXBubbleChatScreen() = default;
    // True for the one-to-one and group chat, false for the SMS chat.
    virtual bool isTalkView() const = 0;

    virtual void setTableScrollEnabled(bool enabled) = 0;
    virtual void endEditing() { }
    virtual void deleteCellBySection(uint64_t section, uint64_t row, uint64_t msgID) = 0;
    virtual void transferMessageBySection(uint64_t section, uint64_t row, uint64_t msgID, const std::string& message, bool shouldSendMsg) = 0;
    virtual void transferAudioMessage(const std::string& body) = 0;
    virtual void transferPictureMessage(const std::string& body) = 0;
    virtual void scanTalkPictures(uint64_t msgID) = 0;
    virtual void playAudioWithFilePath(const std::string& body, uint64_t msgID) = 0;
    // The voice player: the message last started and whether it plays.
    virtual uint64_t playerMsgID() const = 0;
    virtual bool playerIsPlaying() const = 0;
    virtual void stopPlayer() = 0;
    // The visible bubble cell of a message, if any.
    virtual platform::ui::TableViewCell* GetTableViewCellByMsgID(uint64_t msgID) = 0;

    // One-to-one and group chat only.
    virtual void clickWuHenBubble(KXBubbleData&) { }
    virtual void closeTracelessViewer() { }
    virtual void onShowFriendInfo(const std::string& userName) { (void)userName; }
    virtual void onAvatarLongPress(const std::string& nickName) { (void)nickName; }
    virtual void transferPresentWithGift(const Gift&) { }
    virtual bool giftAnimationIsDoing() const { return false; }
    virtual void showGiftAnimation(const Gift&, int direction) { (void)direction; }
    virtual void HideKeypad() { }
    virtual void phoneAction() { }
    virtual void videoAction() { }
    virtual void LetSpeak() { }
    virtual void inReturnPresent() { }
    virtual void reloadTalkViewHtmlBubbleWithMsgID(uint64_t msgID, platform::ui::Size newSize) { (void)msgID; (void)newSize; }
    // The local files of a picture or voice message that is being deleted
    // (a local path only for an own message, and only inside Documents).
    virtual void deleteAudioByMessage(const std::string& body, bool ownMessage) = 0;
    virtual void deletePictureByMessage(const std::string& body, bool ownMessage) = 0;
};

struct BubbleHooks {
    // The root controller's screens by their Show names, with arguments
    // ("ShowPayView", "ShowFriendInfo:::" with number, "1" and caller...).
    std::function<void(const std::string& name, const std::vector<std::string>& args)> showScreen;
    // Pops every screen and shows a main tab (0 dial ... 4 settings).
    std::function<void(int tab)> showMainTab;
    // A network call to a number, as the root places it.
    std::function<void(const std::string& number)> VOIPMakeCall;
    // The IM client's "force video or audio" flag for the next call.
    std::function<void(bool)> setForceVideoOrAudioCalling;

    // The live chat screens, when they exist.
    std::function<KXBubbleChatScreen*()> talkView;
    std::function<KXBubbleChatScreen*()> smsDetailView;

    // Names: a friend's shown name by account, a group member's shown name,
    // an SMS peer text's shown name, the tip text of a scene-start message.
    std::function<std::string(const std::string& userName)> FindFriendNameByUsername;
    std::function<std::string(uint32_t clusterId, const std::string& userName)> clusterMemberDisplayName;
    std::function<std::string(const std::string& peers)> getReceiveNameByPeerName;
    std::function<std::string(const std::string& message)> sceneTipByStartTipMessage;
    // The roster: whether a number is a friend; a stranger record's account.
    std::function<bool(const std::string& number)> isFriendPhoneNumber;
    std::function<std::string(const std::string& number)> createStranger;

    // The own head image (the cached copy of the own large head image).
    std::function<platform::ui::Image()> ownHeadImage;
    // A gift's picture by its address (the image cache): `show` gets the
    // cached picture, or the placeholder at once and the picture when its
    // download lands.
    std::function<void(const Gift&, std::function<void(const platform::ui::Image&)> show)> giftImage;
};

// The process's hooks (main thread only).
BubbleHooks& bubbleHooks();

}
