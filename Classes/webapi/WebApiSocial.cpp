// Social endpoints.
#include "Classes/webapi/WebApiSocial.h"

#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/Base64.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/DocumentFiles.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/webapi/XmlReply.h"

#include "Classes/common/FixedText.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/shell/GlobalSettings.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

#include <mutex>

#include <cstdio>
#include <cstdlib>

namespace murrex {

namespace {

// Builds the request URLs of the social endpoints, sends them with blocking calls and turns the
// XML replies into records, lists or raw text. The usual path is to take credentials, sign with
// the endpoint's family, fill the query, send, then read tags. Functions that call credentialsOf
// ask only while it yields credentials for their account handle; the others use whichever account
// is signed in. Album, scene and share-text replies are kept per account, so a failed request can
// fall back on the last good one. The list of sent friend requests is shared state under its own
// mutex, and sendFriendRequest adds to it before the request goes.
constexpr const char* kAlbumCachePrefix = "FriendPicListCache";
constexpr const char* kSceneListCache = "ScenePersonalsViewControllerCache";
constexpr const char* kUserCompleteInfo = "userIsCompleteInfo";
constexpr const char* kShareTextsFile = "CustomWeiXin";

// A signed request of the double-digest form: username and pwd in the
// order the endpoint lists them.
struct Signed {
    // Taken once when the object is made, so username, pwd and the enciphered peer of one request
    // belong to the same account even if another signs in meanwhile. `Signed s;` uses the current
    // account; `Signed s { *signer };` replaces this default with the credentials of a handle.
    AccountCredentials credentials = currentCredentials();
    std::string pwd(SignFamily family) const { return signDoubleDigest(family, credentials); }
    const std::string& account() const { return credentials.account; }
    std::string enciphered(const std::string& peer) const { return encryptWithAccountKey(peer, credentials); }
};

// Applied to the counters among the extras, so they read "0" when the tag is empty. The prices go
// without it and stay empty.
std::string orZero(std::string text)
{
    return text.empty() ? std::string("0") : text;
}

// Text that does not start with a number gives 0, so an empty tag cannot be told from a real 0.
// Callers to whom that matters test for empty first, as fetchUserInfo does with its result code.
int32_t toInt(const std::string& text)
{
    return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

// Folds an empty reply into nullopt, so callers of the directory functions have one failure to
// test for.
std::optional<std::string> nonEmpty(std::optional<std::string> text)
{
    if (!text || text->empty())
        return std::nullopt;
    return text;
}

}

std::optional<FriendInfoListPage> fetchFriendInfoList(int offset, int limit, const FriendInfoListReader& reader)
{
    Signed s;
    RequestUrl url(HostKind::Application, "user/list.php");
    url.param("username", s.account()).param("pwd", s.pwd(SignFamily::FriendLookup)).param("offset", offset).param("limit", limit);
    auto reply = httpGetSync(url);
    if (!reply)
        return std::nullopt;
    // A local copy of the reader is settled on before use: the caller's if it gave one, else the
    // installed one, which may itself be empty.
    const FriendInfoListReader read = reader ? reader : friendInfoListReader();
    // An empty page, not nullopt: nullopt is kept for a request that got no reply. The reply that
    // did arrive is dropped.
    if (!read) {
        platform::logWarning("webapi", "no reader of the friend list is installed");
        return FriendInfoListPage {};
    }
    return read(*reply, kFriendInfoListFriends);
}

void fillEmptyDisplayName(FriendInfo* record)
{
    if (!record)
        return;
    // The placeholder counts as no name. With showName "未命名", an empty nickName and uid 1234, the
    // record ends up showing "1234", so callers must set nickName and uid before calling this.
    std::string_view shown = fixedText(record->showName);
    if (!shown.empty() && shown != "未命名")
        return;
    if (!fixedText(record->nickName).empty())
        setFixedText(record->showName, fixedText(record->nickName));
    else
        setFixedText(record->showName, std::to_string(record->uid));
}

std::optional<std::string> findFriend(const std::string& number)
{
    Signed s;
    RequestUrl url(HostKind::Application, "user/findfriend_api.php");
    url.param("username", s.account()).param("pwd", s.pwd(SignFamily::FriendLookup)).param("buddy", s.enciphered(number));
    // The reply goes back unread; fetchStrangerInfo is the caller here that takes it apart.
    return httpGetSync(url);
}

bool fetchStrangerInfo(const std::string& peer, FriendInfo& record, const std::string& addressBookName, WebUserExtras& extras,
    StrangerLookupStatus* status)
{
    auto reply = findFriend(peer);
    if (!reply)
        return false;
    // Tags are read from two scopes: the result code and the personal fields inside <result>, the
    // msg, membership, ban and counter tags from the whole reply. A new field has to be looked up
    // in the right one.
    std::string result = xmlTag(*reply, "result");
    // Filled before the result code is judged, so a refusal still hands its code and message to
    // the caller. When no reply came the status is left as it was passed in.
    if (status)
        *status = { true, xmlTag(result, "retVal"), xmlTag(*reply, "msg") };
    // Compared as text, so an empty code is a refusal too. Nothing may be written to record or
    // extras above this point, as callers rely on them being unchanged on false.
    if (xmlTag(result, "retVal") != "0")
        return false;

    setFixedText(record.username, peer);
    std::string name = xmlTag(result, "name");
    // With neither name the record keeps the showName it came with, and fillEmptyDisplayName
    // further down decides whether that is good enough.
    if (!addressBookName.empty())
        setFixedText(record.showName, addressBookName);
    else if (!name.empty())
        setFixedText(record.showName, name);
    // Read as unsigned because uid is an unsigned 32-bit field: an id such as 3000000000 is beyond
    // what toInt's signed result can hold.
    record.uid = static_cast<uint32_t>(std::strtoul(xmlTag(result, "userid").c_str(), nullptr, 10));
    setFixedText(record.faceUrl, xmlTag(result, "small"));
    setFixedText(record.signature, xmlUnescape(xmlTag(result, "sign")));
    setFixedText(record.address, xmlTag(result, "address"));
    setFixedText(record.birthday, xmlTag(result, "age"));
    setFixedText(record.sex, xmlTag(result, "sexes"));
    setFixedText(record.largeUrl, xmlTag(result, "large"));
    setFixedText(record.markText1, xmlTag(result, "constellation"));
    setFixedText(record.memberRed, xmlTag(*reply, "membeRed"));
    setFixedText(record.memberBlue, xmlTag(*reply, "memberBlue"));
    record.memberYellow = toInt(xmlTag(*reply, "memberYellow"));
    record.vip = toInt(xmlTag(*reply, "memberVip"));
    // An empty tag reads as 0 and gives state 3. A value other than 0 or 1 leaves the state the
    // record already had.
    int banned = toInt(xmlTag(*reply, "banned"));
    if (banned == 0)
        record.states = 3;
    else if (banned == 1)
        record.states = 4;
    // Has to follow the uid assignment, since the id is the last resort for the name. This lookup
    // does not set nickName, so the nickname considered is the one the record came with.
    fillEmptyDisplayName(&record);

    // The extras are appended to, not assigned, so they must come in empty to hold plain values: a
    // charm of "5" followed by a reply of "7" would read "57".
    extras.growth += orZero(xmlTag(*reply, "growup"));
    extras.charm += orZero(xmlTag(*reply, "meili"));
    extras.tyrant += orZero(xmlTag(*reply, "tuhao"));
    extras.stars += orZero(xmlTag(*reply, "star"));
    extras.audioPrice += xmlTag(*reply, "audioprice");
    extras.videoPrice += xmlTag(*reply, "videoprice");
    return true;
}

bool fetchUserInfo(const std::string& user, FriendInfo& record, WebUserExtras& extras, const platform::UserHandle& account)
{
    Signed s;
    // Decides two things below: the own profile is asked for without a buddy parameter, and only
    // its reply may touch the global settings.
    bool own = user == s.account();
    RequestUrl url(HostKind::Application, "user/info.php");
    url.literal("op=get").param("username", s.account());
    if (!own)
        url.param("buddy", s.enciphered(user));
    url.param("pwd", s.pwd(SignFamily::Profile));
    auto reply = httpGetSync(url);
    if (!reply)
        return false;
    std::string ret = xmlTag(*reply, "retVal");
    // The empty test is needed because toInt turns an empty code into 0, which would pass for
    // success.
    if (ret.empty() || toInt(ret) != 0)
        return false;

    std::string verified = xmlTag(*reply, "verified");
    std::string sex = xmlTag(*reply, "sexes");
    if (own)
        account.write("the own phone binding and sex", [&] {
            // Taken inside the callback and held just for the assignments below; the network
            // request and the tag reading are already done by then.
            std::lock_guard lock(globalSettingsMutex());
            // Once phoneBound is 1 no reply lowers it, and an empty tag leaves it as it is.
            if (g_settings.phoneBound != 1 && !verified.empty())
                g_settings.phoneBound = toInt(verified);
            // An empty sex tag reads as 0 and therefore stores 0.
            g_settings.isMale = toInt(sex) != 0 ? 1 : 0;
            return true;
        });
    std::string name = xmlTag(*reply, "name");
    setFixedText(record.nickName, name);
    // Must run before uid is overwritten below, as it compares with the id the record came in
    // with. A showName that is merely the id gives way to a real name: uid 1234 shown as "1234"
    // becomes "Ann" when the reply says "Ann", while a showName of "Bob" stays.
    if (!name.empty() && fixedText(record.showName) == std::to_string(record.uid))
        setFixedText(record.showName, name);
    setFixedText(record.signature, xmlUnescape(xmlTag(*reply, "sign")));
    setFixedText(record.faceUrl, xmlTag(*reply, "small"));
    setFixedText(record.sex, sex);
    setFixedText(record.birthday, xmlTag(*reply, "age"));
    setFixedText(record.address, xmlTag(*reply, "address"));
    setFixedText(record.email, xmlTag(*reply, "email"));
    setFixedText(record.qq, xmlTag(*reply, "qq"));
    record.uid = static_cast<uint32_t>(std::strtoul(xmlTag(*reply, "userid").c_str(), nullptr, 10));
    setFixedText(record.largeUrl, xmlTag(*reply, "large"));
    // Taken straight from the reply's status tag, whereas fetchStrangerInfo derives the same field
    // from the ban tag.
    record.states = toInt(xmlTag(*reply, "status"));
    setFixedText(record.memberRed, xmlTag(*reply, "membeRed"));
    setFixedText(record.memberBlue, xmlTag(*reply, "memberBlue"));
    record.memberYellow = toInt(xmlTag(*reply, "memberYellow"));
    record.vip = toInt(xmlTag(*reply, "memberVip"));
    setFixedText(record.markText1, xmlTag(*reply, "constellation"));
    // Stored as a flag: any number other than 0 counts as true, an empty tag as false.
    record.markInteger1 = toInt(xmlTag(*reply, "hidden_mobile")) != 0;
    setFixedText(record.remarkName, xmlTag(*reply, "remarks"));
    // Comes after nickName and uid have been renewed, so the fallback name is built from this
    // reply and not from the old record.
    fillEmptyDisplayName(&record);

    // Appended as in fetchStrangerInfo, so the extras should come in empty. growth is not touched
    // here.
    extras.charm += orZero(xmlTag(*reply, "meili"));
    extras.tyrant += orZero(xmlTag(*reply, "tuhao"));
    extras.stars += orZero(xmlTag(*reply, "star"));
    extras.audioPrice += xmlTag(*reply, "audioprice");
    extras.videoPrice += xmlTag(*reply, "videoprice");
    return true;
}

std::optional<std::string> fetchUserNameById(const std::string& userId)
{
    if (userId.empty())
        return std::nullopt;
    // Taken once and used twice: the stamp sent and the stamp inside the signature have to be the
    // same text. This request is signed over the user id and stamp, with no account name in it.
    std::string stamp = currentStamp();
    RequestUrl url(HostKind::Application, "usernew/getusername_api.php");
    url.param("userid", userId).param("stamp", stamp).param("pwd", signUserId(SignFamily::UserName, userId, stamp));
    return httpGetSync(url);
}

namespace {

constexpr const char* kSentRequestsPrefix = "friendRequestsSent.";
constexpr size_t kSentRequestsKept = 500;
// Guards the read, change and write back of the stored list as one step. Without it a remember and
// a forget running together could each start from the same old list, and one change would be lost.
std::mutex g_sentRequestsMutex;

// Kept under the asking account's name in its own defaults.
std::string sentRequestsKey(const std::string& account) { return kSentRequestsPrefix + account; }

}

void rememberFriendRequestSent(const std::string& peer, const platform::UserHandle& account)
{
    std::lock_guard lock(g_sentRequestsMutex);
    auto& defaults = account.defaults();
    std::string key = sentRequestsKey(account.name());
    platform::PlistValue::Array peers;
    // Must outlive `kept`, which points into it; the array is copied out before it is changed.
    platform::PlistValue stored = defaults.object(key);
    if (auto* kept = stored.array())
        peers = *kept;
    // An earlier entry for the same peer goes first, so the list holds no duplicates and a
    // repeated request moves the peer to the newest end.
    std::erase_if(peers, [&](const platform::PlistValue& v) { return v.toString().value_or("") == peer; });
    peers.emplace_back(peer);
    // The newest entries are at the back, so the cut is made at the front: with 501 peers the
    // single oldest one is dropped.
    if (peers.size() > kSentRequestsKept)
        peers.erase(peers.begin(), peers.begin() + std::ptrdiff_t(peers.size() - kSentRequestsKept));
    (void)account.setDefault(key, platform::PlistValue(std::move(peers)));
}

bool friendRequestWasSent(const std::string& peer)
{
    std::lock_guard lock(g_sentRequestsMutex);
    // There is no handle here: both the defaults and the key are those of the account signed in at
    // the time of the call.
    platform::PlistValue stored = platform::UserDefaults::account().object(sentRequestsKey(currentCredentials().account));
    if (auto* kept = stored.array())
        for (const auto& v : *kept)
            if (v.toString().value_or("") == peer)
                return true;
    return false;
}

void forgetFriendRequestSent(const std::string& peer, const platform::UserHandle& account)
{
    std::lock_guard lock(g_sentRequestsMutex);
    auto& defaults = account.defaults();
    std::string key = sentRequestsKey(account.name());
    platform::PlistValue stored = defaults.object(key);
    auto* kept = stored.array();
    if (!kept)
        return;
    platform::PlistValue::Array peers = *kept;
    // The list is written back only when an entry was really removed; forgetting an unknown peer
    // changes nothing.
    if (std::erase_if(peers, [&](const platform::PlistValue& v) { return v.toString().value_or("") == peer; }) == 0)
        return;
    (void)account.setDefault(key, platform::PlistValue(std::move(peers)));
}

bool sendFriendRequest(const std::string& peer, const std::string& source, int fromSearchFlag, return_val& reply,
    const platform::UserHandle& account)
{
    // Remembered before it goes: an answer lost on the way does not make
    // the peer's acceptance a stranger's.
    rememberFriendRequestSent(peer, account);
    Signed s;
    RequestUrl url(HostKind::Application, "user/addbuddy_request.php");
    url.param("pwd", s.pwd(SignFamily::FriendLookup)).param("username", s.account()).param("buddy", s.enciphered(peer))
        .param("h_mdn", fromSearchFlag).param("src", source);
    // The remembered entry stays even when this returns false or the service refuses; only
    // forgetFriendRequestSent or the cap on the list removes it.
    return httpGetReply(url, reply);
}

bool setBlacklist(const std::string& peer, const std::string& command, return_val& reply)
{
    Signed s;
    RequestUrl url(HostKind::Application, "user/blacklist.php");
    url.param("pwd", s.pwd(SignFamily::Blacklist)).param("username", s.account()).param("cmd", command)
        .param("buddy[]", s.enciphered(peer));
    return httpGetReply(url, reply);
}

bool setBuddy(const std::string& tail, return_val& reply)
{
    Signed s;
    RequestUrl url(HostKind::Application, "user/setbuddy.php");
    // The caller builds the items; this function signs the request and puts them after username
    // and pwd.
    url.param("username", s.account()).param("pwd", s.pwd(SignFamily::BuddySettings)).tail(tail);
    return httpGetReply(url, reply);
}

bool setFriendRemark(const std::string& peer, const std::string& remark, return_val& reply)
{
    Signed s;
    RequestUrl url(HostKind::Application, "user/user_remarks.php");
    // The peer is enciphered, the remark is passed as it is. An empty remark is not held back and
    // goes out like any other.
    url.param("username", s.account()).param("pwd", s.pwd(SignFamily::Remark)).param("buddy", s.enciphered(peer))
        .param("remarkContent", remark);
    return httpGetReply(url, reply);
}

bool reportUser(const std::string& peer, const std::string& reason, return_val& reply)
{
    Signed s;
    RequestUrl url(HostKind::Application, "sns/complain.php");
    url.param("pwd", s.pwd(SignFamily::Complaint)).param("username", s.account()).param("buddy", s.enciphered(peer))
        .param("type", reason);
    return httpGetReply(url, reply);
}

void checkTracelessAllowed(const std::string& peer, return_val& reply)
{
    Signed s;
    RequestUrl url(HostKind::Application, "settings/func_check.php");
    url.param("username", s.account()).param("pwd", s.pwd(SignFamily::FunctionCheck)).literal("func=traceless")
        .param("buddy", s.enciphered(peer));
    // The result of the call is dropped, so whatever the caller learns it learns from `reply`.
    httpGetReply(url, reply);
}

bool saveUserSettings(const std::string& value, return_val& reply)
{
    Signed s;
    RequestUrl url(HostKind::Application, "user/setting.php");
    url.param("username", s.account()).param("pwd", s.pwd(SignFamily::UserSetting)).literal("op=set").param("data", value);
    return httpGetReply(url, reply);
}

std::vector<Gift> fetchGiftPage(const std::string& peer, int offset, int limit, const platform::UserHandle& account)
{
    // No credentials means the handle's account may no longer ask. The caller gets the same empty
    // list as for a missing reply and cannot tell the two apart.
    auto signer = credentialsOf(account);
    if (!signer)
        return {};
    Signed s { *signer };
    RequestUrl url(HostKind::Application, "sns/mygifts.php");
    url.param("username", s.account()).param("buddy", s.enciphered(peer)).param("pwd", s.pwd(SignFamily::Gifts))
        .param("offset", offset).param("limit", limit);
    auto reply = httpGetSync(url);
    return reply ? parseGiftList(*reply) : std::vector<Gift> {};
}

std::vector<Gift> fetchAllGifts(const std::string& peer, const platform::UserHandle& account)
{
    auto signer = credentialsOf(account);
    if (!signer)
        return {};
    Signed s { *signer };
    RequestUrl url(HostKind::Application, "sns/mygifts.php");
    // The same request as fetchGiftPage without offset and limit, which leaves the extent of the
    // list to the service.
    url.param("username", s.account()).param("buddy", s.enciphered(peer)).param("pwd", s.pwd(SignFamily::Gifts));
    auto reply = httpGetSync(url);
    return reply ? parseGiftList(*reply) : std::vector<Gift> {};
}

std::optional<std::vector<FriendPic>> fetchAlbumList(const std::string& peer, const platform::UserHandle& account)
{
    auto signer = credentialsOf(account);
    if (!signer)
        return std::nullopt;
    Signed s { *signer };
    // Enciphered once because it serves twice, as the buddy parameter and as the end of the cache
    // key below.
    std::string buddy = s.enciphered(peer);
    RequestUrl url(HostKind::Application, "album/list.php");
    url.param("username", s.account()).param("buddy", buddy).param("pwd", s.pwd(SignFamily::Album));
    // The asking account's: read from its own defaults, kept through its
    // handle.
    auto& defaults = account.defaults();
    auto reply = httpGetSync(url);
    std::string key = kAlbumCachePrefix + buddy;
    // An empty reply is treated like none, so it cannot wipe out the list kept earlier.
    if (reply && !reply->empty()) {
        // The raw text is kept, not the parsed pictures, so a cached list passes through the same
        // parser as a fresh one.
        account.setDefault(key, *reply);
        return parseFriendPicList(*reply);
    }
    // Separates a peer whose list was never kept, which gives nullopt, from one with a kept list.
    if (!defaults.contains(key))
        return std::nullopt;
    return parseFriendPicList(defaults.string(key));
}

std::optional<std::string> fetchAlbumListXml(const std::string& peer, const platform::UserHandle& account)
{
    auto signer = credentialsOf(account);
    if (!signer)
        return std::nullopt;
    Signed s { *signer };
    RequestUrl url(HostKind::Application, "album/list.php");
    url.param("pwd", s.pwd(SignFamily::Album)).param("username", s.account()).param("buddy", s.enciphered(peer));
    // Unlike fetchAlbumList this neither reads nor writes the cache, so nullopt stands both for
    // missing credentials and for a missing reply.
    return httpGetSync(url);
}

bool deletePhotos(const std::string& photoId, return_val& reply)
{
    // Turned away without a request, leaving `reply` as the caller passed it.
    if (photoId.empty())
        return false;
    Signed s;
    RequestUrl url(HostKind::Application, "album/photo_delete.php");
    url.param("pwd", s.pwd(SignFamily::PhotoDeletion)).param("username", s.account()).param("ids[]", photoId);
    return httpGetReply(url, reply);
}

std::optional<std::string> praisePhoto(int64_t photoId, const std::string& kind)
{
    Signed s;
    RequestUrl url(HostKind::Application, "album/praise.php");
    url.param("username", s.account()).param("pwd", s.pwd(SignFamily::PhotoPraise)).param("id", photoId).param("type", kind);
    // The reply is handed back unread; judging its result code is left to the caller.
    return httpGetSync(url);
}

bool sortAlbumPhotos(const std::string& tail, return_val& reply)
{
    Signed s;
    RequestUrl url(HostKind::Application, "album/sort.php");
    // Signed with the same family as the album list, while deleting, praising and editing each
    // have their own.
    url.param("username", s.account()).param("pwd", s.pwd(SignFamily::Album)).tail(tail);
    return httpGetReply(url, reply);
}

bool editPhotoDescription(const std::string& description, return_val& reply, const std::string& photoId)
{
    Signed s;
    RequestUrl url(HostKind::Application, "album/photo_edit.php");
    url.param("username", s.account()).param("pwd", s.pwd(SignFamily::PhotoEdit)).param("id", photoId)
        .param("data[description]", description);
    return httpGetReply(url, reply);
}

std::optional<std::vector<SceneRecord>> fetchSceneList(std::map<std::string, std::string>& result, const platform::UserHandle& account)
{
    // Only the account name is used: this request carries a username and no pwd.
    auto credentials = credentialsOf(account);
    if (!credentials)
        return std::nullopt;
    RequestUrl url(HostKind::SecondApplication, "sns/scene_list.php");
    url.param("username", credentials->account);
    // The asking account's: read from its own defaults, kept through its
    // handle.
    auto& defaults = account.defaults();
    auto reply = httpGetSync(url);
    // Only a reply that reads as a scene list replaces the cached one; an
    // error page or a refusal leaves the last good list in place.
    std::string text;
    // A missing reply gives an empty code and so takes the else branch below, which is why the
    // first branch can dereference `reply` without testing it.
    std::string replyRet = reply ? xmlTag(*reply, "retVal") : std::string();
    if (replyRet == "0" || replyRet == "403") {
        account.setDefault(kSceneListCache, *reply);
        text = *reply;
    } else {
        // A kept list wins over a bad reply. The bad reply is used only when nothing is kept, so
        // that its code and message still reach the caller.
        text = defaults.string(kSceneListCache);
        if (text.empty() && reply)
            text = *reply;
    }
    // Neither a reply nor a kept list: `result` is left without either entry being set.
    if (text.empty())
        return std::nullopt;
    std::string ret = xmlTag(text, "retVal");
    // The text may be the kept one. The flag is only ever set here, never cleared, so a reply
    // without the mark leaves an earlier "1" standing.
    if (xmlTag(text, "verified") == "1")
        account.setDefault(kUserCompleteInfo, std::string("1"));
    // These describe the text in use, not necessarily the latest reply. If the service answers
    // "500" while a "0" list is kept, the caller sees "0" and the kept scenes; with nothing kept
    // it sees "500" and gets nullopt.
    result["retVal"] = ret;
    result["msg"] = xmlTag(text, "msg");
    if (ret != "403" && ret != "0")
        return std::nullopt;
    return parseSceneList(text);
}

void leaveScene(return_val& reply)
{
    Signed s;
    RequestUrl url(HostKind::Application, "sns/scene.php");
    // No scene id is sent with this operation, and the outcome is visible only in `reply`.
    url.param("pwd", s.pwd(SignFamily::Scene)).param("username", s.account()).literal("op=out");
    httpGetReply(url, reply);
}

std::optional<SceneInfo> fetchSceneInfo(int64_t sceneId)
{
    Signed s;
    RequestUrl url(HostKind::Application, "sns/scene.php");
    url.param("pwd", s.pwd(SignFamily::Scene)).param("username", s.account()).param("sceneid", sceneId).literal("op=show");
    auto reply = httpGetSync(url);
    if (!reply)
        return std::nullopt;
    std::string ret = xmlTag(*reply, "retVal");
    // The accepted codes differ from those of the scene list, which takes "0" and "403".
    if (ret != "200" && ret != "0")
        return std::nullopt;
    return parseSceneInfo(*reply);
}

bool setSceneVisibility(bool hidden, return_val& reply)
{
    Signed s;
    RequestUrl url(HostKind::Application, "sns/set_status.php");
    // The sense is reversed on the wire: hidden true sends "0", hidden false sends "1".
    url.param("pwd", s.pwd(SignFamily::Scene)).param("username", s.account()).param("status", hidden ? "0" : "1");
    return httpGetReply(url, reply);
}

std::optional<std::string> reportLocation(double latitude, double longitude)
{
    Signed s;
    RequestUrl url(HostKind::Application, "sns/location.php");
    url.param("username", s.account()).param("pwd", s.pwd(SignFamily::TrueHeart));
    char lng[64];
    char lat[64];
    // Eleven decimals fit the buffer easily: "-180.00000000000" is 16 characters.
    std::snprintf(lng, sizeof lng, "%.11f", longitude);
    std::snprintf(lat, sizeof lat, "%.11f", latitude);
    // The coordinates travel in the POST body while username and pwd stay in the URL. The body is
    // put together by hand, so each value has to be escaped here.
    std::string body = "longitude=" + escapeUrlComponent(lng) + "&latitude=" + escapeUrlComponent(lat);
    return httpPostFormSync20(url, body);
}

std::optional<std::string> convertToMapCoordinates(double latitude, double longitude)
{
    char coords[128];
    // Longitude goes first, the reverse of this function's parameters: latitude 31.5 and longitude
    // 121.25 give "121.250000000000000,31.500000000000000".
    std::snprintf(coords, sizeof coords, "%.15f,%.15f", longitude, latitude);
    RequestUrl url(HostKind::Map, "geoconv/v1/");
    // No username or account signature goes to this host; the request is identified by the two
    // values from signingSecret.
    url.param("coords", coords).literal("from=1").literal("to=5").param("ak", signingSecret(SigningSecret::MapAccessKey))
        .param("mcode", signingSecret(SigningSecret::MapBundleId));
    return httpGetSync(url);
}

std::optional<std::string> fetchBusinesses(const std::string& city)
{
    // The second test also refuses a city that has text but comes out of the escaping empty, since
    // the request would then name no city.
    if (city.empty() || escapeUrlComponent(city).empty())
        return std::nullopt;
    AccountCredentials credentials = currentCredentials();
    RequestUrl url(HostKind::Directory, "merchant/get_businesses.php");
    // The directory host uses a digest over the account name alone, so the Signed helper with its
    // double digest does not fit here.
    url.param("pwd", signSingleDigest(SignFamily::Directory, credentials.account)).param("username", credentials.account)
        .param("cityname", city);
    return nonEmpty(httpGetSync(url));
}

std::optional<std::string> fetchHotCities()
{
    AccountCredentials credentials = currentCredentials();
    RequestUrl url(HostKind::Directory, "merchant/hot_city.php");
    url.param("pwd", signSingleDigest(SignFamily::Directory, credentials.account)).param("username", credentials.account);
    return nonEmpty(httpGetSync(url));
}

// limit comes before offset here, while fetchFriendInfoList and fetchGiftPage take offset first.
// Both are int, so the compiler does not notice a swapped call.
std::optional<std::string> searchBusinesses(const std::string& city, const std::string& key, int limit, int offset)
{
    if (city.empty() || key.empty())
        return std::nullopt;
    AccountCredentials credentials = currentCredentials();
    RequestUrl url(HostKind::Directory, "merchant/businesses_search.php");
    url.param("pwd", signSingleDigest(SignFamily::Directory, credentials.account)).param("username", credentials.account)
        .param("cityname", city).param("key", key).param("limit", limit).param("offset", offset);
    return nonEmpty(httpGetSync(url));
}

namespace {

// Takes the folder as a parameter so that loadShareTexts can read the current documents directory
// and refreshShareTexts the folder of its own account.
std::optional<ShareTexts> shareTextsIn(const std::filesystem::path& documents)
{
    auto value = platform::readPropertyListFile(documentFilePathIn(documents, kShareTextsFile));
    // A file that cannot be read and one that holds something other than a dictionary both count
    // as nothing stored.
    if (!value || !value->dictionary())
        return std::nullopt;
    ShareTexts texts;
    for (const auto& [key, entry] : *value->dictionary()) {
        // An entry that gives no text is skipped, and the others are still loaded.
        if (auto text = entry.toString())
            texts[key] = *text;
    }
    return texts;
}

}

std::optional<ShareTexts> loadShareTexts() { return shareTextsIn(platform::documentsDir()); }

bool saveShareTexts(const ShareTexts& texts, const platform::UserHandle& account)
{
    // Built from `texts` alone, so a caller that wants to keep older entries has to pass them in
    // as well.
    platform::PlistValue::Dictionary dictionary;
    for (const auto& [key, text] : texts)
        dictionary[key] = text;
    return account.writePropertyList(documentFilePathIn(account.folder(), kShareTextsFile), platform::PlistValue(std::move(dictionary)));
}

std::optional<ShareTexts> refreshShareTexts(const platform::UserHandle& account)
{
    auto stored = shareTextsIn(account.folder());
    int64_t now = platform::unixSeconds();
    if (stored) {
        // A missing "time" entry reads as an empty string and becomes 0, which the next test
        // treats as out of date.
        int64_t time = std::strtoll((*stored)["time"].c_str(), nullptr, 10);
        // Texts stored at 10000 are returned without a request up to 13599; from 13600 on the
        // service is asked again.
        if (time != 0 && now - time < 3600)
            return stored;
    }
    // Asked as the account the work started for, or not at all once
    // another one signed in.
    auto credentials = credentialsOf(account);
    if (!credentials)
        return stored;
    RequestUrl url(HostKind::Application, "sms/share_wxurl.php");
    url.param("username", credentials->account);
    auto reply = httpGetSync(url);
    // Any failure hands back the old texts, however old, and nullopt only if there were none.
    // Their time is not renewed, so the next call tries again.
    if (!reply || reply->empty() || xmlTag(*reply, "retVal") != "0")
        return stored;
    ShareTexts texts;
    // `now` was read before the request, so the age counts from the start of the refresh and not
    // from the arrival of the reply.
    texts["time"] = std::to_string(now);
    // The new map starts empty, so these keys and "time" are all that is kept; texts of an earlier
    // refresh are not merged in. smsInvitationText depends on "sms_msg" and "short_link" being
    // among them.
    for (const char* key : { "sms_msg", "short_link", "weixin_sns", "share_msg", "get_link" })
        texts[key] = xmlTag(*reply, key);
    saveShareTexts(texts, account);
    return texts;
}

void reportInvitation(const std::string& number, bool fromPayView, bool success)
{
    AccountCredentials credentials = currentCredentials();
    // This endpoint has a digest of its own instead of a sign family: the MD5 of prefix, account
    // name and suffix, joined in that order.
    std::string digest = md5HexString(signingSecret(SigningSecret::InvitationPrefix) + credentials.account
        + signingSecret(SigningSecret::InvitationSuffix));
    RequestUrl url(HostKind::SecondApplication, "get_money/Smstauslist_api.asp");
    url.param("username", credentials.account).param("mobile", number).param("pwd", digest)
        .param("ismoney", fromPayView ? 1 : 0).param("success", success ? 1 : 0);
    // Needed only because httpGetReply fills one; it is dropped when the function returns.
    return_val reply;
    httpGetReply(url, reply);
}


std::string smsInvitationText(const std::string& ownAccount)
{
    if (auto texts = loadShareTexts()) {
        auto msg = texts->find("sms_msg");
        auto link = texts->find("short_link");
        // Both entries are required. If one is missing, the built-in text is used whole and not
        // mixed with the stored half.
        if (msg != texts->end() && link != texts->end())
            return msg->second + " " + link->second;
    }
    // The site comes from the service configuration, with the literal as its default.
    std::string site = serviceConfigString("host.downloadSite", "http://www.murrex.com");
    return "有空装个Murrex软件试试，打电话不用钱，只需wifi或3G，而且不需要对方安装，我用着还不错 " + site + "/" + base64EncodeString(ownAccount)
        + ".html";
}

}
