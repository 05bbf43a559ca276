// What a test of screens does at its end, as a run does when its screens
// go: animations run to their end (their completions with them), progress
// overlays hide at once, and what that leaves for the main loop runs, so
// that no timer of theirs outlives the test (WorkLeftCheck.h).
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/ProgressHUD.h"

namespace murrex::test {

inline void endScreens()
{
    platform::ui::ProgressHUD::hideAllNow();
    platform::ui::Animator::finishAll();
    platform::RunLoop::main().drain();
    // A completion may have started a last animation.
    platform::ui::Animator::finishAll();
}

}
