// The contact screens are laid out in points for the 320 x 568 phone screen.
#pragma once

namespace murrex {

inline constexpr double kContactsScreenWidth = 320;
inline constexpr double kContactsScreenHeight = 568;

}
