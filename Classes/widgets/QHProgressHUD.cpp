// The overlay is never in two views: every placement first takes it out of
// the last one. Timed hides run on the main run loop, so they follow the
// process clock.
#include "Classes/widgets/QHProgressHUD.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace murrex {

using namespace platform::ui;

namespace {

std::mutex& classLock()
{
    static std::mutex lock;
    return lock;
}

Ref<QHProgressHUD>& sharedSlot()
{
    static Ref<QHProgressHUD> shared;
    return shared;
}

}

// Succeeds once: the slot is never emptied here, so later calls get null. Token is private to the
// class, which keeps other code from constructing an overlay directly.
Ref<QHProgressHUD> QHProgressHUD::allocate()
{
    std::lock_guard guard(classLock());
    if (sharedSlot())
        return nullptr;
    sharedSlot() = make<QHProgressHUD>(Token {});
    return sharedSlot();
}

QHProgressHUD& QHProgressHUD::shareInstance()
{
    {
        // The lock ends with this block because allocate() takes the same mutex, and std::mutex is
        // not recursive: still holding it there would deadlock.
        std::lock_guard guard(classLock());
        if (auto& shared = sharedSlot())
            return *shared;
    }
    // The result can be ignored: if another thread got in first this returns null, but the slot is
    // filled either way.
    allocate();
    auto& hud = *sharedSlot();
    hud.setFrame(Rect((Screen::main().bounds().width() - kWidth) / 2, 0, kWidth, kHeight));
    return hud;
}

void QHProgressHUD::placeIn(View& view, double lift)
{
    // A hide still waiting from an earlier notice would otherwise take down the box that is about
    // to be shown.
    cancelDelayedHide();
    if (superview())
        removeFromSuperview();
    Rect f = frame();
    // The lift comes off the height before halving, so it raises the box by half its value: in a
    // view 480 high a box of 100 stands at 190, and with a lift of 20 at 180.
    f.origin.y = (view.bounds().height() - lift - f.height()) / 2;
    setFrame(f);
}

void QHProgressHUD::fitMessage(const std::string& message)
{
    // The box keeps 20 points either side of its message: a notice such as
    // a failed load's reads whole rather than cut short.
    auto measure = make<Label>();
    measure->setFont(Font::boldSystemFont(16));
    measure->setText(message);
    const double screen = Screen::main().bounds().width();
    // The screen's width wins over kWidth. On a 320-point screen a text of 180.3 gives 181 + 42 =
    // 223, one of 100 gives the minimum of 200, and one of 400 is held to 320.
    const double width = std::min(screen, std::max(kWidth, std::ceil(measure->sizeThatFits({}).width) + 42));
    Rect f = frame();
    // The middle has to be read before the width changes: a box at 60, 200 wide, has its middle at
    // 160, so a width of 224 moves it to 48.
    f.origin.x = f.midX() - width / 2;
    f.size.width = width;
    setFrame(f);
}

void QHProgressHUD::showWaiting(View& view, const std::string& message, double lift)
{
    placeIn(view, lift);
    // The shared box may still carry the mark of an earlier notice.
    setCustomView(nullptr);
    setMode(HUDMode::Indeterminate);
    setMinShowTime(0.5);
    fitMessage(message);
    setLabelText(message);
    view.addSubview(ref());
    view.bringSubviewToFront(this);
    show(true);
}

bool QHProgressHUD::standsIn(const View& view) const
{
    const View* under = superview();
    return under && (under == &view || under->isDescendantOf(&view));
}

void QHProgressHUD::showWating(View& view, const std::string& message) { showWaiting(view, message, 0); }

void QHProgressHUD::showCenterWating(View& view, const std::string& message) { showWaiting(view, message, 20); }

void QHProgressHUD::setNotice(const std::string& message, bool success)
{
    auto mark = make<ImageView>(Rect(0, 0, 37, 37));
    fitMessage(message);
    setLabelText(message);
    mark->setImage(Image::named(success ? "qhhud_1.png" : "qhhud_2.png"));
    setCustomView(mark);
    setMode(HUDMode::CustomView);
}

void QHProgressHUD::showSucceedWithMessage(const std::string& message)
{
    setNotice(message, true);
    // Waits only until the hide is scheduled, not for the 0.5 s to pass.
    platform::runOnMainAndWait([this] { hideProgressWithInterVal(0.5); });
}

void QHProgressHUD::showFailWithMessage(const std::string& message)
{
    setNotice(message, false);
    platform::runOnMainAndWait([this] { hideProgressWithInterVal(1.8); });
}

void QHProgressHUD::showPlacedNotice(View& view, const std::string& message, bool success)
{
    placeIn(view, 0);
    setNotice(message, success);
    setMinShowTime(0.5);
    view.addSubview(ref());
    view.bringSubviewToFront(this);
    show(true);
    // Posted without waiting. The captured pointer stays valid because sharedSlot() keeps a
    // reference that nothing here drops.
    platform::runOnMain([this] { MainThreadHideAlertFail(); });
}

void QHProgressHUD::showAlertFailWithView(View& view, const std::string& message) { showPlacedNotice(view, message, false); }

void QHProgressHUD::showAlterSuccessWithView(View& view, const std::string& message) { showPlacedNotice(view, message, true); }

// The delayed hides are the HUD's own (ProgressHUD::hide after a delay): a
// later one takes the place of the one waiting.
void QHProgressHUD::hideProgressWithInterVal(double delay) { hide(true, delay); }

void QHProgressHUD::MainThreadHideAlertFail() { hide(true, 2.0); }

}
