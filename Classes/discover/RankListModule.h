// The ranking data of the discover tab: the list of rankings, the pages of
// one ranking and the random-chat entry, fetched from the service, cached
// in Documents and announced.
//
// `RankListModuleDAO` is the access layer: it builds and signs the three
// requests ("sns/rankinit.php" conditionally with If-Modified-Since,
// "sns/ranklist.php", "sns/randomchat.php"), reads their replies and owns
// the cache files ("rankListData", "timesTampLocalPath",
// "rankId2SearchListType", "randomChatEntityPath" and one file per first
// page and filter, named by the md5 of the filter). Its network calls block:
// run them off the main thread.
//
// `RankListModuleBL` is what screens use: every network operation is one
// task on the global queue, its page work (cache file, filter type,
// "FilterSuccesNotificationName", own profile) runs on the main thread,
// and the caller's block always runs on the main thread afterwards. A block
// whose business layer has gone is dropped. Replies come in any order: the
// page work is done only for a page of the ranking's newest list (asked
// after its latest first page), so an older reply never undoes a newer
// filter.
#pragma once

#include "Classes/discover/RankEntities.h"

#include "platform/foundation/UserHandle.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace murrex {

struct RankError {
    int64_t code { 0 };
    std::string description;
    bool ok() const { return code == 0; }
};

inline constexpr int64_t kRankNetworkFailure = -10000;
inline constexpr const char* kRankNetworkFailureText = "网络异常，请检查网络！";
inline constexpr const char* kFilterSuccessNotification = "FilterSuccesNotificationName";
inline constexpr const char* kRankListLastModifyKey = "RankListLastModifyKey";

// The object of "FilterSuccesNotificationName": the ranking whose filtered
// first page arrived with people, and the filter as it was asked for.
struct FilterSuccessInfo {
    std::string FilterSuccessPmRankId;
    FilterParameters FilterSuccessPamaterDic;
};

class RankListModuleDAO {
public:
    // What the access layer reads of the run (the defaults use the settings
    // record, the web-API client and the stored profile; tests give theirs).
    struct Environment {
        // GET with If-Modified-Since (empty: none); nullopt without a reply.
        struct Conditional {
            std::string lastModified;
            std::string body;
        };
        std::function<std::optional<Conditional>(const std::string& url, const std::string& lastModified)> getIfModified;
        std::function<std::optional<std::string>(const std::string& url)> get;
        // The account and its signature of the sns requests.
        std::function<std::string()> account;
        std::function<std::string()> signature;
        std::function<bool()> hiddenInScenes;
        // The own city: the stored profile's address, else the region of
        // the account's number.
        std::function<std::string()> ownCity;
        UserNameCipher cipher;
        static Environment standard();
    };

    RankListModuleDAO();
    explicit RankListModuleDAO(Environment environment);

    // ---- network (blocking). What a reply leaves in the account's files
    // goes through the handle of the account that asked.
    std::pair<RankError, std::vector<RankListEntity>> getRankList(const platform::UserHandle& account);
    std::pair<RankError, std::optional<RankItemRootEntity>> getNetRankList(const std::string& rankId, unsigned limit, int64_t offset,
        const FilterParameters& filter, const platform::UserHandle& account);
    std::pair<RankError, std::optional<RandomChatEntity>> getRandomChatEntity();
    // The ranklist address of a request (the timestamp of the rank id
    // included).
    std::string rankListUrl(const std::string& rankId, unsigned limit, int64_t offset, const FilterParameters& filter) const;

    // ---- caches
    std::vector<RankListEntity> getLocalCacheRankListArray() const;
    std::optional<RankItemRootEntity> getLocalRankContentListDataById(const std::string& rankId, const FilterParameters& filter) const;
    std::optional<RandomChatEntity> getLocalRandomChatEntity() const;
    bool saveRankContent(const RankItemRootEntity& page, const std::string& rankId, const FilterParameters& filter,
        const platform::UserHandle& account) const;
    bool saveRandomChatEntity(const RandomChatEntity& entry, const platform::UserHandle& account) const;
    // The cache file of page 1 of a ranking and filter; nullopt when the
    // filter with the rank id is empty.
    std::optional<std::filesystem::path> getLocalCahceRankContentFilePathByParameterDic(const FilterParameters& filter,
        const std::string& rankId) const;
    std::filesystem::path randomChatEntityPath() const;
    std::string getTimesTampByRankId(const std::string& rankId) const;
    void saveTimesTampByRankId(const std::string& rankId, const std::string& stamp,
        const platform::UserHandle& account) const;

    // ---- filters
    RankSearchListType getLastSavedSearchListTypeByRankId(const std::string& rankId) const;
    void saveLastSearchListType(RankSearchListType type, const std::string& rankId,
        const platform::UserHandle& account) const;
    FilterParameters getSearchListPameterByListType(RankSearchListType type) const;
    static std::string getlistTypeDescription(RankSearchListType type) { return searchListTitle(type); }
    static RankSearchListType getSearchListTypeByParameterDic(const FilterParameters& filter) { return searchListTypeOf(filter); }
    // Whether the filter has an entry besides the position.
    static bool checkIfHaveNecessayPameter(const FilterParameters& filter);

    const UserNameCipher& cipher() const { return m_env.cipher; }

private:
    Environment m_env;
};

class RankListModuleBL {
public:
    template<typename T>
    using Block = std::function<void(const RankError& error, T data)>;

    RankListModuleBL();
    explicit RankListModuleBL(std::shared_ptr<RankListModuleDAO> dao);
    ~RankListModuleBL();

    void getRankListWithBlock(Block<std::vector<RankListEntity>> block);
    std::vector<RankListEntity> getLocalCacheRankListArray() const { return m_dao->getLocalCacheRankListArray(); }
    void getNetRankListById(const std::string& rankId, unsigned limit, int64_t offfset, const FilterParameters& filter,
        Block<std::optional<RankItemRootEntity>> block);
    std::optional<RankItemRootEntity> getLocalRankContentListDataById(const std::string& rankId, const FilterParameters& filter) const
    {
        return m_dao->getLocalRankContentListDataById(rankId, filter);
    }
    std::optional<RandomChatEntity> getLocalRandomChatEntity() const { return m_dao->getLocalRandomChatEntity(); }
    void getRandomChatEntityWithBlock(Block<std::optional<RandomChatEntity>> block);
    RankSearchListType getLastSavedSearchListTypeByRankId(const std::string& rankId) const
    {
        return m_dao->getLastSavedSearchListTypeByRankId(rankId);
    }
    void saveLastSearchListType(RankSearchListType type, const std::string& rankId, const platform::UserHandle& account) const
    {
        m_dao->saveLastSearchListType(type, rankId, account);
    }
    FilterParameters getSearchListPameterByListType(RankSearchListType type) const { return m_dao->getSearchListPameterByListType(type); }
    static std::string getlistTypeDescription(RankSearchListType type) { return searchListTitle(type); }

    // What a page of people adds on the main thread (cache, filter type and
    // its announcement, own profile); public for tests.
    // ACCOUNT is the one that asked for the page.
    void pageArrived(const RankItemRootEntity& page, const std::string& rankId, int64_t offset, const FilterParameters& filter,
        const platform::UserHandle& account);

    RankListModuleDAO& dao() { return *m_dao; }

private:
    // Whether LIST is the ranking's newest list (no first page was asked
    // after it). Main thread.
    bool isNewestList(const std::string& rankId, uint64_t list) const;

    std::shared_ptr<RankListModuleDAO> m_dao;
    std::shared_ptr<bool> m_alive;
    // Per ranking, the number of its first pages asked (main thread): a
    // page belongs to the list of the first page asked last before it.
    std::map<std::string, uint64_t> m_listsAsked;
};

}
