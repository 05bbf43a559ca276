/*
 * Judges from a scroll view's tag, frame and content size whether an indicator stays visible, and
 * hands that test to ScrollView as its rule.
 */
#include "Classes/widgets/ScrollIndicatorRule.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

bool keepsScrollIndicatorVisible(const ScrollView& view, bool vertical)
{
    auto tagged = [&](const auto& tags) { return std::ranges::find(tags, view.tag()) != std::end(tags); };
    Rect frame = view.frame();
    Size content = view.contentSize();
    // The comparison is strict: content exactly as tall as the frame does not count.
    if (vertical)
        return tagged(kKeepVerticalIndicatorTags) && content.height > frame.height();
    return tagged(kKeepHorizontalIndicatorTags) && content.width > frame.width();
}

void installScrollIndicatorRule() { ScrollView::setIndicatorKeepVisibleRule(keepsScrollIndicatorVisible); }

}
