// The own profile's and album's changes kept in the account's log until the
// service answers (ChangeLog.h, AccountChange.h): a field of the name card
// (the nickname, sex, birthday, city, signature), the head picture, a
// photo's deletion, description and upload, and the album's order.
//
// Each is written into the log of the account that asked at the user's act,
// with what its request needs, and sent on the one queue of changes in the
// order asked. A newer change of the same thing (the nickname again, the
// order again, the same photo's description) rewrites the entry. A picture
// that goes up (the head, a photo) is kept in the account's folder under
// "PendingUploads/" until its answer comes, so that the next sign-in can
// send it again; the answer, taken or refused, removes it.
//
// The service's answer erases the entry; an answer that it already holds
// the change (a deletion of a photo it no longer has, a photo upload it
// already took under the same token) is the change done. No answer (a
// time-out, a closed connection, the app's end, a switch of account) leaves
// the entry for the account's next sign-in, and the screen shows the change
// as waiting (kChangeWaitingText), not undone. An answer taken while
// another account is in use is kept in the asking account's own files where
// they can be written then (the nickname and sex in its settings copy);
// else it stays in that account's log marked answered, with what the reply
// brought (keepAnswerForLater), and its next sign-in keeps it in the
// account's files without asking the service again.
#pragma once

#include "Classes/profile/PhotoAlbumStore.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/ReplyRecords.h"

#include "platform/foundation/UserHandle.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

inline constexpr const char* kProfileFieldChange = "profile-field";
inline constexpr const char* kHeadPictureChange = "head-picture";
inline constexpr const char* kAlbumDeletionChange = "album-deletion";
inline constexpr const char* kAlbumOrderChange = "album-order";
inline constexpr const char* kAlbumDescriptionChange = "album-description";
inline constexpr const char* kAlbumUploadChange = "album-upload";
// The folder of the account's pictures waiting for their upload's answer.
inline constexpr const char* kPendingUploadsFolder = "PendingUploads";

// The album upload's form boundary.
inline constexpr const char* kAlbumUploadBoundary = "AaB03x";

// What the profile's screens keep of an answer the service took, and the
// head's upload: the screens own those files, this log only sends
// (ProfileChangeKeepers.cpp hands each to its screen).
std::optional<std::string> uploadHeadPicture(const std::string& jpeg);
std::pair<bool, std::optional<std::string>> keepUploadedHead(
    const std::optional<std::string>& reply, const std::string& jpeg, const platform::UserHandle& account);
std::optional<AlbumMap> keepAlbumDeletion(const std::string& photoId, const std::string& thumbUrl, const platform::UserHandle& account);
bool keepAlbumDescription(const std::string& photoId, const std::string& text, const platform::UserHandle& account);
std::optional<AlbumMap> storeUploadedAlbumPhoto(
    const std::string& reply, const std::string& jpeg, const std::string& description, const platform::UserHandle& account);

// The senders of the kinds above for the replay at a sign-in; done once, at
// start-up (again: it only replaces them).
void registerProfileChangeKinds();

// An answer the service took to ENTRY while ACCOUNT is not in use, called
// from the change's keeping step: the entry stays in the account's log
// marked answered, with ANSWER among its arguments, and the account's next
// sign-in keeps it through the kind's keeper, asking nothing
// (keepTakenChangeForSignIn).
void keepAnswerForLater(const platform::UserHandle& account, const LoggedChange& entry,
    const std::map<std::string, std::string>& answer = {});

// The outcome of a reply read by httpGetReply (ANSWERED its result).
ChangeOutcome profileReplyOutcome(bool answered, const return_val& reply);

// ---- the name card's fields

// A field FIELD ("truename", "sexes", "birthday", "address", "sign") set to
// VALUE now (main thread): logged, sent; on the main thread the value the
// service took is kept for the asking account (keepProfileField), then
// KEEP tells the screen.
using ProfileKeep = std::function<void(ChangeOutcome, const platform::UserHandle&)>;
void runProfileFieldChange(const std::string& field, const std::string& value, ProfileKeep keep);
// The value of FIELD waiting in ACCOUNT's log for its answer.
std::optional<std::string> waitingProfileField(const platform::UserHandle& account, const std::string& field);
// The value the service took of FIELD, kept in ACCOUNT's files.
bool keepProfileField(const std::string& field, const std::string& value, const platform::UserHandle& account);

// ---- the head picture

// A head picture uploaded now (main thread): logged; MAKEJPEG makes it
// small on a worker at once and it is kept in the account's folder; sent on
// the queue of changes; KEEP(ok, message, outcome, account) on the main
// thread once answered.
using HeadKeep = std::function<void(bool ok, const std::optional<std::string>& message, ChangeOutcome, const platform::UserHandle&)>;
void runHeadPictureChange(std::function<std::optional<std::string>()> makeJpeg, HeadKeep keep);

// ---- the album

// Requests the album's changes send (worker thread); each gives whether the
// service answered (false: nothing is known) and fills REPLY.
using AlbumRemoveRequest = std::function<bool(const std::string& photoId, return_val& reply)>;
using AlbumSortRequest = std::function<bool(const std::string& order, return_val& reply)>;
using AlbumEditRequest = std::function<bool(const std::string& description, return_val& reply, const std::string& photoId)>;
// The JPEG, its description and the upload's token; the reply text.
using AlbumUploadRequest
    = std::function<std::optional<std::string>(const std::string& jpeg, const std::string& description, const std::string& token)>;
// The service's upload of a photo (a worker of the change queue).
std::optional<std::string> uploadAlbumPhoto(const std::string& jpeg, const std::string& description, const std::string& token);
struct AlbumChangeRequests {
    AlbumRemoveRequest remove;
    AlbumSortRequest sort;
    AlbumEditRequest editDescription;
    AlbumUploadRequest upload;
    static AlbumChangeRequests service();
};

// The deletion of the photo PHOTOID (thumbnail THUMB) asked now. KEEP gets
// the map kept when the album's files changed.
using AlbumKeep = std::function<void(ChangeOutcome, const std::optional<AlbumMap>& kept, const platform::UserHandle&)>;
void runAlbumDeletion(AlbumRemoveRequest remove, const std::string& photoId, const std::string& thumb, AlbumKeep keep);
// The photos whose deletion waits in ACCOUNT's log.
std::vector<std::string> waitingAlbumDeletions(const platform::UserHandle& account);
// MAP (a list the service sent) as ACCOUNT's waiting changes leave it: a
// list download brings back no photo whose deletion has still to reach the
// service, and shows a waiting order (its photos first, in its order, the
// others after, as the service sorts) and waiting descriptions.
void showWaitingAlbumChanges(AlbumMap& map, const platform::UserHandle& account);
// The album's order ORDER ("&ids[<id>]=<place>"...) of the photos IDS asked
// now.
void runAlbumOrder(AlbumSortRequest sort, const std::string& order, const std::vector<std::string>& ids, AlbumKeep keep);
// A photo's description asked now.
void runAlbumDescription(AlbumEditRequest edit, const std::string& photoId, const std::string& text, ProfileKeep keep);
// A photo uploaded now: MAKEJPEG (on a worker at once) gives the JPEG, kept
// in the account's folder until answered. KEEP gets the JPEG, the
// reply and the map kept when the album took it.
using UploadKeep = std::function<void(const std::optional<std::string>& jpeg, const std::optional<std::string>& reply,
    const std::optional<AlbumMap>& stored, ChangeOutcome, const platform::UserHandle&)>;
void runAlbumUpload(AlbumUploadRequest upload, std::function<std::optional<std::string>()> makeJpeg, const std::string& description,
    UploadKeep keep);

}
