// Keeps the scroll indicator of a few tagged scroll views showing at rest
// while their content is larger than they are (the call-record detail page
// and the composer's recipient field), so the user sees there is more.
#pragma once

#include "platform/ui/ScrollView.h"

namespace murrex {

// Vertical indicator kept: tags 836913, 836915; horizontal: 836914, 836916.
inline constexpr int kKeepVerticalIndicatorTags[] = { 836913, 836915 };
inline constexpr int kKeepHorizontalIndicatorTags[] = { 836914, 836916 };

// True when the view's tag keeps that indicator and the content overflows.
bool keepsScrollIndicatorVisible(const platform::ui::ScrollView& view, bool vertical);
// Installs the rule for every scroll view of the process (once).
void installScrollIndicatorRule();

}
