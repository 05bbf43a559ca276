// Head images of users and groups, large profile images and other
// downloaded pictures, kept as files in the data root under the MD5 of
// their owner and address (32 hex digits, no extension). A name made this
// way never leaves the folder, whatever the address holds.
//
// The same user name and address give the same name whether asked through
// a FriendInfo record or through the two texts.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "platform/foundation/UserHandle.h"
#include "platform/net/HttpReply.h"
#include "platform/net/HttpRequest.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace murrex {

std::string headImageFileName(const FriendInfo* info);
std::string headImageFileNameForUser(std::string_view userName, std::string_view url);
std::string largeHeadImageFileName(const FriendInfo& info);
// The own account's large head image at that address.
std::string largeHeadImageFileNameOf(std::string_view url);
// A picture cached for an address under a key of the caller's (a scene id,
// an album slot).
std::string cacheImageFileName(std::string_view url, std::string_view key);

std::filesystem::path headImageFilePath(const FriendInfo* info);
std::filesystem::path headImageFilePathForUser(std::string_view userName, std::string_view url);
std::filesystem::path cachedImageFilePath(std::string_view url, std::string_view key);

// True only with an address to name the file by, and the file there.
bool hasHeadImageFile(const FriendInfo* info);
bool hasHeadImageFileForUser(std::string_view userName, std::string_view url);
bool hasLargeHeadImageFile(const FriendInfo* info);
bool hasCachedImageFile(std::string_view url, std::string_view key);

// Replace any earlier file of the name in ACCOUNT's folder (the one that
// asked for the picture; nothing is written once another one signed in);
// variant writes a second file per owner (the name with "1" appended).
void saveHeadImageFile(const FriendInfo& info, const void* bytes, int32_t length, bool variant,
    const platform::UserHandle& account);
void saveLargeHeadImageFile(const FriendInfo& info, const void* bytes, int32_t length, bool variant,
    const platform::UserHandle& account);
void saveCachedImageFile(std::string_view url, std::string_view key, const void* bytes, int32_t length,
    const platform::UserHandle& account);
// Removes the file; writes the data in its place when there is any.
void replaceDocumentFile(std::string_view data, std::string_view name, const platform::UserHandle& account);

// GET with the application's User-Agent, 30 s; only a 200 reply of more
// than 2 bytes is kept, in ACCOUNT's folder. Blocks the calling thread.
bool downloadImageToCache(std::string_view url, std::string_view key, const platform::UserHandle& account);

// The network of the downloads (default: the HTTP client); tests set their own.
using ImageDownloader = std::function<platform::HttpReply(const platform::HttpRequest&)>;
void setImageDownloader(ImageDownloader downloader);
// GET of a head, album or group picture: only from the service's own hosts
// (an address of any other host fails with nothing asked of it) and under
// the media size cap.
platform::HttpReply downloadImage(std::string_view url);

}
