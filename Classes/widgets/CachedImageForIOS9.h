// Ten bundle images the ranking screens draw in every cell, kept in memory
// by number (0 the default head, 1-4 rank badges, 5-8 profile marks, 9 the
// album icon).
#pragma once

#include "platform/ui/Image.h"

#include <map>
#include <mutex>

namespace murrex {

class CachedImageForIOS9 {
public:
    static CachedImageForIOS9& sharedCacheImage();

    // Loads the whole table.
    void loadCachedImage2Memory();
    // Null for keys outside 0..9; a missing entry loads the table first.
    platform::ui::Image getCachedImageByName(int64_t key);
    const std::map<int64_t, platform::ui::Image>& cachedImageDic() const { return m_cachedImageDic; }
    // How many times the table was loaded (diagnostics and tests).
    int loadCount() const { return m_loads; }

    static const char* imageNameForKey(int64_t key);

private:
    CachedImageForIOS9() = default;
    std::map<int64_t, platform::ui::Image> m_cachedImageDic;
    int m_loads { 0 };
};

}
