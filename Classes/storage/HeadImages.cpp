#include "Classes/storage/HeadImages.h"

#include "Classes/storage/HeadImageFiles.h"
#include "Classes/webapi/DocumentFiles.h"
#include "Classes/webapi/PhoneNumber.h"
#include "platform/device/AddressBook.h"
#include "platform/ui/KeptImages.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>

namespace murrex {

namespace {

constexpr const char* kDefaultUserHead = "head_murrex_normal";
constexpr const char* kDefaultGroupHead = "cluster_default_head";

std::mutex g_lookupMutex;
ContactPhotoLookup g_contactPhoto;

}

std::optional<std::string> contactPhotoData(std::string_view number)
{
    ContactPhotoLookup lookup;
    {
        std::lock_guard lock(g_lookupMutex);
        lookup = g_contactPhoto;
    }
    if (!lookup || number.empty())
        return std::nullopt;
    return lookup(number);
}

namespace {

platform::ui::Image contactPhoto(std::string_view number)
{
    auto data = contactPhotoData(number);
    return data ? platform::ui::Image::fromData(*data) : platform::ui::Image();
}

platform::ui::Image documentImage(const std::string& name)
{
    if (!documentFileExists(name))
        return {};
    return platform::ui::Image::fromFile(documentFilePath(name));
}

// A head shown in a list or a chat is decoded after the screen's first
// frame; the default head stands in until then.
platform::ui::Image defaultHead(const FriendInfo& info)
{
    return platform::ui::Image::named(info.username[0] == 'c' ? kDefaultGroupHead : kDefaultUserHead);
}

// The head pictures handed to the screen, kept so that the same head is
// decoded once. A file is known by its path, modification time and size, a
// contact photo by its number and bytes.
platform::ui::Image keptHead(const std::string& key, const std::function<platform::ui::Image()>& make)
{
    // Never destroyed: screens may still draw them while the program ends.
    static auto& kept = *new platform::ui::KeptImages(64);
    return kept.get(key, make);
}

platform::ui::Image photoWhenDrawn(std::string_view number, std::string bytes, const platform::ui::Image& standIn)
{
    const std::string key = "photo\n" + std::string(number) + "\n" + platform::ui::KeptImages::bytesKey(bytes) + "\n" + standIn.name();
    return keptHead(key, [&] { return platform::ui::Image::fromDataWhenDrawn(std::move(bytes), 1.0, standIn); });
}

// The stored head file of a user, decoded when drawn. A file broken past
// its header shows the stand-in: the contact photo, else the default head.
platform::ui::Image headFileWhenDrawn(const std::string& name, const platform::ui::Image& standIn)
{
    // The file's key reads its time and size: no file, no key and no head.
    const auto path = documentFilePath(name);
    std::string key = platform::ui::KeptImages::fileKey(path);
    if (key.empty())
        return {};
    // The stand-in by its name, else as the very picture (a kept photo: the
    // kept head holds it, so no other picture can take its address).
    key += "\n" + (!standIn.name().empty() ? standIn.name() : std::to_string(reinterpret_cast<uintptr_t>(standIn.impl())));
    return keptHead(key, [&] { return platform::ui::Image::fromFileWhenDrawn(path, standIn); });
}

platform::ui::Image contactPhotoWhenDrawn(std::string_view number, const platform::ui::Image& standIn)
{
    auto data = contactPhotoData(number);
    return data ? photoWhenDrawn(number, std::move(*data), standIn) : platform::ui::Image();
}

// A user's head: the stored file, else the contact photo (which also stands
// in for a file broken past its header), else the default head.
platform::ui::Image headWhenDrawn(const FriendInfo& info, const platform::ui::Image& photo)
{
    const platform::ui::Image fallback = photo ? photo : defaultHead(info);
    platform::ui::Image image = headFileWhenDrawn(headImageFileName(&info), fallback);
    return image ? image : fallback;
}

}

void setContactPhotoLookup(ContactPhotoLookup lookup)
{
    std::lock_guard lock(g_lookupMutex);
    g_contactPhoto = std::move(lookup);
}

platform::ui::Image loadHeadImage(const FriendInfo* info)
{
    if (!info)
        return platform::ui::Image::named(kDefaultUserHead);
    return headWhenDrawn(*info, contactPhotoWhenDrawn(fixedText(info->username), defaultHead(*info)));
}

platform::ui::Image loadHeadImageWithAddressBook(const FriendInfo* info, const platform::AddressBook& addressBook)
{
    if (!info)
        return platform::ui::Image::named(kDefaultUserHead);
    const platform::ui::Image fallback = defaultHead(*info);
    platform::ui::Image photo;
    const std::string number = normalizePhoneNumber(fixedText(info->username));
    for (const platform::Person& person : number.empty() ? std::vector<platform::Person> {} : addressBook.allPeople()) {
        if (person.photo.empty())
            continue;
        const bool hasNumber = std::ranges::any_of(person.phones, [&](const platform::LabeledValue& phone) { return normalizePhoneNumber(phone.value) == number; });
        if (hasNumber && (photo = photoWhenDrawn(number, person.photo, fallback)))
            break;
    }
    return headWhenDrawn(*info, photo);
}

platform::ui::Image contactPhotoOrDefaultHead(std::string_view number)
{
    const platform::ui::Image fallback = platform::ui::Image::named(kDefaultUserHead);
    platform::ui::Image image = contactPhotoWhenDrawn(number, fallback);
    return image ? image : fallback;
}

platform::ui::Image loadHeadImageOrContactPhoto(const FriendInfo& info)
{
    platform::ui::Image image = loadHeadImageFile(info);
    return image ? image : contactPhoto(fixedText(info.username));
}

platform::ui::Image loadHeadImageFile(const FriendInfo& info)
{
    return documentImage(headImageFileName(&info));
}

platform::ui::Image loadLargeHeadImage(const FriendInfo& info)
{
    platform::ui::Image image = documentImage(largeHeadImageFileName(info));
    return image ? image : contactPhoto(fixedText(info.username));
}

platform::ui::Image loadCachedImageFile(std::string_view url, std::string_view key)
{
    return documentImage(cacheImageFileName(url, key));
}

bool downloadLargeHeadImage(const FriendInfo& info, const platform::UserHandle& account)
{
    platform::HttpReply reply = downloadImage(fixedText(info.largeUrl));
    if (!reply.transportOk() || reply.status != 200)
        return false;
    std::optional<std::string> source;
    if (!reply.body.empty())
        source = std::move(reply.body);
    else
        source = contactPhotoData(fixedText(info.username));
    if (!source || source->empty())
        return false;
    auto png = roundedImagePngData(*source, true, 600, 600);
    if (!png || png->size() <= 2)
        return false;
    saveLargeHeadImageFile(info, png->data(), static_cast<int32_t>(png->size()), false, account);
    return account.inUse();
}

}
