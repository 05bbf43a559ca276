// The piece of the friend page's table that shows what the service keeps
// of a user besides the profile: the grid of received gifts. The album
// row, the star level and the big head picture are the profiles' widgets,
// reached through FriendsHooks.
#pragma once

#include "Classes/common/Gift.h"
#include "Classes/friends/FriendPic.h"
#include "Classes/widgets/CharmTyrantView.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <functional>
#include <string>
#include <vector>

namespace murrex {

// Received gifts, four a row of 100 points: picture, name and count.
class FriendGiftGrid : public platform::ui::View {
public:
    static constexpr int kPerRow = 4;
    static constexpr double kRowHeight = 100;
    explicit FriendGiftGrid(platform::ui::Rect frame);
    const char* className() const override { return "FriendGiftGrid"; }
    void setListView(const std::vector<Gift>& gifts, int rows);
    std::function<void(const Gift& gift)> onTapGift;

private:
    std::vector<Gift> m_gifts;
};

// A drawn gift box, for a gift whose picture is not cached.
platform::ui::Image giftPlaceholderImage();

}
