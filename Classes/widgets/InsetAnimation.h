// Glides a scroll view's content inset to a new value over a time on the
// main run loop (so on the process clock), then calls back. A new glide on
// the same scroll view ends the running one where it is.
#pragma once

#include "platform/ui/ScrollView.h"

#include <functional>

namespace murrex {

void animateContentInset(platform::ui::ScrollView& scrollView, platform::ui::EdgeInsets to, double seconds, std::function<void()> done = {});

}
