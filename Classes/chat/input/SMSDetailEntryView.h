// The input bar of the free-SMS screen: the chat input bar's parts lying
// 22 points lower under a sign strip (the user's SMS signature and the mark
// "Zorbit模式"; a tap opens the signature editor), with no quick-reply
// button and no traceless indicator, a 60-second limit, no recording
// status, and its own rule for the text saved in voice mode: it comes back
// once, whatever the text view holds. The host is the one free-SMS screen,
// reached through a global slot.
#pragma once

#include "Classes/chat/input/InputBarBase.h"

#include "platform/ui/Label.h"

namespace murrex {

class SMSDetailEntryViewHost : public HoldToTalkHost, public KVGrowingTextViewDelegate {
public:
    virtual void emojiButtonAction(platform::ui::Control* sender) = 0;
    virtual void multiMediaBtnClick(platform::ui::Control* sender) = 0;
    // Opens the signature editor.
    virtual void AddButtonAction() = 0;
    virtual void removeEmojiViewFromSelfView(bool animated) = 0;
    virtual void removeMultiMediaViewFromSelfView(bool animated) = 0;
    virtual void removePresentViewFromSelfView(bool animated) = 0;
    virtual void pickPictureAction() = 0;
    virtual void takePictureAction() = 0;
    virtual void presentAction() = 0;
};

class SMSDetailEntryView : public InputBarBase {
public:
    explicit SMSDetailEntryView(platform::ui::Rect frame);
    const char* className() const override { return "SMSDetailEntryView"; }

    // The free-SMS screen's global slot, read at every call.
    static void setSMSScreen(SMSDetailEntryViewHost* host);
    static SMSDetailEntryViewHost* smsScreen();

    static constexpr double kSignHeight = 22;

    platform::ui::Label* signShow() const { return m_signShow.get(); }
    platform::ui::ImageView* micIcon() const { return m_micIcon.get(); }
    void setSignText(const std::string& text) { m_signShow->setText(text); }
    void resetSMSEntryView();
    void removeViewsFromSuperViewWithNoAnimation() override;
    void removeViewsFromSuperView();
    // The bar has no send button: nothing changes on screen.
    void SendButtonEnable(bool) { }
    void signButtonClick();

    void audioSelectClick() override;
    void keyboardBtnClick() override;
    void emojiButtonClick() override;
    void addBtnClick() override;

    void pickPictureClick() override;
    void takePictureClick() override;
    void presentButtonClick() override;
    // The SMS bar sends no recording status.
    void getAudioRecoreAnimationViewCount(int32_t) override { }

    bool isChatInputBar() const override { return false; }

protected:
    void talkButtonHighlight(bool on) override { m_micIcon->setHighlighted(on); }

private:
    void addSignShow();
    void restoreSavedText();

    platform::ui::Ref<platform::ui::Button> m_signButton;
    platform::ui::Ref<platform::ui::Label> m_signShow;
    platform::ui::Ref<platform::ui::ImageView> m_micIcon;
};

}
