/*
 * Joins the parts without separators: user "8001", picture 12 gives "800112small".
 */
#include "Classes/friends/FriendPic.h"

namespace murrex {

std::string friendPicThumbKey(const std::string& userName, const FriendPic& pic)
{
    return userName + std::to_string(pic.picId) + "small";
}

}
