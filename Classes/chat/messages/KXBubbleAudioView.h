// Voice messages: the content of a voice bubble (seconds and a speaker whose
// level images play while the message plays; wider for longer messages),
// and the overlay shown while the talk button is held (a microphone and a
// seconds counter that ends the recording at its limit).
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <string>

namespace murrex {

class KXBubbleAudioView : public platform::ui::View {
public:
    using View::View;
    const char* className() const override { return "KXBubbleAudioView"; }

    // The voice format takes 1000 bytes a second; at least one second.
    static int32_t audioSecondsByFileLength(int64_t fileLength);
    static std::string labelTimeByFileLength(int64_t fileLength);
    // frame widened by 2 points a second past the first, at most 181.
    static platform::ui::Rect audioBubbleRectByAudioFileLength(platform::ui::Rect frame, int64_t fileLength, int32_t bubbleType);

    static platform::ui::Ref<KXBubbleAudioView> initWithFrame(platform::ui::Rect frame, int64_t fileLength, int32_t bubbleType);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_level && m_level->isAnimating(); }
    platform::ui::Label* timeLabel() const { return m_label.get(); }
    platform::ui::ImageView* levelImageView() const { return m_level.get(); }

private:
    platform::ui::Ref<platform::ui::ImageView> m_level;
    platform::ui::Ref<platform::ui::Label> m_label;
};

// The owner of the recording overlay (the chat input bars).
class AudioRecoreAnimationOwner {
public:
    virtual ~AudioRecoreAnimationOwner() = default;
    virtual void audioRecoredTimeOut() = 0;
    virtual void getAudioRecoreAnimationViewCount(int32_t count) = 0;
};

class AudioRecoreAnimationView : public platform::ui::View {
public:
    explicit AudioRecoreAnimationView(platform::ui::Rect frame, AudioRecoreAnimationOwner* owner = nullptr);
    const char* className() const override { return "AudioRecoreAnimationView"; }

    AudioRecoreAnimationOwner* mainView() const { return m_owner; }
    void setMainView(AudioRecoreAnimationOwner* owner) { m_owner = owner; }
    int32_t RecordTimeLength() const { return m_limit; }
    void setRecordTimeLength(int32_t seconds) { m_limit = seconds; }
    int32_t currentCount() const { return m_count; }
    void setCurrentCount(int32_t count) { m_count = count; }

    void startAnimation();
    void stopAnimation();
    // The one-second tick of the recording timer.
    void updateTimer();
    void setCurrentCountAfterSendAudio() { m_count = m_limit + 1; }

    platform::ui::Label* timeLabel() const { return m_timeLabel.get(); }
    platform::ui::ImageView* animateView() const { return m_microphone.get(); }
    platform::ui::View* containView() const { return m_box.get(); }

private:
    AudioRecoreAnimationOwner* m_owner { nullptr };
    platform::ui::Ref<platform::ui::View> m_box;
    platform::ui::Ref<platform::ui::ImageView> m_microphone;
    platform::ui::Ref<platform::ui::Label> m_timeLabel;
    int32_t m_count { 0 };
    int32_t m_limit { 60 };
};

}
