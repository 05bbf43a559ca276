// One picture of a user's album as the album list reply names it: the
// friend page's strip, the album screens and the picture viewer share it.
#pragma once

#include <cstdint>
#include <string>

namespace murrex {

struct FriendPic {
    int64_t picId { 0 };
    std::string picThumb; // address of the thumbnail
    std::string picLarge; // address of the full picture
    std::string picDesc;
    int64_t picPraise { 0 };
    int64_t picEgg { 0 };
    bool operator==(const FriendPic&) const = default;
};

}
