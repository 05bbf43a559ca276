// The received-gift rows of the profile pages: one shared builder that
// sorts a gift list by price (highest first) and lays its tiles into a
// given view, four to a row of 100 points: the picture as a button, the
// name, and "x<count>" on a dark strip. A tap goes to the host that laid
// that row (the friend page offers to send that gift, the name card flies
// it in): each tile keeps the delegate it was laid with, so a row laid by
// one host never answers to another that filled a row after it.
#pragma once

#include "Classes/common/Gift.h"

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

#include <functional>
#include <vector>

namespace murrex::games {

class ScenePersonalsSetLIstGiftView {
public:
    static constexpr int kPerRow = 4;
    static constexpr double kRowHeight = 100;

    static ScenePersonalsSetLIstGiftView& sharedInstance();

    // The host's answer to a tile tap (button, gift): taken by the tiles
    // of the rows laid from now on. Hosts hold themselves weakly in it.
    using Delegate = std::function<void(platform::ui::Button& button, const Gift& gift)>;
    void setDelegate(Delegate delegate) { m_delegate = std::move(delegate); }

    // Empties the view and fills it with the tiles of the gifts, sorted
    // (the list is sorted in place; hosts pass a copy). The count is not used.
    void setListView(platform::ui::View& view, std::vector<Gift>& gifts, int64_t giftCount);
    // Highest price first, by exchanges; equal prices need not keep their
    // order.
    static void orderByGiftPirce(std::vector<Gift>& gifts);
    void setContentView(platform::ui::View& tile, const Gift& gift);
    // A tile's tap: its gift to the delegate the tile was laid with.
    static void sendGiftToFriendClickButton(platform::ui::Button& button, const Delegate& host);

private:
    ScenePersonalsSetLIstGiftView() = default;
    Delegate m_delegate;
};

}
