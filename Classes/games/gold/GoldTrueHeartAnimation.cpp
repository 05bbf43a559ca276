/*
 * Runs a carousel on two image views: one fills the clipped frame while the other waits one width
 * to the right. Each slide moves both left by a width, then parks the old one on the right and
 * swaps their roles. The repeating timer starts in the constructor, so startAnimation merely adds
 * an immediate slide, and does nothing once stopAnimation has ended the timer.
 */
#include "Classes/games/gold/GoldTrueHeartAnimation.h"

#include "Classes/shell/GlobalSettings.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"

namespace murrex {

using namespace platform::ui;
using namespace std::chrono_literals;

namespace {

int g_imagePoint = 0;

}

GoldTrueHeartAnimation::GoldTrueHeartAnimation(Rect frame)
    : View(frame)
{
    g_imagePoint = 0;
    bool male;
    {
        std::lock_guard lock(globalSettingsMutex());
        male = g_settings.isMale != 0;
    }
    // Index i holds picture i + 1, so the counter's 0 to 5 cover pictures 1 to 6.
    for (int i = 1; i <= 6; ++i)
        m_imageArray.push_back(std::to_string(i) + (male ? "_famale.png" : "_male.png"));
    const double w = frame.width(), h = frame.height();
    m_current = make<ImageView>(Rect(0, 0, w, h));
    m_current->setImage(Image::named(m_imageArray[size_t(getImagePoint())]));
    addSubview(m_current);
    m_next = make<ImageView>(Rect(w, 0, w, h));
    addSubview(m_next);
    setClipsToBounds(true);
    setBackgroundColor(Color::clear());
    m_timer = platform::RunLoop::main().scheduleTimer(4600ms, true, [this] { doAnimation(); });
}

int GoldTrueHeartAnimation::getImagePoint()
{
    if (g_imagePoint == 5) {
        g_imagePoint = 0;
        return 5;
    }
    return g_imagePoint++;
}

std::string GoldTrueHeartAnimation::getNextImage() { return m_imageArray[size_t(getImagePoint())]; }

void GoldTrueHeartAnimation::startAnimation()
{
    if (m_timer.isValid())
        doAnimation();
}

void GoldTrueHeartAnimation::stopAnimation() { m_timer.invalidate(); }

void GoldTrueHeartAnimation::doAnimation()
{
    m_next->setImage(Image::named(getNextImage()));
    const double w = bounds().width();
    auto keep = ref();
    Animator::animate(0.6, [this, w] {
        m_current->setCenter({ m_current->center().x - w, m_current->center().y });
        m_next->setCenter({ m_next->center().x - w, m_next->center().y });
    }, [this, keep, w](bool) {
        // With w = 100 the old picture's centre goes from 50 to -50, then to 150, the waiting
        // place.
        m_current->setCenter({ m_current->center().x + 2 * w, m_current->center().y });
        std::swap(m_current, m_next);
    });
}

}
