// The small overlay of a TrueHeart call or match: a message with one orange
// keyword that works as a link (types 0 and 3 to 7), the hands-free icon
// that switches the waiting music (type 1), or the microphone icon (type 2).
// Touches and keyword taps go to the delegate by type. The tip also owns the
// waiting-music setting "TureHeartTipMusicPlaying" (on when absent).
#pragma once

#include "Classes/chat/messages/PDAttributedLabel.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

#include <string>

namespace murrex {

class TureHeatTipView;

// Every operation is optional (empty defaults).
class TureHeatTipViewDelegate {
public:
    virtual ~TureHeatTipViewDelegate() = default;
    virtual void clickTureHeatTipView(TureHeatTipView&) { }
    virtual void tureHeatHandsFreeTipClick(TureHeatTipView&, bool /*musicPlaying*/) { }
    virtual void tureHeatHandsMicTipClick(TureHeatTipView&) { }
    // Which of them the delegate answers.
    virtual bool answersClick() const { return true; }
    virtual bool answersHandsFree() const { return true; }
    virtual bool answersMic() const { return true; }
};

// The call screen's tip tags.
inline constexpr int kTrueHeartTipTag = 530;
inline constexpr int kTrueHeartQueueJumpTipTag = 531;
inline constexpr int kTrueHeartNationwideTipTag = 532;
inline constexpr int kTrueHeartMuteModeTipTag = 702;

class TureHeatTipView : public platform::ui::View, public PDAttributedLabelDelegate {
public:
    explicit TureHeatTipView(platform::ui::Rect frame);
    const char* className() const override { return "TureHeatTipView"; }

    // The colour arguments are not used: the message is always white and
    // the keyword orange.
    void setMessage(const std::string& message, const platform::ui::Color& messageColour, const std::string& keyword,
        const platform::ui::Color& keywordColour, const std::string& link, const platform::ui::Font& font);
    void setTrueHeartMuteMode();
    void setTrueHeartMicMode();
    void setTipType(int type) { m_tipType = type; }
    int getTipType() const { return m_tipType; }
    void setDelegate(TureHeatTipViewDelegate* delegate) { m_delegate = delegate; }
    TureHeatTipViewDelegate* delegate() const { return m_delegate; }
    PDAttributedLabel* messageLabel() const { return m_label.get(); }
    // The icon of the hands-free and microphone forms.
    platform::ui::View* icon() const { return m_icon.get(); }

    static bool musicIsPlaying();

    void touchesEnded(const platform::ui::Touches& touches) override;
    bool attributedLabelShouldFollowLink(PDAttributedLabel& label, const std::string& link) override;

private:
    int m_tipType { 0 };
    TureHeatTipViewDelegate* m_delegate { nullptr };
    platform::ui::Ref<PDAttributedLabel> m_label;
    platform::ui::Ref<platform::ui::View> m_icon;
};

}
