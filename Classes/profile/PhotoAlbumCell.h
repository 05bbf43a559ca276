// The places of the own album's grid: `PhotoAlbumCell`, a framed photo that
// follows the finger when dragged, reports taps and long presses, and
// fetches its own thumbnail when the device has none; or the add cell in
// front of the photos. `PhotoAlbumTableView` is the scrolling container the
// cells sit in: a touch that begins on a cell stays the cell's.
#pragma once

#include "platform/foundation/UserHandle.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"

#include <memory>
#include <optional>
#include <string>

namespace murrex {

class PhotoAlbumCell;

class PhotoAlbumCellDelegate {
public:
    virtual ~PhotoAlbumCellDelegate() = default;
    virtual void PhotoAlbumCellLongPressStart(PhotoAlbumCell& cell) = 0;
    virtual void PhotoAlbumCellSingleClick(int tag) = 0;
    // The finger moved while dragging; the point is in the container.
    virtual void PhotoAlbumCellSearchWhichFrameContainTouchPoint(platform::ui::Point point, int tag) = 0;
    virtual void PhotoAlbumCellAddModeSingleClick() = 0;
};

class PhotoAlbumCell : public platform::ui::ImageView, private platform::ui::GestureRecognizerDelegate {
public:
    enum Mode { Photo = 0, Add = 1 };
    static constexpr double kWidth = 94;
    static constexpr double kHeight = 122;
    static platform::ui::Rect photoRect() { return { 6, 6.5, 82, 109 }; }

    PhotoAlbumCell(platform::ui::Rect frame, int mode);
    const char* className() const override { return "PhotoAlbumCell"; }

    int mode() const { return _mode; }
    platform::ui::Rect homeRect() const { return _rect; }
    void setHomeRect(platform::ui::Rect rect) { _rect = rect; }
    void setDelegate(PhotoAlbumCellDelegate* delegate) { _delegate = delegate; }
    const std::string& imageId() const { return _ImageID; }
    void setImageId(std::string id) { _ImageID = std::move(id); }
    const std::string& imageUrl() const { return _ImageUrl; }
    void setImageUrl(std::string url) { _ImageUrl = std::move(url); }

    // Shows a picture cut to the photo's 82 : 109; null does nothing.
    void fillingImageView(const platform::ui::Image& image);
    platform::ui::ImageView* photoView() const { return _imageView.get(); }
    platform::ui::Button* addButton() const { return m_addButton.get(); }
    bool isDownloading() const { return _Indicator && !_Indicator->isHidden(); }
    // Fetches the thumbnail of imageUrl(), shows and stores it.
    void downLoadNewImage();
    // The thumbnail's bytes on status 200, else nothing (30 s at most; a
    // transfer under an HttpCancelScope ends when its token is cancelled).
    static std::optional<std::string> fetchThumbnail(const std::string& url);
    // Fades and shrinks to nothing, then leaves the container.
    void deleteSelf();
    // Glides back to scale 1 and the home rect.
    void settle(double seconds);

    void touchesBegan(const platform::ui::Touches& touches) override;
    void touchesMoved(const platform::ui::Touches& touches) override;
    void touchesEnded(const platform::ui::Touches& touches) override;

private:
    // Keeps a fetched thumbnail in ACCOUNT's album (the one that asked) and
    // shows it; false, nothing shown, once another account is in use or the
    // picture cannot be kept.
    bool changeToNewImage(const platform::ui::Image& image, const platform::UserHandle& account);
    void downloadFailed();

    int _mode { Photo };
    platform::ui::Rect _rect;
    platform::ui::Point beginPoint;
    bool hasMoved { false };
    platform::ui::Ref<platform::ui::ImageView> _imageView;
    platform::ui::Ref<platform::ui::Button> m_addButton;
    platform::ui::Ref<platform::ui::ActivityIndicatorView> _Indicator;
    PhotoAlbumCellDelegate* _delegate { nullptr };
    std::string _ImageID;
    std::string _ImageUrl;
};

class PhotoAlbumTableView : public platform::ui::ScrollView, private platform::ui::GestureRecognizerDelegate {
public:
    explicit PhotoAlbumTableView(platform::ui::Rect frame);
    const char* className() const override { return "PhotoAlbumTableView"; }
    // The container's own touches do nothing.
    void touchesBegan(const platform::ui::Touches&) override { }
    void touchesEnded(const platform::ui::Touches&) override { }

private:
    // A touch that begins on a cell is never taken over for scrolling.
    bool gestureRecognizerShouldReceiveTouch(platform::ui::GestureRecognizer&, platform::ui::Touch& touch) override;
};

}
