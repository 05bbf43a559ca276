// The own photo album as the device keeps it: the work directory
// "PhotoAlbum" in Documents, the album map "PhotoAlbumMap" (keys "0" .. "n-1"
// in album order, each an entry of six texts) and the picture files of each
// photo, "<name>_s.jpg" (small) and "<name>_l.jpg" (large, the uploaded
// bytes). Every writer replaces the whole map at once, so a reader sees the
// old map or the new one; nothing locks it.
//
// The fill-and-crop scaler is also the picture scaler of the picture
// viewers.
#pragma once

#include "platform/foundation/UserHandle.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

// One photo of the map: photo id, file name, thumbnail address,
// description, praise count and egg count, all texts.
struct AlbumMapEntry {
    std::string photoId;
    std::string fileName;
    std::string thumbUrl;
    std::string description;
    std::string praise { "0" };
    std::string egg { "0" };
    bool operator==(const AlbumMapEntry&) const = default;
};

// The entries in key order: entries[k] is the map's key k.
using AlbumMap = std::vector<AlbumMapEntry>;

class PhotoAlbumStore {
public:
    // The work directory's full path, created when it is missing.
    static std::filesystem::path MakePhotoAlbumWorkDir();
    // The stored map; nullopt when the file is missing or unreadable. Keys
    // are read from "0" upwards; a missing or empty entry is skipped, and an
    // entry without its photo id and file name counts as empty.
    static std::optional<AlbumMap> mappingDictionaryGetData();
    // The map in the bytes of a map file; nullopt when they are no
    // property-list dictionary.
    static std::optional<AlbumMap> mapFromPropertyList(std::string_view bytes);
    // The photos of an album list reply as a map, in reply order: every
    // "pic" element with its id, thumbnail address, description and
    // counts; one without an id, a thumbnail or a file name from that
    // thumbnail is skipped.
    static AlbumMap mapFromListReply(std::string_view reply);
    // Replaces the stored map (keys "0" .. "n-1") of ACCOUNT's album (the
    // one that asked; nothing is kept once another one signed in).
    [[nodiscard]] static bool writeMap(const AlbumMap& map, const platform::UserHandle& account);
    // Removes a file of the work directory; true only when one was removed.
    static bool deletePointedFile(const std::string& fileName, const platform::UserHandle& account);
    // The photo's file name: the address's last path component less its
    // last four characters; nullopt for an empty address, one without "/",
    // or a remainder shorter than four characters.
    static std::optional<std::string> getPhotoNameFromUrl(const std::string& address);
    // The small and large picture files of a photo name, always inside the
    // work directory; nullopt for a name that cannot be a file name there.
    static std::optional<std::filesystem::path> smallPicturePath(const std::string& name,
        const platform::UserHandle& account);
    static std::optional<std::filesystem::path> largePicturePath(const std::string& name,
        const platform::UserHandle& account);
    static platform::ui::Image loadSmallPicture(const std::string& name);
    // Keeps a fetched thumbnail as the photo's small picture (JPEG); false
    // for a null picture, a name that cannot be a file name there, or a
    // failed write.
    [[nodiscard]] static bool keepSmallPicture(const std::string& name, const platform::ui::Image& picture,
        const platform::UserHandle& account);
    // Index of the first entry with that photo id.
    static std::optional<size_t> indexOfPhoto(const AlbumMap& map, const std::string& photoId);

    // A new picture of exactly the target size (one pixel a point) that the
    // picture fills, cut evenly on the two overhanging sides; the picture
    // itself when it has that size already; null for a null picture or an
    // empty target.
    static platform::ui::Image processLargeImageIntoSmallOne(const platform::ui::Image& image, platform::ui::Size size);
    // Where processLargeImageIntoSmallOne draws the picture in the target.
    static platform::ui::Rect fillAndCropRect(platform::ui::Size picture, platform::ui::Size target);
};

}
