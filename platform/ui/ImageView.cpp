// Image placement by content mode and frame animation on run-loop timers.
#include "platform/ui/ImageView.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"

#include <chrono>

namespace murrex::platform::ui {

// Works out where a picture lands in the view and steps through frames on a main run-loop timer.
// startAnimating() sets that timer, each tick moves m_frame on through advanceFrame(), and draw()
// reads m_frame to choose what to paint. A non-empty list of animation images takes precedence
// over the picture's own frames throughout.
ImageView::ImageView() { setUserInteractionEnabled(false); }

ImageView::ImageView(Rect frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
}

ImageView::ImageView(Image image)
    : ImageView(Rect(Point {}, image.size()))
{
    // The size was read for the frame before this move empties the parameter.
    m_image = std::move(image);
}

ImageView::~ImageView() = default;

void ImageView::setImage(Image image)
{
    // The same picture counts as a change while a later frame shows, so that setting it again goes
    // back to the first.
    if (image.impl() == m_image.impl() && m_frame == 0)
        return;
    m_image = std::move(image);
    m_frame = 0;
    // A picture still to be decoded is scaled to the size this view shows
    // it at by whoever decodes it (a worker, mostly), not in the frame
    // that first shows it.
    if (m_image && !bounds().isEmpty())
        m_image.willBeDrawnAt(contentRect(contentMode(), m_image.size(), bounds()).size, Screen::main().scale());
    setNeedsDisplay();
}

Rect ImageView::contentRect(ContentMode mode, Size s, const Rect& b)
{
    // Returning here also keeps the aspect modes below from dividing by zero.
    if (s.isEmpty())
        return b;
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
        return b;
    case ContentMode::AspectFit:
    case ContentMode::AspectFill: {
        double sx = b.width() / s.width, sy = b.height() / s.height;
        // A 100 x 50 picture in 200 x 200 bounds has ratios 2 and 4: fit gives 200 x 100 at y 50,
        // fill gives 400 x 200 starting at x -100.
        double k = mode == ContentMode::AspectFit ? std::min(sx, sy) : std::max(sx, sy);
        double w = s.width * k, h = s.height * k;
        return { b.midX() - w / 2, b.midY() - h / 2, w, h };
    }
    default:
        break;
    }
    double x = b.midX() - s.width / 2, y = b.midY() - s.height / 2;
    switch (mode) {
    case ContentMode::Top: y = b.minY(); break;
    case ContentMode::Bottom: y = b.maxY() - s.height; break;
    case ContentMode::Left: x = b.minX(); break;
    case ContentMode::Right: x = b.maxX() - s.width; break;
    case ContentMode::TopLeft: x = b.minX(); y = b.minY(); break;
    case ContentMode::TopRight: x = b.maxX() - s.width; y = b.minY(); break;
    case ContentMode::BottomLeft: x = b.minX(); y = b.maxY() - s.height; break;
    case ContentMode::BottomRight: x = b.maxX() - s.width; y = b.maxY() - s.height; break;
    default: break;
    }
    return { x, y, s.width, s.height };
}

void ImageView::startAnimating()
{
    size_t frames = m_animationImages.empty() ? m_image.frameCount() : m_animationImages.size();
    if (frames < 2 && m_animationImages.empty())
        return;
    m_frame = 0;
    m_cycles = 0;
    // The picture's own frames all run at the first one's duration, at least 0.02 s. Four listed
    // images over 2 s get 0.5 s each.
    double perFrame = m_animationImages.empty() ? std::max(0.02, m_image.frameDuration(0))
                                                : (m_animationDuration > 0 ? m_animationDuration / frames : 1.0 / 30);
    // The timer holds the view weakly, so a running animation does not keep it alive.
    std::weak_ptr<Responder> self = weak_from_this();
    m_timer = RunLoop::main().scheduleTimer(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(perFrame)), true, [self] {
        if (auto me = self.lock())
            static_cast<ImageView*>(me.get())->advanceFrame();
    });
    setNeedsDisplay();
}

void ImageView::stopAnimating()
{
    m_timer.invalidate();
    m_frame = 0;
    setNeedsDisplay();
}

void ImageView::advanceFrame()
{
    size_t frames = m_animationImages.empty() ? m_image.frameCount() : m_animationImages.size();
    if (frames == 0) {
        stopAnimating();
        return;
    }
    if (++m_frame >= frames) {
        m_frame = 0;
        // Cycles count at the wrap: with three images and a repeat count of 2, the sixth tick
        // stops the animation.
        if (m_repeatCount > 0 && ++m_cycles >= m_repeatCount) {
            stopAnimating();
            return;
        }
    }
    setNeedsDisplay();
}

Size ImageView::sizeThatFits(Size) const { return m_image.size(); }

void ImageView::draw(GraphicsContext& g)
{
    Image shown = m_highlighted && m_highlightedImage ? m_highlightedImage : m_image;
    size_t frame = 0;
    if (isAnimating()) {
        if (!m_animationImages.empty())
            shown = m_animationImages[std::min(m_frame, m_animationImages.size() - 1)];
        else
            frame = m_frame;
    }
    if (!shown)
        return;
    Rect r = contentRect(contentMode(), shown.size(), bounds());
    g.save();
    // Aspect fill usually reaches past the bounds, so it is clipped even when the view does not
    // clip.
    if (contentMode() == ContentMode::AspectFill || clipsToBounds())
        g.clip(bounds());
    g.drawImage(shown, r, 1.0, frame);
    g.restore();
}

std::string ImageView::textForSearch() const
{
    if (!accessibilityLabel().empty())
        return accessibilityLabel();
    return m_image.name();
}

}
