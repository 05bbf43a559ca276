// The pieces of the friend page's table that show what the service keeps
// of a user besides the profile: the album strip (its thumbnails are laid
// by the profiles' strip builder through FriendsHooks) and the grid of
// received gifts. The star level and the big head picture are the
// profiles' widgets too.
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

// The album strip, paged sideways; each page reaches about four
// thumbnails, which the page fetches as the strip comes to them.
class FriendPicListStrip : public platform::ui::ScrollView, public platform::ui::ScrollViewDelegate {
public:
    static constexpr int kPerPage = 4;
    explicit FriendPicListStrip(platform::ui::Rect frame);
    const char* className() const override { return "FriendPicListStrip"; }

    void setLoadingView();
    void setListView(const std::vector<FriendPic>& pictures, const std::string& userName);
    int thumbnailCount() const { return m_thumbs; }
    // The strip page the offset shows (0 at rest).
    int currentPage() const;

    std::function<void(int index)> onTapPicture;
    std::function<void(int page)> onScrollToPage;

    void scrollViewDidScroll(platform::ui::ScrollView&) override;

private:
    int m_thumbs { 0 };
};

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
