// The size of a file in Documents, 0 when there is none (voice messages put
// it into their media text).
#pragma once

#include <cstdint>
#include <string_view>

namespace murrex {

uint64_t documentFileSizeIfExists(std::string_view name);

}
