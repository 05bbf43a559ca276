// The progress overlay.
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Animator.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/OverlayWindow.h"

#include <chrono>

#include <functional>
#include <utility>
#include <vector>

namespace murrex::platform::ui {

namespace {
// Shows a box over a view and takes it down again, at once or after a wait. show() stamps the
// time; hide(animated) compares it with the minimum show time and either goes on to hideNow() or
// sets a timer that calls hide(animated) again. hideNow() is where the HUD leaves its superview
// and onHidden runs. Two lists shared by all HUDs serve calls from outside: liveHUDs() for
// hideAllNow(), and waitingHides() for hideWaitingProgressHUDs(), which ends the minimum-time
// waits early.
Duration durationOfSeconds(double s) { return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(std::max(0.0, s))); }
}

namespace {
// Every HUD alive, for hideAllNow. Main thread.
std::vector<ProgressHUD*>& liveHUDs()
{
    // Allocated and never freed, so that a HUD destroyed during static destruction can still take
    // itself off the list.
    static auto* huds = new std::vector<ProgressHUD*>();
    return *huds;
}
}

ProgressHUD::ProgressHUD()
{
    liveHUDs().push_back(this);
    m_label = make<Label>();
    m_label->setFont(Font::boldSystemFont(16));
    m_label->setTextColor(Color::whiteColor());
    m_label->setTextAlignment(TextAlignment::Center);
    m_details = make<Label>();
    m_details->setFont(Font::boldSystemFont(12));
    m_details->setTextColor(Color::whiteColor());
    m_details->setTextAlignment(TextAlignment::Center);
    m_details->setNumberOfLines(0);
    m_details->setLineBreakMode(LineBreakMode::WordWrap);
    m_spinner = make<ActivityIndicatorView>(ActivityIndicatorView::Style::WhiteLarge);
    addSubview(m_spinner);
    addSubview(m_label);
    addSubview(m_details);
}

ProgressHUD::~ProgressHUD() { std::erase(liveHUDs(), this); }

void ProgressHUD::hideAllNow()
{
    // Hiding can release a HUD, and its destructor erases from liveHUDs(). These references keep
    // every HUD alive until the loop is over, so the list is not changed while it is walked.
    std::vector<Ref<View>> huds;
    for (auto* hud : liveHUDs())
        huds.push_back(hud->ref());
    for (auto& view : huds) {
        auto* hud = static_cast<ProgressHUD*>(view.get());
        hud->m_hideTimer.invalidate();
        if (hud->m_showing)
            hud->hideNow(false);
    }
}

Ref<ProgressHUD> ProgressHUD::showAddedTo(View* view, bool animated)
{
    auto hud = make<ProgressHUD>();
    if (view) {
        hud->setFrame(view->bounds());
        hud->setAutoresizingMask(Autoresizing::FlexibleSize);
        view->addSubview(hud);
    }
    hud->show(animated);
    return hud;
}

ProgressHUD* ProgressHUD::hudFor(View* view)
{
    if (!view)
        return nullptr;
    // Searches backwards, so with several HUDs the last one in the subview list is returned.
    for (auto it = view->subviews().rbegin(); it != view->subviews().rend(); ++it)
        if (auto* hud = dynamic_cast<ProgressHUD*>(it->get()))
            return hud;
    return nullptr;
}

bool ProgressHUD::hideAllFor(View* view, bool animated)
{
    bool any = false;
    if (!view)
        return false;
    // Works on a copy, because a hide without animation removes the HUD from the view's subviews
    // during the loop.
    auto subs = view->subviews();
    for (auto& s : subs)
        if (auto* hud = dynamic_cast<ProgressHUD*>(s.get())) {
            hud->hide(animated);
            any = true;
        }
    return any;
}

void ProgressHUD::setLabelText(std::string text)
{
    m_labelText = std::move(text);
    m_label->setText(m_labelText);
    setNeedsLayout();
}

void ProgressHUD::setDetailsLabelText(std::string text)
{
    m_detailsText = std::move(text);
    m_details->setText(m_detailsText);
    setNeedsLayout();
}

void ProgressHUD::setCustomView(Ref<View> view)
{
    // The old custom view leaves first, or it would stay a subview that layoutSubviews() no longer
    // places or hides.
    if (m_custom)
        m_custom->removeFromSuperview();
    m_custom = std::move(view);
    if (m_custom)
        addSubview(m_custom);
    setNeedsLayout();
}

void ProgressHUD::show(bool animated)
{
    // A hide still pending from an earlier showing would otherwise take this one down.
    m_hideTimer.invalidate();
    m_showing = true;
    m_shownAt = steadyNow();
    setHidden(false);
    if (m_mode == HUDMode::Indeterminate)
        m_spinner->startAnimating();
    if (animated && Animator::animationsEnabled()) {
        setAlpha(0);
        Animator::animate(0.3, [this] { setAlpha(1); });
    } else {
        setAlpha(1);
    }
}

namespace {

// Each tells whether one HUD still waits out its minimum time and, asked
// to, ends that wait.
std::vector<std::function<bool(bool end)>>& waitingHides()
{
    // Never destroyed: views may outlive static destruction.
    static auto* waiting = new std::vector<std::function<bool(bool)>>;
    return *waiting;
}

}

void hideWaitingProgressHUDs()
{
    // The list is emptied before the calls: an onHidden callback that hides another HUD may add to
    // it, and that must not disturb this loop.
    auto waiting = std::exchange(waitingHides(), {});
    for (auto& wait : waiting)
        wait(true);
}

void ProgressHUD::hide(bool animated)
{
    if (!m_showing)
        return;
    // A HUD that flashed up stays for its minimum time.
    double shown = std::chrono::duration<double>(steadyNow() - m_shownAt).count();
    // With a minimum of 1 second and a hide after 0.3, the timer is set for the remaining 0.7 and
    // then calls hide() again, which measures anew.
    if (m_minShowTime > 0 && shown < m_minShowTime) {
        hide(animated, m_minShowTime - shown);
        // Held weakly, so that the waiting list does not keep a removed HUD alive.
        std::weak_ptr<Responder> weak = weak_from_this();
        // Waits already over (their HUD gone or hidden) leave the list, so
        // that it holds only the HUDs waiting now.
        std::erase_if(waitingHides(), [](const auto& wait) { return !wait(false); });
        waitingHides().push_back([weak](bool end) {
            auto me = weak.lock();
            auto* hud = static_cast<ProgressHUD*>(me.get());
            // A wait whose timer was cancelled, by cancelDelayedHide() or a new show(), no longer
            // counts as waiting.
            const bool waits = hud && hud->m_showing && hud->m_hideTimer.isValid();
            if (waits && end)
                hud->hideNow(false);
            return waits;
        });
        return;
    }
    hideNow(animated);
}

void ProgressHUD::hide(bool animated, double afterDelay)
{
    std::weak_ptr<Responder> weak = weak_from_this();
    // The timer calls hide() and not hideNow(), so the minimum show time still holds: a delay of
    // 0.5 seconds under a minimum of 2 leads to a further wait of about 1.5.
    m_hideTimer = RunLoop::main().runAfter(durationOfSeconds(afterDelay), [weak, animated] {
        if (auto me = weak.lock())
            static_cast<ProgressHUD*>(me.get())->hide(animated);
    });
}

void ProgressHUD::hideNow(bool animated)
{
    // Cleared before the fade starts, so that another hide() during it returns early and does not
    // start a second one.
    m_showing = false;
    m_hideTimer.invalidate();
    // Leaving the superview may drop the last other reference; this one keeps the HUD alive
    // through the fade and the callback.
    auto keep = ref();
    auto done = [keep](bool) {
        auto* hud = static_cast<ProgressHUD*>(keep.get());
        hud->m_spinner->stopAnimating();
        hud->removeFromSuperview();
        if (hud->onHidden) {
            // Moved out and cleared before the call, so it runs once and may itself set a new
            // onHidden.
            auto cb = std::move(hud->onHidden);
            hud->onHidden = nullptr;
            cb();
        }
    };
    if (animated && Animator::animationsEnabled())
        Animator::animate(0.3, [this] { setAlpha(0); }, done);
    else
        done(true);
}

void ProgressHUD::layoutSubviews()
{
    Rect b = bounds();
    // The box keeps 20 points around what it holds and may take the
    // HUD's whole width: a short notice in a small HUD reads whole.
    double inner = std::min(b.width() - 40, 200.0);
    Size ls = m_labelText.empty() ? Size {} : m_label->sizeThatFits({});
    // The label is measured on one line and then capped at inner, while the details wrap within
    // it. A HUD 320 wide gives an inner of 200, one 160 wide gives 120.
    ls.width = std::min(ls.width, inner);
    Size ds = m_detailsText.empty() ? Size {} : m_details->sizeThatFits({ inner, 0 });
    // Stays null in text mode, or in custom mode with no view set, and then takes no room in the
    // box.
    View* indicator = m_mode == HUDMode::Indeterminate ? static_cast<View*>(m_spinner.get()) : m_mode == HUDMode::CustomView ? m_custom.get() : nullptr;
    m_spinner->setHidden(m_mode != HUDMode::Indeterminate);
    if (m_custom)
        m_custom->setHidden(m_mode != HUDMode::CustomView);
    Size is = indicator ? indicator->bounds().size : Size {};
    double w = std::max({ is.width, ls.width, ds.width }) + 40;
    double h = is.height + (ls.height > 0 ? ls.height + 8 : 0) + (ds.height > 0 ? ds.height + 4 : 0) + 40;
    // Widens a box with an indicator towards a square, up to inner + 40. A 40 by 40 indicator over
    // a 60 by 20 label gives w = 100 and h = 40 + 28 + 40 = 108, so w becomes 108.
    w = std::max(w, h > 0 && indicator ? std::min(h, inner + 40) : w);
    // The box is drawn by the HUD itself: a new size (a waiting box turned
    // into a notice) is drawn anew, or the old box's edges stay behind.
    Rect box(b.midX() - w / 2, b.midY() - h / 2, w, h);
    if (box != m_box) {
        m_box = box;
        setNeedsDisplay();
    }
    double y = m_box.y() + 20;
    if (indicator) {
        // Placed by its centre, so the indicator keeps its own size, unlike the labels, which are
        // given new frames.
        indicator->setCenter({ b.midX(), y + is.height / 2 });
        y += is.height + 8;
    }
    m_label->setFrame(Rect(b.midX() - ls.width / 2, y, ls.width, ls.height));
    y += ls.height + 4;
    m_details->setFrame(Rect(b.midX() - inner / 2, y, inner, ds.height));
}

void ProgressHUD::draw(GraphicsContext& g)
{
    if (m_dim)
        g.fillRect(bounds(), Color::white(0, 0.3));
    // m_box is set by layoutSubviews(), so a change of text or mode shows in the box only after
    // the next layout.
    g.fillRoundedRect(m_box, 10, Color::white(0, 0.8));
}

}
