// The service's last-login notice: the object of "nfLoginDate12".
#pragma once

#include "Classes/common/FixedText.h"

namespace murrex {

struct LoginDateRecord {
    char userName[20];
    char date[20];
};

}
