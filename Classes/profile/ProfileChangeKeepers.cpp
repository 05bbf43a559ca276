// What the profile's screens keep of the answers to the kept changes of
// ProfileChanges.h: each goes to the screen that owns its files.
#include "Classes/profile/ProfileChanges.h"

#include "Classes/profile/PhotoAlbumAddViewController.h"
#include "Classes/profile/PhotoAlbumViewController.h"
#include "Classes/profile/PickerBind.h"

namespace murrex {

// Hands the network and storage steps of the logged profile changes on to the screen classes that
// do them, so that ProfileChanges.cpp calls plain functions and includes none of those classes.
// Arguments and results pass through unchanged, so what an empty optional or false means is
// decided in the class called.
std::optional<std::string> uploadHeadPicture(const std::string& jpeg) { return PickerBind::uploadHead(jpeg); }

std::pair<bool, std::optional<std::string>> keepUploadedHead(
    const std::optional<std::string>& reply, const std::string& jpeg, const platform::UserHandle& account)
{
    return PickerBind::keepUploadedHead(reply, jpeg, account);
}

std::optional<AlbumMap> keepAlbumDeletion(const std::string& photoId, const std::string& thumbUrl, const platform::UserHandle& account)
{
    return PhotoAlbumViewController::keepDeletion(photoId, thumbUrl, account);
}

// False is not lost: sendDescription then marks the taken change to be kept at the account's
// sign-in.
bool keepAlbumDescription(const std::string& photoId, const std::string& text, const platform::UserHandle& account)
{
    return PhotoAlbumAddViewController::keepDescription(photoId, text, account);
}

std::optional<AlbumMap> storeUploadedAlbumPhoto(
    const std::string& reply, const std::string& jpeg, const std::string& description, const platform::UserHandle& account)
{
    return PhotoAlbumAddViewController::storeUploadedPhoto(reply, jpeg, description, account);
}

}
