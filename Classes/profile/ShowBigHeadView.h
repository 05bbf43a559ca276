// A user's head picture shown big over a screen: it grows out of the
// tapped head onto a black background and shrinks back into it at the next
// touch. Given a user name it shows the picture the device has and fetches
// the large one meanwhile, under a veil with a spinner. A swipe of 25
// points or more to the left asks for the user's album.
//
// A user without a head picture shows the default head, drawn for the big
// square.
#pragma once

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace murrex {

class ShowBigHeadView : public platform::ui::View {
public:
    static constexpr int kTag = 909090;
    static constexpr double kSide = 320;

    ShowBigHeadView(platform::ui::Rect frame, platform::ui::Rect headFrame);
    ~ShowBigHeadView() override;
    const char* className() const override { return "ShowBigHeadView"; }

    // Shows that picture big; null does nothing.
    void showUserHeadByImage(const platform::ui::Image& picture);
    // Shows the user's head (the large picture when stored, else the small
    // one, the address-book photo, or the default head) and fetches the
    // large one when it is not stored yet; false, nothing shown, for a user
    // the roster does not hold.
    bool showUserHead(const std::string& userName);
    // The album asked for by a left swipe (unset: the swipe only closes).
    std::function<void()> showFriendBigImage;

    // The large head's address: every "/s" of the head address made "/l".
    static std::string largeHeadAddress(std::string face);
    // Where the picture stands: a 320 x 320 square in the middle.
    static platform::ui::Rect bigFrame(platform::ui::Size view);
    // The default head at the square's size.
    static platform::ui::Image defaultHead();
    platform::ui::ImageView* headImageView() const { return _userHeadImageView.get(); }
    bool isLoadingLarge() const { return _indicator && _indicator->isAnimating(); }
    void close();

    void touchesBegan(const platform::ui::Touches& touches) override;
    void touchesEnded(const platform::ui::Touches& touches) override;

private:
    void grow(const platform::ui::Image& picture);
    void largeArrived(const platform::ui::Image& picture);

    platform::ui::Rect _initFrame;
    platform::ui::Ref<platform::ui::View> _uiBackGroundView;
    platform::ui::Ref<platform::ui::View> _grayView;
    platform::ui::Ref<platform::ui::ImageView> _userHeadImageView;
    platform::ui::Ref<platform::ui::ActivityIndicatorView> _indicator;
    std::shared_ptr<platform::DispatchQueue> showBigHeadViewForQueue;
    platform::ui::Point gestureStartPoint;
    bool m_closing { false };
};

}
