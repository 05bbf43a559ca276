/*
 * Drops the tiles of a picture out of view, row by row from the bottom. FallTransition keeps two
 * tables, the distance each tile has fallen and its speed; advance changes them and draw only
 * reads them, so extra redraws do not speed up the fall. setupTransition must run first, as it
 * clears the tables and provides a random source. FallTransitionView takes the picture, steps the
 * fall from a timer and removes itself at the end.
 */
#include "Classes/chat/messages/FallTransition.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Renderer.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace murrex {

using namespace platform::ui;

FallTransition::FallTransition(std::function<uint32_t()> random) : m_random(std::move(random)) { }

void FallTransition::setupTransition(InterfaceOrientation orientation)
{
    // advance calls the source without checking it, and calling an empty std::function throws.
    if (!m_random) {
        std::srand(unsigned(platform::unixSeconds()));
        m_random = [] { return uint32_t(std::rand()); };
    }
    m_orientation = orientation;
    for (auto& column : m_yOut)
        column.fill(0);
    for (auto& column : m_dyOut)
        column.fill(0);
}

std::array<Point, 4> FallTransition::vertices(int i, int j) const
{
    // Row 0 is the bottom one, since y points up: tile (0, 0) starts with its lower left corner at
    // (-1, -1.5), and falling lowers y.
    const double x = 0.5 * i - 1, y = 0.5 * j - 1.5 - yOut(i, j);
    return { Point { x, y }, Point { x + 0.5, y }, Point { x, y + 0.5 }, Point { x + 0.5, y + 0.5 } };
}

bool FallTransition::advance()
{
    bool unfinished = false;
    for (int j = 0; j < kRows; ++j) {
        int falling = 0;
        for (int i = 0; i < kColumns; ++i) {
            float& dy = m_dyOut[size_t(i)][size_t(j)];
            if (dy > 0) {
                m_yOut[size_t(i)][size_t(j)] += dy;
                // Speed grows by a tenth each step: a tile started at 0.02 has fallen 0.02 after
                // one step and 0.042 after two.
                dy *= 1.1f;
                ++falling;
            }
            // The projection is 3 high, so a fall of 3 takes even the top row, from 1..1.5 down to
            // -2..-1.5, just below the edge.
            if (m_yOut[size_t(i)][size_t(j)] < 3)
                unfinished = true;
        }
        if (falling == kColumns)
            continue;
        // One more tile of this row may start; the rows above wait.
        if (m_random() % 100 > 50) {
            // At least one column here is still at rest, as a full row was passed over above, so
            // the loop can end; a supplied source must be able to reach that column.
            int i;
            do
                i = int(m_random() % kColumns);
            while (m_dyOut[size_t(i)][size_t(j)] > 0);
            m_dyOut[size_t(i)][size_t(j)] = 0.02f;
        }
        return true;
    }
    // Reached only once all the tiles are falling; the steps go on until the last one is out.
    return unfinished;
}

void FallTransition::draw(GraphicsContext& g, const Image& from, Size view) const
{
    if (from.isNull())
        return;
    g.save();
    // The projection: x -1..1 and y -1.5..1.5 (y up) fill the view, turned
    // about its centre with the orientation.
    g.translate(view.width / 2, view.height / 2);
    double turn = 0;
    switch (m_orientation) {
    case InterfaceOrientation::PortraitUpsideDown: turn = std::numbers::pi; break;
    case InterfaceOrientation::LandscapeLeft: turn = -std::numbers::pi / 2; break;
    case InterfaceOrientation::LandscapeRight: turn = std::numbers::pi / 2; break;
    default: break;
    }
    g.rotate(turn);
    g.scale(view.width / 2, -view.height / 3);
    const Size picture = from.size();
    for (int i = 0; i < kColumns; ++i) {
        for (int j = 0; j < kRows; ++j) {
            auto corners = vertices(i, j);
            Rect tile { corners[0].x, corners[0].y, 0.5, 0.5 };
            g.save();
            // Clips add up, so each tile has its own save and restore; without them the second
            // tile would be cut to nothing.
            g.clip(tile);
            // The whole picture placed so that this tile's part lands on the
            // tile (it runs top-down, the projection bottom-up).
            g.translate(tile.x() - 0.5 * i, tile.y() - 0.5 * j + 3);
            // The origin is now the picture's top left corner, (-1, 1.5) for a tile at rest, and
            // the negative scale turns y downwards again for the picture.
            g.scale(2.0 / picture.width, -3.0 / picture.height);
            g.drawImage(from, Rect { 0, 0, picture.width, picture.height });
            g.restore();
        }
    }
    g.restore();
}

bool FallTransition::drawTransitionFrame(GraphicsContext* context, const Image& from, Size view)
{
    if (context)
        draw(*context, from, view);
    return advance();
}

Ref<FallTransitionView> FallTransitionView::playOver(View& view, std::function<void()> onEnded, InterfaceOrientation orientation,
    std::function<uint32_t()> random)
{
    auto t = make<FallTransitionView>();
    t->m_transition = FallTransition(std::move(random));
    // Taken before the transition view is added, which would otherwise be in its own picture.
    t->m_from = Renderer::renderView(view);
    t->m_transition.setupTransition(orientation);
    t->m_onEnded = std::move(onEnded);
    t->setFrame(view.bounds());
    t->setBackgroundColor(Color::clear());
    view.addSubview(t);
    view.bringSubviewToFront(t.get());
    // The timer belongs to the view, so its callback holds the view weakly to avoid a cycle.
    std::weak_ptr<View> weak = t;
    t->m_timer = platform::RunLoop::main().scheduleTimer(std::chrono::microseconds(16667), true, [weak] {
        if (auto self = std::static_pointer_cast<FallTransitionView>(weak.lock()))
            self->frame();
    });
    return t;
}

void FallTransitionView::frame()
{
    setNeedsDisplay();
    if (m_transition.advance())
        return;
    m_timer.invalidate();
    // The superview may hold the last reference; this one keeps the object alive until onEnded has
    // returned.
    auto keep = std::static_pointer_cast<FallTransitionView>(ref());
    removeFromSuperview();
    if (m_onEnded)
        m_onEnded();
}

void FallTransitionView::draw(GraphicsContext& context)
{
    // Like the display it stands for, the transition clears to black and
    // draws the tiles that have not fallen out yet.
    context.fillRect(bounds(), Color::black());
    m_transition.draw(context, m_from, bounds().size);
}

}
