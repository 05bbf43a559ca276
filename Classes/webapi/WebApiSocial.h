// Request functions of the service's social endpoints: user and friend
// information, friend requests and settings, complaints, gifts received,
// photo albums, scenes, location and the map conversion, the numbers
// directory, the traceless check, the upload setting and the share texts.
//
// Each signs, sends one blocking request and interprets or hands back the
// reply; call them on worker threads. List replies come back read
// (SocialReplies.h): gifts, album pictures, scenes, and the friend list
// through the roster's reader.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/webapi/ReplyRecords.h"
#include "Classes/webapi/SocialReplies.h"

#include "platform/foundation/UserHandle.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

// The extra values of a profile: growth (stranger lookup only), charm,
// tyrant and stars ("0" when empty), audio and video price (empty when
// empty).
struct WebUserExtras {
    std::string growth, charm, tyrant, stars, audioPrice, videoPrice;
};

// --- users and friends
// One page of the friend list read by `reader` (the installed one unless
// given) as list type 0; nullopt when no reply came.
std::optional<FriendInfoListPage> fetchFriendInfoList(int offset, int limit, const FriendInfoListReader& reader = {});
// What the stranger lookup's reply said ("404": no such user).
struct StrangerLookupStatus {
    bool replied { false };
    std::string retVal;
    std::string msg;
};
// Fills the record with the peer's profile; false, record untouched, when
// there is no reply or "<retVal>" in "<result>" is not "0".
// addressBookName (the peer's name in the phone's address book, may be
// empty) wins over the service's name.
bool fetchStrangerInfo(const std::string& peer, FriendInfo& record, const std::string& addressBookName, WebUserExtras& extras,
    StrangerLookupStatus* status = nullptr);
// "user/findfriend_api.php" for an account or a user number: the reply;
// nullopt when none came.
std::optional<std::string> findFriend(const std::string& number);
// Fills the record with the profile of the own account or another user;
// false, nothing changed, when there is no reply or "<retVal>" is not 0. For
// the own account the settings record's phoneBound (only upwards) and isMale
// follow the reply, written through ACCOUNT (the account whose work asked).
bool fetchUserInfo(const std::string& user, FriendInfo& record, WebUserExtras& extras, const platform::UserHandle& account);
// An empty or "未命名" display name becomes the nickname, else the user id.
void fillEmptyDisplayName(FriendInfo* record);
// nullopt, without a request, for an empty id.
std::optional<std::string> fetchUserNameById(const std::string& userId);
// ACCOUNT: the one that asks (its handle taken where the request was made),
// which remembers the request. False when the service did not answer (see
// httpGetReply).
bool sendFriendRequest(const std::string& peer, const std::string& source, int fromSearchFlag, return_val& reply,
    const platform::UserHandle& account);
// The friend requests the signed-in account sent (sendFriendRequest keeps
// them in the user defaults, the last 500): the service's report that a
// user accepted is honoured only for one of them, so nobody can make
// themselves a friend by sending an acceptance nobody asked for. Written
// through ACCOUNT: nothing once another account has signed in.
void rememberFriendRequestSent(const std::string& peer, const platform::UserHandle& account);
bool friendRequestWasSent(const std::string& peer);
// The request to PEER was answered: forgotten in ACCOUNT's defaults (the
// account that received the answer), nothing once another has signed in.
void forgetFriendRequestSent(const std::string& peer, const platform::UserHandle& account);
// The three setters below give whether the service answered (its own
// words came: no time-out, no closed connection).
// command "add" or "remove".
bool setBlacklist(const std::string& peer, const std::string& command, return_val& reply);
// tail: items built with bracketedTailItem("data", ...).
bool setBuddy(const std::string& tail, return_val& reply);
bool setFriendRemark(const std::string& peer, const std::string& remark, return_val& reply);
// False when the service did not answer (see httpGetReply).
bool reportUser(const std::string& peer, const std::string& reason, return_val& reply);
void checkTracelessAllowed(const std::string& peer, return_val& reply);
// False when the service did not answer (see httpGetReply).
bool saveUserSettings(const std::string& value, return_val& reply);

// --- gifts received (empty without a reply), asked as ACCOUNT: nothing is
// asked once another account has signed in.
std::vector<Gift> fetchGiftPage(const std::string& peer, int offset, int limit, const platform::UserHandle& account);
std::vector<Gift> fetchAllGifts(const std::string& peer, const platform::UserHandle& account);

// --- photo albums
// The pictures of the reply, or of the last good reply kept for that peer;
// nullopt when there is neither. Asked as ACCOUNT and the reply kept for
// it (nothing asked or kept once another one signed in).
std::optional<std::vector<FriendPic>> fetchAlbumList(const std::string& peer, const platform::UserHandle& account);
// The list as it came, asked as ACCOUNT (nothing once another one signed in).
std::optional<std::string> fetchAlbumListXml(const std::string& peer, const platform::UserHandle& account);
// The album's changes: true when the service answered with its result code
// (REPLY then holds it), false when nothing is known of the request.
bool deletePhotos(const std::string& photoId, return_val& reply);
// kind "fower" (praise) or "egg".
std::optional<std::string> praisePhoto(int64_t photoId, const std::string& kind);
bool sortAlbumPhotos(const std::string& tail, return_val& reply);
bool editPhotoDescription(const std::string& description, return_val& reply, const std::string& photoId);

// --- scenes, location, map
// Fills result["retVal"] and result["msg"]; the scenes of the reply (or of
// the last good one) when "<retVal>" is "0" or "403", else nullopt. The
// reply is kept for ACCOUNT, the one that asks.
std::optional<std::vector<SceneRecord>> fetchSceneList(std::map<std::string, std::string>& result,
    const platform::UserHandle& account);
void leaveScene(return_val& reply);
// The scene's background and tips when "<retVal>" is "0" or "200".
std::optional<SceneInfo> fetchSceneInfo(int64_t sceneId);
// False when the service did not answer (see httpGetReply).
bool setSceneVisibility(bool hidden, return_val& reply);
std::optional<std::string> reportLocation(double latitude, double longitude);
std::optional<std::string> convertToMapCoordinates(double latitude, double longitude);

// --- numbers directory (nullopt for an empty city or key, or no reply)
std::optional<std::string> fetchBusinesses(const std::string& city);
std::optional<std::string> fetchHotCities();
std::optional<std::string> searchBusinesses(const std::string& city, const std::string& key, int limit, int offset);

// "get_money/Smstauslist_api.asp": an SMS invitation to number was sent
// (success) or failed; ismoney 1 when it came from the recharge page. The
// reply is not read.
void reportInvitation(const std::string& number, bool fromPayView, bool success);
// The text of an SMS invitation: the stored share texts ("sms_msg" and
// "short_link"), else the built-in text with the download site and the
// Base64 of the account.
std::string smsInvitationText(const std::string& ownAccount);

// --- share texts, kept in the Documents file "CustomWeiXin"
using ShareTexts = std::map<std::string, std::string>;
// Refreshes the stored texts when they are an hour old or missing; returns
// what is stored afterwards. They are kept for ACCOUNT, the one that asks.
std::optional<ShareTexts> refreshShareTexts(const platform::UserHandle& account);
std::optional<ShareTexts> loadShareTexts();
bool saveShareTexts(const ShareTexts& texts, const platform::UserHandle& account);

}
