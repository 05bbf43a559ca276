// The web page load tracker and its bar.
#include "Classes/widgets/WebViewProgress.h"

#include "platform/ui/Animator.h"
#include "platform/ui/Color.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

// Page callbacks become an estimate that passes through one gate, `WebViewProgress::setProgress`,
// which drops backward steps and reports the rest through `progressChanged`. `willLoad` clears the
// counts, each start raises them and each finish or failure lowers them, until zero completes the
// bar. The bar view knows nothing of the tracker and draws whatever value it is given.
bool WebViewProgress::shouldStartLoad(std::string_view url)
{
    if (url != kCompleteAddress)
        return true;
    completeProgress();
    return false;
}

void WebViewProgress::willLoad(bool loads)
{
    if (!loads)
        return;
    // A new page: the count starts again.
    m_maxLoading = 0;
    m_loading = 0;
    m_interactive = false;
}

void WebViewProgress::didStartLoad()
{
    ++m_loading;
    m_maxLoading = std::max(m_maxLoading, m_loading);
    // Further frames starting in mid-load leave the value alone.
    if (m_progress >= 1.0 || m_progress < kInitialProgress)
        setProgress(kInitialProgress);
}

void WebViewProgress::didFinishLoad()
{
    // Clamped because `willLoad` may have zeroed the count while earlier loads were still to
    // finish.
    m_loading = std::max(0, m_loading - 1);
    if (!m_interactive) {
        m_interactive = true;
        setProgress(std::max(m_progress, kInteractiveProgress));
    }
    // Three loads from 0.1: the first finish gives 0.5, then 0.5 + 0.4 / 3 = 0.63; the second
    // 0.72; the third 1.0.
    if (m_loading == 0)
        completeProgress();
    else
        setProgress(std::min(kFinalProgress, m_progress + (kFinalProgress - m_progress) / double(m_maxLoading)));
}

void WebViewProgress::didFailLoad() { didFinishLoad(); }

void WebViewProgress::reset()
{
    m_loading = m_maxLoading = 0;
    m_interactive = false;
    setProgress(0);
}

void WebViewProgress::setProgress(double value)
{
    // Progress only grows within a load; a new load starts from the bottom.
    if (value > m_progress || value == 0 || (m_progress >= 1.0 && value <= kInitialProgress)) {
        // Stored before the callback, which may read `progress()`.
        m_progress = value;
        if (progressChanged)
            progressChanged(m_progress);
    }
}

void WebViewProgress::completeProgress() { setProgress(1.0); }

WebViewProgressView::WebViewProgressView(Rect frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleBottomMargin);
    m_bar = make<View>(Rect(0, 0, 0, frame.height()));
    m_bar->setBackgroundColor(Color::rgb(22, 126, 251));
    addSubview(m_bar);
}

void WebViewProgressView::setProgress(double progress, bool animated)
{
    // Compared before `m_progress` is overwritten; a drop is drawn without animation.
    bool growing = progress > m_progress;
    m_progress = std::clamp(progress, 0.0, 1.0);
    Rect frame { 0, 0, m_progress * bounds().width(), bounds().height() };
    auto bar = m_bar;
    auto grow = [bar, frame] { bar->setFrame(frame); };
    if (animated && growing)
        Animator::animate(0.27, grow);
    else
        grow();
    if (m_progress >= 1.0) {
        Animator::animate(animated ? 0.27 : 0.0, 0.1, AnimationCurve::EaseInOut, [bar] { bar->setAlpha(0); }, [bar](bool) {
            if (bar->alpha() == 0) // no new load since
                bar->setFrame({ 0, 0, 0, bar->frame().height() });
        });
    } else {
        // Undoes the fade for a new load.
        bar->setAlpha(1);
    }
}

}
