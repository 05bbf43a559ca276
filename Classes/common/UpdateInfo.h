// The server configuration from the distributor: update offer, display
// switches, SMS interface texts and advertising switches. One record for the
// whole run; "fjjUpdeae2" carries its address.
#pragma once

#include "Classes/common/FixedText.h"

#include <cstdint>
#include <string>
#include <vector>

namespace murrex {

struct UpdateInfo {
    int32_t update { 0 };
    char downurl[256] {};
    char desc[512] {};          // "||" marks line breaks
    int32_t showme { -1 };
    int32_t showsns { 1 };
    int32_t recharge { 0 };
    char authentication[32] {};
    int32_t msmCount { 0 };
    std::vector<std::string> msm; // at most 100 SMS interface texts
    int32_t ad_limei { 0 };
    int32_t ad_duomeng { 0 };
    int32_t ad_dianru { 0 };
    int32_t ad_youmi { 0 };
    int32_t ad_aipu { 0 };
    int32_t banner_google { 0 };
    int32_t banner_duomeng { 0 };
    int32_t banner_custome { 0 };
};

}
