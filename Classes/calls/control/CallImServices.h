// What the IM client says of this device's calls in its requests and
// answers: the engine's audio and video codec lists and its video level.
#pragma once

#include "Classes/im/ImServices.h"

namespace murrex::calls {

void installCallImServices(ImServices& services);

}
