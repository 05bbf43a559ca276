// The piece of the friend page's table that shows what the service keeps
// of a user besides the profile: the row of received gifts. The album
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
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

// The received-gift row of the friend page and of the own name card: a
// table cell whose scroll view holds the gift tiles, four a row of 100
// points (the gifts' shared builder lays them out; a tap on a tile goes to
// onTapGift), and the show-more control, which the host places (both put
// it in the gift section's header) and whose taps the cell passes on to
// its delegate.
class FriendGiftListCell : public platform::ui::TableViewCell {
public:
    static constexpr int kPerRow = 4;
    static constexpr double kRowHeight = 100;

    explicit FriendGiftListCell(std::string reuseIdentifier = "FriendGiftListCell");
    const char* className() const override { return "FriendGiftListCell"; }

    platform::ui::ScrollView* _uiScrollView() const { return m_scrollView.get(); }
    platform::ui::Button* showMoreButton() const { return m_showMore.get(); }
    // The host: told when the show-more control is tapped.
    void setDelegate(std::function<void(platform::ui::Button&)> showGiftListButtonClick) { m_delegate = std::move(showGiftListButtonClick); }
    void ShowGiftListButtonClick(platform::ui::Button& button);
    // The control's look: "收起" with the up arrow while every row shows,
    // "更多" with the down arrow while only the first does; hidden unless
    // there is more than one row.
    void setButton(bool showingAll, bool shown);

    // The rows the host shows: the scroll view and its content become the
    // width by rows x 100 points; the tiles are laid anew only when the
    // list changed, and those of folded rows are hidden.
    void setListView(const std::vector<Gift>& gifts, int rows);
    std::function<void(const Gift& gift)> onTapGift;

private:
    void layTiles();

    platform::ui::Ref<platform::ui::ScrollView> m_scrollView;
    platform::ui::Ref<platform::ui::Button> m_showMore;
    std::function<void(platform::ui::Button&)> m_delegate;
    std::optional<std::vector<Gift>> m_gifts;
};

// A drawn gift box, for a gift whose picture is not cached.
platform::ui::Image giftPlaceholderImage();

}
