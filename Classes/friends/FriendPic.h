// One picture of a user's album as the album list reply names it, and the
// readers of the two lists the friend page asks the service for: the album
// ("pic" elements) and the received gifts ("gift" elements).
#pragma once

#include "Classes/common/Gift.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

struct FriendPic {
    int64_t picId { 0 };
    std::string picThumb; // address of the thumbnail
    std::string picLarge; // address of the full picture
    std::string picDesc;
    int64_t picPraise { 0 };
    int64_t picEgg { 0 };
};

// The "pic" elements in reply order; one without an id or a thumbnail
// address is skipped. A broken reply keeps what was read before the fault.
std::vector<FriendPic> parseFriendPicList(std::string_view reply);

// The "gift" elements (id, num, money, image, name) in reply order; one
// without "id" or "num" is skipped.
std::vector<Gift> parseGiftList(std::string_view reply);

// The album cache key of a thumbnail: user name, picture id, "small".
std::string friendPicThumbKey(const std::string& userName, const FriendPic& pic);

}
