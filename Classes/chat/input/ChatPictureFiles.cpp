// Picture message files: size tables, fill and fit, the viewer reduction,
// deletion and capped decoding.
#include "Classes/chat/input/ChatPictureFiles.h"

#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/webapi/TalkWebApiFileManager.h"
#include "platform/device/DeviceIdentifier.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/GraphicsContext.h"

#include <cmath>
#include <fstream>

namespace murrex {

using platform::ui::Image;
using platform::ui::Rect;
using platform::ui::Size;

namespace {

bool sameSize(Size a, double w, double h)
{
    // Sizes are floating point, so a side matches when it is less than half a unit off: 640.4
    // counts as 640, 640.5 does not.
    return std::abs(a.width - w) < 0.5 && std::abs(a.height - h) < 0.5;
}

// Not atomically, as the phone wrote them: the file is new and ours.
bool writeBytes(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A stream that failed to open stays in its failed state through the write, so this one test
    // reports that case too.
    return static_cast<bool>(out);
}

Image drawInto(const Image& picture, Size target, Rect where)
{
    return Image::drawn(target, [&](platform::ui::GraphicsContext& gc) { gc.drawImage(picture, where); }, 1.0);
}

// Scaled by the larger ratio and centred: the excess is cut.
Image fillInto(const Image& picture, Size target)
{
    // The sides are divisors here, so callers must rule out a null picture first, as
    // createThumbImage and reduceForScreen do.
    Size size = picture.size();
    double sx = target.width / size.width;
    double sy = target.height / size.height;
    // For 1936 by 2592 into 640 by 960 the ratios are 0.331 and 0.370; the larger draws it 717 by
    // 960 at x = -38.5, cutting the same strip from left and right.
    double s = std::max(sx, sy);
    Size drawn { size.width * s, size.height * s };
    Rect where { 0, 0, drawn.width, drawn.height };
    if (sx > sy)
        where.origin.y = (target.height - drawn.height) / 2;
    else if (sx < sy)
        where.origin.x = (target.width - drawn.width) / 2;
    return drawInto(picture, target, where);
}

void removeIfFile(const std::optional<std::filesystem::path>& file)
{
    // With an error code these calls do not throw, and a missing file or a directory is passed
    // over.
    std::error_code ec;
    if (file && std::filesystem::is_regular_file(*file, ec))
        std::filesystem::remove(*file, ec);
}

}

std::string ChatPictureFiles::stringWithUUID()
{
    return platform::makeUuid();
}

std::filesystem::path ChatPictureFiles::imageFilePath()
{
    // Each call gives a new name, so the caller must keep the path and pass the same one to
    // writeImage and writeSmallImage.
    return platform::documentsDir() / (stringWithUUID() + ".png");
}

ChatPictureSize ChatPictureFiles::isNomalImage(Size p)
{
    if (sameSize(p, 640, 960) || sameSize(p, 1936, 2592))
        return { { 640, 960 }, true };
    if (sameSize(p, 960, 640) || sameSize(p, 2592, 1936))
        return { { 960, 640 }, true };
    // An unknown size comes back unchanged and is no target; writeImage looks at the flag and fits
    // the picture instead.
    return { p, false };
}

ChatPictureSize ChatPictureFiles::isNomalSmallImage(Size p)
{
    if (sameSize(p, 640, 960))
        return { { 100, 150 }, true };
    if (sameSize(p, 960, 640))
        return { { 150, 100 }, true };
    // Unlike the full-size table, this keeps the picture's proportions: 150 * 1936 / 2592 is about
    // 112, so almost nothing is cut.
    if (sameSize(p, 2592, 1936))
        return { { 150, 112 }, true };
    if (sameSize(p, 1936, 2592))
        return { { 112, 150 }, true };
    return { { 150, 150 }, false };
}

int64_t ChatPictureFiles::createThumbImage(const Image& picture, Size target, double quality, const std::filesystem::path& path)
{
    if (picture.isNull() || target.width < 1 || target.height < 1)
        return -1;
    auto jpeg = fillInto(picture, target).jpegData(quality);
    if (!jpeg || !writeBytes(path, *jpeg))
        return -1;
    return static_cast<int64_t>(jpeg->size());
}

Size ChatPictureFiles::fittedSize(Size p, Size maximum)
{
    // A picture within both limits is never enlarged.
    if (p.height <= maximum.height && p.width <= maximum.width)
        return p;
    // The longer side sets the ratio: 1000 by 2000 into 640 by 960 becomes 480 by 960. A square
    // goes by its width, so 1200 by 1200 becomes 640 by 640.
    if (p.height > p.width)
        return { p.width * maximum.height / p.height, maximum.height };
    return { maximum.width, p.height * maximum.width / p.width };
}

std::optional<std::string> ChatPictureFiles::getImageDataByImage(const Image& picture, Size maximum)
{
    if (picture.isNull())
        return std::nullopt;
    Size size = picture.size();
    Size fitted = fittedSize(size, maximum);
    if (fitted.width == size.width && fitted.height == size.height)
        return picture.withScale(1.0).jpegData(0.3);
    // Rounding could give a side of zero for a very flat picture: 3000 by 1 fits to 640 by 0.2,
    // which is raised to 640 by 1.
    fitted = { std::max(1.0, std::round(fitted.width)), std::max(1.0, std::round(fitted.height)) };
    return drawInto(picture, fitted, { 0, 0, fitted.width, fitted.height }).jpegData(0.3);
}

bool ChatPictureFiles::writeImage(const Image& picture, const std::filesystem::path& path, int64_t& length)
{
    if (picture.isNull() || path.empty())
        return false;
    ChatPictureSize target = isNomalImage(picture.size());
    if (target.recognised) {
        length = createThumbImage(picture, target.size, 0.7, path);
    } else {
        auto data = getImageDataByImage(picture, { 640, 960 });
        // The conditional applies to the whole test, so nothing is written without data, and
        // either failure gives the -1 checked below.
        length = data && writeBytes(path, *data) ? static_cast<int64_t>(data->size()) : -1;
    }
    if (length < 0) {
        platform::logWarning("chat", "create thumbnail exception.");
        return false;
    }
    return true;
}

bool ChatPictureFiles::writeSmallImage(const Image& picture, const std::filesystem::path& path)
{
    if (picture.isNull() || path.empty())
        return false;
    std::filesystem::path small = ChatBodyFormats::buildSmallImagePath(path.string());
    // The table is looked up with the size of the picture passed in: 2592 by 1936 gives 150 by
    // 112, but its 960 by 640 reduction would give 150 by 100.
    ChatPictureSize target = isNomalSmallImage(picture.size());
    bool ok;
    if (target.recognised) {
        ok = createThumbImage(picture, target.size, 0.7, small) >= 0;
    } else {
        auto data = getImageDataByImage(picture, { 150, 150 });
        ok = data && writeBytes(small, *data);
    }
    if (!ok)
        platform::logWarning("chat", "create thumbnail exception.");
    return ok;
}

Size ChatPictureFiles::screenReductionSize(Size p, Size screen)
{
    double sw = 2 * screen.width;
    double sh = 2 * screen.height;
    if (p.width <= 150 && p.height <= 150)
        return p;
    // Keeps a zero side out of the divisions below.
    if (p.width <= 0 || p.height <= 0)
        return p;
    double screenRatio = sw / sh;
    double ratio = p.width / p.height;
    if (ratio >= screenRatio) {
        double h = p.height * sw / p.width;
        // A result covering at least two thirds of the screen height is widened to the full screen
        // and cropped. On a 640 by 960 pixel screen, 2592 by 1936 gives 640 by 478 and stays so,
        // while 640 by 800 passes the 640 mark and fills 640 by 960.
        return h >= sh * 2 / 3 ? Size { sw, sh } : Size { sw, h };
    }
    double w = p.width * sh / p.height;
    // The same rule for narrow pictures, on the width: 300 by 960 stays, 500 by 960 exceeds 426.7
    // and fills the screen.
    return w >= sw * 2 / 3 ? Size { sw, sh } : Size { w, sh };
}

Image ChatPictureFiles::reduceForScreen(const Image& picture, Size screen)
{
    if (picture.isNull())
        return picture;
    Size target = screenReductionSize(picture.size(), screen);
    // Exact comparison works because an unreduced size is returned untouched; the picture then
    // skips a needless redraw.
    if (target.width == picture.size().width && target.height == picture.size().height)
        return picture;
    return fillInto(picture, { std::max(1.0, std::round(target.width)), std::max(1.0, std::round(target.height)) });
}

void ChatPictureFiles::deletePictureByMessage(std::string_view body, bool ownMessage)
{
    std::string location = ChatBodyFormats::getFilePathByMessage(body);
    if (location.empty())
        return;
    std::string small = ChatBodyFormats::buildSmallImagePath(location);
    auto& files = TalkWebApiFileManager::shareInstance();
    if (ChatBodyFormats::isServerAddress(location)) {
        // The thumbnail is looked for under two cache names, from the plain address and from the
        // one with the thumbnail query.
        removeIfFile(files.MakeLocalFilePath(location));
        removeIfFile(files.MakeLocalFilePath_small(location));
        removeIfFile(files.MakeLocalFilePath_small(ChatBodyFormats::appendThumbnailQuery(location)));
        return;
    }
    removeIfFile(ChatBodyFormats::mediaFileForLocation(location, ownMessage));
    removeIfFile(ChatBodyFormats::mediaFileForLocation(small, ownMessage));
}

void ChatPictureFiles::deleteAudioByMessage(std::string_view body, bool ownMessage)
{
    std::string location = ChatBodyFormats::getFilePathByMessage(body);
    if (location.empty())
        return;
    removeIfFile(ChatBodyFormats::mediaFileForLocation(location, ownMessage));
}

std::optional<std::pair<int, int>> ChatPictureFiles::pictureDimensions(std::string_view b)
{
    // The cast matters where char is signed: 0xFF would otherwise read as -1 and spoil the
    // comparisons and shifts. Neither helper checks bounds, so each use needs a length test first.
    auto byte = [&](size_t i) { return static_cast<uint8_t>(b[i]); };
    auto be16 = [&](size_t i) { return (byte(i) << 8) | byte(i + 1); };
    // The header chunk's name is at byte 12, the width at 16 and the height at 20, hence at least
    // 24 bytes.
    if (b.size() >= 24 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8) && b.substr(12, 4) == "IHDR") {
        uint32_t w = (uint32_t(byte(16)) << 24) | (uint32_t(byte(17)) << 16) | (uint32_t(byte(18)) << 8) | byte(19);
        uint32_t h = (uint32_t(byte(20)) << 24) | (uint32_t(byte(21)) << 16) | (uint32_t(byte(22)) << 8) | byte(23);
        if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff)
            return std::nullopt;
        return std::pair<int, int>(static_cast<int>(w), static_cast<int>(h));
    }
    if (b.size() >= 4 && byte(0) == 0xFF && byte(1) == 0xD8) {
        // Walk the marker segments to the first start-of-frame.
        size_t at = 2;
        while (at + 4 <= b.size()) {
            if (byte(at) != 0xFF)
                return std::nullopt;
            uint8_t marker = byte(at + 1);
            // Extra 0xFF bytes may pad a marker; moving one byte on lets the last of them serve as
            // its prefix.
            if (marker == 0xFF) {
                ++at;
                continue;
            }
            // These markers stand alone, with no length field to skip by.
            if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
                at += 2;
                continue;
            }
            if (marker == 0xD9 || marker == 0xDA)
                return std::nullopt;
            // The length counts its own two bytes but not the marker's two, so less than 2 is
            // malformed. A segment at 2 with length 16 puts the next marker at 2 + 2 + 16 = 20.
            size_t length = static_cast<size_t>(be16(at + 2));
            if (length < 2)
                return std::nullopt;
            // C4, C8 and CC lie within the range but are not frame headers.
            bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (sof) {
                // Marker, length, one precision byte, height and width take nine bytes, seven of
                // them counted by the length. Height comes before width.
                if (at + 9 > b.size() || length < 7)
                    return std::nullopt;
                int h = be16(at + 5);
                int w = be16(at + 7);
                if (w == 0 || h == 0)
                    return std::nullopt;
                return std::pair<int, int>(w, h);
            }
            at += 2 + length;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

Image ChatPictureFiles::decodePicture(std::string_view bytes)
{
    if (bytes.empty() || static_cast<int64_t>(bytes.size()) > kMaxPictureFileBytes)
        return {};
    // The header is checked before decoding, so a small file declaring a huge picture is refused
    // before its pixels are unpacked. The product is taken in 64 bits; 4096 by 4096 is exactly the
    // pixel limit and passes.
    auto dims = pictureDimensions(bytes);
    if (!dims || dims->first > kMaxPictureSide || dims->second > kMaxPictureSide
        || int64_t(dims->first) * dims->second > kMaxPicturePixels)
        return {};
    Image image = Image::fromData(bytes, 1.0);
    if (image.isNull() || image.pixelWidth() != dims->first || image.pixelHeight() != dims->second)
        return {};
    return image;
}

Image ChatPictureFiles::loadPicture(const std::filesystem::path& path)
{
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return {};
    auto size = std::filesystem::file_size(path, ec);
    // The error must be tested first: a failed file_size returns the largest value, which becomes
    // -1 in the cast and would pass the limit. Checking here also avoids reading an oversized file
    // into memory.
    if (ec || static_cast<int64_t>(size) > kMaxPictureFileBytes)
        return {};
    auto bytes = platform::readFile(path);
    return bytes ? decodePicture(*bytes) : Image {};
}

}
