/*
 * Builds the waiting picture and plays it in rounds. Start() runs one round at once and repeats it
 * by timer; a round plays the curve frames and, after a delay, pulses the heart. Stop() ends both
 * timers and both animations and leaves the grey heart, which the next Start() turns red again.
 * The vertical base is shared by all instances and stays at its larger value once set.
 */
#include "Classes/games/trueheart/HeartBeatAnimation.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;
using namespace std::chrono_literals;

namespace {

double g_base = 280;

}

double HeartBeatAnimation::verticalBase() { return g_base; }

HeartBeatAnimation::HeartBeatAnimation(int animationType)
    : View(Rect(0, 0, kWidth, kHeight))
    , m_animationType(animationType)
{
    Screen& screen = Screen::main();
    // Points times scale gives pixels: 320 x 568 at scale 2 is 640 x 1136, and the view's top then
    // moves from 250 to 338.
    if (screen.bounds().height() * screen.scale() == 1136 && screen.bounds().width() * screen.scale() == 640)
        g_base = 368;
    setBackgroundColor(Color::clear());
    setFrame(Rect((screen.bounds().width() - kWidth) / 2, g_base - 30, kWidth, kHeight));
    // Other types leave m_curveView and m_heartView null, hence the null checks in the methods
    // below.
    if (animationType != 0)
        return;
    auto picture = [this](Rect frame, const char* name) {
        auto view = make<ImageView>(frame);
        view->setImage(Image::named(name));
        addSubview(view);
        return view;
    };
    picture(Rect(0, 0, 28, 95), "heartbeat_man.png");
    picture(Rect(224, 0, 28, 95), "heartbeat_woman.png");
    m_curveView = picture(Rect(38, 38, 176, 19), "heartbeat_curve_failed.png");
    // Added after the curve so that the disc covers its middle, with the heart on top; (252 - 47)
    // / 2 gives the x of 102.5.
    picture(Rect(102.5, 25, 47, 45), "heartbeat_action_bg.png");
    m_heartView = picture(Rect(102.5, 25, 47, 45), "heartbeat_action_red.png");
}

void HeartBeatAnimation::Show(View& parent)
{
    parent.addSubview(ref());
    parent.bringSubviewToFront(this);
}

void HeartBeatAnimation::Start()
{
    if (m_repeatAnimationTimer.isValid())
        return;
    if (m_heartView)
        m_heartView->setImage(Image::named("heartbeat_action_red.png"));
    startAnimation();
    // The timer first fires after 5 s, so the round above is started by hand.
    m_repeatAnimationTimer = platform::RunLoop::main().scheduleTimer(5s, true, [this] { startAnimation(); });
}

void HeartBeatAnimation::startAnimation()
{
    startCurveAnimation();
    // The heart beats from 1.5 s to 3.5 s and the curve ends at 4.5 s, so a round is over before
    // the next begins.
    m_heartDelay = platform::RunLoop::main().runAfter(1500ms, [this] { startHeartAnimation(); });
}

void HeartBeatAnimation::startCurveAnimation()
{
    if (!m_curveView)
        return;
    std::vector<Image> frames;
    for (const char* name : { "heartbeat_curve_1.png", "heartbeat_curve_2.png", "heartbeat_curve_3.png", "heartbeat_curve_4.png",
             "heartbeat_curve_3.png", "heartbeat_curve_4.png", "heartbeat_curve_3.png", "heartbeat_curve_5.png",
             "heartbeat_curve_6.png" })
        frames.push_back(Image::named(name));
    m_curveView->setAnimationImages(std::move(frames));
    // Nine frames in 4.5 s make 0.5 s each.
    m_curveView->setAnimationDuration(4.5);
    m_curveView->setAnimationRepeatCount(1);
    m_curveView->startAnimating();
}

void HeartBeatAnimation::startHeartAnimation()
{
    if (!m_heartView)
        return;
    KeyPathAnimation pulse;
    pulse.keyPath = "bounds";
    pulse.from = Rect(0, 0, 47, 45);
    // Four fifths of the full 47 x 45.
    pulse.to = Rect(0, 0, 37.6, 36);
    pulse.duration = 0.5;
    pulse.autoreverses = true;
    pulse.repeatCount = 2;
    Animator::addAnimation(*m_heartView, pulse, "");
}

void HeartBeatAnimation::Stop()
{
    m_repeatAnimationTimer.invalidate();
    // Without this a Stop() within 1.5 s of a round's start would still be followed by a beat.
    m_heartDelay.invalidate();
    if (m_curveView)
        m_curveView->stopAnimating();
    if (m_heartView)
        Animator::removeAllAnimations(*m_heartView);
    hiddenAnimation();
}

void HeartBeatAnimation::hiddenAnimation()
{
    if (m_heartView)
        m_heartView->setImage(Image::named("heartbeat_action_gray.png"));
}

}
