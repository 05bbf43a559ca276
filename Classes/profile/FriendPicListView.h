// A friend's photo strip: one builder for the whole process lays a
// friend's album into the friend page's strip as 70 x 90 thumbnails, 82
// points apart (the stored thumbnail, or the placeholder until the page has
// fetched it), shows the strip's loading view, and reports a tapped
// thumbnail by its index. `FriendPicListCell` tells which page of the strip
// is in view, so the page can fetch the thumbnails there.
#pragma once

#include "Classes/common/FriendPic.h"

#include "platform/ui/ScrollView.h"

#include <functional>
#include <string>
#include <vector>

namespace murrex {

class FriendPicListView {
public:
    static constexpr int kIndicatorTag = 100;
    static constexpr int kLabelTag = 101;
    static constexpr double kPitch = 82;
    static constexpr double kThumbWidth = 70;
    static constexpr double kThumbHeight = 90;

    static FriendPicListView& sharedInstance();

    // The tap report of the strip laid out last (the friend page sets it
    // before each layout).
    void setDelegate(std::function<void(int index)> showBigImage) { m_delegate = std::move(showBigImage); }

    // Adds the thumbnails; the caller removes the strip's old subviews.
    void setListView(platform::ui::ScrollView& strip, const std::vector<FriendPic>& pictures, const std::string& userName);
    void setLoadingView(platform::ui::ScrollView& strip);
    void setAnimationAndPercent(platform::ui::ScrollView& strip);
    void stopAnimationLoadingView(platform::ui::ScrollView& strip);
    void showBigImageClickButton(int index);

private:
    FriendPicListView() = default;
    std::function<void(int)> m_delegate;
};

class FriendPicListCell {
public:
    // The strip page whose middle is nearest.
    static int pageForOffset(double offsetX, double stripWidth);
};

}
