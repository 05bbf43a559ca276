// The chat-background store: the folder "CustomBKG" under Documents with one
// picture file per conversation and picture ("bkg_<key>_<id>.png", JPEG
// bytes under that name), and the map "MurrexBKGConfigViewController_userImage"
// from a background key to its picture's path. Keys: a peer's account for a
// one-to-one chat, "c" and the group id for a group, "0" for every chat
// without its own entry; a blank " " marks a chat restored to the default.
//
// The class operations of the background settings screen
// (`MurrexBKGConfigViewController::bkgViewPathByUserName` and the rest) are
// these functions; the chat screens only ask the lookup. The map is read
// and written whole on every call. Main thread only.
#pragma once

#include "platform/foundation/PlistValue.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/Image.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace murrex::CustomBKG {

inline constexpr const char* kFolderName = "CustomBKG";
inline constexpr const char* kMapFileName = "MurrexBKGConfigViewController_userImage";

// The folder's path, created with its parents when missing.
std::filesystem::path workDir();
// The map, or nullopt when its file is missing or unreadable.
std::optional<platform::PlistValue::Dictionary> dictWithUserImagePath();
// Rewrites the map file whole; false when the write failed.
bool writeUserTalkImageToDocument(const platform::PlistValue::Dictionary& map);
// The key's value (the blank marker included), else the "0" entry, else
// nullopt.
std::optional<std::string> bkgViewPathByUserName(std::string_view key);
// The picture id in the name of the key's picture file; 0 when none.
int customBkgImageIDByUserName(std::string_view key);
// Marks the key restored to the default; nothing is written when the map
// file does not exist.
void deleteBkgViewPathByUserName(std::string_view key);
// Stores a path under a non-empty key (a new map when there is none).
void setTalkBKGViewPath(const std::string& path, std::string_view key);
// "<folder>/bkg_<key>_<id>.png"; a key is one file name part whatever it
// holds (a "/" or other unsafe character is escaped).
std::filesystem::path bkgImageFilePathByUserName(std::string_view key, int imageId);
// Saves a picture as the key's background in ACCOUNT's folder (JPEG at full
// quality) and records it; from the camera it also goes to the photo album.
// The path written, or nullopt when the picture could not be written or
// another account has signed in since ACCOUNT chose it (dropped, nothing
// written).
std::optional<std::string> writeImageToDocument(const platform::ui::Image& image, std::string_view key, int imageId, bool fromCamera,
    const platform::UserHandle& account);
// The picture a chat shows for a key: its own, else the "0" entry's; an
// empty path for none (no entry, the blank marker, a missing file).
std::string chatBackgroundFile(std::string_view key);

}
