// The pieces of the friend page's table that show what the service keeps
// of a user besides the profile: the star level, the charm and wealth
// strip, the album strip of thumbnails, the grid of received gifts and the
// big head-image viewer.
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

// Five stars, the first `level` lit.
class StartsView : public platform::ui::View {
public:
    explicit StartsView(platform::ui::Rect frame);
    const char* className() const override { return "StartsView"; }
    void setLevel(int level);
    int level() const { return m_level; }
    void draw(platform::ui::GraphicsContext& g) override;

private:
    int m_level { 0 };
};

// The album strip: four thumbnails a page, paged sideways. Thumbnails are
// read from the image cache; one not cached yet shows a grey square.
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

// The head image over the whole page, the small picture first and the
// large one once it is at hand; a tap closes it.
class ShowBigHeadView : public platform::ui::View {
public:
    static constexpr int kTag = 909090;
    ShowBigHeadView(platform::ui::Rect frame, platform::ui::Rect headFrame);
    const char* className() const override { return "ShowBigHeadView"; }
    void showUserHead(const platform::ui::Image& small);
    void setLargeImage(const platform::ui::Image& large);
    platform::ui::ImageView* imageView() const { return m_image.get(); }
    std::function<void()> onShowAlbum;
    void close();

private:
    platform::ui::Ref<platform::ui::ImageView> m_image;
    platform::ui::Ref<platform::ui::Button> m_album;
};

// A drawn gift box, for a gift whose picture is not cached.
platform::ui::Image giftPlaceholderImage();

}
