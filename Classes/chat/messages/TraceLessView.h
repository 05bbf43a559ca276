// The full-screen viewer of a received traceless message, shown while the
// user holds its bubble: a card with the text, a card with a speaker while
// the voice plays, or the picture on black, always with the countdown clock
// in the card's corner. The first viewing starts the message's countdown;
// at its end the viewer (when it still shows the message) lets the screen
// fall apart in tiles, and the message is destroyed.
#pragma once

#include "Classes/chat/messages/KXBubbleData.h"
#include "Classes/chat/messages/TraceLessObject.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <memory>

namespace murrex {

class DB;
class FallTransitionView;
class TraceLessView;

// The countdown clock: a round face with the seconds left.
class WuhenClockView : public platform::ui::View {
public:
    explicit WuhenClockView(platform::ui::Rect frame);
    void setTimeLength(int32_t seconds);
    int32_t timeLength() const { return m_timeLength; }
    platform::ui::Label* timeLabel() const { return m_timeLabel.get(); }

private:
    platform::ui::Ref<platform::ui::Label> m_timeLabel;
    int32_t m_timeLength { 0 };
};

class TraceLessViewDelegate {
public:
    virtual ~TraceLessViewDelegate() = default;
    // The viewer closed (the chat screen hides it and restores the bubble).
    virtual void flipsideViewDidFinish(TraceLessView& viewer, KXBubbleData& bubble) = 0;
};

class TraceLessView : public platform::ui::View, public TraceLessObjectDelegate {
public:
    explicit TraceLessView(platform::ui::Rect frame);
    ~TraceLessView() override;

    TraceLessViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TraceLessViewDelegate* d) { m_delegate = d; }
    KXBubbleData* bubbleData() const { return m_bubble.get(); }
    void setBubbleData(KXBubbleData::Ref bubble) { m_bubble = std::move(bubble); }

    // Shows a bubble and starts or resumes its countdown.
    void setNewBubbleData(KXBubbleData::Ref bubble);
    // Closes the viewer; with destroy the tiles fall first.
    void touchEndWithAnimation(bool destroy);
    void destoryAnimation();
    // The locally stored picture of a picture bubble; null when missing.
    static platform::ui::Image getImageByBubbleData(const KXBubbleData& bubble, DB* store);

    void TraceLessObjectUpdateShowTime(TraceLessObject& object, int32_t timeLength) override;
    void TraceLessObjectEndShowTime(TraceLessObject& object) override;

    void setStore(DB* store) { m_store = store; }
    WuhenClockView* clock() const { return m_clock.get(); }
    platform::ui::ImageView* wuhenTextView() const { return m_textCard.get(); }
    platform::ui::ImageView* wuhenAudioView() const { return m_audioCard.get(); }
    platform::ui::ScrollView* wuhenPictureView() const { return m_pictureArea.get(); }
    platform::ui::ImageView* pictureView() const { return m_picture.get(); }
    platform::ui::ImageView* audioImageView() const { return m_audioIcon.get(); }
    FallTransitionView* fallView() const { return m_fall.get(); }
    // The text label on the text card.
    platform::ui::Label* textLabel() const;

private:
    bool showsMessage(const std::string& sender, uint64_t msgId) const;

    TraceLessViewDelegate* m_delegate { nullptr };
    KXBubbleData::Ref m_bubble;
    DB* m_store { nullptr };
    platform::ui::Ref<platform::ui::ImageView> m_textCard;
    platform::ui::Ref<platform::ui::ImageView> m_audioCard;
    platform::ui::Ref<platform::ui::ScrollView> m_pictureArea;
    platform::ui::Ref<platform::ui::ImageView> m_picture;
    platform::ui::Ref<platform::ui::ImageView> m_audioIcon;
    platform::ui::Ref<WuhenClockView> m_clock;
    platform::ui::Ref<FallTransitionView> m_fall;
};

}
