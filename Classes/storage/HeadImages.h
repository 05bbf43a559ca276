// Head images as pictures: the stored file first, then the address-book
// photo of the user's number, then the built-in default picture of a user
// or a group. Also the large head image, fetched and redrawn as a rounded
// 600 x 600 PNG.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/webapi/ImageHelpers.h" // roundedImagePngData
#include "platform/foundation/UserHandle.h"
#include "platform/ui/Image.h"

namespace murrex::platform {
class AddressBook;
}

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace murrex {

// The encoded photo of the address-book contact with that number, or none.
// Set by the address-book list when it has loaded.
using ContactPhotoLookup = std::function<std::optional<std::string>(std::string_view number)>;
void setContactPhotoLookup(ContactPhotoLookup lookup);
std::optional<std::string> contactPhotoData(std::string_view number);

// Never null: falls back to "head_murrex_normal", or "cluster_default_head"
// for a group (a user name beginning with "c").
platform::ui::Image loadHeadImage(const FriendInfo* info);
// The same, with the photo looked up in an address book the caller opened
// once for many users (numbers compared in their normal form).
platform::ui::Image loadHeadImageWithAddressBook(const FriendInfo* info, const platform::AddressBook& addressBook);
platform::ui::Image contactPhotoOrDefaultHead(std::string_view number);
// These may be null.
platform::ui::Image loadHeadImageOrContactPhoto(const FriendInfo& info);
platform::ui::Image loadHeadImageFile(const FriendInfo& info);
platform::ui::Image loadLargeHeadImage(const FriendInfo& info);
platform::ui::Image loadCachedImageFile(std::string_view url, std::string_view key);

// Fetches the large head image (or, on an empty reply, takes the address-book
// photo), redraws it as a 600 x 600 PNG with corners of radius 8 and stores
// it in ACCOUNT's folder (the one whose screen asked; nothing is stored once
// another one signed in). Blocks the calling thread.
bool downloadLargeHeadImage(const FriendInfo& info, const platform::UserHandle& account);

}
