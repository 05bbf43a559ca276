// The own album's grid cells and their container.
#include "Classes/profile/PhotoAlbumCell.h"

#include "Classes/profile/PhotoAlbumStore.h"
#include "Classes/webapi/ServiceHosts.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/Animator.h"

namespace murrex {

using namespace platform::ui;

namespace {

// Draws one album picture or the add button per cell, and turns touches into delegate calls. A
// press enlarges the cell, a move drags it, and the release either reports a tap or just lets the
// cell glide back to its home frame. Pictures arrive on a worker queue, then go back to the main
// thread, where they are stored for the account that asked before they are shown. The scroll
// container refuses touches that begin on a cell, so dragging a photo does not scroll the grid.
constexpr const char* kAlbumChanged = "photoAlbumHasChangeImage";

}

// Blocks until the fetch is over, so downLoadNewImage calls it from the global queue.
std::optional<std::string> PhotoAlbumCell::fetchThumbnail(const std::string& url)
{
    return fetchServicePicture(url);
}

// Any mode other than Add becomes Photo. An Add cell returns early with no _imageView and no long
// press, which is why later code tests _imageView and _mode.
PhotoAlbumCell::PhotoAlbumCell(Rect frame, int mode)
    : ImageView(frame)
    , _mode(mode == Add ? Add : Photo)
    , _rect(frame)
{
    setUserInteractionEnabled(true);
    if (_mode == Add) {
        m_addButton = make<Button>(Rect { 9, 23, 76, 76 });
        m_addButton->setBackgroundImage(Image::named("photoAlbum_add_n.png"));
        m_addButton->setBackgroundImage(Image::named("photoAlbum_add_h.png"), ControlState::Highlighted);
        m_addButton->setAdjustsImageWhenHighlighted(false);
        // What a screen reader says of the picture-only button.
        m_addButton->setAccessibilityLabel("添加照片");
        m_addButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) {
            if (_delegate)
                _delegate->PhotoAlbumCellAddModeSingleClick();
        });
        addSubview(m_addButton);
        return;
    }
    setImage(Image::named("photo_cell_bg.png"));
    _imageView = make<ImageView>(photoRect());
    _imageView->setBackgroundColor(Color::clear());
    _imageView->setContentMode(ContentMode::ScaleToFill);
    addSubview(_imageView);
    auto press = make<LongPressGestureRecognizer>([this](GestureRecognizer& recognizer) {
        // Began is reported to the delegate; Ended and Cancelled both bring the cell home, so an
        // interrupted press does not leave it enlarged or displaced.
        if (recognizer.state() == GestureState::Began) {
            if (_delegate)
                _delegate->PhotoAlbumCellLongPressStart(*this);
        } else if (recognizer.state() == GestureState::Ended || recognizer.state() == GestureState::Cancelled) {
            settle(0.24);
        }
    });
    press->setMinimumPressDuration(0.8);
    press->setDelegate(this);
    addGestureRecognizer(press);
}

namespace {

// A picture as the cell shows it: cut to the cell's proportions; null for a
// picture of no size.
Image cutForCell(const Image& image)
{
    float w = float(image.size().width), h = float(image.size().height);
    if (image.isNull() || w <= 0 || h <= 0)
        return {};
    // Keeps the full length of one side and shortens the other to 82:109. A 960 x 640 picture
    // becomes about 481 x 640, and a 640 x 960 one becomes 640 x about 851.
    Size cut = w / h >= 82.0f / 109.0f ? Size { h * 82 / 109, h } : Size { w, w * 109 / 82 };
    Image shown = PhotoAlbumStore::processLargeImageIntoSmallOne(image, cut);
    // If the cut fails the uncut picture is used, so a valid picture still shows.
    return shown.isNull() ? image : shown;
}

}

// A picture that is null or has no size leaves the one already shown in place.
void PhotoAlbumCell::fillingImageView(const Image& image)
{
    Image shown = cutForCell(image);
    if (!shown.isNull() && _imageView)
        _imageView->setImage(shown);
}

// Undoes the scale, position and alpha together. The transform is reset before the frame, because
// a frame set under a scale would not give the cell its plain size.
void PhotoAlbumCell::settle(double seconds)
{
    Rect home = _rect;
    Animator::animate(seconds, [this, home] {
        setTransform(AffineTransform::identity());
        setFrame(home);
        setAlpha(1);
    });
}

void PhotoAlbumCell::touchesBegan(const Touches& touches)
{
    if (_mode == Add || touches.empty()) {
        ImageView::touchesBegan(touches);
        return;
    }
    hasMoved = false;
    // Taken in the cell's own coordinates, as the grip point that touchesMoved keeps under the
    // finger.
    beginPoint = touches.front()->locationIn(this);
    if (superview())
        superview()->bringSubviewToFront(this);
    Animator::animate(0.2, [this] { setTransform(AffineTransform::makeScale(1.1, 1.1)); });
}

void PhotoAlbumCell::touchesMoved(const Touches& touches)
{
    if (_mode == Add || touches.empty()) {
        ImageView::touchesMoved(touches);
        return;
    }
    hasMoved = true;
    Point now = touches.front()->locationIn(this);
    Point c = center();
    // The cell follows the finger, so beginPoint stays fixed and the difference is only the step
    // still to make. With a grip at (30, 40), a finger now at (35, 38) and a centre of (100, 100),
    // the centre becomes (105, 98).
    setCenter({ c.x + now.x - beginPoint.x, c.y + now.y - beginPoint.y });
    if (_delegate && superview())
        _delegate->PhotoAlbumCellSearchWhichFrameContainTouchPoint(touches.front()->locationIn(superview()), tag());
}

void PhotoAlbumCell::touchesEnded(const Touches& touches)
{
    if (_mode == Add) {
        ImageView::touchesEnded(touches);
        return;
    }
    // Only a touch without any move counts as a tap; a drag ends with the glide home alone.
    if (!hasMoved && _delegate)
        _delegate->PhotoAlbumCellSingleClick(tag());
    hasMoved = false;
    settle(0.2);
}

void PhotoAlbumCell::deleteSelf()
{
    Rect f = frame();
    Point c = center();
    // This strong reference keeps the cell alive until the animation's completion has removed it
    // from its superview.
    auto keep = std::static_pointer_cast<PhotoAlbumCell>(ref());
    Animator::animate(0.2, [this, c] {
        setAlpha(0);
        setTransform(AffineTransform::identity());
        setFrame({ c.x, c.y, 0, 0 });
    }, [keep](bool) { keep->removeFromSuperview(); });
    (void)f;
}

void PhotoAlbumCell::downLoadNewImage()
{
    if (_ImageUrl.empty())
        return;
    if (!_Indicator) {
        _Indicator = make<ActivityIndicatorView>(ActivityIndicatorView::Style::Gray);
        addSubview(_Indicator);
    }
    // Centres the 20 x 20 spinner, again on each call since the bounds may have changed; in a cell
    // 94 wide its x is 37.
    _Indicator->setFrame({ bounds().width() / 2 - 10, bounds().height() / 2 - 10, 20, 20 });
    _Indicator->setHidden(false);
    _Indicator->startAnimating();
    std::weak_ptr<PhotoAlbumCell> weak = std::static_pointer_cast<PhotoAlbumCell>(ref());
    std::string url = _ImageUrl;
    // The picture is the album's of the account signed in now: when
    // another account's folder came into use meanwhile it is dropped.
    platform::DispatchQueue::global().async([weak, url, account = platform::UserHandle::current()] {
        auto bytes = fetchThumbnail(url);
        // Failed fetches and undecodable bytes both end as a null picture, which leads to
        // downloadFailed.
        Image picture = bytes ? Image::fromData(*bytes) : Image();
        // Cells and views are touched only on the main thread; the worker carries just the weak
        // pointer, the URL and the account.
        platform::runOnMain([weak, picture, url, account] {
            auto cell = weak.lock();
            if (!cell) {
                // The grid was rebuilt meanwhile: the picture is still kept,
                // in the album of the account that asked.
                auto name = picture.isNull() ? std::nullopt : PhotoAlbumStore::getPhotoNameFromUrl(url);
                if (name && PhotoAlbumStore::keepSmallPicture(*name, picture, account))
                    platform::NotificationCenter::defaultCenter().post(kAlbumChanged);
                return;
            }
            if (picture.isNull() || !cell->changeToNewImage(picture, account))
                cell->downloadFailed();
        });
    });
}

// Returns false when there is no usable picture, no name in the URL or the store refuses it; the
// caller then stops the spinner.
bool PhotoAlbumCell::changeToNewImage(const Image& image, const platform::UserHandle& account)
{
    // Kept first: a picture the asking account's album no longer takes (another
    // account is in use) is not shown either.
    Image shown = cutForCell(image);
    auto name = PhotoAlbumStore::getPhotoNameFromUrl(_ImageUrl);
    if (shown.isNull() || !name || !PhotoAlbumStore::keepSmallPicture(*name, shown, account))
        return false;
    // Posted only after the picture was kept, so observers that look in the album can find it.
    platform::NotificationCenter::defaultCenter().post(kAlbumChanged);
    if (_Indicator) {
        _Indicator->stopAnimating();
        _Indicator->setHidden(true);
    }
    if (_imageView)
        _imageView->setImage(shown);
    return true;
}

// A failed fetch leaves the empty frame: the spinner stops, and the next
// list download tries again.
void PhotoAlbumCell::downloadFailed()
{
    if (_Indicator) {
        _Indicator->stopAnimating();
        _Indicator->setHidden(true);
    }
}


// ---- container

PhotoAlbumTableView::PhotoAlbumTableView(Rect frame)
    : ScrollView(frame)
{
    if (auto* pan = panGestureRecognizer())
        pan->setDelegate(this);
}

// Climbs from the touched view towards the container. A touch on a cell's inner picture or add
// button reaches the cell and is refused; one on the empty background gets through and can scroll.
bool PhotoAlbumTableView::gestureRecognizerShouldReceiveTouch(GestureRecognizer&, Touch& touch)
{
    for (View* v = touch.view(); v && v != this; v = v->superview())
        if (dynamic_cast<PhotoAlbumCell*>(v))
            return false;
    return true;
}

}
