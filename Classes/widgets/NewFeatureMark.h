// The new-feature mark ("newIcon.png") that an entry of a sheet carries
// until the user first chose it; the caller keeps the flag that says so.
#pragma once

#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImageView.h"

#include <string>

namespace murrex {

// The mark: its red ground ("newIcon.png") with the word "NEW" dark on it
// as a label (white does not read on the red), at the origin; the picture
// answers "NEW" to a search.
platform::ui::Ref<platform::ui::ImageView> makeNewBadge();

// Puts the mark on the button titled `title` of an open sheet, at (180, 12)
// of the button, moved right of the centred title where a wider entry text
// would reach under it. Nothing when no button has that title.
void markNewSheetEntry(platform::ui::ActionSheet& sheet, const std::string& title);

}
