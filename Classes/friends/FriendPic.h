// The friend page's album pictures: the record and the readers of the album
// and received-gifts replies come from the web-API client; the page adds the
// cache key of a thumbnail.
#pragma once

#include "Classes/common/FriendPic.h"
#include "Classes/webapi/SocialReplies.h"

#include <string>

namespace murrex {

// The album cache key of a thumbnail: user name, picture id, "small".
std::string friendPicThumbKey(const std::string& userName, const FriendPic& pic);

}
