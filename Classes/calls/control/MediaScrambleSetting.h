// The media payload scrambler's key is shared with the service: start-up
// hands the engine the values of the service configuration
// ("media.scramble_start", "media.scramble_step", "media.scramble_swap_low",
// "media.scramble_swap_high"), the engine's defaults where none is given.
#pragma once

namespace murrex::calls {

void applyMediaScrambleKey();

}
