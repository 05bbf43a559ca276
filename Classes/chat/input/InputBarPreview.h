// A screen that hosts one input bar the way the chat screens do: the bar at
// the bottom, the keyboard, the emoji panel or the "+" panel below it, the
// recording overlay above, and every sent text or voice message listed
// above the bar. It stands in for the chat screens' hosting in tests and
// driver scripts.
#pragma once

#include "Classes/chat/input/MurrexContainView.h"
#include "Classes/chat/input/SMSDetailEntryView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"

#include <string>
#include <vector>

namespace murrex {

class InputBarPreview : public platform::ui::ViewController, public MurrexContainViewHost, public SMSDetailEntryViewHost {
public:
    enum class Bar { Chat, SMS };
    explicit InputBarPreview(Bar bar);
    ~InputBarPreview() override;

    void loadView() override;

    InputBarBase* bar() const { return m_bar.get(); }
    MurrexContainView* chatBar() const { return m_bar ? dynamic_cast<MurrexContainView*>(m_bar.get()) : nullptr; }
    SMSDetailEntryView* smsBar() const { return m_bar ? dynamic_cast<SMSDetailEntryView*>(m_bar.get()) : nullptr; }
    // What was sent, oldest first, and what the bar asked of its host.
    const std::vector<std::string>& sent() const { return m_sent; }
    const std::vector<std::string>& log() const { return m_log; }

    // Host operations of both bars.
    void emojiButtonAction(platform::ui::Control*) override;
    void multiMediaBtnClick(platform::ui::Control*) override;
    void removeEmojiViewFromSelfView(bool animated) override;
    void removeMultiMediaViewFromSelfView(bool animated) override;
    void removePresentViewFromSelfView(bool) override { }
    void quickReplyButtonAction(platform::ui::Control*) override { m_log.push_back("quickReply"); }
    void sendButtobAction(platform::ui::Control*) override { send(); }
    void pickPictureAction() override { m_log.push_back("pickPicture"); }
    void takePictureAction() override { m_log.push_back("takePicture"); }
    void presentAction() override { m_log.push_back("present"); }
    void videoAction() override { m_log.push_back("video"); }
    void phoneAction() override { m_log.push_back("phone"); }
    void setStartInputAndHaveText(bool) override { m_log.push_back("startInput"); }
    void AddButtonAction() override { m_log.push_back("signature"); }

    void addAudioRecoreAnimateView() override;
    void startRecordAudio() override;
    void stopRecordAudio() override;
    void removeAudioRecoreAnimateView() override;
    void stopRecorderWithoutSending() override;
    void sendMyInputStatus(bool recording) override { m_log.push_back(recording ? "recording:start" : "recording:stop"); }

    std::optional<bool> growingTextViewShouldReturn(KVGrowingTextView&) override;
    void growingTextViewWillChangeHeight(KVGrowingTextView&, float height) override;
    void growingTextViewDidChange(KVGrowingTextView&) override;

private:
    void send();
    void showPanel(platform::ui::View* panel);
    void placeBar(double bottom);
    void refreshSent();

    Bar m_kind;
    platform::ui::Ref<InputBarBase> m_bar;
    platform::ui::Ref<platform::ui::Label> m_sentLabel;
    platform::ui::Ref<platform::ui::NavigationBar> m_titleBar;
    platform::ui::NavigationItem m_titleItem;
    std::vector<std::string> m_sent;
    std::vector<std::string> m_log;
    double m_bottom { 0 };
    platform::ScopedTimer m_recordTimer;
    platform::ObserverScope m_observers;
};

}
