// A gift's picture flying over a screen: in small from one edge, grown to
// the middle, a pulse, out small towards the other edge; four seconds, then
// it removes itself. Direction 1 rises from the bottom (a gift given),
// direction 2 drops from the top (a gift received). While on screen it
// carries tag 111, which callers take as "an animation runs here".
#pragma once

#include "Classes/common/Gift.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/ImageView.h"

#include <optional>

namespace murrex::games {

class GiftAnimation final : public platform::ui::ImageView {
public:
    static constexpr int kTag = 111;
    static constexpr int kFromBottom = 1;
    static constexpr int kFromTop = 2;

    GiftAnimation();
    const char* className() const override { return "GiftAnimation"; }

    // Starts the whole animation over the parent; the parent keeps the view
    // until it removes itself.
    void showGiftWithParent(platform::ui::View& parent, const Gift& gift, int dir);

    void startAnimation_Step1(int dir);
    void startAnimation_Step2();
    void startAnimation_Step3(int dir);
    // The end of step 1 or step 3.
    void imageViewDidStop();

    const std::optional<Gift>& presentGift() const { return m_presentGift; }
    void setPresentGift(const Gift& gift) { m_presentGift = gift; }

    static platform::ui::Rect startFrame(int dir);
    static platform::ui::Rect endFrame(int dir);
    static platform::ui::Rect middleFrame() { return { 120, 180, 100, 100 }; }

private:
    std::optional<Gift> m_presentGift;
    platform::ScopedTimer m_step3;
};

}
