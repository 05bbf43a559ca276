// The friend page's profile widgets, handed over at start-up.
#include "Classes/profile/ProfileWidgets.h"

#include "Classes/friends/FriendsHooks.h"
#include "Classes/profile/FriendPicListView.h"
#include "Classes/profile/ShowBigHeadView.h"
#include "Classes/profile/StartsView.h"
#include "Classes/widgets/WidgetHooks.h"

namespace murrex {

using namespace platform::ui;

// Fills two hook tables with plain assignments, so a second call merely replaces the makers. The
// big-head makers may return null, and their callers have to allow for that.
void installProfileWidgets()
{
    auto& hooks = friendsHooks();
    hooks.makeStarsView = [](Rect frame, int level) -> Ref<View> {
        auto stars = make<StartsView>(frame);
        stars->setStartsLevel(level);
        return stars;
    };
    hooks.makeBigHeadView = [](Rect frame, Rect headFrame, const std::string& userName, std::function<void()> showAlbum) -> Ref<View> {
        auto big = make<ShowBigHeadView>(frame, headFrame);
        big->showFriendBigImage = std::move(showAlbum);
        // When showUserHead fails, the new view is dropped and null returned, so no empty overlay
        // reaches the page.
        if (!big->showUserHead(userName))
            return nullptr;
        return big;
    };
    auto& widgets = widgetHooks();
    widgets.makeBigHeadByImage = [](Rect frame, Rect headFrame, const Image& picture) -> Ref<View> {
        if (picture.isNull())
            return nullptr;
        auto big = make<ShowBigHeadView>(frame, headFrame);
        // Both makers in the widget hooks tag their view with kTag, unlike the friend page's maker
        // above, so a search by that tag won't find the latter's view.
        big->setTag(ShowBigHeadView::kTag);
        big->showUserHeadByImage(picture);
        return big;
    };
    widgets.makeBigHeadByUser = [](Rect frame, Rect headFrame, const std::string& userName) -> Ref<View> {
        auto big = make<ShowBigHeadView>(frame, headFrame);
        big->setTag(ShowBigHeadView::kTag);
        if (!big->showUserHead(userName))
            return nullptr;
        return big;
    };
    // Pictures win over a notice, and a notice over the loading view. An empty list without a
    // notice therefore means still loading; a finished load that found nothing needs a notice, or
    // the row keeps showing the loading view.
    hooks.makeAlbumRow = [](Size row, FriendsHooks::AlbumRow content) -> Ref<TableViewCell> {
        auto cell = make<FriendPicListCell>(row);
        cell->onTapPicture = std::move(content.onTap);
        cell->onScrollToPage = std::move(content.onPage);
        if (!content.pictures.empty())
            cell->setListView(content.pictures, content.userName);
        else if (content.notice)
            cell->setNotice(*content.notice);
        else
            cell->setLoadingView();
        return cell;
    };
}

}
