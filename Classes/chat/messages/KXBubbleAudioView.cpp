/*
 * Turns the byte length of a voice message into seconds, a label and a bubble width, and lays out
 * the label and the speaker picture for the side the bubble is on. The same seconds value feeds
 * both the width and the text, so the two agree. The second view is the recording overlay: its
 * microphone and counter are built once, startAnimation resets them, and an outside timer drives
 * updateTimer. Each tick passes the count to the owner, and the tick that reaches the limit also
 * reports the timeout. The owner pointer may be null.
 */
#include "Classes/chat/messages/KXBubbleAudioView.h"

#include <algorithm>
#include <cstdio>

namespace murrex {

using namespace platform::ui;

int32_t KXBubbleAudioView::audioSecondsByFileLength(int64_t fileLength)
{
    // Whole seconds only, with the remainder dropped: 2999 bytes give 2. Anything under 1000
    // bytes, or a negative length, gives 0 or less here and is raised to 1.
    int64_t seconds = fileLength / 1000;
    if (seconds <= 0)
        return 1;
    // Clamped while still 64 bits wide, so a huge length cannot wrap in the narrowing cast.
    return int32_t(std::min<int64_t>(seconds, INT32_MAX));
}

std::string KXBubbleAudioView::labelTimeByFileLength(int64_t fileLength)
{
    return std::to_string(audioSecondsByFileLength(fileLength)) + "''";
}

Rect KXBubbleAudioView::audioBubbleRectByAudioFileLength(Rect frame, int64_t fileLength, int32_t bubbleType)
{
    // An 80-wide frame with 5000 bytes becomes 80 + 4 * 2 = 88.
    double width = frame.width() + double(audioSecondsByFileLength(fileLength) - 1) * 2;
    // With an 80-wide frame 51 seconds still fit at 180, and 52 seconds would need 182, so the cap
    // sets in there. Other bubble types are not capped.
    if (bubbleType == 1 || bubbleType == 21)
        width = std::min(width, 181.0);
    return { frame.x(), frame.y(), width, frame.height() };
}

Ref<KXBubbleAudioView> KXBubbleAudioView::initWithFrame(Rect frame, int64_t fileLength, int32_t bubbleType)
{
    auto view = make<KXBubbleAudioView>(audioBubbleRectByAudioFileLength(frame, fileLength, bubbleType));
    const double h = view->bounds().height();
    view->m_label = make<Label>(Rect { 0, 0, 30, h });
    view->m_label->setTextAlignment(TextAlignment::Center);
    view->m_label->setBackgroundColor(Color::clear());
    view->m_label->setFont(Font::systemFont(15));

    // Any type other than 1, not just 21, takes the left-hand layout and images.
    const bool own = bubbleType == 1;
    const std::string set = own ? "audioLevelMine" : "audioLevelSomeElse";
    Image still = Image::named(set + "3.png");
    view->m_level = make<ImageView>(still);
    // An image without a size would collapse the view and shift the label, which is placed from
    // this width.
    Size s = still.size();
    if (s.width <= 0 || s.height <= 0)
        s = { 12, 17 };
    if (own) {
        // Own bubbles are laid out from the right edge: at width 88 with a 12-wide image the
        // speaker starts at 66 and the label at 39.
        double x = view->bounds().width() - s.width - 10;
        view->m_level->setFrame({ x, 1, s.width, s.height });
        view->m_label->setFrame({ x - s.width - 15, 0, 30, h });
        view->m_label->setTextColor(Color::rgb(78, 97, 33));
    } else {
        view->m_level->setFrame({ 10, 1, s.width, s.height });
        view->m_label->setFrame({ 10 + s.width + 5, 0, 30, h });
        view->m_label->setTextColor(Color::rgb(117, 117, 117));
    }
    // Replaces the y of 1 set above, centring the speaker vertically while keeping its x.
    view->m_level->setCenter({ view->m_level->center().x, h / 2 });
    view->m_level->setAnimationImages({ Image::named(set + "1.png"), Image::named(set + "2.png"), Image::named(set + "3.png") });
    view->m_level->setAnimationDuration(1.0);
    view->m_label->setText(labelTimeByFileLength(fileLength));
    view->addSubview(view->m_level);
    view->addSubview(view->m_label);
    return view;
}

void KXBubbleAudioView::startAnimation()
{
    if (m_level)
        m_level->startAnimating();
}

void KXBubbleAudioView::stopAnimation()
{
    if (m_level)
        m_level->stopAnimating();
}

AudioRecoreAnimationView::AudioRecoreAnimationView(Rect frame, AudioRecoreAnimationOwner* owner)
    : View(frame)
    , m_owner(owner)
{
    setBackgroundColor(Color::clear());
    m_box = make<View>(Rect { 0, 0, 130, 140 });
    m_box->setCornerRadius(5);
    m_box->setClipsToBounds(true);
    m_box->setBackgroundColor(Color::rgb(0, 0, 0, 0.6));
    auto pattern = make<ImageView>(Image::named("audioRecordBG.png"));
    pattern->setFrame(m_box->bounds());
    pattern->setContentMode(ContentMode::ScaleToFill);
    // The pattern is added only when its image was really found; otherwise the translucent black
    // of the box shows alone.
    if (!pattern->image().isPlaceholder())
        m_box->addSubview(pattern);

    Image first = Image::named("audioRecoreAnimate1.png");
    Size s = first.size();
    if (s.width <= 0 || s.height <= 0)
        s = { 60, 80 };
    m_microphone = make<ImageView>(Rect { 0, 0, s.width, s.height });
    m_microphone->setImage(first);
    m_microphone->setCenter({ 130 / 2.0, 140 / 2.0 - 15 });
    m_microphone->setAnimationImages({ Image::named("audioRecoreAnimate2.png"), Image::named("audioRecoreAnimate3.png"), first });
    m_microphone->setAnimationDuration(1.5);
    m_box->addSubview(m_microphone);

    m_timeLabel = make<Label>(Rect { 0, 0, 130, 25 });
    m_timeLabel->setBackgroundColor(Color::clear());
    m_timeLabel->setTextAlignment(TextAlignment::Center);
    m_timeLabel->setTextColor(Color::whiteColor());
    m_timeLabel->setFont(Font::boldSystemFont(22));
    Rect mic = m_microphone->frame();
    // The label's top edge touches the microphone's bottom: at 60 by 80 the microphone spans y 15
    // to 95, so the label's centre is at 107.5.
    m_timeLabel->setCenter({ 130 / 2.0, mic.y() + mic.height() + 25 / 2.0 });
    m_box->addSubview(m_timeLabel);

    Rect b = bounds();
    m_box->setCenter({ b.midX(), b.midY() + 12 });
    addSubview(m_box);
}

void AudioRecoreAnimationView::startAnimation()
{
    m_count = 0;
    m_timeLabel->setText("0:00");
    m_microphone->startAnimating();
}

void AudioRecoreAnimationView::stopAnimation()
{
    m_microphone->stopAnimating();
}

// With a limit of 60, ticks 1 to 59 show 0:01 to 0:59. Tick 60 leaves the text at 0:59, stops the
// microphone and reports the timeout, and so does each tick after it.
void AudioRecoreAnimationView::updateTimer()
{
    ++m_count;
    if (m_count < m_limit) {
        char text[16];
        std::snprintf(text, sizeof text, "0:%02d", m_count);
        m_timeLabel->setText(text);
    } else {
        m_microphone->stopAnimating();
        if (m_owner)
            m_owner->audioRecoredTimeOut();
    }
    // Sent after the timeout call on the same tick. The owner is tested again because the timeout
    // callback may have changed it through setMainView.
    if (m_owner)
        m_owner->getAudioRecoreAnimationViewCount(m_count);
}

}
