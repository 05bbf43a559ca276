// A gift carried by any view (a tile's button, a sheet): setGift / gift,
// kept under the key "gifObjectKey". The view does not own anything else
// through it; the entry goes with the view.
#pragma once

#include "Classes/common/Gift.h"

#include "platform/ui/View.h"

#include <optional>

namespace murrex::games {

inline constexpr const char* kGiftObjectKey = "gifObjectKey";

void setGift(platform::ui::View& view, const Gift& gift);
std::optional<Gift> gift(const platform::ui::View& view);

}
