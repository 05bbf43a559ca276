#include "Classes/storage/HeadImages.h"

#include "Classes/storage/HeadImageFiles.h"
#include "Classes/webapi/DocumentFiles.h"
#include "Classes/webapi/PhoneNumber.h"
#include "platform/device/AddressBook.h"

#include <algorithm>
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
// frame; the default head stands in until then, and for a file broken past
// its header.
platform::ui::Image defaultHead(const FriendInfo& info)
{
    return platform::ui::Image::named(info.username[0] == 'c' ? kDefaultGroupHead : kDefaultUserHead);
}

platform::ui::Image documentImageWhenDrawn(const std::string& name, const platform::ui::Image& standIn)
{
    if (!documentFileExists(name))
        return {};
    return platform::ui::Image::fromFileWhenDrawn(documentFilePath(name), standIn);
}

platform::ui::Image contactPhotoWhenDrawn(std::string_view number, const platform::ui::Image& standIn)
{
    auto data = contactPhotoData(number);
    return data ? platform::ui::Image::fromDataWhenDrawn(std::move(*data), 1.0, standIn) : platform::ui::Image();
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
    const platform::ui::Image fallback = defaultHead(*info);
    platform::ui::Image image = documentImageWhenDrawn(headImageFileName(info), fallback);
    if (!image)
        image = contactPhotoWhenDrawn(fixedText(info->username), fallback);
    return image ? image : fallback;
}

platform::ui::Image loadHeadImageWithAddressBook(const FriendInfo* info, const platform::AddressBook& addressBook)
{
    if (!info)
        return platform::ui::Image::named(kDefaultUserHead);
    const platform::ui::Image fallback = defaultHead(*info);
    platform::ui::Image image = documentImageWhenDrawn(headImageFileName(info), fallback);
    if (!image) {
        const std::string number = normalizePhoneNumber(fixedText(info->username));
        for (const platform::Person& person : number.empty() ? std::vector<platform::Person> {} : addressBook.allPeople()) {
            if (person.photo.empty())
                continue;
            const bool hasNumber = std::ranges::any_of(person.phones, [&](const platform::LabeledValue& phone) { return normalizePhoneNumber(phone.value) == number; });
            if (hasNumber && (image = platform::ui::Image::fromDataWhenDrawn(person.photo, 1.0, fallback)))
                break;
        }
    }
    return image ? image : fallback;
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

bool downloadLargeHeadImage(const FriendInfo& info)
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
    saveLargeHeadImageFile(info, png->data(), static_cast<int32_t>(png->size()), false);
    return true;
}

}
