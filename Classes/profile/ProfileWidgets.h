// The profiles' widgets that the friend page shows (the star level, the big
// head picture, the album strip): start-up hands them to the friends'
// hooks.
#pragma once

namespace murrex {

void installProfileWidgets();

}
