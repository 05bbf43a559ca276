// Fuzz target for what the own album reads from outside: the album list
// reply (from the network) and the album map file (from the disk).
#include "Classes/profile/PhotoAlbumStore.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const murrex::AlbumMapEntry& entry : murrex::PhotoAlbumStore::mapFromListReply(bytes))
        if (entry.photoId.empty() || entry.fileName.empty() || entry.fileName.find('/') != std::string::npos)
            __builtin_trap();
    if (auto map = murrex::PhotoAlbumStore::mapFromPropertyList(bytes))
        for (const murrex::AlbumMapEntry& entry : *map)
            if (entry.photoId.empty() || entry.fileName.empty())
                __builtin_trap();
    return 0;
}
