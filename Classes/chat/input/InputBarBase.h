// What the chat input bar and the SMS input bar share: the growing text
// view in its entry field, the voice-mode, emoji and "+" buttons, the voice
// view with the hold-to-talk button, the emoji panel, the "+" panel and the
// recording overlay, and the hold-to-talk rules between them. The two bars
// (MurrexContainView, SMSDetailEntryView) differ in where things sit, in
// how the saved text of voice mode comes back and in whom they report to.
#pragma once

#include "Classes/chat/input/EmojiContentView.h"
#include "Classes/chat/input/HoldToTalk.h"
#include "Classes/chat/input/KVGrowingTextView.h"
#include "Classes/chat/input/MultiMediaContentView.h"
#include "Classes/chat/messages/KXBubbleAudioView.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace murrex {

class InputBarBase : public platform::ui::View,
                     public EmojiInputBar,
                     public MultiMediaPanelOwner,
                     public AudioRecoreAnimationOwner,
                     public HoldToTalkCounter {
public:
    ~InputBarBase() override;

    KVGrowingTextView* textView() const { return m_textView.get(); }
    // The emoji panel, made the first time it is asked for: most chats are
    // opened and left without it, and it is the dearest part of the bar.
    EmojiContentView* emojiContentView() const;
    // On screen now (false while it was never made).
    bool isEmojiPanelShown() const;
    MultiMediaContentView* multiMediaContentView() const { return m_multiMediaContentView.get(); }
    void setMultiMediaContentView(platform::ui::Ref<MultiMediaContentView> panel) { m_multiMediaContentView = std::move(panel); }
    AudioRecoreAnimationView* audioRecoreAnimationView() const { return m_audioRecoreAnimationView.get(); }
    platform::ui::View* presentView() const { return m_presentView.get(); }
    void setPresentView(platform::ui::Ref<platform::ui::View> view) { m_presentView = std::move(view); }
    platform::ui::View* audioView() const { return m_audioView.get(); }
    platform::ui::Button* pressButton() const { return m_pressButton.get(); }
    platform::ui::Button* addBtn() const { return m_addBtn.get(); }         // the voice-mode button
    platform::ui::Button* emojiButton() const { return m_emojiButton.get(); } // the "+" button
    platform::ui::Button* emojiIconButton() const { return m_emojiIconButton.get(); }
    const std::string& textString() const { return m_textString; }
    void setTextString(std::string text) { m_textString = std::move(text); }

    bool isVoiceMode() const { return !m_audioView->isHidden(); }
    // The talk button is held (a finger is down on it).
    bool isTalkButtonHeld() const { return m_holdToTalk && m_holdToTalk->isHeld(); }

    // The talk button's actions.
    void startRecordAudio();
    void stopRecordAudio();

    // The recording overlay's reports.
    void audioRecoredTimeOut() override;

    // What the emoji keyboards edit.
    std::string emojiInputText() const override { return m_textView->text(); }
    void setEmojiInputText(const std::string& text) override { m_textView->setText(text); }
    platform::ui::TextRange emojiInputSelection() const override { return m_textView->selectedRange(); }
    void setEmojiInputSelection(platform::ui::TextRange range) override { m_textView->setSelectedRange(range); }

protected:
    // s: how far everything of the bar lies below its top (the SMS bar's
    // sign strip). The subclass builds in its constructor, in this order.
    InputBarBase(platform::ui::Rect frame, double s);
    void buildTextView(KVGrowingTextViewDelegate* delegate);
    void buildButtons(unsigned voiceButtonEvent);
    void buildPanels(double emojiPanelHeight);
    void buildAudioView(bool smsLook);
    void buildOverlay(HoldToTalkHost& host, HoldToTalk::Statuses statuses);

    // The bar's own operations the buttons call.
    virtual void audioSelectClick() = 0;
    virtual void keyboardBtnClick() = 0;
    virtual void emojiButtonClick() = 0;
    virtual void addBtnClick() = 0;
    virtual void talkButtonHighlight(bool on) { (void)on; }

    void enterVoiceMode();
    // Asks the host to take away each panel that is on screen.
    virtual void removeViewsFromSuperViewWithNoAnimation() = 0;

    // HoldToTalkCounter over the overlay.
    int32_t currentCount() const override { return m_audioRecoreAnimationView->currentCount(); }
    int32_t RecordTimeLength() const override { return m_audioRecoreAnimationView->RecordTimeLength(); }
    void startAnimation() override { m_audioRecoreAnimationView->startAnimation(); }
    void stopAnimation() override { m_audioRecoreAnimationView->stopAnimation(); }
    void setCurrentCountAfterSendAudio() override { m_audioRecoreAnimationView->setCurrentCountAfterSendAudio(); }

    double m_s;
    platform::ui::Ref<KVGrowingTextView> m_textView;
    platform::ui::Ref<platform::ui::ImageView> m_background;
    platform::ui::Ref<platform::ui::ImageView> m_entryField;
    platform::ui::Ref<platform::ui::Button> m_emojiIconButton;
    platform::ui::Ref<platform::ui::Button> m_addBtn;
    platform::ui::Ref<platform::ui::Button> m_emojiButton;
    mutable platform::ui::Ref<EmojiContentView> m_emojiContentView;
    platform::ui::Rect m_emojiPanelFrame;
    platform::ui::Ref<MultiMediaContentView> m_multiMediaContentView;
    platform::ui::Ref<platform::ui::View> m_presentView;
    platform::ui::Ref<platform::ui::View> m_audioView;
    platform::ui::Ref<platform::ui::Button> m_pressButton;
    platform::ui::Ref<AudioRecoreAnimationView> m_audioRecoreAnimationView;
    std::unique_ptr<HoldToTalk> m_holdToTalk;
    std::string m_textString;
};

}
