/*
 * Shows a group message in a small window above the status bar and opens its chat on a tap.
 * showClusterMessage records the group and type 4 before the text scrolls in; touchesEnded later
 * picks the opener from that state, then hides the strip.
 */
#include "Classes/chat/messages/CustomStatueBar.h"

#include "platform/ui/Animator.h"

namespace murrex {

using namespace platform::ui;

CustomStatueBar& CustomStatueBar::sharedInstance()
{
    static Ref<CustomStatueBar> instance = make<CustomStatueBar>();
    return *instance;
}

CustomStatueBar::Openers& CustomStatueBar::openers()
{
    // Kept apart from the window, so the openers can be filled before the strip is first created.
    static Openers o;
    return o;
}

CustomStatueBar::CustomStatueBar() : Window(kStatusFrame)
{
    setWindowLevel(WindowLevel::StatusBar + 1);
    setBackgroundColor(Color::black());
    m_label = make<ZQCyclingLabel>(Rect { 10, 0, 120, 20 });
    m_label->setupWithEffect(CyclingLabelTransitionEffectScrollUp, 0.5);
    m_label->setBackgroundColor(Color::clear());
    m_label->setTextColor(Color::whiteColor());
    m_label->setTextAlignment(TextAlignment::Left);
    m_label->setFont(Font::systemFont(13));
    m_label->setClipsToBounds(true);
    m_label->setText("", false);
    addSubview(m_label);
    setHidden(true);
}

void CustomStatueBar::showClusterMessage(const std::string& text, const std::string& name, uint32_t clusterId)
{
    m_peerName = name;
    setHidden(false);
    setAlpha(1);
    // hide leaves the frame 20 points higher, so each announcement puts it back.
    setFrame(kStatusFrame);
    m_messageType = 4;
    m_clusterId = clusterId;
    changeMessge(text);
    timerStart();
}

void CustomStatueBar::hide()
{
    setAlpha(1);
    std::weak_ptr<View> weak = ref();
    // The text is cleared and the window hidden only after the slide, so the strip leaves with its
    // message still on it.
    Animator::animate(0.3, [this] { setFrame(kStatusFrame.offset(0, -20)); }, [weak](bool) {
        if (auto self = std::static_pointer_cast<CustomStatueBar>(weak.lock())) {
            self->m_label->setText("", false);
            self->setHidden(true);
        }
    });
}

void CustomStatueBar::touchesEnded(const Touches& touches)
{
    (void)touches;
    if (m_messageType == 4) {
        if (openers().showClusterTalkView)
            openers().showClusterTalkView(m_clusterId);
    } else if (openers().showTalkView) {
        openers().showTalkView(m_peerName);
    }
    // The strip goes away whatever the opener returned, or when none is set.
    hide();
}

}
