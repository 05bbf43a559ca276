// A missing resource leaves no entry, so asking for it again reloads the
// table (and still answers null).
#include "Classes/widgets/CachedImageForIOS9.h"

namespace murrex {

using platform::ui::Image;

namespace {
// Keeps ten bundle images in memory under the keys 0 to 9, which are also their positions in this
// array. A lookup answers from the map when it can; on a miss it loads all ten again and looks
// once more. The map and the load count live in one shared instance.
constexpr const char* kNames[10] = {
    "head_murrex_normal.png",
    "zk_rankings_bg.png",
    "zk_rankings_bg_1.png",
    "zk_rankings_bg_2.png",
    "zk_rankings_bg_3.png",
    "zk_profile_woman_bg.png",
    "zk_profile_woman_icon.png",
    "zk_profile_man_bg.png",
    "zk_profile_man_icon.png",
    "zk_find_list_album_icon.png",
};
}

CachedImageForIOS9& CachedImageForIOS9::sharedCacheImage()
{
    static CachedImageForIOS9 shared; // created once, also across threads
    return shared;
}

const char* CachedImageForIOS9::imageNameForKey(int64_t key)
{
    return key >= 0 && key <= 9 ? kNames[key] : nullptr;
}

void CachedImageForIOS9::loadCachedImage2Memory()
{
    ++m_loads;
    for (int64_t key : { 0, 9, 1, 2, 3, 4, 5, 6, 7, 8 }) {
        Image image = Image::named(kNames[key]);
        // Placeholders are skipped like null images, so a later request for that key tries the
        // bundle again.
        if (!image.isNull() && !image.isPlaceholder())
            m_cachedImageDic[key] = image;
    }
}

Image CachedImageForIOS9::getCachedImageByName(int64_t key)
{
    // Without this check a key such as 10 would reload the table on every call.
    if (key < 0 || key > 9)
        return {};
    if (auto it = m_cachedImageDic.find(key); it != m_cachedImageDic.end())
        return it->second;
    loadCachedImage2Memory();
    auto it = m_cachedImageDic.find(key);
    return it == m_cachedImageDic.end() ? Image() : it->second;
}

}
