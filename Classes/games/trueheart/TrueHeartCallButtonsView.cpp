/*
 * Lays out six call buttons in two rows of three and passes their taps to a delegate. The view
 * itself switches no audio and starts no video: it sets the faces and leaves the action to the
 * delegate. The hands-free and mute faces are worked out from the audio state before the delegate
 * changes it, so the face must be set first. The video button also chooses between starting at
 * once and showing a tip, by its title and the fee count.
 */
#include "Classes/games/trueheart/TrueHeartCallButtonsView.h"

#include "core/core_files/MurrexCore/MediaFunctions.h"

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

namespace murrex {

using namespace platform::ui;

namespace {

const Color kGreen = Color::rgb(60, 200, 80);

}

TrueHeartCallButtonsView::TrueHeartCallButtonsView(Rect frame, int type)
    : View(frame)
{
    // One builder for all six, so size, font and insets stay alike. The tap goes through a member
    // pointer to the same public method that other code can call directly.
    auto button = [this](double x, double y, const char* title, const char* icon, const char* normal, const char* highlighted,
                      void (TrueHeartCallButtonsView::*action)()) {
        auto b = make<Button>(Rect(x, y, 94, 46));
        b->setBackgroundImage(Image::named(normal));
        b->setBackgroundImage(Image::named(highlighted), ControlState::Highlighted);
        b->setImage(Image::named(icon));
        b->setTitle(title);
        b->setTitleColor(Color::whiteColor());
        b->titleLabel()->setFont(Font::boldSystemFont(16));
        // Opposite insets push the icon 4 to the left and the title 4 to the right, without
        // changing the button's size.
        b->setImageEdgeInsets({ 0, -4, 0, 4 });
        b->setTitleEdgeInsets({ 0, 4, 0, -4 });
        b->addTarget(this, ControlEvent::TouchUpInside, [this, action](Control&) { (this->*action)(); });
        addSubview(b);
        return b;
    };
    // Cells of 94 x 46 fill the 282 x 92 of kWidth and kHeight without gaps.
    m_leftTop = button(0, 0, "好友", "trueHeart_addFriend.png", "trueHeart_leftTop.png", "trueHeart_leftTop_hl.png",
        &TrueHeartCallButtonsView::addFriend);
    m_topMid = button(94, 0, "礼物", "trueHeart_gift.png", "trueHeart_mid.png", "trueHeart_mid_hl.png", &TrueHeartCallButtonsView::sendGift);
    m_rightTop = button(188, 0, "视频", "trueHeart_video.png", "trueHeart_rightTop.png", "trueHeart_rightTop_hl.png",
        &TrueHeartCallButtonsView::startVideo);
    // The first face follows the loudspeaker as it is now, since it may already be on when the
    // view is built.
    m_leftBottom = button(0, 46, "免提", "trueHeart_handsFree.png",
        core::isSpeakerOn() ? "trueHeart_leftBottom_hl.png" : "trueHeart_leftBottom.png", "trueHeart_leftBottom_hl.png",
        &TrueHeartCallButtonsView::handsFreeAction);
    // The reverse of hands-free: this button is lit while the microphone is off.
    m_bottomMid = button(94, 46, "静音", "trueHeart_mut.png", core::isMicrophoneOn() ? "trueHeart_mid.png" : "trueHeart_mid_hl.png",
        "trueHeart_mid_hl.png", &TrueHeartCallButtonsView::muteAction);
    m_rightBottom = button(188, 46, "拉黑", "trueHeart_lahei.png", "trueHeart_rightBottom.png", "trueHeart_rightBottom_hl.png",
        &TrueHeartCallButtonsView::laheiAction);
    if (type == 1)
        m_rightTop->setEnabled(false);
}

void TrueHeartCallButtonsView::setCallButtonsViewMode(int mode)
{
    // Modes other than 5 and 6 are only remembered. Mode 6 is one-way: no method of this view
    // enables the video button again.
    m_callButtonsViewCallMode = mode;
    if (mode == 5) {
        // The loudspeaker of a connected match is on: an off one goes on.
        if (!core::isSpeakerOn())
            handsFreeAction();
    } else if (mode == 6) {
        m_rightTop->setEnabled(false);
        m_rightTop->setTitleColor(Color::gray());
        m_rightTop->setImage(Image::named("trueHeart_video_not.png"));
        m_rightTop->setBackgroundImage(Image::named("trueHeart_rightTop_not.png"));
    }
}

void TrueHeartCallButtonsView::setVideoButtonTitle(const std::string& title)
{
    m_rightTop->setTitle(title);
    // A new title also ends a green highlight left from before.
    setVideoButtonTitleWhite();
}

void TrueHeartCallButtonsView::setVideoButtonTitleWhite()
{
    m_rightTop->setImage(Image::named("trueHeart_video.png"));
    m_rightTop->setTitleColor(Color::whiteColor());
    m_rightTop->setTitleColor(Color::whiteColor(), ControlState::Highlighted);
}

void TrueHeartCallButtonsView::setVideoButtonTitleGreen()
{
    m_rightTop->setImage(Image::named("trueHeart_video_hl.png"));
    m_rightTop->setTitleColor(kGreen);
    // Set for the pressed state too, or the title would turn white under the finger.
    m_rightTop->setTitleColor(kGreen, ControlState::Highlighted);
}

void TrueHeartCallButtonsView::addFriend()
{
    if (m_delegate)
        m_delegate->trueHeartCallButtonAddFriend(*this);
}

void TrueHeartCallButtonsView::sendGift()
{
    if (m_delegate)
        m_delegate->trueHeartCallButtonGift(*this);
}

void TrueHeartCallButtonsView::startVideo()
{
    if (!m_delegate)
        return;
    // The title is compared as text, so whoever marks a partner's request must set exactly this
    // string. With any other title and a count of 0 the tip comes first; once takeVideoFee() has
    // made the count 1, a tap goes straight to video.
    if (m_rightTop->title() == "接受视频" || m_trueHeartVideoCount > 0)
        m_delegate->trueHeartCallButtonVideo(*this);
    else
        m_delegate->trueHeartCallButtonVideoShowTip(*this);
}

// The face must change before the delegate is called: afterwards isSpeakerOn() would give the new
// state and the choice below would be reversed. With no delegate only the face changes.
void TrueHeartCallButtonsView::handsFreeAction()
{
    // The face shows the state after the switch the delegate makes.
    m_leftBottom->setBackgroundImage(Image::named(core::isSpeakerOn() ? "trueHeart_leftBottom.png" : "trueHeart_leftBottom_hl.png"));
    if (m_delegate)
        m_delegate->trueHeartCallButtonHandsFree(*this);
}

void TrueHeartCallButtonsView::muteAction()
{
    // The microphone is still on here when this tap is the one that mutes it.
    const bool mutedNow = core::isMicrophoneOn();
    m_bottomMid->setBackgroundImage(Image::named(mutedNow ? "trueHeart_mid_hl.png" : "trueHeart_mid.png"));
    if (m_delegate)
        m_delegate->trueHeartCallButtonMute(*this);
}

void TrueHeartCallButtonsView::laheiAction()
{
    if (m_delegate)
        m_delegate->trueHeartCallButtonLahei(*this);
}

}
