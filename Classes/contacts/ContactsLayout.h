// The contact screens are laid out in points for the 320 x 568 phone screen,
// with the green of their buttons and highlights.
#pragma once

#include "platform/ui/Color.h"

namespace murrex {

inline constexpr double kContactsScreenWidth = 320;
inline constexpr double kContactsScreenHeight = 568;
// Deep enough for numbers in it to read on the lists' light greys (4.5:1).
inline const platform::ui::Color kContactsGreen = platform::ui::Color::rgb(27, 129, 0);

}
