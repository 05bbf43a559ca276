// The own album's files and map.
#include "Classes/profile/PhotoAlbumStore.h"

#include "Classes/webapi/DocumentFiles.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PlistValue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/XmlParser.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace murrex {

using namespace platform::ui;
using platform::PlistValue;

namespace {

// Both names are part of the stored layout: after changing either one, albums already on the
// device are no longer found.
constexpr const char* kWorkDir = "PhotoAlbum";
constexpr const char* kMapFile = "PhotoAlbumMap";

// Reads one value of the map file by position, in the order writeMap puts the texts down. Items
// past the sixth are ignored, and the photo id and file name must both be non-empty or the entry
// is dropped.
std::optional<AlbumMapEntry> entryOf(const PlistValue& value)
{
    const auto* items = value.array();
    if (!items || items->size() < 2)
        return std::nullopt;
    // These defaults stand wherever an item is absent or has no text form: an array of three items
    // gives an empty description and "0" for both counts.
    std::string texts[6] = { "", "", "", "", "0", "0" };
    for (size_t i = 0; i < std::min<size_t>(items->size(), 6); ++i)
        if (auto text = (*items)[i].toString())
            texts[i] = *text;
    if (texts[0].empty() || texts[1].empty())
        return std::nullopt;
    return AlbumMapEntry { texts[0], texts[1], texts[2], texts[3], texts[4], texts[5] };
}

}

namespace {

// The work directory inside ACCOUNT's folder (not made).
std::filesystem::path workDirOf(const platform::UserHandle& account) { return documentFilePathIn(account.folder(), kWorkDir); }

}

std::filesystem::path PhotoAlbumStore::MakePhotoAlbumWorkDir()
{
    std::filesystem::path dir = documentFilePath(kWorkDir);
    // The error code keeps the filesystem calls from throwing. A failed creation is not reported:
    // the path is returned all the same, and the later read or write meets the failure.
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        std::filesystem::create_directories(dir, ec);
    return dir;
}

std::optional<AlbumMap> PhotoAlbumStore::mappingDictionaryGetData()
{
    auto bytes = platform::readFile(MakePhotoAlbumWorkDir() / kMapFile);
    return bytes ? mapFromPropertyList(*bytes) : std::nullopt;
}

std::optional<AlbumMap> PhotoAlbumStore::mapFromPropertyList(std::string_view bytes)
{
    auto value = platform::parsePropertyList(bytes);
    if (!value || !value->dictionary())
        return std::nullopt;
    const auto& dictionary = *value->dictionary();
    AlbumMap map;
    // Looking keys up by number keeps the album order, since as texts "10" sorts before "2".
    // Dropped entries close up: if key "1" of three is unusable, key "2" lands at index 1, and the
    // next writeMap renumbers it.
    for (size_t key = 0; key < dictionary.size(); ++key) {
        auto it = dictionary.find(std::to_string(key));
        if (it == dictionary.end())
            continue;
        if (auto entry = entryOf(it->second))
            map.push_back(std::move(*entry));
    }
    return map;
}

AlbumMap PhotoAlbumStore::mapFromListReply(std::string_view reply)
{
    AlbumMap map;
    platform::XmlParser parser;
    parser.onStartElement = [&map](const std::string& name, const platform::XmlParser::Attributes& attributes) {
        if (name != "pic")
            return;
        // The fallback serves only a missing attribute; one that is present but empty stays empty,
        // so an empty praise does not become "0".
        auto value = [&](const char* key, const char* fallback) {
            auto it = attributes.find(key);
            return it == attributes.end() ? std::string(fallback) : it->second;
        };
        std::string id = value("id", ""), thumb = value("thumb", "");
        // A thumbnail whose last component is just ".jpg" yields an empty name rather than
        // nullopt, hence both tests below.
        auto file = getPhotoNameFromUrl(thumb);
        if (id.empty() || thumb.empty() || !file || file->empty())
            return;
        map.push_back({ id, *file, thumb, value("desc", ""), value("praise", "0"), value("egg", "0") });
    };
    parser.parse(reply);
    return map;
}

// An empty map is written as an empty dictionary, which reads back as an empty album and not as
// nullopt.
bool PhotoAlbumStore::writeMap(const AlbumMap& map, const platform::UserHandle& account)
{
    PlistValue::Dictionary dictionary;
    for (size_t key = 0; key < map.size(); ++key) {
        const AlbumMapEntry& e = map[key];
        // The order of these six texts is the file format; entryOf must change along with it.
        PlistValue::Array texts { PlistValue(e.photoId), PlistValue(e.fileName), PlistValue(e.thumbUrl),
            PlistValue(e.description), PlistValue(e.praise), PlistValue(e.egg) };
        dictionary.emplace(std::to_string(key), PlistValue(std::move(texts)));
    }
    return account.writePropertyList(workDirOf(account) / kMapFile, PlistValue(std::move(dictionary)));
}

bool PhotoAlbumStore::deletePointedFile(const std::string& fileName, const platform::UserHandle& account)
{
    auto path = platform::confinedPath(workDirOf(account), fileName);
    // In order with the file writer's copies: a picture still on its way
    // is not written back after its removal.
    if (!path || !platform::fileExists(*path))
        return false;
    return account.removeFile(*path);
}

// The cut is by length, not at the dot: "a/s/123.jpg" gives "123", but "a/s/12.jpeg" gives "12.".
std::optional<std::string> PhotoAlbumStore::getPhotoNameFromUrl(const std::string& address)
{
    size_t slash = address.rfind('/');
    if (address.empty() || slash == std::string::npos)
        return std::nullopt;
    std::string last = address.substr(slash + 1);
    // Without this test the unsigned subtraction below would wrap for a short component.
    if (last.size() < 4)
        return std::nullopt;
    return last.substr(0, last.size() - 4);
}

std::optional<std::filesystem::path> PhotoAlbumStore::smallPicturePath(const std::string& name, const platform::UserHandle& account)
{
    // An empty name is refused here because the suffix would turn it into the valid file name
    // "_s.jpg".
    return name.empty() ? std::nullopt : platform::confinedPath(workDirOf(account), name + "_s.jpg");
}

std::optional<std::filesystem::path> PhotoAlbumStore::largePicturePath(const std::string& name, const platform::UserHandle& account)
{
    return name.empty() ? std::nullopt : platform::confinedPath(workDirOf(account), name + "_l.jpg");
}

Image PhotoAlbumStore::loadSmallPicture(const std::string& name)
{
    auto path = smallPicturePath(name, platform::UserHandle::current());
    // A picture on its way to the disk (the file writer) is read as written.
    return path && platform::fileExists(*path) ? Image::fromFile(*path) : Image();
}

bool PhotoAlbumStore::keepSmallPicture(const std::string& name, const Image& picture, const platform::UserHandle& account)
{
    auto path = smallPicturePath(name, account);
    if (!path || picture.isNull())
        return false;
    auto jpeg = picture.jpegData(1.0);
    return jpeg && account.writeFile(*path, *jpeg);
}

std::optional<size_t> PhotoAlbumStore::indexOfPhoto(const AlbumMap& map, const std::string& photoId)
{
    for (size_t i = 0; i < map.size(); ++i)
        if (map[i].photoId == photoId)
            return i;
    return std::nullopt;
}

// Both picture sides must be above zero, as they are divided by. A 200 x 100 picture in 82 x 109
// has ratios 0.41 and 1.09; the larger gives 218 x 110 at x = -68, so 68 points are cut on the
// left and right.
Rect PhotoAlbumStore::fillAndCropRect(Size picture, Size target)
{
    double w = picture.width, h = picture.height, W = target.width, H = target.height;
    if (w == W && h == H)
        return { 0, 0, w, h };
    double sx = W / w, sy = H / h;
    // The larger ratio makes the picture cover the target both ways; the smaller one would leave
    // bars.
    double scale = std::max(sx, sy);
    // One line taller than the scale gives, so no hairline stays unpainted
    // at the bottom.
    double dw = w * scale, dh = h * scale + 1;
    // The extra line counts in the centring: 100 x 200 in 82 x 109 becomes 82 x 165 at y = -28.
    if (sx > sy)
        return { 0, (H - dh) / 2, dw, dh };
    if (sx < sy)
        return { (W - dw) / 2, 0, dw, dh };
    // With equal ratios only the extra line overhangs, at the bottom.
    return { 0, 0, dw, dh };
}

Image PhotoAlbumStore::processLargeImageIntoSmallOne(const Image& image, Size size)
{
    // Requiring at least 1 keeps the floored target from becoming zero, and the checks on the
    // picture's sides protect the divisions in fillAndCropRect.
    if (image.isNull() || size.width < 1 || size.height < 1 || image.size().width <= 0 || image.size().height <= 0)
        return {};
    Size target { std::floor(size.width), std::floor(size.height) };
    // The scale counts too: a picture of the right size in points but at scale 2 is drawn again at
    // one pixel a point.
    if (image.size().width == target.width && image.size().height == target.height && image.scale() == 1)
        return image;
    Rect at = fillAndCropRect(image.size(), target);
    return Image::drawn(target, [&](GraphicsContext& g) { g.drawImage(image, at); }, 1.0);
}

}
