// A friend's photo strip: one builder for the whole process lays a
// friend's album into the friend page's strip as 70 x 90 thumbnails, 82
// points apart (the stored thumbnail, or the placeholder until the page has
// fetched it), shows the strip's loading view, and reports a tapped
// thumbnail by its index. `FriendPicListCell` is the friend page's album
// row: the strip with its thumbnails, its loading view, or a notice when the
// album is empty or closed to the viewer; it tells which page of the strip
// is in view, so the page can fetch the thumbnails there.
#pragma once

#include "Classes/common/FriendPic.h"

#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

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

// The strip, paged sideways.
class FriendPicListStrip : public platform::ui::ScrollView {
public:
    explicit FriendPicListStrip(platform::ui::Rect frame);
    const char* className() const override { return "FriendPicListStrip"; }
};

class FriendPicListCell : public platform::ui::TableViewCell, private platform::ui::ScrollViewDelegate {
public:
    // The strip's height; it stands in the middle of the row.
    static constexpr double kStripHeight = 90;

    explicit FriendPicListCell(platform::ui::Size row);
    ~FriendPicListCell() override;
    const char* className() const override { return "FriendPicListCell"; }

    void setLoadingView();
    void setListView(const std::vector<FriendPic>& pictures, const std::string& userName);
    // An album with nothing to show (empty, or closed to the viewer): the
    // text says why, in place of the loading view.
    void setNotice(const std::string& text);

    FriendPicListStrip* strip() const { return _uiScrollView.get(); }
    int thumbnailCount() const { return m_thumbs; }
    // The notice shown, or null.
    platform::ui::Label* notice() const { return m_notice.get(); }

    // The strip page whose middle is nearest.
    static int pageForOffset(double offsetX, double stripWidth);

    std::function<void(int index)> onTapPicture;
    std::function<void(int page)> onScrollToPage;

private:
    void clearStrip();
    void scrollViewDidScroll(platform::ui::ScrollView&) override;

    platform::ui::Ref<FriendPicListStrip> _uiScrollView;
    platform::ui::Ref<platform::ui::Label> m_notice;
    int m_thumbs { 0 };
};

}
