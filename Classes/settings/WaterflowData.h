// The online chat-background gallery's data: one image (`WaterflowData`),
// the list with its six built-in images, the reader of the service's
// one-line list reply (`ParseOperation`), the merge of a reply into the
// list and the list's cache file "BKGImageSource.plist" in the
// chat-background folder.
#pragma once

#include "platform/foundation/PlistValue.h"
#include "platform/foundation/UserHandle.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

struct WaterflowData {
    std::string thumbImageUrl;
    std::string largeImageUrl; // empty while the service hands it out only on request
    bool selected { false };
    bool downloaded { false };
    std::string imagePrice;    // Zorbit, decimal; "0" is free
    std::string imageId;

    int price() const;
    platform::PlistValue archive() const;
    static WaterflowData unarchive(const platform::PlistValue& value);
    bool operator==(const WaterflowData&) const = default;
};

using WaterflowList = std::vector<WaterflowData>;

inline constexpr size_t kBuiltInBackgrounds = 6;
inline constexpr const char* kGalleryCacheFileName = "BKGImageSource.plist";

// The reader of "settings/background.php": forward text search with a
// moving position, one pass, no document tree.
class ParseOperation {
public:
    explicit ParseOperation(std::string data) : dataToParse(std::move(data)) { }
    // Reads the whole reply; a reply that breaks the format gives what was
    // read before the break.
    void main();
    const WaterflowList& workingArray() const { return m_workingArray; }
    int totalImageCount() const { return m_totalImageCount; }

    // The first attribute's value of "backgrounds" as a number; 0 when the
    // element is missing, has other than four attributes, or is not
    // directly behind the preceding tag.
    static int getTotalBKGImagesCount(std::string_view text);
    // The attribute text of the next image, "" at the end.
    std::string getStringByElement(std::string_view text);
    static std::string subStringFromString(std::string_view text);

private:
    std::string dataToParse;
    WaterflowList m_workingArray;
    size_t startPoint { 0 };
    int m_totalImageCount { 0 };
};

struct GalleryReply {
    WaterflowList images;
    int total { 0 };
};
GalleryReply parseGalleryReply(std::string data);

// The six built-in images (ids "10000", "1".."5"), whose thumbnails (and
// the first one's full image) are put into the image cache, drawn here.
WaterflowList builtInBackgrounds();
// The list file's path (the folder is made when missing).
std::filesystem::path arrayPathInDisk();
// The cached list, else the built-in one.
WaterflowList readArrayFromDisk();
// Writes the list as ACCOUNT's, the one whose request it answers: nothing
// (false) once another account is in use.
bool writeArrayToDisk(const WaterflowList& list, const platform::UserHandle& account);
// The answer to ACCOUNT's purchase of IMAGEID, kept in its own stored list
// whether or not it is the account in use now: the record bought gets the
// full image's address LARGE and no price. False when the list does not
// hold the image (a list never downloaded has nothing to mark) or the
// account's folder is gone.
bool keepBoughtInOwnList(const platform::UserHandle& account, const std::string& imageId, const std::string& large);
// Keeps the built-in images, appends a reply's images and writes the list
// as ACCOUNT's; the write's result.
bool checkNewImageInfoArray(WaterflowList& list, const WaterflowList& reply, const platform::UserHandle& account);
// "settings/background.php" signed for the account.
std::string getBKGImageResourceURLWithDefaultCount(int count, int offset);
// "settings/get_bg.php" for one image (the purchase of a priced one).
std::string largeImageRequestUrl(int imageId);

}
