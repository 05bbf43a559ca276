// Ranking data: requests, replies, caches and announcements.
#include "Classes/discover/RankListModule.h"

#include "Classes/common/FixedText.h"
#include "Classes/contacts/CallNumHome.h"
#include "Classes/discover/SceneVisibility.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/Preferences.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/TextHelpers.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/File.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserHandle.h"

#include <algorithm>

namespace murrex {

using platform::PlistValue;

namespace {

constexpr const char* kRankListFile = "rankListData";
constexpr const char* kTimestampFile = "timesTampLocalPath";
constexpr const char* kSearchTypeFile = "rankId2SearchListType";
constexpr const char* kRandomChatFile = "randomChatEntityPath";

// The code is not zero, so ok() is false. It stands for a missing or empty body and also for a
// reply that cannot be read.
RankError networkFailure()
{
    return { kRankNetworkFailure, kRankNetworkFailureText };
}

std::filesystem::path documentFile(const char* name)
{
    return platform::documentsDir() / name;
}

std::optional<PlistValue> readFile(const std::filesystem::path& path)
{
    // A file on its way to the disk (the file writer) is read as written.
    if (!platform::fileExists(path))
        return std::nullopt;
    return platform::readPropertyListFile(path);
}

// A file that is missing, unreadable or not a dictionary gives an empty dictionary. The save
// methods can therefore add their key and write the file for the first time without a special
// case.
PlistDictionary readDictionaryFile(const std::filesystem::path& path)
{
    auto value = readFile(path);
    return value && value->dictionary() ? *value->dictionary() : PlistDictionary {};
}

PlistDictionary readDictionaryFile(const char* name) { return readDictionaryFile(documentFile(name)); }

// Code and description of a reply's result.retVal and result.msg.
RankError replyError(const PlistDictionary& reply)
{
    const PlistValue* code = valueAtPath(reply, "result.retVal.content");
    const PlistValue* msg = valueAtPath(reply, "result.msg.content");
    RankError error;
    // A reply without retVal, or with one that is not a number, gives code 0, which ok() counts as
    // success. The code alone therefore does not prove that any data came.
    error.code = code ? code->toInteger().value_or(0) : 0;
    error.description = msg ? msg->toString().value_or(std::string()) : std::string();
    return error;
}

bool isPosition(const std::string& key)
{
    return key == "longitude" || key == "latitude";
}

}

RankListModuleDAO::Environment RankListModuleDAO::Environment::standard()
{
    // The functions look up account, signature, visibility and city at each call, so one
    // environment follows later changes of them. The cipher is the exception: it is taken once,
    // here.
    Environment env;
    env.getIfModified = [](const std::string& url, const std::string& lastModified) -> std::optional<Conditional> {
        auto reply = httpGetIfModified(url, lastModified);
        if (!reply)
            return std::nullopt;
        return Conditional { reply->lastModified, reply->body };
    };
    env.get = [](const std::string& url) { return httpGetSync(url); };
    env.account = [] { return currentCredentials().account; };
    env.signature = [] { return signDoubleDigest(SignFamily::TrueHeart, currentCredentials()); };
    env.hiddenInScenes = [] { return SceneVisibility::standard().isHidden(); };
    env.ownCity = [] {
        auto profile = currentUserProfile();
        auto address = profile.find("address");
        if (address != profile.end())
            if (auto text = address->second.toString(); text && !text->empty())
                return *text;
        // Reached when the profile has no address or an empty one. Without a CallNumHome object or
        // an account the city is an empty string.
        CallNumHome* home = CallNumHome::shared();
        std::string account = currentCredentials().account;
        return home && !account.empty() ? home->GetAddressOfChinaMobileNumber(account) : std::string();
    };
    env.cipher = UserNameCipher::accountKey();
    return env;
}

RankListModuleDAO::RankListModuleDAO()
    : RankListModuleDAO(Environment::standard())
{
}

RankListModuleDAO::RankListModuleDAO(Environment environment)
    : m_env(std::move(environment))
{
}

// ---- the list of rankings

std::pair<RankError, std::vector<RankListEntity>> RankListModuleDAO::getRankList(const platform::UserHandle& account)
{
    RequestUrl url(HostKind::Application, "sns/rankinit.php");
    url.param("username", m_env.account()).param("pwd", m_env.signature());
    // Asking "has it changed?" only makes sense while there is a list to
    // fall back on: without one, a 304 would leave the tab empty for good.
    // The list and its stamp are the asking account's, kept through its
    // handle.
    std::vector<RankListEntity> cached = getLocalCacheRankListArray();
    // An empty stamp asks for the list unconditionally. This happens when no ranking could be read
    // from the cache, even if a stamp is still stored.
    std::string since = cached.empty() ? std::string() : account.defaults().string(kRankListLastModifyKey);
    auto reply = m_env.getIfModified(url, since);
    if (!reply)
        return { networkFailure(), {} };
    if (reply->body.empty()) { // 304: the stored list is current
        // An empty body means "not changed" only if a stamp was sent. Without one there is no
        // stored list to vouch for, so it counts as a failure.
        if (since.empty())
            return { networkFailure(), {} };
        return { RankError {}, cached };
    }
    auto tree = parseReplyDictionary(reply->body);
    const PlistValue* result = tree ? valueAtPath(*tree, "result") : nullptr;
    if (!result || !result->dictionary() || result->dictionary()->empty())
        return { networkFailure(), {} };
    RankError error = replyError(*tree);
    std::vector<RankListEntity> ranks;
    // The reply has two shapes: several rankings come as an array under ranksArray, a single one
    // as a dictionary under rank. Both become one array here, so the cache file holds an array in
    // either case and getLocalCacheRankListArray needs to know only that form.
    const PlistValue* many = valueAtPath(*tree, "result.ranklist.ranksArray");
    PlistValue::Array entries;
    if (many && many->array())
        entries = *many->array();
    else if (const PlistValue* one = valueAtPath(*tree, "result.ranklist.rank"); one && one->dictionary())
        entries.push_back(*one);
    // A reply without rankings leaves the stored list and its stamp as they were. If the list
    // cannot be written the stamp stays old as well, because a new stamp beside an old list would
    // make the next 304 confirm the wrong list.
    if (!entries.empty()) {
        // The stamp is kept only with a list it belongs to.
        if (account.writePropertyList(kRankListFile, PlistValue(entries)) && !reply->lastModified.empty())
            account.setDefault(kRankListLastModifyKey, reply->lastModified);
    }
    // The file has the entries as they came, while the caller gets only those that RankListEntity
    // accepts. The cache reader applies the same test, so both ways give the same rankings.
    for (const auto& entry : entries)
        if (entry.dictionary())
            if (auto rank = RankListEntity::fromDictionary(*entry.dictionary()))
                ranks.push_back(std::move(*rank));
    // The error is the reply's own code and can be set even though rankings are returned with it.
    return { error, ranks };
}

std::vector<RankListEntity> RankListModuleDAO::getLocalCacheRankListArray() const
{
    std::vector<RankListEntity> ranks;
    auto value = readFile(documentFile(kRankListFile));
    if (!value || !value->array())
        return ranks;
    for (const auto& entry : *value->array())
        if (entry.dictionary())
            if (auto rank = RankListEntity::fromDictionary(*entry.dictionary()))
                ranks.push_back(std::move(*rank));
    return ranks;
}

// ---- one page of a ranking

std::string RankListModuleDAO::rankListUrl(const std::string& rankId, unsigned limit, int64_t offset, const FilterParameters& filter) const
{
    RequestUrl url(HostKind::Application, "sns/ranklist.php");
    // The status is "0" while the user is hidden in scenes and "1" otherwise.
    url.param("username", m_env.account()).param("pwd", m_env.signature()).param("name", rankId).param("limit", int64_t(limit))
        .param("offset", offset).param("status", m_env.hiddenInScenes() ? "0" : "1").literal("sceneid=1");
    // The whole filter is sent, position included, although the name of the cache file leaves the
    // position out.
    for (const auto& [key, value] : filter)
        url.param(key, value);
    // The stamp is the one getNetRankList kept from an earlier reply for this ranking, whatever
    // its filter was. A ranking without one is asked for without the parameter.
    if (std::string stamp = getTimesTampByRankId(rankId); !stamp.empty())
        url.param("timestamp", stamp);
    return url.str();
}

std::pair<RankError, std::optional<RankItemRootEntity>> RankListModuleDAO::getNetRankList(const std::string& rankId, unsigned limit,
    int64_t offset, const FilterParameters& filter, const platform::UserHandle& account)
{
    auto body = m_env.get(rankListUrl(rankId, limit, offset, filter));
    if (!body || body->empty())
        return { networkFailure(), std::nullopt };
    auto tree = parseReplyDictionary(*body);
    if (!tree)
        return { networkFailure(), std::nullopt };
    // The stamp is stored under the rank id alone, and rankListUrl sends it with the ranking's
    // next request. A reply without a stamp, or with an empty one, leaves the stored one in place.
    if (const PlistValue* stamp = valueAtPath(*tree, "result.timestamp.content"))
        if (auto text = stamp->toString(); text && !text->empty())
            saveTimesTampByRankId(rankId, *text, account);
    auto page = RankItemRootEntity::fromDictionary(*tree, m_env.cipher);
    if (!page)
        return { networkFailure(), std::nullopt };
    // Success here means that the page could be read. The reply's own retVal is not looked at,
    // unlike in getRankList.
    return { RankError { 0, "succes" }, std::move(page) };
}

std::optional<std::filesystem::path> RankListModuleDAO::getLocalCahceRankContentFilePathByParameterDic(const FilterParameters& filter,
    const std::string& rankId) const
{
    // Works on a copy, to which the rank id is added as one more entry, so the same filter on two
    // rankings gives two files. For rank id "r7" and the filter sex=1, latitude=31.2 the position
    // is dropped, "1" sorts before "r7", and the md5 is taken of "&sex=1&rankListId=r7".
    FilterParameters named = filter;
    if (!rankId.empty())
        named["rankListId"] = rankId;
    // With a rank id there is always at least one entry, so nullopt needs both an empty id and an
    // empty filter.
    if (named.empty())
        return std::nullopt;
    // The position changes as the user moves. If it were part of the name, a page saved in one
    // place would not be found again from another.
    named.erase("longitude");
    named.erase("latitude");
    std::vector<std::pair<std::string, std::string>> ordered(named.begin(), named.end());
    // By value; equal values by key, so one dictionary always gives one name.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    // Each entry is written as "&key=value", the first one too. Any change to this form or to the
    // order above gives other names, and pages already cached would no longer be found.
    std::string joined;
    for (const auto& [key, value] : ordered)
        joined += "&" + key + "=" + value;
    return platform::documentsDir() / md5HexString(joined);
}

std::optional<RankItemRootEntity> RankListModuleDAO::getLocalRankContentListDataById(const std::string& rankId,
    const FilterParameters& filter) const
{
    auto path = getLocalCahceRankContentFilePathByParameterDic(filter, rankId);
    if (!path)
        return std::nullopt;
    auto value = readFile(*path);
    // An empty dictionary counts as no cached page, the same as a missing file.
    if (!value || !value->dictionary() || value->dictionary()->empty())
        return std::nullopt;
    return RankItemRootEntity::fromDictionary(*value->dictionary(), m_env.cipher);
}

bool RankListModuleDAO::saveRankContent(const RankItemRootEntity& page, const std::string& rankId, const FilterParameters& filter,
    const platform::UserHandle& account) const
{
    auto path = getLocalCahceRankContentFilePathByParameterDic(filter, rankId);
    // Only the file name is used from the path. The folder comes from the account's handle, so the
    // page goes to the account that asked even if documentsDir() has meanwhile become another's.
    // Without a name nothing is written and the result is false.
    return path && account.writePropertyList(path->filename(), PlistValue(page.toDictionary(m_env.cipher)));
}

std::string RankListModuleDAO::getTimesTampByRankId(const std::string& rankId) const
{
    PlistDictionary stamps = readDictionaryFile(kTimestampFile);
    auto it = stamps.find(rankId);
    // An unknown ranking gives an empty string, which makes rankListUrl leave the timestamp out.
    return it == stamps.end() ? std::string() : it->second.toString().value_or(std::string());
}

void RankListModuleDAO::saveTimesTampByRankId(const std::string& rankId, const std::string& stamp, const platform::UserHandle& account) const
{
    account.write("the ranking stamps", [&] {
        // One file holds the stamps of all rankings and each write replaces it whole. The
        // dictionary is therefore read first, from the same account folder, or the stamps of the
        // other rankings would be lost.
        PlistDictionary stamps = readDictionaryFile(account.folder() / kTimestampFile);
        stamps[rankId] = stamp;
        return platform::writePropertyListFileLater(account.folder() / kTimestampFile, PlistValue(stamps));
    });
}

// ---- the random-chat entry

std::pair<RankError, std::optional<RandomChatEntity>> RankListModuleDAO::getRandomChatEntity()
{
    RequestUrl url(HostKind::Application, "sns/randomchat.php");
    url.param("username", m_env.account()).param("pwd", m_env.signature());
    auto body = m_env.get(url);
    if (!body || body->empty())
        return { networkFailure(), std::nullopt };
    auto tree = parseReplyDictionary(*body);
    if (!tree)
        return { networkFailure(), std::nullopt };
    // The entry decides between success and failure. Only a reply without one is asked for its own
    // code and message.
    if (auto entry = RandomChatEntity::fromDictionary(*tree))
        return { RankError { 0, "succes" }, std::move(entry) };
    // The code can be 0 here if the reply carries none, so a caller has to test the entry and not
    // just ok().
    return { replyError(*tree), std::nullopt };
}

std::filesystem::path RankListModuleDAO::randomChatEntityPath() const
{
    return documentFile(kRandomChatFile);
}

std::optional<RandomChatEntity> RankListModuleDAO::getLocalRandomChatEntity() const
{
    auto value = readFile(randomChatEntityPath());
    if (!value || !value->dictionary())
        return std::nullopt;
    return RandomChatEntity::fromDictionary(*value->dictionary());
}

bool RankListModuleDAO::saveRandomChatEntity(const RandomChatEntity& entry, const platform::UserHandle& account) const
{
    return account.writePropertyList(kRandomChatFile, PlistValue(entry.toDictionary()));
}

// ---- filters

RankSearchListType RankListModuleDAO::getLastSavedSearchListTypeByRankId(const std::string& rankId) const
{
    PlistDictionary types = readDictionaryFile(kSearchTypeFile);
    auto it = types.find(rankId);
    // A ranking without a saved type, or with a value that is not a number, gives type 0.
    return it == types.end() ? 0 : it->second.toInteger().value_or(0);
}

void RankListModuleDAO::saveLastSearchListType(RankSearchListType type, const std::string& rankId, const platform::UserHandle& account) const
{
    if (rankId.empty())
        return;
    account.write("the ranking filters", [&] {
        // As with the stamps, the types of all rankings share one file, so the others are read
        // back before this one is set.
        PlistDictionary types = readDictionaryFile(account.folder() / kSearchTypeFile);
        types[rankId] = type;
        return platform::writePropertyListFileLater(account.folder() / kSearchTypeFile, PlistValue(types));
    });
}

FilterParameters RankListModuleDAO::getSearchListPameterByListType(RankSearchListType type) const
{
    // The own city is looked up for types 3 to 5 only, which spares the other types the reading of
    // the profile and the number lookup. They get an empty city, and so does an environment that
    // has no ownCity function.
    return searchListParameters(type, type >= 3 && type <= 5 && m_env.ownCity ? m_env.ownCity() : std::string());
}

bool RankListModuleDAO::checkIfHaveNecessayPameter(const FilterParameters& filter)
{
    // A filter of longitude and latitude alone gives false, and so does an empty one. One more
    // key, whatever its value, gives true.
    return std::any_of(filter.begin(), filter.end(), [](const auto& entry) { return !isPosition(entry.first); });
}

// ---- business layer

RankListModuleBL::RankListModuleBL()
    : RankListModuleBL(std::make_shared<RankListModuleDAO>())
{
}

// The access layer must not be null: the methods use it without a check.
RankListModuleBL::RankListModuleBL(std::shared_ptr<RankListModuleDAO> dao)
    : m_dao(std::move(dao))
    , m_alive(std::make_shared<bool>(true))
{
}

// A task already on the queue still runs to its end, since it owns a share of the access layer.
// Its step on the main thread then finds the flag false or gone and drops the block.
RankListModuleBL::~RankListModuleBL()
{
    *m_alive = false;
}

void RankListModuleBL::getRankListWithBlock(Block<std::vector<RankListEntity>> block)
{
    std::weak_ptr<bool> alive = m_alive;
    auto dao = m_dao;
    // Account and credentials are captured at the call, not when the task gets its turn. A sign-in
    // in between would otherwise send the request, or store its list, for the wrong account.
    platform::DispatchQueue::global().async([dao, alive, account = platform::UserHandle::current(),
                                             credentials = currentCredentials(), block = std::move(block)] {
        CarriedCredentials carried(credentials);
        auto [error, ranks] = dao->getRankList(account);
        platform::runOnMain([alive, block, error, ranks] {
            // The flag is read on the main thread, just before the block is called, because the
            // business layer may have gone while the request was blocking.
            auto live = alive.lock();
            if (live && *live && block)
                block(error, ranks);
        });
    });
}

void RankListModuleBL::getNetRankListById(const std::string& rankId, unsigned limit, int64_t offfset, const FilterParameters& filter,
    Block<std::optional<RankItemRootEntity>> block)
{
    std::weak_ptr<bool> alive = m_alive;
    auto dao = m_dao;
    // A first page starts the ranking's list again: answers to requests
    // made before it (an older first page, a next page of the old list)
    // keep nothing and announce nothing, whatever order they arrive in.
    uint64_t& newest = m_listsAsked[rankId];
    if (offfset == 0)
        ++newest;
    // A copy of the number at the time of asking. The reference follows later first pages, so
    // comparing through it would find every answer current.
    const uint64_t list = newest;
    // The pager outlives a sign-out: what its reply keeps is the asking
    // account's, through the handle taken now.
    platform::DispatchQueue::global().async([this, dao, alive, rankId, limit, offfset, filter, list, account = platform::UserHandle::current(),
                                                credentials = currentCredentials(), block = std::move(block)] {
        // The task works with the credentials captured at the call; this object must live until
        // the request has been built and sent.
        CarriedCredentials carried(credentials);
        auto [error, page] = dao->getNetRankList(rankId, limit, offfset, filter, account);
        // The raw this is used only after the alive check below. The worker part above does
        // without it and goes through dao, which it shares.
        platform::runOnMain([this, alive, block, error, page, rankId, offfset, filter, list, account] {
            auto live = alive.lock();
            if (!live || !*live)
                return;
            // A page answered after another account signed in is nobody's:
            // it is not shown, announces no filter and keeps nothing.
            if (!account.inUse())
                return;
            // An error, an empty page or an answer of an older list skips only the page work; the
            // block still gets it. The page work comes first, so a block that reads the saved
            // filter type or the cache meets the state after this page.
            if (error.ok() && page && !page->buddysArray.empty() && isNewestList(rankId, list))
                pageArrived(*page, rankId, offfset, filter, account);
            if (block)
                block(error, page);
        });
    });
}

bool RankListModuleBL::isNewestList(const std::string& rankId, uint64_t list) const
{
    // A lookup that adds nothing: a ranking never asked for has no newest list, and the answer is
    // false.
    auto it = m_listsAsked.find(rankId);
    return it != m_listsAsked.end() && it->second == list;
}

void RankListModuleBL::pageArrived(const RankItemRootEntity& page, const std::string& rankId, int64_t offset, const FilterParameters& filter,
    const platform::UserHandle& account)
{
    // Only the first page is cached and can announce a filter. Later pages go on to the profile
    // update alone, so the file is never overwritten by a page from the middle of the list.
    if (offset == 0) {
        m_dao->saveRankContent(page, rankId, filter, account);
        // A filter that is empty or holds only a position is no choice of the user's, so the saved
        // type stays and nothing is announced. The page itself has been cached already.
        if (RankListModuleDAO::checkIfHaveNecessayPameter(filter)) {
            // Saved before the notification is posted, so that an observer asking for the
            // ranking's last type is given the new one.
            m_dao->saveLastSearchListType(searchListTypeOf(filter), rankId, account);
            platform::NotificationCenter::defaultCenter().post(kFilterSuccessNotification, FilterSuccessInfo { rankId, filter });
        }
    }
    // A field the reply does not carry keeps its stored value.
    updateCurrentUserInfo(account, "the own profile", [&](Dictionary& profile) {
        // Writes a text field only if it has a value, since an empty one means that the reply did
        // not carry it.
        auto put = [&](const char* key, const std::string& value) {
            if (!value.empty())
                profile[key] = value;
        };
        put("verified", page.verified);
        put("username", page.name);
        // A negative sex means that the reply had none. Zero is a real value and is stored as "0",
        // so the test must not be narrowed to values above zero.
        if (page.sex >= 0)
            profile["sex"] = std::to_string(page.sex);
        put("address", page.address);
        put("small", page.smallAvatar);
        put("large", page.largeAvatar);
        put("birthday", page.birthday);
        put("sign", page.sign);
        put("lastmodified", page.lastmodified);
    });
}

void RankListModuleBL::getRandomChatEntityWithBlock(Block<std::optional<RandomChatEntity>> block)
{
    std::weak_ptr<bool> alive = m_alive;
    auto dao = m_dao;
    // The handle and the credentials are taken here, on the calling side, so the answer is stored
    // for the account that asked.
    platform::DispatchQueue::global().async([dao, alive, account = platform::UserHandle::current(),
                                             credentials = currentCredentials(), block = std::move(block)] {
        CarriedCredentials carried(credentials);
        auto [error, entry] = dao->getRandomChatEntity();
        platform::runOnMain([dao, alive, account, block, error, entry] {
            auto live = alive.lock();
            if (!live || !*live)
                return;
            // A reply without an entry leaves the stored one in place. A new one is saved before
            // the block runs, so a block that reads the local entry goes through the updated
            // store.
            if (entry)
                dao->saveRandomChatEntity(*entry, account);
            if (block)
                block(error, entry);
        });
    });
}

}
