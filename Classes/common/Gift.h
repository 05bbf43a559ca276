// A gift as the gift catalogue, the presents and the per-account gift
// cache know it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace murrex {

struct Gift {
    int64_t _giftID { 0 };
    int64_t _giftCount { 0 };
    std::optional<std::string> _giftName;
    std::optional<std::string> _giftImageName; // address of the gift's image
    int64_t _giftPrice { 0 };                  // in Zorbit
};

}
