// The own profile's and album's changes kept in the log.
#include "Classes/profile/ProfileChanges.h"

#include "Classes/common/FixedText.h"
#include "Classes/friends/FriendsNotificationNames.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/Preferences.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/webapi/XmlReply.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/File.h"
#include "platform/foundation/FileWriter.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <random>
#include <sstream>

namespace murrex {

namespace {

// Carries the account's profile and album edits to the service and keeps what it accepts. A run
// function writes the change to the account's log, then passes the entry to a send function, which
// gives sendLoggedChange three steps: ask the service, judge the answer as Taken, Refused or
// Unknown, and keep the result. Entries still in the log go through the same send functions by the
// kinds registered here. A change taken while another account is in use is marked in the log, and
// a second set of registered keepers finishes it at sign-in. Pictures wait in a folder of the
// account until no entry names them.
std::string argument(const LoggedChange& entry, const char* name)
{
    auto it = entry.arguments.find(name);
    return it == entry.arguments.end() ? std::string() : it->second;
}

// The subject is the key by which waitingChange finds an entry. With the field or photo id in it,
// a waiting "profile:birthday" is apart from "profile:address", and the descriptions of two photos
// do not meet.
std::string fieldSubject(const std::string& field) { return "profile:" + field; }
std::string deletionSubject(const std::string& photoId) { return "album-deletion:" + photoId; }
std::string descriptionSubject(const std::string& photoId) { return "album-description:" + photoId; }

// A name no other waiting picture has: the token of an upload and its file.
std::string freshToken()
{
    // The counter keeps names apart within one run, and the random digits keep them apart from
    // names left by earlier runs. The hex setting also holds for the counter, so the tenth token
    // of a run ends in "-a".
    static std::atomic<uint64_t> counter { 0 };
    std::random_device random;
    std::ostringstream out;
    out << std::hex << random() << random() << "-" << ++counter;
    return out.str();
}

std::filesystem::path pendingPath(const platform::UserHandle& account, const std::string& file)
{
    return account.folder() / kPendingUploadsFolder / file;
}

// The picture waiting for its answer, written into ACCOUNT's own folder
// (whether or not it is in use) and on the disk before its request goes.
bool keepPendingPicture(const platform::UserHandle& account, const std::string& file, const std::string& jpeg)
{
    // The write is only queued inside writeOwn, so true from it does not yet mean that the picture
    // is on the disk. The flush settles that, and the result is true only when both succeed.
    const bool kept = account.writeOwn("a picture waiting for its upload", [&] {
        platform::writeFileLater(pendingPath(account, file), jpeg, 0600, platform::MakeFolder::Yes);
        return true;
    });
    return kept && platform::flushFileWriter();
}

// The picture of an upload asked now, made by MAKEJPEG on a worker at once
// (not after the changes asked before it) and kept in ACCOUNT's folder as
// FILE, so that the app's end before its turn on the queue still leaves it
// for the next sign-in; the upload's request waits for it.
std::function<std::optional<std::string>()> pictureMadeNow(const platform::UserHandle& account, const std::string& file,
    std::function<std::optional<std::string>()> makeJpeg)
{
    // A promise can only be moved, so it is held by a shared pointer to let the worker's closure
    // be copied. The shared future does the same for the returned function, which std::function
    // requires to be copyable.
    auto made = std::make_shared<std::promise<std::optional<std::string>>>();
    std::shared_future<std::optional<std::string>> picture = made->get_future().share();
    platform::DispatchQueue::global().async([made, account, file, makeJpeg = std::move(makeJpeg)] {
        std::optional<std::string> jpeg = makeJpeg ? makeJpeg() : std::nullopt;
        // A failed write is only logged: the bytes still reach the request through the promise, so
        // this run can upload them. What is lost is the copy that a later run would read.
        if (jpeg && !jpeg->empty() && !keepPendingPicture(account, file, *jpeg))
            platform::logError("profile", "a picture waiting for its upload could not be kept: " + file);
        // Set after the file has been written, because the request blocks on this value and so
        // cannot leave before the picture is kept. A picture that could not be made passes on as
        // nullopt, which the upload's judge turns into Refused.
        made->set_value(std::move(jpeg));
    });
    // Blocks the caller until the worker is done, so it belongs in the request step and not on the
    // main thread.
    return [picture] { return picture.get(); };
}

void removePendingPicture(const platform::UserHandle& account, const std::string& file)
{
    // An entry without a "file" argument gives an empty name here, and the path would then be the
    // folder of waiting pictures itself.
    if (file.empty())
        return;
    account.writeOwn("a picture answered", [&] {
        platform::removeFileLater(pendingPath(account, file));
        return true;
    });
}

// The picture goes once no entry of SUBJECT names it any more (answered, or
// rewritten by a newer picture); one whose answer waits in the log for the
// account's sign-in stays until it is kept.
void dropPendingPicture(const platform::UserHandle& account, const std::string& subject, const std::string& file)
{
    // The name is compared, not just the subject: if the entry now names head-B.jpg, then
    // head-A.jpg can go while head-B.jpg stays.
    if (auto waiting = waitingChange(account, subject); waiting && argument(*waiting, "file") == file)
        return;
    removePendingPicture(account, file);
}

// ---- the name card's fields

struct FieldAnswer {
    // Tells no answer from an answer with a code: while this is false, the reply holds nothing to
    // judge.
    bool answered { false };
    return_val reply;
};

FieldAnswer askFieldUpdate(const std::string& field, const std::string& value)
{
    // Credentials are read when the request runs, not when the change was asked. Only the value is
    // escaped, so a birthday goes out as data[birthday]=1990-05-01.
    AccountCredentials credentials = currentCredentials();
    RequestUrl url(HostKind::Application, "user/info.php");
    url.literal("op=update").param("username", credentials.account)
        .param("pwd", signDoubleDigest(SignFamily::Profile, credentials)).tail("&data[" + field + "]=" + escapeUrlComponent(value));
    FieldAnswer answer;
    answer.answered = httpGetReply(url, answer.reply);
    return answer;
}

// Used both for a change just asked and for one found in the log, the latter with an empty keep.
// Field and value are taken from the entry, so both cases send the same request.
void sendField(const platform::UserHandle& account, const LoggedChange& entry, ProfileKeep keep)
{
    const std::string field = argument(entry, "field"), value = argument(entry, "value");
    sendLoggedChange(
        account, entry, [field, value] { return askFieldUpdate(field, value); },
        [](const FieldAnswer& answer) { return profileReplyOutcome(answer.answered, answer.reply); },
        [field, value, entry, keep = std::move(keep)](const FieldAnswer&, ChangeOutcome outcome, const platform::UserHandle& account) {
            // The service has the value but the account's files do not, for instance an address
            // taken while another account is in use. Marking the entry lets the registered keeper
            // write it at sign-in without a second request.
            if (outcome == ChangeOutcome::Taken && !keepProfileField(field, value, account))
                keepAnswerForLater(account, entry);
            if (keep)
                keep(outcome, account);
        });
}

// ---- the head picture

struct HeadAnswer {
    // Empty when the picture could not be made or read or had no bytes; no request was sent then.
    // It travels with the reply because the keep step stores these same bytes.
    std::optional<std::string> jpeg;
    std::optional<std::string> reply;
};

ChangeOutcome headOutcome(const HeadAnswer& answer)
{
    // A picture that cannot be made or read is nothing to send again.
    if (!answer.jpeg)
        return ChangeOutcome::Refused;
    // A reply without the tag, such as an error page from a proxy, says nothing about whether the
    // head was taken, so it counts as no answer and not as a refusal.
    if (!answer.reply || answer.reply->find("<retVal>") == std::string::npos)
        return ChangeOutcome::Unknown;
    return xmlTag(*answer.reply, "retVal") == "0" ? ChangeOutcome::Taken : ChangeOutcome::Refused;
}

// With makeJpeg the bytes come from the picture being made in this run. Without it, as for an
// entry sent again from the log, they are read from the waiting file the entry names.
void sendHead(const platform::UserHandle& account, const LoggedChange& entry, std::function<std::optional<std::string>()> makeJpeg,
    HeadKeep keep)
{
    const std::string file = argument(entry, "file");
    sendLoggedChange(
        account, entry,
        [account, file, makeJpeg = std::move(makeJpeg)]() -> HeadAnswer {
            auto jpeg = makeJpeg ? makeJpeg() : platform::readFile(pendingPath(account, file));
            if (!jpeg || jpeg->empty())
                return {};
            return { jpeg, uploadHeadPicture(*jpeg) };
        },
        headOutcome,
        [entry, file, keep = std::move(keep)](const HeadAnswer& answer, ChangeOutcome outcome, const platform::UserHandle& account) {
            bool ok = false;
            // The text for an outcome other than Taken: the waiting text while the answer is
            // unknown, the failure text when refused. A taken head replaces both the flag and the
            // text with what keepUploadedHead returns.
            std::optional<std::string> message = outcome == ChangeOutcome::Unknown ? std::optional<std::string>(kChangeWaitingText)
                                                                                   : std::optional<std::string>("头像上传失败");
            if (outcome == ChangeOutcome::Taken) {
                std::tie(ok, message) = keepUploadedHead(answer.reply, *answer.jpeg, account);
                // Only an account that is not in use gets a second chance at its sign-in. The
                // reply is stored with the entry because the keeper hands it to keepUploadedHead
                // in place of a new request.
                if (!ok && !account.inUse())
                    keepAnswerForLater(account, entry, { { "reply", answer.reply.value_or("") } });
            }
            // Must follow keepAnswerForLater: an entry marked there still names the file, so the
            // picture stays on the disk for the sign-in keeper.
            dropPendingPicture(account, kHeadPictureChange, file);
            if (keep)
                keep(ok, message, outcome, account);
        });
}

// ---- the album

AlbumChangeRequests& requestsInUse()
{
    // Built once, on first use, and shared by the entries sent again from the log. The run
    // functions do not use it; they send through the request their caller passes.
    static AlbumChangeRequests requests = AlbumChangeRequests::service();
    return requests;
}

struct ReplyAnswer {
    bool answered { false };
    return_val reply;
};

// The thumb address is not part of the request. It is logged so that the local deletion can still
// be done at a later sign-in, when the screen that knew it is gone.
void sendDeletion(AlbumRemoveRequest remove, const platform::UserHandle& account, const LoggedChange& entry, AlbumKeep keep)
{
    const std::string photoId = argument(entry, "id"), thumb = argument(entry, "thumb");
    sendLoggedChange(
        account, entry,
        [remove = std::move(remove), photoId] {
            ReplyAnswer answer;
            // An empty request function counts as not answered, so the outcome is Unknown and not
            // Refused.
            answer.answered = remove && remove(photoId, answer.reply);
            return answer;
        },
        [](const ReplyAnswer& answer) {
            // "No such photo": the service no longer has it, as asked.
            if (answer.answered && answer.reply.ret == 1)
                return ChangeOutcome::Taken;
            return profileReplyOutcome(answer.answered, answer.reply);
        },
        [photoId, thumb, entry, keep = std::move(keep)](const ReplyAnswer&, ChangeOutcome outcome, const platform::UserHandle& account) {
            // Stays empty unless the deletion was taken, the account is in use and the local album
            // gave back a map, so the outcome must be read from the outcome argument and not from
            // this.
            std::optional<AlbumMap> kept;
            if (outcome == ChangeOutcome::Taken) {
                if (account.inUse())
                    kept = keepAlbumDeletion(photoId, thumb, account);
                else
                    keepAnswerForLater(account, entry);
            }
            if (keep)
                keep(outcome, kept, account);
        });
}

// Undoes the joining in runAlbumOrder. Empty pieces are dropped, so "12,,7" gives 12 and 7, and an
// empty string gives no ids.
std::vector<std::string> splitIds(const std::string& joined)
{
    std::vector<std::string> ids;
    std::string id;
    std::istringstream in(joined);
    while (std::getline(in, id, ','))
        if (!id.empty())
            ids.push_back(id);
    return ids;
}

// MAP in the order IDS names, the photos it does not name after them in
// their turn, as the service sorts.
void sortAsOrdered(AlbumMap& map, const std::vector<std::string>& ids)
{
    // A photo that is not named gets ids.size(), one past the last named place. With ids b, a and
    // the map a, x, b, y the places are 1, 2, 0, 2, and the result is b, a, x, y. The sort has to
    // be stable, or x and y, which tie, could change places.
    auto place = [&](const AlbumMapEntry& photo) { return size_t(std::find(ids.begin(), ids.end(), photo.photoId) - ids.begin()); };
    std::stable_sort(map.begin(), map.end(), [&](const AlbumMapEntry& a, const AlbumMapEntry& b) { return place(a) < place(b); });
}

// The album's order the service took, kept in the album's map of ACCOUNT
// (in use): a photo the order did not name (uploaded since) keeps its turn
// after the named ones, as on the service. The map when it changed.
std::optional<AlbumMap> keepAlbumOrder(const std::vector<std::string>& ids, const platform::UserHandle& account)
{
    // The read takes no account, so it gives the right album only while the account is in use.
    // sendOrder checks that before calling, and the other caller runs at the account's sign-in.
    auto map = PhotoAlbumStore::mappingDictionaryGetData();
    if (!map)
        return std::nullopt;
    AlbumMap ordered = *map;
    sortAsOrdered(ordered, ids);
    // An order the map already has is neither written nor announced, and a failed write is not
    // announced either. Nullopt therefore covers no map, no change and not written.
    if (ordered == *map || !PhotoAlbumStore::writeMap(ordered, account))
        return std::nullopt;
    platform::NotificationCenter::defaultCenter().post("photoAlbumHasChangeImage");
    return ordered;
}

void sendOrder(AlbumSortRequest sort, const platform::UserHandle& account, const LoggedChange& entry, AlbumKeep keep)
{
    // Two forms of one order: the string goes to the service as the caller built it, while the ids
    // are for sorting the local map once the service has agreed.
    const std::string order = argument(entry, "order");
    const std::vector<std::string> ids = splitIds(argument(entry, "ids"));
    sendLoggedChange(
        account, entry,
        [sort = std::move(sort), order] {
            ReplyAnswer answer;
            answer.answered = sort && sort(order, answer.reply);
            return answer;
        },
        [](const ReplyAnswer& answer) { return profileReplyOutcome(answer.answered, answer.reply); },
        [ids, entry, keep = std::move(keep)](const ReplyAnswer&, ChangeOutcome outcome, const platform::UserHandle& account) {
            std::optional<AlbumMap> kept;
            if (outcome == ChangeOutcome::Taken) {
                if (!account.inUse())
                    keepAnswerForLater(account, entry);
                else
                    kept = keepAlbumOrder(ids, account);
            }
            if (keep)
                keep(outcome, kept, account);
        });
}

// The photo id comes last in the edit request, after the reply. Text and id are both logged, so
// the entry alone is enough to send the change again or to keep it later.
void sendDescription(AlbumEditRequest edit, const platform::UserHandle& account, const LoggedChange& entry, ProfileKeep keep)
{
    const std::string photoId = argument(entry, "id"), text = argument(entry, "text");
    sendLoggedChange(
        account, entry,
        [edit = std::move(edit), photoId, text] {
            ReplyAnswer answer;
            answer.answered = edit && edit(text, answer.reply, photoId);
            return answer;
        },
        [](const ReplyAnswer& answer) { return profileReplyOutcome(answer.answered, answer.reply); },
        [photoId, text, entry, keep = std::move(keep)](const ReplyAnswer&, ChangeOutcome outcome, const platform::UserHandle& account) {
            // The storage step reports by its result whether the text was kept, so there is no
            // separate check here for the account being in use.
            if (outcome == ChangeOutcome::Taken && !keepAlbumDescription(photoId, text, account))
                keepAnswerForLater(account, entry);
            if (keep)
                keep(outcome, account);
        });
}

// The photo the service answered an upload with, put into ACCOUNT's album
// (in use) once: an upload sent again because the app was closing as its
// answer came (the service answers a token it holds with that photo) finds
// it there already.
std::optional<AlbumMap> storeUploadOnce(const std::string& reply, const std::string& jpeg, const std::string& description,
    const platform::UserHandle& account)
{
    // A reply without an id skips the search, since an empty id could match a photo wrongly. When
    // the photo is found, the map is returned as it stands, so the caller gets an album to show
    // just as after a real store.
    const std::string id = xmlTag(reply, "id");
    if (auto map = PhotoAlbumStore::mappingDictionaryGetData();
        map && !id.empty() && std::any_of(map->begin(), map->end(), [&](const AlbumMapEntry& photo) { return photo.photoId == id; }))
        return *map;
    return storeUploadedAlbumPhoto(reply, jpeg, description, account);
}

struct UploadAnswer {
    std::optional<std::string> jpeg;
    std::optional<std::string> reply;
};

// File, token and description come from the entry, so an upload repeated in a later run carries
// the same token as the first try. That is what lets the service answer with the photo it already
// has.
void sendUpload(AlbumUploadRequest upload, const platform::UserHandle& account, const LoggedChange& entry,
    std::function<std::optional<std::string>()> makeJpeg, UploadKeep keep)
{
    const std::string file = argument(entry, "file"), token = argument(entry, "token"), description = argument(entry, "description");
    sendLoggedChange(
        account, entry,
        [upload = std::move(upload), account, file, token, description, makeJpeg = std::move(makeJpeg)]() -> UploadAnswer {
            auto jpeg = makeJpeg ? makeJpeg() : platform::readFile(pendingPath(account, file));
            if (!jpeg || jpeg->empty())
                return {};
            return { jpeg, upload ? upload(*jpeg, description, token) : std::nullopt };
        },
        [](const UploadAnswer& answer) {
            if (!answer.jpeg)
                return ChangeOutcome::Refused;
            // Same rule as for the head picture: only a reply with the tag decides anything. Taken
            // thus implies that both the picture and the reply are present, which the keep step
            // relies on when it dereferences them.
            if (!answer.reply || answer.reply->find("<retVal>") == std::string::npos)
                return ChangeOutcome::Unknown;
            return xmlTag(*answer.reply, "retVal") == "0" ? ChangeOutcome::Taken : ChangeOutcome::Refused;
        },
        [entry, file, description, keep = std::move(keep)](const UploadAnswer& answer, ChangeOutcome outcome, const platform::UserHandle& account) {
            std::optional<AlbumMap> stored;
            if (outcome == ChangeOutcome::Taken) {
                if (account.inUse())
                    stored = storeUploadOnce(*answer.reply, *answer.jpeg, description, account);
                else
                    keepAnswerForLater(account, entry, { { "reply", *answer.reply } });
            }
            // The entry's own subject is used because each upload has one of its own, unlike the
            // head picture with its single fixed subject. It runs after the marking above, so a
            // picture still needed at sign-in is not removed.
            dropPendingPicture(account, entry.subject, file);
            if (keep)
                keep(answer.jpeg, answer.reply, stored, outcome, account);
        });
}

}

// The pairs in the answer are read back as arguments of the entry by the sign-in keepers, so the
// names must match: both picture kinds store and read "reply".
void keepAnswerForLater(const platform::UserHandle& account, const LoggedChange& entry, const std::map<std::string, std::string>& answer)
{
    (void)keepTakenChangeForSignIn(account, entry.subject, answer);
}

// Ret is looked at only when there was an answer: 0 is Taken, any other number Refused. No answer
// stays Unknown, since the service may have acted before the connection failed.
ChangeOutcome profileReplyOutcome(bool answered, const return_val& reply)
{
    if (!answered)
        return ChangeOutcome::Unknown;
    return reply.ret == 0 ? ChangeOutcome::Taken : ChangeOutcome::Refused;
}

// Each of the six kinds is registered twice: with a sender that asks the service again, and with a
// keeper that only writes an answer already taken. A new kind needs both, or its entries could be
// sent but not finished at sign-in.
void registerProfileChangeKinds()
{
    // The empty keep means that no screen is waiting for this result; the answer is still written
    // to the account's files by sendField.
    registerLoggedChangeKind(kProfileFieldChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        sendField(account, entry, {});
    });
    registerLoggedChangeKind(kHeadPictureChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        // The empty picture maker makes sendHead read the waiting file, as the function that made
        // the picture does not outlive the run that asked for it.
        sendHead(account, entry, {}, [](bool ok, const std::optional<std::string>&, ChangeOutcome, const platform::UserHandle& account) {
            if (ok && account.inUse())
                platform::logInfo("profile", "a head picture kept from an earlier run was uploaded");
        });
    });
    registerLoggedChangeKind(kAlbumDeletionChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        sendDeletion(requestsInUse().remove, account, entry, {});
    });
    registerLoggedChangeKind(kAlbumOrderChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        sendOrder(requestsInUse().sort, account, entry, {});
    });
    registerLoggedChangeKind(kAlbumDescriptionChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        sendDescription(requestsInUse().editDescription, account, entry, {});
    });
    registerLoggedChangeKind(kAlbumUploadChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        sendUpload(requestsInUse().upload, account, entry, {}, {});
    });

    // Taken while another account was in use: kept in the account's files
    // at its sign-in, asking nothing again.
    registerTakenChangeKeeper(kProfileFieldChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        (void)keepProfileField(argument(entry, "field"), argument(entry, "value"), account);
    });
    // Needs both halves of the earlier upload: the reply stored with the entry and the picture
    // from the waiting folder. If the file is missing or empty, nothing is kept.
    registerTakenChangeKeeper(kHeadPictureChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        const std::string file = argument(entry, "file");
        if (auto jpeg = platform::readFile(pendingPath(account, file)); jpeg && !jpeg->empty())
            (void)keepUploadedHead(argument(entry, "reply"), *jpeg, account);
        // Removed outright and not through dropPendingPicture, which would spare the file as long
        // as the log still names it. This was the picture's last use.
        removePendingPicture(account, file);
    });
    registerTakenChangeKeeper(kAlbumDeletionChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        (void)keepAlbumDeletion(argument(entry, "id"), argument(entry, "thumb"), account);
    });
    registerTakenChangeKeeper(kAlbumOrderChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        (void)keepAlbumOrder(splitIds(argument(entry, "ids")), account);
    });
    registerTakenChangeKeeper(kAlbumDescriptionChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        (void)keepAlbumDescription(argument(entry, "id"), argument(entry, "text"), account);
    });
    // Goes through storeUploadOnce, so a photo that is already in the album is not added a second
    // time.
    registerTakenChangeKeeper(kAlbumUploadChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        const std::string file = argument(entry, "file");
        if (auto jpeg = platform::readFile(pendingPath(account, file)); jpeg && !jpeg->empty())
            (void)storeUploadOnce(argument(entry, "reply"), *jpeg, argument(entry, "description"), account);
        removePendingPicture(account, file);
    });
}

// ---- the name card's fields

void runProfileFieldChange(const std::string& field, const std::string& value, ProfileKeep keep)
{
    // Fixed at the moment of asking. All later steps use this handle, so a switch of account while
    // the request waits cannot move the change to the other one.
    const platform::UserHandle account = platform::UserHandle::current();
    LoggedChange entry { 0, kProfileFieldChange, fieldSubject(field), { { "field", field }, { "value", value } }, 0 };
    // The logged entry replaces the local one, so the sender works with what the log holds. If
    // logging fails, the local entry is used and the request is still sent, only without a record
    // to repeat it from.
    if (auto logged = logChange(account, entry.kind, entry.subject, entry.arguments))
        entry = *logged;
    sendField(account, entry, std::move(keep));
}

// Lets a screen show the value the user last asked for while the service has not answered. Nullopt
// means that nothing waits, which differs from a waiting empty value.
std::optional<std::string> waitingProfileField(const platform::UserHandle& account, const std::string& field)
{
    if (auto waiting = waitingChange(account, fieldSubject(field)))
        return argument(*waiting, "value");
    return std::nullopt;
}

// The nickname and sex live in the settings record, kept for the asking
// account whoever is signed in; the rest in the account's profile, kept
// while it is in use (else false: the answer waits for its next sign-in).
bool keepProfileField(const std::string& field, const std::string& value, const platform::UserHandle& account)
{
    // The result tells sendField whether it is finished: false makes it mark the entry for the
    // next sign-in, so a branch may return true only when nothing is left to write.
    if (field == "truename") {
        const bool kept = keepAnswerInSettings(account, "the own nickname",
            [&](GlobalSettingsRecord& settings) { setFixedText(settings.nickName, value); });
        // The name is stored for whichever account asked, but it is announced only if that account
        // is in use, since listeners would otherwise take it for a change of the present user's
        // name.
        if (kept && account.inUse())
            platform::NotificationCenter::defaultCenter().post(FriendsNotificationNames::OwnNameChanged);
        return kept;
    }
    // The value "1" is stored as 1, male; any other text, the empty one included, is stored as 0.
    if (field == "sexes")
        return keepAnswerInSettings(account, "the own sex", [male = value == "1"](GlobalSettingsRecord& record) { record.isMale = male ? 1 : 0; });
    if (field == "birthday" || field == "address" || field == "sign") {
        if (!account.inUse())
            return false;
        return updateCurrentUserInfo(account, "the own " + field, [&](Dictionary& profile) { profile[field] = platform::PlistValue(value); });
    }
    // Other fields have no local copy here. True says that nothing remains to be done; false would
    // mark the entry for a sign-in that could add nothing.
    return true;
}

// ---- the head picture

void runHeadPictureChange(std::function<std::optional<std::string>()> makeJpeg, HeadKeep keep)
{
    const platform::UserHandle account = platform::UserHandle::current();
    // Read before the new entry is logged, because all head pictures share one subject and the new
    // entry takes the older one's place. Afterwards the older file name could no longer be found.
    const std::optional<LoggedChange> older = waitingChange(account, kHeadPictureChange);
    LoggedChange entry { 0, kHeadPictureChange, kHeadPictureChange, { { "file", "head-" + freshToken() + ".jpg" } }, 0 };
    if (auto logged = logChange(account, entry.kind, entry.subject, entry.arguments))
        entry = *logged;
    // The picture an older entry named waits for nothing any more (its own
    // request, if on its way, still has its bytes).
    if (older)
        dropPendingPicture(account, kHeadPictureChange, argument(*older, "file"));
    // The name is taken from the entry after logging, so the file written and the file the log
    // names are the same. The picture is started here at once, while the request waits its turn.
    sendHead(account, entry, pictureMadeNow(account, argument(entry, "file"), std::move(makeJpeg)), std::move(keep));
}

// ---- the album

std::optional<std::string> uploadAlbumPhoto(const std::string& jpeg, const std::string& description, const std::string& token)
{
    // Like the field update, this signs with the credentials in use when it runs, but with the
    // digest family of album uploads. The token goes along as a parameter so the service can
    // recognise a repeated upload.
    AccountCredentials credentials = currentCredentials();
    RequestUrl url(HostKind::Application, "album/upload.php");
    url.param("username", credentials.account).param("pwd", signDoubleDigest(SignFamily::AlbumUpload, credentials))
        .param("intro", description).param("token", token);
    return httpPostPictureSync(url, credentials.account + ".jpg", jpeg, kAlbumUploadBoundary);
}

// The requests that reach the real service, in the shape the send functions call. The run
// functions accept any function of the same shape, so a caller can put another in place of one of
// these.
AlbumChangeRequests AlbumChangeRequests::service()
{
    return {
        .remove = [](const std::string& photoId, return_val& reply) { return deletePhotos(photoId, reply); },
        .sort = [](const std::string& order, return_val& reply) { return sortAlbumPhotos(order, reply); },
        .editDescription = [](const std::string& description, return_val& reply, const std::string& photoId) {
            return editPhotoDescription(description, reply, photoId);
        },
        .upload = uploadAlbumPhoto,
    };
}

void runAlbumDeletion(AlbumRemoveRequest remove, const std::string& photoId, const std::string& thumb, AlbumKeep keep)
{
    const platform::UserHandle account = platform::UserHandle::current();
    LoggedChange entry { 0, kAlbumDeletionChange, deletionSubject(photoId), { { "id", photoId }, { "thumb", thumb } }, 0 };
    if (auto logged = logChange(account, entry.kind, entry.subject, entry.arguments))
        entry = *logged;
    sendDeletion(std::move(remove), account, entry, std::move(keep));
}

// Ids come in the order of the log. The photos may still be in the stored map, since that is
// changed only once the service has taken the deletion.
std::vector<std::string> waitingAlbumDeletions(const platform::UserHandle& account)
{
    std::vector<std::string> ids;
    for (const LoggedChange& entry : loggedChanges(account))
        if (entry.kind == kAlbumDeletionChange)
            ids.push_back(argument(entry, "id"));
    return ids;
}

// Changes only the map passed in and writes nothing, so a refused change leaves no trace in the
// album's files. Deletions go first; descriptions and orders then follow in log order, so the
// later of two that touch the same photo wins.
void showWaitingAlbumChanges(AlbumMap& map, const platform::UserHandle& account)
{
    const std::vector<std::string> deleted = waitingAlbumDeletions(account);
    std::erase_if(map, [&](const AlbumMapEntry& entry) { return std::find(deleted.begin(), deleted.end(), entry.photoId) != deleted.end(); });
    for (const LoggedChange& entry : loggedChanges(account)) {
        if (entry.kind == kAlbumDescriptionChange) {
            for (AlbumMapEntry& photo : map)
                if (photo.photoId == argument(entry, "id"))
                    photo.description = argument(entry, "text");
        } else if (entry.kind == kAlbumOrderChange) {
            sortAsOrdered(map, splitIds(argument(entry, "ids")));
        }
    }
}

void runAlbumOrder(AlbumSortRequest sort, const std::string& order, const std::vector<std::string>& ids, AlbumKeep keep)
{
    const platform::UserHandle account = platform::UserHandle::current();
    std::string joined;
    // The log holds plain strings, so the ids 7, 3, 12 are stored as "7,3,12". The comma is the
    // separator splitIds looks for, so an id must not contain one.
    for (const std::string& id : ids)
        joined += (joined.empty() ? "" : ",") + id;
    // The kind serves as the subject too, because an order concerns the whole album: there is one
    // waiting order, not one for each photo.
    LoggedChange entry { 0, kAlbumOrderChange, kAlbumOrderChange, { { "order", order }, { "ids", joined } }, 0 };
    if (auto logged = logChange(account, entry.kind, entry.subject, entry.arguments))
        entry = *logged;
    sendOrder(std::move(sort), account, entry, std::move(keep));
}

void runAlbumDescription(AlbumEditRequest edit, const std::string& photoId, const std::string& text, ProfileKeep keep)
{
    const platform::UserHandle account = platform::UserHandle::current();
    // The subject names the photo, so a second edit of the same photo meets the first one in the
    // log, while edits of other photos wait on their own.
    LoggedChange entry { 0, kAlbumDescriptionChange, descriptionSubject(photoId), { { "id", photoId }, { "text", text } }, 0 };
    if (auto logged = logChange(account, entry.kind, entry.subject, entry.arguments))
        entry = *logged;
    sendDescription(std::move(edit), account, entry, std::move(keep));
}

void runAlbumUpload(AlbumUploadRequest upload, std::function<std::optional<std::string>()> makeJpeg, const std::string& description,
    UploadKeep keep)
{
    const platform::UserHandle account = platform::UserHandle::current();
    const std::string token = freshToken();
    // One token names the subject, the file and the request. As it is fresh for each call, two
    // uploads never share an entry, and adding a photo does not replace one still waiting, unlike
    // a new head picture.
    LoggedChange entry { 0, kAlbumUploadChange, "album-upload:" + token,
        { { "file", "photo-" + token + ".jpg" }, { "token", token }, { "description", description } }, 0 };
    if (auto logged = logChange(account, entry.kind, entry.subject, entry.arguments))
        entry = *logged;
    // The entry is logged before the picture is made, so a run that ends in between leaves an
    // entry without a file. Sent again, it finds nothing to read and is judged Refused, not
    // repeated without end.
    sendUpload(std::move(upload), account, entry, pictureMadeNow(account, argument(entry, "file"), std::move(makeJpeg)), std::move(keep));
}

}
