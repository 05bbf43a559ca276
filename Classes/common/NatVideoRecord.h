// A video command of a running call: the object of "ntvrqst", "ntvdstp" and
// "ndtvacpt".
#pragma once

#include "Classes/common/FixedText.h"

namespace murrex {

struct NatVideoRecord {
    char from[20];
    char channel[64];
};

}
