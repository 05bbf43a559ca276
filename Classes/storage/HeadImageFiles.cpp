/*
 * Names picture files by an MD5 over two texts, and looks for, writes or downloads them under
 * those names. Paths, existence checks and saves share the same name functions, which is what lets
 * a saved picture be found again. Writes go to the folder of the account passed in, while path and
 * existence checks take no account. Downloads go through a replaceable downloader that has a mutex
 * of its own.
 */
#include "Classes/storage/HeadImageFiles.h"

#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/DocumentFiles.h"
#include "Classes/webapi/ServiceHosts.h"
#include "platform/foundation/Log.h"

#include <mutex>

namespace murrex {

namespace {

// Joins the two texts with a hyphen before hashing: "anna" and "u1" hash as "anna-u1". The order
// counts, so swapping the two gives another file name.
std::string ownerDigest(std::string_view owner, std::string_view url)
{
    std::string text;
    text.reserve(owner.size() + 1 + url.size());
    text.append(owner).append("-").append(url);
    return md5HexString(text);
}

std::mutex g_downloaderMutex;
ImageDownloader g_downloader;

bool writeImageFile(std::string name, const void* bytes, int32_t length, bool variant, const platform::UserHandle& account)
{
    // Must come before the cast below, which would turn a negative length into a huge size.
    if (!bytes || length < 0)
        return false;
    // The suffix follows the finished hash, so the variant's name has 33 characters and lies
    // beside the plain file.
    if (variant)
        name += "1";
    return writeDocumentFile(bytes, static_cast<size_t>(length), name, account);
}

}

std::string headImageFileName(const FriendInfo* info)
{
    // A missing record still gets a valid name, the MD5 of the empty text; hasHeadImageFile turns
    // null away itself and never looks for that file.
    if (!info)
        return md5HexString("");
    return ownerDigest(fixedText(info->username), fixedText(info->faceUrl));
}

std::string headImageFileNameForUser(std::string_view userName, std::string_view url)
{
    if (url.empty())
        return md5HexString("");
    return ownerDigest(userName, url);
}

std::string largeHeadImageFileName(const FriendInfo& info)
{
    return ownerDigest(fixedText(info.username), fixedText(info.largeUrl));
}

std::string largeHeadImageFileNameOf(std::string_view url)
{
    std::string account;
    {
        std::lock_guard lock(globalSettingsMutex());
        account = fixedString(g_settings.account);
    }
    return ownerDigest(account, url);
}

std::string cacheImageFileName(std::string_view url, std::string_view key)
{
    return ownerDigest(url, key);
}

std::filesystem::path headImageFilePath(const FriendInfo* info)
{
    return documentFilePath(headImageFileName(info));
}

std::filesystem::path headImageFilePathForUser(std::string_view userName, std::string_view url)
{
    return documentFilePath(headImageFileNameForUser(userName, url));
}

std::filesystem::path cachedImageFilePath(std::string_view url, std::string_view key)
{
    return documentFilePath(cacheImageFileName(url, key));
}

bool hasHeadImageFile(const FriendInfo* info)
{
    // The first byte tells whether there is an address at all; without one the answer is false and
    // the disk is not asked.
    return info && info->faceUrl[0] && documentFileExists(headImageFileName(info));
}

bool hasHeadImageFileForUser(std::string_view userName, std::string_view url)
{
    return !url.empty() && documentFileExists(headImageFileNameForUser(userName, url));
}

bool hasLargeHeadImageFile(const FriendInfo* info)
{
    return info && info->largeUrl[0] && documentFileExists(largeHeadImageFileName(*info));
}

bool hasCachedImageFile(std::string_view url, std::string_view key)
{
    return url.data() && documentFileExists(cacheImageFileName(url, key));
}

void saveHeadImageFile(const FriendInfo& info, const void* bytes, int32_t length, bool variant, const platform::UserHandle& account)
{
    writeImageFile(headImageFileName(&info), bytes, length, variant, account);
}

void saveLargeHeadImageFile(const FriendInfo& info, const void* bytes, int32_t length, bool variant, const platform::UserHandle& account)
{
    writeImageFile(largeHeadImageFileName(info), bytes, length, variant, account);
}

void saveCachedImageFile(std::string_view url, std::string_view key, const void* bytes, int32_t length, const platform::UserHandle& account)
{
    writeImageFile(cacheImageFileName(url, key), bytes, length, false, account);
}

void replaceDocumentFile(std::string_view data, std::string_view name, const platform::UserHandle& account)
{
    // A failed removal ends the call with nothing written. With empty data the removal is the
    // whole work, so this also serves to delete a file.
    if (!account.removeFile(documentFilePathIn(account.folder(), name)))
        return;
    if (!data.empty())
        writeDocumentFile(data.data(), data.size(), name, account);
}

void setImageDownloader(ImageDownloader downloader)
{
    std::lock_guard lock(g_downloaderMutex);
    g_downloader = std::move(downloader);
}

platform::HttpReply downloadImage(std::string_view url)
{
    // Anybody sets their own head address through their profile: only the
    // service's own hosts are asked (at every redirection too), and never
    // for more than a chat picture may weigh.
    ImageDownloader downloader;
    {
        // Copied out so that the blocking request runs without the mutex and setImageDownloader
        // need not wait for it.
        std::lock_guard lock(g_downloaderMutex);
        downloader = g_downloader;
    }
    // An address of another host never reaches the downloader that was set; it takes the same way
    // as when none is set.
    if (downloader && isServiceMediaAddress(url))
        return downloader(serviceMediaRequest(url));
    return fetchServiceMedia(url);
}

bool downloadImageToCache(std::string_view url, std::string_view key, const platform::UserHandle& account)
{
    platform::HttpReply reply = downloadImage(url);
    // The smallest body kept has 3 bytes. A refused reply returns before the write, so an earlier
    // file of that name stays.
    if (!reply.transportOk() || reply.status != 200 || reply.body.size() <= 2)
        return false;
    return writeImageFile(cacheImageFileName(url, key), reply.body.data(), static_cast<int32_t>(reply.body.size()), false, account);
}

}
