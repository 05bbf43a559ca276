// One call of the call history. Consecutive calls to one number on one
// local day share a group id and show as one line.
#pragma once

#include "Classes/common/FixedText.h"

#include <cstdint>

namespace murrex {

enum CallRecType : int32_t {
    CallRecTypeFree = 0,     // free voice call
    CallRecTypeDirect = 1,
    CallRecTypeCallback = 2,
    CallRecTypeVideo = 3,
};

enum CallRecDir : int32_t {
    CallRecDirAnswered = 0,  // incoming and answered
    CallRecDirOutgoing = 1,
    CallRecDirMissed = 2,    // incoming and not answered
};

struct CallRec {
    int32_t callType { 0 };  // CallRecType
    int32_t dir { 0 };       // CallRecDir
    char calledInfo[32] {};  // number or account
    int64_t tick { 0 };      // start of the call, Unix seconds
    int32_t seconds { 0 };   // duration
    int32_t groupID { 0 };   // line of the history
    int32_t sessionId { 0 }; // callback session, 0 for other calls
};

}
