// The chat row of one message bubble: the content view inside a stretched
// bubble image on its sender's side, the avatar (and the nickname in
// groups), the status line, the failure icon, the unread dot and the upload
// overlay; and what touches on the row do: open pictures, play voice,
// hold a traceless message open, the edit menu, avatar taps.
#pragma once

#include "Classes/chat/messages/KXBubbleData.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <string>
#include <vector>

namespace murrex {

class KXBubbleChatScreen;

// The grey-blue of status lines, nicknames and date headers.
platform::ui::Color bubbleStatusTextColor();
// "%02d:%02d" of a tick in local time.
std::string bubbleTimeText(int64_t tick);

// The actions of a bubble's edit menu (copy, delete, cancel, resend), the
// system-tip rows' menu included.
inline constexpr const char* kBubbleMenuCopy = "menuItem1Action";
inline constexpr const char* kBubbleMenuDelete = "menuItem2Action";
inline constexpr const char* kBubbleMenuCancel = "menuItem3Action";
inline constexpr const char* kBubbleMenuResend = "menuItem4Action";

class KXBubbleTableViewCell : public platform::ui::TableViewCell, public platform::ui::GestureRecognizerDelegate {
public:
    explicit KXBubbleTableViewCell(std::string reuseIdentifier = "KXBubbleTableViewCell");
    const char* className() const override { return "KXBubbleTableViewCell"; }

    KXBubbleData::Ref _data;
    bool _showAvatar { true };
    uint64_t section { 0 }, row { 0 };

    void set_data(KXBubbleData::Ref data) { _data = std::move(data); setNeedsLayout(); }
    void setDataInternal(KXBubbleData::Ref data);
    void setSectionAndRow(const platform::ui::IndexPath& path);
    // The height a row needs for a bubble.
    static double heightForBubble(const KXBubbleData& data, bool showAvatar);

    void setStatusLabel(int64_t status, int32_t type, int64_t tick);
    // The status line's text by message kind, status and side.
    static std::string statusText(int64_t msgType, int64_t status, int32_t side, int64_t tick, int64_t fallbackTick);
    void setAnimationAndPercent(int32_t percent);
    void stopAnimation();
    void startAudioPlayAnimation();
    void stopAudioPlayAnimation();
    void SetAudioUnreadIconHide();
    void setBubbleImageNormal();
    void setBubbleAudioNormal();
    void setBubbleWuhenTimeLength(int32_t seconds);
    void playAudioByMsgId(uint64_t msgID);
    void playAudioByMsgId_SMS(uint64_t msgID);

    // The menu items a bubble offers ("复制", "删除", "取消", "重发").
    static std::vector<std::string> menuOffer(int64_t status, int32_t side, const std::string& mediaType, const std::string& showTime);
    void showMenu();
    void longPressed(platform::ui::GestureRecognizer& recognizer);
    void avatarImageClick();
    void avatarImageLongPress();
    void msgSendFailedIconClick() { showMenu(); }
    void bubbleImageClick();

    // The chat screen that shows the row (through its view controller).
    KXBubbleChatScreen* chatScreen() const;

    platform::ui::Button* _bubbleImage() const { return m_bubble.get(); }
    platform::ui::View* _customView() const { return m_customView.get(); }
    platform::ui::Button* _avatarImage() const { return m_avatar.get(); }
    platform::ui::Label* _nicknameLabel() const { return m_nickname.get(); }
    platform::ui::Label* _avatarTipLabel() const { return m_avatarTip.get(); }
    platform::ui::Label* _statusLabel() const { return m_status.get(); }
    platform::ui::Button* _msgSendFailedIcon() const { return m_failedIcon.get(); }
    platform::ui::ImageView* _audioUnreadView() const { return m_unread.get(); }
    platform::ui::View* _percentView() const { return m_percentView.get(); }
    platform::ui::Label* _percentLabel() const { return m_percentLabel.get(); }

    void layoutSubviews() override;
    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(const std::string& action) const override;
    void performAction(const std::string& action) override;
    void touchesBegan(const platform::ui::Touches& touches) override;
    void touchesMoved(const platform::ui::Touches& touches) override;
    void touchesEnded(const platform::ui::Touches& touches) override;

    bool gestureRecognizerShouldBegin(platform::ui::GestureRecognizer&) override { return true; }
    bool gestureRecognizerShouldReceiveTouch(platform::ui::GestureRecognizer&, platform::ui::Touch&) override { return true; }
    bool shouldRecognizeSimultaneously(platform::ui::GestureRecognizer&, platform::ui::GestureRecognizer&) override { return true; }

private:
    void setupInternalData();
    void buildAvatar();
    void addAudioUnreadIconByBubbleImageFrame(platform::ui::Rect bubble);
    void addStatusLabel(int64_t status, int32_t type, int64_t tick);
    void rebuildOverlay();
    void setScrollEnabled(bool on);
    void unhighlightVisibleRows();
    bool isPeerTraceless() const;

    platform::ui::Ref<platform::ui::Button> m_bubble;
    platform::ui::Ref<platform::ui::View> m_customView;
    platform::ui::Ref<platform::ui::Button> m_avatar;
    platform::ui::Ref<platform::ui::Label> m_nickname;
    platform::ui::Ref<platform::ui::Label> m_avatarTip;
    platform::ui::Ref<platform::ui::Label> m_status;
    platform::ui::Ref<platform::ui::Button> m_failedIcon;
    platform::ui::Ref<platform::ui::ImageView> m_unread;
    platform::ui::Ref<platform::ui::View> m_percentView;
    platform::ui::Ref<platform::ui::Label> m_percentLabel;
    platform::ui::Ref<platform::ui::ActivityIndicatorView> m_indicator;
    platform::ui::Ref<platform::ui::LongPressGestureRecognizer> m_longPress;
};

}
