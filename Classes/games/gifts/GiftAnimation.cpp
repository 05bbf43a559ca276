// The fly-in: step 1 (1 s, to the middle), step 2 (the bounds double and
// come back, 1 s each way), step 3 at second 3 (1 s, out to the far edge).
#include "Classes/games/gifts/GiftAnimation.h"

#include "Classes/games/gifts/GiftManager.h"

#include "platform/ui/Animator.h"
#include "platform/ui/Screen.h"

#include <chrono>

namespace murrex::games {

using namespace platform::ui;

GiftAnimation::GiftAnimation()
{
    setContentMode(ContentMode::ScaleToFill);
}

Rect GiftAnimation::startFrame(int dir)
{
    const double height = Screen::main().bounds().height();
    return dir == kFromBottom ? Rect { 150, height, 20, 20 } : Rect { 150, 0, 20, 20 };
}

Rect GiftAnimation::endFrame(int dir)
{
    const double height = Screen::main().bounds().height();
    return dir == kFromBottom ? Rect { 150, 0, 20, 20 } : Rect { 150, height, 20, 20 };
}

void GiftAnimation::showGiftWithParent(View& parent, const Gift& gift, int dir)
{
    setPresentGift(gift);
    setImage(GiftManager::sharedInstance().getGiftImageMustNotNullByGift(gift));
    // Read out as the gift it shows.
    setAccessibilityLabel(gift._giftName.value_or(""));
    setTag(kTag);
    parent.addSubview(ref());
    parent.bringSubviewToFront(this);
    startAnimation_Step1(dir);
    // The timer holds the view until step 3, even when the parent goes.
    auto self = std::static_pointer_cast<GiftAnimation>(ref());
    m_step3 = platform::RunLoop::main().runAfter(std::chrono::seconds(3), [self, dir] { self->startAnimation_Step3(dir); });
}

void GiftAnimation::startAnimation_Step1(int dir)
{
    Animator::performWithoutAnimation([&] { setFrame(startFrame(dir)); });
    auto self = std::static_pointer_cast<GiftAnimation>(ref());
    Animator::animate(1.0, [&] { setFrame(middleFrame()); }, [self](bool) { self->imageViewDidStop(); });
}

void GiftAnimation::imageViewDidStop()
{
    if (frame().width() < 100)
        removeFromSuperview();
    else
        startAnimation_Step2();
}

void GiftAnimation::startAnimation_Step2()
{
    KeyPathAnimation pulse;
    pulse.keyPath = "bounds";
    pulse.from = Rect { 0, 0, 100, 100 };
    pulse.to = Rect { 0, 0, 200, 200 };
    pulse.duration = 1.0;
    pulse.autoreverses = true;
    Animator::addAnimation(*this, pulse, "bounds");
}

void GiftAnimation::startAnimation_Step3(int dir)
{
    auto self = std::static_pointer_cast<GiftAnimation>(ref());
    Animator::animate(1.0, [&] { setFrame(endFrame(dir)); }, [self](bool) { self->imageViewDidStop(); });
}

}
