/*
 * Builds, reads, merges and stores the list of chat backgrounds, and makes the signed addresses
 * that ask the service for them. A reply's text goes through parseGalleryReply;
 * checkNewImageInfoArray then puts its images behind the built-in ones and writes the list to the
 * account's file. readArrayFromDisk gives that list back, or the built-in images when the file is
 * of no use. The code relies on the built-in images standing first in the list and numbering
 * kBuiltInBackgrounds.
 */
#include "Classes/settings/WaterflowData.h"

#include "Classes/settings/CustomBKGStore.h"
#include "Classes/settings/SettingsConstants.h"
#include "Classes/storage/FullyLoaded.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/RequestSignature.h"

#include "platform/foundation/File.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <cctype>

namespace murrex {

using platform::PlistValue;

namespace {

// The result counts from the start of the text, not from the given position, so callers can use it
// directly in substr. An empty needle or a position behind the end gives npos.
size_t findIgnoringCase(std::string_view text, std::string_view needle, size_t from)
{
    if (needle.empty() || from > text.size())
        return std::string_view::npos;
    // The casts matter: a byte above 127 can be a negative char, and std::tolower is undefined for
    // negative values other than EOF.
    auto it = std::search(text.begin() + std::ptrdiff_t(from), text.end(), needle.begin(), needle.end(),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
    return it == text.end() ? std::string_view::npos : size_t(it - text.begin());
}

// Empty pieces are kept: "a  b" split at the blank gives "a", "" and "b". An empty text gives one
// empty piece, so pieces[0] exists for every input.
std::vector<std::string> splitAt(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        pieces.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return pieces;
        start = at + 1;
    }
}

// The value of `name="value"`; nullopt when the name differs or the value
// has no room for its quotes.
std::optional<std::string> quotedValue(const std::string& piece, std::string_view name)
{
    auto parts = splitAt(piece, '=');
    if (parts.size() < 2 || parts[0] != name || parts[1].size() < 2)
        return std::nullopt;
    // Takes off the first and the last character: "12" in quotes gives 12, and a bare pair of
    // quotes gives an empty text, not nullopt.
    return parts[1].substr(1, parts[1].size() - 2);
}

// Both the list record and the cache seeding take the address from here, so the bundled picture is
// stored under the very address the record names.
std::string builtInThumb(int index) { return settings::settingsHost(settings::kImageHost) + "/bg/thumb_bj" + std::to_string(index) + ".jpg"; }

}

// ---- the record -----------------------------------------------------------

int WaterflowData::price() const { return std::atoi(imagePrice.c_str()); }

// The keys must match those in unarchive(). A key renamed on one side only would read back as an
// empty text or false, also from files already stored.
PlistValue WaterflowData::archive() const
{
    PlistValue::Dictionary d;
    d["thumbImageUrl"] = thumbImageUrl;
    d["largeImageUrl"] = largeImageUrl;
    d["selected"] = selected;
    d["downloaded"] = downloaded;
    d["imagePrice"] = imagePrice;
    d["imageId"] = imageId;
    return PlistValue(std::move(d));
}

// A missing key or a value that does not convert becomes an empty text or false, so one damaged
// field does not lose the whole record.
WaterflowData WaterflowData::unarchive(const PlistValue& value)
{
    WaterflowData data;
    auto text = [&](const char* key) {
        const PlistValue* v = value.find(key);
        return v ? v->toString().value_or("") : std::string();
    };
    auto flag = [&](const char* key) {
        const PlistValue* v = value.find(key);
        return v && v->toBool().value_or(false);
    };
    data.thumbImageUrl = text("thumbImageUrl");
    data.largeImageUrl = text("largeImageUrl");
    data.selected = flag("selected");
    data.downloaded = flag("downloaded");
    data.imagePrice = text("imagePrice");
    data.imageId = text("imageId");
    return data;
}

// ---- the reply reader -------------------------------------------------------

void ParseOperation::main()
{
    // The results and the position are reset, but the text is used up by a run: a second main()
    // ends with an empty list and a total of 0.
    m_workingArray.clear();
    startPoint = 0;
    const std::string_view text = dataToParse;
    // The total is searched from the start of the text on its own and does not move startPoint, so
    // the image search below still sees the whole reply.
    m_totalImageCount = getTotalBKGImagesCount(text);
    while (true) {
        std::string attributes = getStringByElement(text);
        if (attributes.empty())
            break;
        auto pieces = splitAt(attributes, ' ');
        // The single blank that stands for an image without attributes splits into two empty
        // pieces and is skipped here, and the loop goes on to the next image.
        if (pieces.size() < 4)
            continue;
        WaterflowData record;
        // Attributes are read by position as well as by name. One that is out of its place leaves
        // its field empty, but the record is still added.
        if (auto v = quotedValue(pieces[0], "id"))
            record.imageId = *v;
        if (auto v = quotedValue(pieces[1], "thumb"))
            record.thumbImageUrl = *v;
        if (auto v = quotedValue(pieces[2], "large"))
            record.largeImageUrl = *v;
        if (auto v = quotedValue(pieces[3], "vmoney"))
            record.imagePrice = *v;
        m_workingArray.push_back(std::move(record));
    }
    // The view "text" points into this string, so it may be cleared only after the last search.
    dataToParse.clear();
}

std::string ParseOperation::getStringByElement(std::string_view text)
{
    static constexpr std::string_view open = "<background ";
    static constexpr std::string_view close = "></background>";
    // The blank at the end of the opening text keeps "<backgrounds " from matching. For an image
    // text with id="7" alone, starting at 0, the attributes run from 12 to 18 and startPoint moves
    // to 32.
    size_t start = findIgnoringCase(text, open, startPoint);
    size_t end = findIgnoringCase(text, close, startPoint);
    if (end == std::string_view::npos)
        return {};
    // A closing text without its opening before it ends the list.
    if (start == std::string_view::npos || start + open.size() > end) {
        // Moved to the end of the text, so that later calls find nothing either.
        startPoint = text.size();
        return {};
    }
    startPoint = end + close.size();
    std::string attributes(text.substr(start + open.size(), end - start - open.size()));
    // An image without attributes still counts as a (skipped) image.
    return attributes.empty() ? std::string(" ") : attributes;
}

// Gives the first attribute's value, whatever its name, and only when there are exactly four:
// total="37" a="1" b="2" c="3" gives 37. Anything else gives an empty text, which the caller turns
// into 0.
std::string ParseOperation::subStringFromString(std::string_view text)
{
    auto pieces = splitAt(text, ' ');
    if (pieces.size() != 4)
        return {};
    auto parts = splitAt(pieces[0], '=');
    if (parts.size() != 2 || parts[1].size() < 2)
        return {};
    return parts[1].substr(1, parts[1].size() - 2);
}

int ParseOperation::getTotalBKGImagesCount(std::string_view text)
{
    if (text.empty())
        return 0;
    size_t at = findIgnoringCase(text, "><backgrounds", 0);
    if (at == std::string_view::npos)
        return 0;
    size_t e = at + std::string_view("><backgrounds").size();
    // The element's attributes end where the first image opens, or at the closing tag when the
    // list has no images.
    size_t stop = findIgnoringCase(text, "><background", e);
    if (stop == std::string_view::npos)
        stop = findIgnoringCase(text, "></backgrounds>", e);
    // Without attributes stop equals e, and the unsigned length stop - e - 1 below would wrap
    // around to a huge number.
    if (stop == std::string_view::npos || stop < e + 1)
        return 0;
    std::string value = subStringFromString(text.substr(e + 1, stop - e - 1));
    if (value.empty())
        return 0;
    return std::atoi(value.c_str());
}

GalleryReply parseGalleryReply(std::string data)
{
    ParseOperation operation(std::move(data));
    operation.main();
    return { operation.workingArray(), operation.totalImageCount() };
}

// ---- the list ---------------------------------------------------------------

WaterflowList builtInBackgrounds()
{
    WaterflowList list;
    const std::string host = settings::settingsHost(settings::kImageHost);
    WaterflowData first;
    first.imageId = "10000";
    first.thumbImageUrl = host + "/bg/thumb_default.jpg";
    first.largeImageUrl = host + "/bg/large_default.jpg";
    first.imagePrice = "0";
    list.push_back(first);
    // With the first image these make six, the number in kBuiltInBackgrounds. Both the check in
    // readArrayFromDisk and the cut in checkNewImageInfoArray depend on it. These five have no
    // largeImageUrl.
    for (int i = 1; i <= 5; ++i) {
        WaterflowData image;
        image.imageId = std::to_string(i);
        image.thumbImageUrl = builtInThumb(i);
        image.imagePrice = "0";
        list.push_back(image);
    }
    // The bundled pictures go into the image cache under their addresses,
    // so these addresses are not fetched while the cache holds them.
    auto seed = [](const std::string& address, const char* name) {
        auto& cache = FullyLoaded::sharedFullyLoaded();
        std::filesystem::path path = cache.pathForImageURL(address);
        // A picture already in the cache is not encoded and written again, so repeated calls stay
        // cheap.
        if (path.empty() || platform::fileExists(path))
            return;
        auto bytes = platform::ui::Image::named(name).jpegData(0.3);
        // A cache, made again from the bundle when it is lost: no sync.
        if (bytes)
            platform::writeCacheFileAtomically(path, *bytes);
    };
    seed(first.thumbImageUrl, "CustomBKGDefault.jpg");
    seed(first.largeImageUrl, "MurrexChatBg_907@2x.jpg");
    for (int i = 1; i <= 5; ++i)
        seed(builtInThumb(i), ("thumb_bj" + std::to_string(i) + ".png").c_str());
    return list;
}

std::filesystem::path arrayPathInDisk() { return CustomBKG::workDir() / kGalleryCacheFileName; }

WaterflowList readArrayFromDisk()
{
    auto value = platform::readPropertyListFile(arrayPathInDisk());
    const PlistValue::Array* array = value ? value->array() : nullptr;
    // A stored list with fewer than six records cannot hold all the built-in images, so it is
    // treated like a missing file.
    if (!array || array->size() < kBuiltInBackgrounds)
        return builtInBackgrounds();
    WaterflowList list;
    for (const auto& item : *array)
        list.push_back(WaterflowData::unarchive(item));
    return list;
}

bool writeArrayToDisk(const WaterflowList& list, const platform::UserHandle& account)
{
    PlistValue::Array array;
    for (const auto& record : list)
        array.push_back(record.archive());
    return account.writePropertyList(std::filesystem::path(CustomBKG::kFolderName) / kGalleryCacheFileName, PlistValue(std::move(array)));
}

bool keepBoughtInOwnList(const platform::UserHandle& account, const std::string& imageId, const std::string& large)
{
    const std::filesystem::path file = account.folder() / CustomBKG::kFolderName / kGalleryCacheFileName;
    // The stored file is read, changed and written inside this one step, so the mark goes onto
    // what the account has on disk and not onto a list held in memory.
    return account.writeOwn("a bought background", [&] {
        auto value = platform::readPropertyListFile(file);
        const PlistValue::Array* array = value ? value->array() : nullptr;
        if (!array)
            return false;
        WaterflowList list;
        bool found = false;
        for (const auto& item : *array) {
            list.push_back(WaterflowData::unarchive(item));
            // The loop does not stop at a match, because each record has to be copied for the
            // rewrite below. Several records with the same id are all marked.
            if (list.back().imageId == imageId) {
                list.back().largeImageUrl = large;
                list.back().imagePrice = "0";
                found = true;
            }
        }
        if (!found)
            return false;
        PlistValue::Array kept;
        for (const auto& record : list)
            kept.push_back(record.archive());
        return platform::writePropertyListFileLater(file, PlistValue(std::move(kept)));
    });
}

bool checkNewImageInfoArray(WaterflowList& list, const WaterflowList& reply, const platform::UserHandle& account)
{
    // Everything behind the sixth record goes, along with its selected and downloaded flags, so a
    // reply replaces the earlier downloaded images. A list of 6 + 12 and a reply of 20 give 26.
    if (list.size() > 5)
        list.erase(list.begin() + std::ptrdiff_t(std::min(list.size(), kBuiltInBackgrounds)), list.end());
    list.insert(list.end(), reply.begin(), reply.end());
    // The caller's list is already changed at this point, even when the write gives false.
    return writeArrayToDisk(list, account);
}

std::string getBKGImageResourceURLWithDefaultCount(int count, int offset)
{
    AccountCredentials credentials = currentCredentials();
    // The inner digest covers the account directly followed by the password, the outer one its hex
    // text followed by the constant. largeImageRequestUrl builds the same value, so the two must
    // change together.
    const std::string pwd = md5HexString(md5HexString(credentials.account + credentials.password) + settings::settingsValue(settings::kGalleryConstant));
    RequestUrl url(settings::settingsHost(settings::kWebHost), "settings/background.php");
    url.param("username", credentials.account).param("pwd", pwd).param("offset", offset).param("limit", count);
    return url.str();
}

// The id is a number here while the records hold it as text, so a caller has to convert it first.
std::string largeImageRequestUrl(int imageId)
{
    AccountCredentials credentials = currentCredentials();
    const std::string pwd = md5HexString(md5HexString(credentials.account + credentials.password) + settings::settingsValue(settings::kGalleryConstant));
    RequestUrl url(settings::settingsHost(settings::kWebHost), "settings/get_bg.php");
    url.param("username", credentials.account).param("pwd", pwd).param("id", imageId);
    return url.str();
}

}
