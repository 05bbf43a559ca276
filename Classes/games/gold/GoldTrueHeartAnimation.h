// The carousel the call screen lays over the peer's head while a gold match
// is pending: six pictures of the sex sought slide in from the right, one
// every 4.6 s (0.6 s each). The picture counter is shared by all
// carousels, and a new carousel starts it again at the first picture.
#pragma once

#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

#include <string>
#include <vector>

namespace murrex {

class GoldTrueHeartAnimation : public platform::ui::View {
public:
    explicit GoldTrueHeartAnimation(platform::ui::Rect frame);
    const char* className() const override { return "GoldTrueHeartAnimation"; }

    void startAnimation();
    void stopAnimation();
    // One slide (the timer's action).
    void doAnimation();
    // The shared counter's index, advanced (0 to 5, then 0 again).
    static int getImagePoint();
    std::string getNextImage();

    bool sliding() const { return m_timer.isValid(); }
    const std::vector<std::string>& imageArray() const { return m_imageArray; }
    platform::ui::ImageView* current() const { return m_current.get(); }

private:
    std::vector<std::string> m_imageArray;
    platform::ui::Ref<platform::ui::ImageView> m_current, m_next;
    platform::ScopedTimer m_timer;
};


}
