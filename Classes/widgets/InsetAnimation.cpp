// Sixty steps a second with an ease-in-out curve; zero time applies at once.
#include "Classes/widgets/InsetAnimation.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"

#include <cmath>
#include <map>

namespace murrex {

using namespace platform::ui;

namespace {

// A glide's timer ends with its entry: a glide replaced, finished or left
// by its gone scroll view stops stepping.
struct Glide {
    platform::ScopedTimer timer;
};

std::map<const ScrollView*, std::shared_ptr<Glide>>& glides()
{
    static std::map<const ScrollView*, std::shared_ptr<Glide>> running;
    return running;
}

double ease(double t) { return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2; }

EdgeInsets mix(const EdgeInsets& a, const EdgeInsets& b, double t)
{
    return { lerp(a.top, b.top, t), lerp(a.left, b.left, t), lerp(a.bottom, b.bottom, t), lerp(a.right, b.right, t) };
}

}

void animateContentInset(ScrollView& scrollView, EdgeInsets to, double seconds, std::function<void()> done)
{
    if (auto it = glides().find(&scrollView); it != glides().end()) {
        it->second->timer.invalidate();
        glides().erase(it);
    }
    if (seconds <= 0) {
        scrollView.setContentInset(to);
        if (done)
            done();
        return;
    }
    auto glide = std::make_shared<Glide>();
    glides()[&scrollView] = glide;
    const EdgeInsets from = scrollView.contentInset();
    const platform::SteadyTime start = platform::steadyNow();
    std::weak_ptr<Responder> weak = scrollView.weak_from_this();
    std::weak_ptr<Glide> mine = glide;
    ScrollView* key = &scrollView;
    glide->timer = platform::RunLoop::main().scheduleTimer(std::chrono::microseconds(16667), true, [=] {
        auto alive = weak.lock();
        if (!alive) {
            // A new scroll view at the gone one's address keeps its own glide.
            if (auto it = glides().find(key); it != glides().end() && it->second == mine.lock())
                glides().erase(it);
            return;
        }
        const double t = std::min(1.0, std::chrono::duration<double>(platform::steadyNow() - start).count() / seconds);
        key->setContentInset(mix(from, to, ease(t)));
        if (t >= 1) {
            auto keep = glides()[key];
            keep->timer.invalidate();
            glides().erase(key);
            if (done)
                done();
        }
    });
}

}
