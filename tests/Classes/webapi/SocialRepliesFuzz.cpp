// Fuzz target of the web-API client's readers of list replies: received
// gifts, album pictures, the scene list and one scene's details.
#include "Classes/webapi/SocialReplies.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace murrex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const Gift& gift : parseGiftList(bytes))
        (void)gift._giftName;
    for (const FriendPic& pic : parseFriendPicList(bytes))
        (void)pic.picThumb;
    for (const SceneRecord& scene : parseSceneList(bytes))
        if (!scene.contains("id") || scene.at("id").empty() || !scene.contains("tips"))
            __builtin_trap();
    for (const std::string& tip : parseSceneInfo(bytes).tips)
        if (tip.empty())
            __builtin_trap();
    return 0;
}
