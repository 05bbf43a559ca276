// The zooming picture page.
#include "Classes/chat/input/GZZoomingScrollView.h"

#include "Classes/chat/input/ChatPictureFiles.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"

#include <chrono>
#include <cmath>

namespace murrex {

using namespace platform::ui;

// The page is its own scroll view delegate. m_self holds a pointer back to the page, so that work
// on another thread can find out later whether the page still exists. The image view starts with
// an empty frame and gets its size in showReduced().
GZZoomingScrollView::GZZoomingScrollView(Rect frame, ZoomingPageController* rootViewController)
    : ScrollView(frame)
    , m_root(rootViewController)
    , m_self(std::make_shared<GZZoomingScrollView*>(this))
{
    setBackgroundColor(Color::black());
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    setDelegate(this);

    m_tapView = make<View>(bounds());
    m_tapView->setBackgroundColor(Color::black());
    m_tapView->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    // Added before the image view, so the black tap view lies behind the picture.
    addSubview(m_tapView);

    m_imageView = make<ImageView>(Rect());
    m_imageView->setContentMode(ContentMode::Center);
    m_imageView->setBackgroundColor(Color::black());
    addSubview(m_imageView);

    // One tap toggles the bars after 0.2 s; a second tap zooms and leaves
    // the first tap's toggle as it is.
    auto single = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& g) {
        if (g.state() == GestureState::Ended)
            handleSingleTap(g.locationIn(this));
    });
    auto twice = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& g) {
        if (g.state() == GestureState::Ended)
            handleDoubleTap(g.locationIn(this));
    });
    twice->setNumberOfTapsRequired(2);
    addGestureRecognizer(single);
    addGestureRecognizer(twice);
}

// Clearing the shared pointer tells a reduction still on its way that the page is gone;
// displayImage() tests it before it calls back.
GZZoomingScrollView::~GZZoomingScrollView()
{
    *m_self = nullptr;
}

View* GZZoomingScrollView::viewForZooming(ScrollView&)
{
    return m_imageView.get();
}

// Resets the zoom and empties the scroll area at once, then hands the reduction to a worker. The
// result comes back through showReduced() on the main thread.
void GZZoomingScrollView::displayImage(const Image& picture)
{
    setMaximumZoomScale(1);
    setMinimumZoomScale(1);
    setZoomScale(1);
    setContentSize({ 0, 0 });
    if (picture.isNull())
        return;
    // Counted after the null check, because only showReduced() counts down again; a null picture
    // would otherwise leave isReducing() true.
    ++m_pending;
    std::weak_ptr<GZZoomingScrollView*> self = m_self;
    // Read here and copied into the task, so the worker doesn't ask the screen itself.
    Size screen = Screen::main().bounds().size;
    platform::DispatchQueue::global().async([self, picture, screen] {
        Image reduced = ChatPictureFiles::reduceForScreen(picture, screen);
        platform::runOnMain([self, reduced] {
            if (auto alive = self.lock(); alive && *alive)
                (*alive)->showReduced(reduced);
        });
    });
}

void GZZoomingScrollView::showReduced(const Image& reduced)
{
    --m_pending;
    m_imageView->setImage(reduced);
    // Pixels of the reduced picture are the page's points: a screen-sized
    // reduction starts at half scale on the double-density screen.
    Size size { double(reduced.pixelWidth()), double(reduced.pixelHeight()) };
    // The transform is reset before the frame is set, so the frame means the picture's size at
    // scale 1.
    m_imageView->setTransform(AffineTransform());
    m_imageView->setFrame({ 0, 0, size.width, size.height });
    setContentSize(size);
    setMaxMinZoomScalesForCurrentBounds();
    setNeedsLayout();
}

void GZZoomingScrollView::setMaxMinZoomScalesForCurrentBounds()
{
    // Back to scale 1 first: the frame read below has to be the unzoomed size, or a second call
    // would compute its scales from an already zoomed picture.
    setMaximumZoomScale(1);
    setMinimumZoomScale(1);
    setZoomScale(1);
    if (!m_imageView->image())
        return;
    Size boundsSize = bounds().size;
    Size imageSize = m_imageView->frame().size;
    if (imageSize.width <= 0 || imageSize.height <= 0)
        return;
    double xScale = boundsSize.width / imageSize.width;
    double yScale = boundsSize.height / imageSize.height;
    // The smaller ratio makes the whole picture fit. A 640 x 920 picture on a 320 x 460 page gives
    // 0.5 and 0.5, so it starts at 0.5. A 100 x 100 picture gives 3.2 and 4.6, and the next test
    // holds it at 1.
    double minScale = std::min(xScale, yScale);
    if (xScale > 1 && yScale > 1)
        minScale = 1;
    double screenScale = Screen::main().scale();
    double maxScale = 2 / (screenScale > 0 ? screenScale : 1);
    // At screen scale 2 the upper limit is 2 / 2 = 1. The larger of the two values is taken so
    // that the maximum can't fall below the minimum: at screen scale 3 the limit would be 0.67,
    // under a small picture's minimum of 1.
    setMaximumZoomScale(std::max(maxScale, minScale));
    setMinimumZoomScale(minScale);
    setZoomScale(minScale);
    Rect f = m_imageView->frame();
    m_imageView->setFrame({ 0, 0, f.width(), f.height() });
    setNeedsLayout();
}

void GZZoomingScrollView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    Size b = bounds().size;
    Rect f = m_imageView->frame();
    double x = f.width() < b.width ? std::floor((b.width - f.width()) / 2) : 0;
    double y = f.height() < b.height ? std::floor((b.height - f.height()) / 2) : 0;
    // The frame is written only when the centred position differs. A 320 x 240 picture on a 320 x
    // 480 page goes to x = 0, y = 120.
    if (x != f.x() || y != f.y())
        m_imageView->setFrame({ x, y, f.width(), f.height() });
    // Subviews move with the content, so the tap view is put back over the visible part at each
    // layout.
    m_tapView->setFrame({ contentOffset().x, contentOffset().y, b.width, b.height });
}

void GZZoomingScrollView::handleSingleTap(Point)
{
    // m_root is read when the timer fires, so a controller cleared during the 0.2 s isn't called.
    m_toggleTimer = platform::RunLoop::main().runAfter(std::chrono::milliseconds(200), [this] {
        if (m_root)
            m_root->toggleControls();
    });
}

void GZZoomingScrollView::handleDoubleTap(Point at)
{
    // Any scale below the maximum zooms in. Where minimum and maximum are equal, as for a small
    // picture at screen scale 2, the else branch runs and the scale stays the same.
    if (zoomScale() != maximumZoomScale()) {
        // Zoom in at the point: it stays under the finger.
        Rect before = m_imageView->frame();
        // The tap as a fraction of the picture, which holds at any scale: x = 80 on a picture 320
        // wide from 0 gives 0.25. An empty frame counts as the middle and avoids a division by
        // zero.
        double u = before.width() > 0 ? (at.x - before.x()) / before.width() : 0.5;
        double v = before.height() > 0 ? (at.y - before.y()) / before.height() : 0.5;
        setZoomScale(maximumZoomScale(), true);
        Rect after = m_imageView->frame();
        Point target { after.x() + u * after.width() - bounds().width() / 2, after.y() + v * after.height() - bounds().height() / 2 };
        setContentOffset(target, false);
    } else {
        setZoomScale(minimumZoomScale(), true);
    }
    setNeedsLayout();
}

}
