// One quick-reply text that the chat input offers instead of typing.
#pragma once

#include "Classes/common/FixedText.h"

namespace murrex {

struct QuickReplyMessageEntity {
    char contentId[32] {};         // the id in decimal
    char contentMessage[2000] {};
};

}
