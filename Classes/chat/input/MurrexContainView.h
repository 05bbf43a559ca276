// The input bar of the chat screen (one-to-one and group chats): text mode
// and voice mode with the text saved across the switch, the hold-to-talk
// button with its 60 s (15 s to a traceless friend) limit and the
// recording status to the peer, the emoji and "+" panels, the quick-reply
// button and the two-dot traceless-mode indicator. The bar decides nothing
// about messages: every action goes to its host, the chat screen.
#pragma once

#include "Classes/chat/input/InputBarBase.h"

#include "platform/ui/PageControl.h"

namespace murrex {

struct FriendInfo;

// The chat screen as the bar reports to it. The growing text view's
// reports go to it as well.
class MurrexContainViewHost : public HoldToTalkHost, public KVGrowingTextViewDelegate {
public:
    virtual void emojiButtonAction(platform::ui::Control* sender) = 0;
    virtual void multiMediaBtnClick(platform::ui::Control* sender) = 0;
    virtual void removeEmojiViewFromSelfView(bool animated) = 0;
    virtual void removeMultiMediaViewFromSelfView(bool animated) = 0;
    virtual void removePresentViewFromSelfView(bool animated) = 0;
    virtual void quickReplyButtonAction(platform::ui::Control* sender) = 0;
    virtual void sendButtobAction(platform::ui::Control* sender) = 0;
    virtual void pickPictureAction() = 0;
    virtual void takePictureAction() = 0;
    virtual void presentAction() = 0;
    virtual void videoAction() = 0;
    virtual void phoneAction() = 0;
    // The chat screen's flag that input with text has started.
    virtual void setStartInputAndHaveText(bool on) = 0;
};

class MurrexContainView : public InputBarBase {
public:
    MurrexContainView(platform::ui::Rect frame, MurrexContainViewHost* host);
    const char* className() const override { return "MurrexContainView"; }

    MurrexContainViewHost* rootViewController() const { return m_host; }
    void setRootViewController(MurrexContainViewHost* host) { m_host = host; }
    platform::ui::Button* quickReplyButton() const { return m_quickReplyButton.get(); }
    platform::ui::PageControl* pageControl() const { return m_pageControl.get(); }
    const FriendInfo* buddyInfo() const { return m_buddyInfo; }
    void setBuddyInfo(const FriendInfo* info) { m_buddyInfo = info; }

    void resetContainView();
    void removeViewsFromSuperViewWithNoAnimation() override;
    void removeViewsFromSuperView();
    void showQQEmojiView();
    void quickReplyButtonHidden(bool hidden) { m_quickReplyButton->setHidden(hidden); }
    void doneButtonEnable(bool) { }
    void setPageControlPage(int page);
    void setPageControlHide(bool hidden) { m_pageControl->setHidden(hidden); }
    void customPageControl();

    // Buttons.
    void audioSelectClick() override;
    void keyboardBtnClick() override;
    void emojiButtonClick() override;
    void addBtnClick() override;
    void quickReply();

    // The panels' reports.
    void sendButtonClick() override;
    void pickPictureClick() override;
    void takePictureClick() override;
    void presentButtonClick() override;
    void videoButtonClick() override;
    void phoneButtonClick() override;
    void getAudioRecoreAnimationViewCount(int32_t count) override;

    // The emoji keyboards' view of the bar.
    bool isChatInputBar() const override { return true; }
    void setStartInputAndHaveText() override;

private:
    void restoreSavedText();

    MurrexContainViewHost* m_host;
    const FriendInfo* m_buddyInfo { nullptr };
    platform::ui::Ref<platform::ui::Button> m_quickReplyButton;
    platform::ui::Ref<platform::ui::PageControl> m_pageControl;
};

}
