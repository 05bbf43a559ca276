/*
 * Shows a TrueHeart tip as a linked message or as an icon, and answers taps according to
 * m_tipType. setMessage lays a label over the stretched background, while the two icon modes first
 * remove every subview, the background included. The music switch lives in the standard user
 * defaults and so outlasts the view; the microphone state is read from core whenever its icon is
 * drawn.
 */
#include "Classes/games/trueheart/TureHeatTipView.h"

#include "Classes/chat/messages/KXBubbleData_Add.h"
#include "Classes/games/trueheart/TrueHeartTypes.h"
#include "core/core_files/MurrexCore/MediaFunctions.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"

namespace murrex {

using namespace platform::ui;

TureHeatTipView::TureHeatTipView(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::clear());
    auto background = make<ImageView>(Rect(0, 0, frame.width(), frame.height()));
    Image picture = Image::named("SystemTipsBKG.png");
    background->setImage(picture.stretchable(int(picture.size().width / 2), int(picture.size().height / 2)));
    addSubview(background);
}

void TureHeatTipView::setMessage(const std::string& message, const Color&, const std::string& keyword, const Color&,
    const std::string& link, const Font& font)
{
    const double width = frame().width();
    m_label = make<PDAttributedLabel>(Rect(10, 0, width - 10, 0));
    m_label->setTextAlignment(TextAlignment::Center);
    KXBubbleData_Add::sharedInstance().creatAttributedLabel(message, Color::whiteColor(), keyword, Color::orange(), *m_label, font,
        true, link);
    m_label->setDelegate(this);
    addSubview(m_label);
    Rect tip = frame();
    // The tip grows for a taller label but keeps its height for a shorter one. The label is
    // centred afterwards because that needs the final height.
    if (m_label->frame().height() > tip.height()) {
        tip.size.height = m_label->frame().height();
        setFrame(tip);
    }
    Point centre = m_label->center();
    centre.y = tip.height() / 2;
    m_label->setCenter(centre);
    Rect label = m_label->frame();
    centre.x = (tip.width() - label.width()) / 2 + label.width() / 2;
    m_label->setCenter(centre);
}

void TureHeatTipView::setTrueHeartMuteMode()
{
    while (!subviews().empty())
        subviews().back()->removeFromSuperview();
    m_label = nullptr;
    auto icon = make<ImageView>(Rect(17, 10, 26, 21));
    icon->setImage(Image::named(musicIsPlaying() ? "new_call_icon_speaker_normal.png" : "tingTong.png"));
    icon->setAccessibilityLabel(musicIsPlaying() ? "等待音乐开" : "等待音乐关");
    addSubview(icon);
    m_icon = icon;
}

void TureHeatTipView::setTrueHeartMicMode()
{
    while (!subviews().empty())
        subviews().back()->removeFromSuperview();
    m_label = nullptr;
    auto icon = make<ImageView>(Rect(17, 10, 26, 21));
    icon->setImage(Image::named(core::isMicrophoneOn() ? "new_call_icon_mute.png" : "new_call_icon_mute_normal.png"));
    addSubview(icon);
    m_icon = icon;
}

bool TureHeatTipView::musicIsPlaying()
{
    auto& defaults = platform::UserDefaults::standard();
    if (defaults.contains(TrueHeartDefaultsKeys::TipMusicPlaying))
        return defaults.boolean(TrueHeartDefaultsKeys::TipMusicPlaying);
    // The first read with nothing stored writes true, so the music counts as on until a tap turns
    // it off.
    defaults.set(TrueHeartDefaultsKeys::TipMusicPlaying, platform::PlistValue(true));
    defaults.synchronize();
    return true;
}

void TureHeatTipView::touchesEnded(const Touches&)
{
    // Holds the view until the end of the call, since the delegate may let go of it while
    // answering.
    auto keep = ref();
    switch (m_tipType) {
    case 4:
    case 5:
    case 6:
    case 7:
        if (m_delegate && m_delegate->answersClick())
            m_delegate->clickTureHeatTipView(*this);
        break;
    case 1: {
        const bool playing = !musicIsPlaying();
        auto& defaults = platform::UserDefaults::standard();
        // The new value must be stored before setTrueHeartMuteMode runs, which reads it back
        // through musicIsPlaying to choose the icon.
        defaults.set(TrueHeartDefaultsKeys::TipMusicPlaying, platform::PlistValue(playing));
        defaults.synchronize();
        setTrueHeartMuteMode();
        if (m_delegate && m_delegate->answersHandsFree())
            m_delegate->tureHeatHandsFreeTipClick(*this, playing);
        break;
    }
    case 2:
        if (m_delegate && m_delegate->answersMic()) {
            // The delegate is told first and the icon redrawn after, so that the icon shows the
            // microphone state the delegate left behind.
            m_delegate->tureHeatHandsMicTipClick(*this);
            setTrueHeartMicMode();
        }
        break;
    default:
        break;
    }
}

bool TureHeatTipView::attributedLabelShouldFollowLink(PDAttributedLabel&, const std::string&)
{
    // For types above 3 a tapped link reaches the delegate through the same call as a tap on the
    // tip itself.
    if (m_tipType > 3 && m_delegate && m_delegate->answersClick()) {
        auto keep = ref();
        m_delegate->clickTureHeatTipView(*this);
    }
    return true;
}

}
