/*
 * Resolves a conversation's key to a picture path through one property list, and writes new
 * pictures into the same folder as that list. Nothing is held in memory between calls: a lookup
 * reads the list from disk, and a change reads it, alters one entry and rewrites it. Saving a
 * picture builds the file name, queues the bytes and then records the path under the key. Reading
 * runs the other way, from the key to a path, and from there to the id inside the file name or to
 * a file that exists.
 */
#include "Classes/settings/CustomBKGStore.h"

#include "platform/foundation/File.h"
#include "platform/foundation/FileWriter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserFolder.h"
#include "platform/ui/PhotoAlbum.h"

#include <cstdio>
#include <system_error>

namespace murrex::CustomBKG {

namespace fs = std::filesystem;

namespace {

// Going through workDir() creates the folder first, so a first write has somewhere to land.
fs::path mapFile() { return workDir() / kMapFileName; }

// A key as one piece of a file name: characters that could leave the folder
// or confuse the name are written as %XX.
std::string fileNamePart(std::string_view key)
{
    // "a/b" becomes "a%2Fb" and a space becomes "%20". The percent sign is escaped too, so the key
    // "a%2Fb" becomes "a%252Fb" and cannot share a file with "a/b".
    std::string out;
    for (unsigned char c : key) {
        if (c > 0x20 && c < 0x7f && c != '/' && c != '\\' && c != '%')
            out += char(c);
        else {
            // Room for the percent sign, two digits and the terminator; c is unsigned, so it never
            // needs more than two digits.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    // Empty pieces are kept, so the count is always one more than the number of separators: "a__b"
    // gives "a", "" and "b".
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return pieces;
        start = at + 1;
    }
}

}

fs::path workDir()
{
    fs::path dir = platform::documentsDir() / kFolderName;
    // With an error code the call does not throw; the path is returned even if the folder could
    // not be made.
    std::error_code error;
    fs::create_directories(dir, error);
    return dir;
}

std::optional<platform::PlistValue::Dictionary> dictWithUserImagePath()
{
    auto value = platform::readPropertyListFile(mapFile());
    if (!value || !value->dictionary())
        return std::nullopt;
    return *value->dictionary();
}

bool writeUserTalkImageToDocument(const platform::PlistValue::Dictionary& map)
{
    // The file writer writes it on a thread of its own; a read meanwhile
    // gets it as written.
    return platform::writePropertyListFileLater(mapFile(), platform::PlistValue(map));
}

std::optional<std::string> bkgViewPathByUserName(std::string_view key)
{
    auto map = dictWithUserImagePath();
    if (!map)
        return std::nullopt;
    // The key's own entry wins unless it is empty or not text. The marker " " is not empty, so it
    // is returned here and keeps a restored chat from falling through to "0".
    if (!key.empty()) {
        auto found = map->find(std::string(key));
        if (found != map->end() && !found->second.toString().value_or("").empty())
            return *found->second.toString();
    }
    auto fallback = map->find("0");
    if (fallback != map->end() && fallback->second.toString())
        return *fallback->second.toString();
    return std::nullopt;
}

int customBkgImageIDByUserName(std::string_view key)
{
    auto path = bkgViewPathByUserName(key);
    if (!path)
        return 0;
    std::string name = fs::path(*path).filename().string();
    size_t png = name.find(".png");
    if (png == std::string::npos)
        return 0;
    // "bkg_7_12.png" is cut to "bkg_7_12", splits into "bkg", "7" and "12", and gives 12. The
    // blank marker has no ".png" and has already returned 0.
    auto pieces = split(name.substr(0, png), '_');
    if (pieces.size() != 3)
        return 0;
    return std::atoi(pieces[2].c_str());
}

void deleteBkgViewPathByUserName(std::string_view key)
{
    // The entry is overwritten, not erased: without an entry the lookup would go on to "0" and
    // show the common background.
    auto map = dictWithUserImagePath();
    if (!map)
        return;
    (*map)[std::string(key)] = platform::PlistValue(" ");
    writeUserTalkImageToDocument(*map);
}

void setTalkBKGViewPath(const std::string& path, std::string_view key)
{
    auto map = dictWithUserImagePath().value_or(platform::PlistValue::Dictionary {});
    if (!key.empty())
        map[std::string(key)] = platform::PlistValue(path);
    writeUserTalkImageToDocument(map);
}

fs::path bkgImageFilePathByUserName(std::string_view key, int imageId)
{
    return workDir() / ("bkg_" + fileNamePart(key) + "_" + std::to_string(imageId) + ".png");
}

std::optional<std::string> writeImageToDocument(const platform::ui::Image& image, std::string_view key, int imageId, bool fromCamera,
    const platform::UserHandle& account)
{
    if (image.isNull())
        return std::nullopt;
    // This comes before the encoding and the account check, so the album copy is requested even
    // when the function then returns nullopt.
    if (fromCamera)
        platform::ui::PhotoAlbum::saveImage(image, {});
    auto bytes = image.jpegData(1.0);
    if (!bytes)
        return std::nullopt;
    // While the handle writes, its account's folder is the one in use: the
    // folder's paths are that account's.
    std::optional<std::string> written;
    (void)account.write("a chat background", [&] {
        // The path has to be built inside the callback, because workDir() depends on whose folder
        // is in use.
        fs::path path = bkgImageFilePathByUserName(key, imageId);
        // On the file writer's thread; read back as written meanwhile.
        platform::writeFileLater(path, std::move(*bytes));
        setTalkBKGViewPath(path.string(), key);
        // Set only here, so the result stays nullopt when the callback is not run.
        written = path.string();
        return true;
    });
    return written;
}

std::string chatBackgroundFile(std::string_view key)
{
    auto path = bkgViewPathByUserName(key);
    if (!path || path->empty() || *path == " ")
        return {};
    // A background chosen before each account had its own folder names the
    // file where it was then.
    std::string file = platform::movedIntoUserFolder(*path).string();
    // A recorded picture whose file has gone gives no background; the "0" entry is not tried in
    // its place.
    if (!platform::fileExists(file))
        return {};
    return file;
}

}
