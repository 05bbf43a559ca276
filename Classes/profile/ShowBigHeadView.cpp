// The big head picture.
#include "Classes/profile/ShowBigHeadView.h"

#include "Classes/common/FixedText.h"
#include "Classes/friends/FriendList.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/HeadImages.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"


namespace murrex {

using namespace platform::ui;

namespace {

// The default head drawn for the big square, so that it stays sharp there.
constexpr const char* kBigDefaultHead = "head_big_default.png";

}

// The replacement has the same length, so the search can go on in the same string two characters
// further. "/small/s1.png" becomes "/lmall/l1.png": each path part that starts with s is changed,
// not just the file name.
std::string ShowBigHeadView::largeHeadAddress(std::string face)
{
    for (size_t at = face.find("/s"); at != std::string::npos; at = face.find("/s", at + 2))
        face[at + 1] = 'l';
    return face;
}

// headFrame is in this view's own coordinates; the picture grows from it and shrinks back to it.
// The layers are made here but added when there is something to show. Background, veil and spinner
// take no touches, so that a touch on them reaches this view and closes it.
ShowBigHeadView::ShowBigHeadView(Rect frame, Rect headFrame)
    : View(frame)
    , _initFrame(headFrame)
    , showBigHeadViewForQueue(std::make_shared<platform::DispatchQueue>("com.murrex.queueForFriend"))
{
    setTag(kTag);
    setBackgroundColor(Color::clear());
    setAlpha(1);
    Rect all { 0, 0, frame.width(), frame.height() };
    _uiBackGroundView = make<View>(all);
    _uiBackGroundView->setBackgroundColor(Color::black());
    _uiBackGroundView->setUserInteractionEnabled(false);
    _grayView = make<View>(all);
    _grayView->setBackgroundColor(Color::white(0, 0.7));
    _grayView->setUserInteractionEnabled(false);
    _userHeadImageView = make<ImageView>(_initFrame);
    _userHeadImageView->setCornerRadius(4);
    _userHeadImageView->setClipsToBounds(true);
    _userHeadImageView->setContentMode(ContentMode::ScaleToFill);
    _indicator = make<ActivityIndicatorView>(ActivityIndicatorView::Style::WhiteLarge);
    _indicator->setUserInteractionEnabled(false);
}

ShowBigHeadView::~ShowBigHeadView() = default;

// A 320 x 480 view gives a square at (0, 80). In a view smaller than the square the origin turns
// negative and the picture stays centred.
Rect ShowBigHeadView::bigFrame(Size view)
{
    return { (view.width - kSide) / 2, (view.height - kSide) / 2, kSide, kSide };
}

Image ShowBigHeadView::defaultHead()
{
    return Image::named(kBigDefaultHead);
}

// Puts the background in first and the picture above it, then starts from the head's frame.
void ShowBigHeadView::grow(const Image& picture)
{
    _uiBackGroundView->setHidden(false);
    addSubview(_uiBackGroundView);
    _userHeadImageView->setImage(picture);
    _userHeadImageView->setFrame(_initFrame);
    addSubview(_userHeadImageView);
    Rect target = bigFrame(bounds().size);
    Animator::animate(0.3, [this, target] {
        _userHeadImageView->setFrame(target);
        _uiBackGroundView->setAlpha(1);
    });
}

void ShowBigHeadView::showUserHeadByImage(const Image& picture)
{
    if (!picture.isNull())
        grow(picture);
}

// Shows what the device holds at once, then decides whether to fetch. True means that a picture is
// shown, not that the large one has arrived.
bool ShowBigHeadView::showUserHead(const std::string& userName)
{
    FriendList* roster = FriendList::shared();
    FriendInfo* record = roster ? roster->FindFriendByPhoneNumber(userName.c_str()) : nullptr;
    if (!record)
        return false;
    Image picture = hasLargeHeadImageFile(record) ? loadLargeHeadImage(*record) : loadHeadImageOrContactPhoto(*record);
    // A user without a picture of their own shows the default head.
    if (picture.isNull())
        picture = defaultHead();
    grow(picture);
    // The large address goes into the roster's own record, and must do so before the copy below,
    // which carries it to the download.
    std::string face(fixedText(record->faceUrl));
    if (!face.empty())
        setFixedText(record->largeUrl, largeHeadAddress(face));
    // Nothing to fetch: the large file is already stored, or there is no address for it.
    if (hasLargeHeadImageFile(record) || fixedText(record->largeUrl).empty())
        return true;
    _grayView->setHidden(false);
    addSubview(_grayView);
    // Ends with the veil over the picture; the spinner, added after it, lies on top of both.
    bringSubviewToFront(_userHeadImageView.get());
    bringSubviewToFront(_grayView.get());
    _indicator->setFrame({ 140, 220, 40, 40 });
    addSubview(_indicator);
    _indicator->startAnimating();
    // The queue works on a copy, so it does not touch the roster's record from its own thread. The
    // weak reference lets the viewer go while a download is still running.
    FriendInfo copy = *record;
    std::weak_ptr<ShowBigHeadView> weak = std::static_pointer_cast<ShowBigHeadView>(ref());
    // The queue stays alive until its fetch ends, even when the view goes.
    auto queue = showBigHeadViewForQueue;
    // Kept for the account that opened the viewer, never the next one.
    queue->async([weak, copy, queue, account = platform::UserHandle::current()] {
        downloadLargeHeadImage(copy, account);
        // The picture is read back from storage on the main thread. If the large one cannot be
        // loaded, the smaller one is handed over instead, so largeArrived runs and the spinner
        // stops either way.
        platform::runOnMain([weak, copy] {
            Image large = loadLargeHeadImage(copy);
            if (large.isNull())
                large = loadHeadImageOrContactPhoto(copy);
            if (auto view = weak.lock())
                view->largeArrived(large);
        });
    });
    return true;
}

// Spinner and veil go first, whatever came. A closing viewer then ignores the picture, since
// setting the big frame would disturb the shrinking.
void ShowBigHeadView::largeArrived(const Image& picture)
{
    _indicator->stopAnimating();
    _indicator->removeFromSuperview();
    _grayView->setHidden(true);
    if (m_closing || picture.isNull())
        return;
    _userHeadImageView->removeFromSuperview();
    _userHeadImageView->setImage(picture);
    addSubview(_userHeadImageView);
    _userHeadImageView->setFrame(bigFrame(bounds().size));
}

// Works once: m_closing is not reset, so a closed viewer is not meant to be shown again.
void ShowBigHeadView::close()
{
    if (m_closing)
        return;
    m_closing = true;
    _indicator->stopAnimating();
    _grayView->setHidden(true);
    _grayView->removeFromSuperview();
    _uiBackGroundView->setHidden(true);
    // Holds the view until the animation ends, even if its owner lets go earlier. The album
    // callback is cleared just at that point, because the touch that closes the viewer may still
    // turn into a left swipe.
    auto keep = std::static_pointer_cast<ShowBigHeadView>(ref());
    Rect home = _initFrame;
    Animator::animate(0.3, [this, home] { _userHeadImageView->setFrame(home); }, [keep](bool) {
        keep->_userHeadImageView->removeFromSuperview();
        keep->_userHeadImageView->setImage({});
        keep->removeFromSuperview();
        keep->showFriendBigImage = nullptr;
    });
}

void ShowBigHeadView::touchesBegan(const Touches& touches)
{
    if (!touches.empty())
        gestureStartPoint = touches.front()->locationIn(this);
    close();
}

void ShowBigHeadView::touchesEnded(const Touches& touches)
{
    for (Touch* touch : touches) {
        // Measured from where the closing touch began: from x = 200, lifting at 175 counts and at
        // 176 does not.
        if (touch->locationIn(this).x - gestureStartPoint.x <= -25) {
            // Runs a copy, so the callback stays alive even if it clears the member or releases
            // the viewer.
            if (auto album = showFriendBigImage)
                album();
            return;
        }
    }
}

}
