// The pager of one ranking page and the scroll positions of all of them.
//
// `RankListModel` turns a pull down (page at offset 0) and a pull up (the
// next page, offset = current page x 30) into page requests of the ranking
// service, with the ranking's filter. Its current page moves only when a
// request succeeds: a pull down sets it to 1, a pull up adds one, so a
// failed load of the next page asks for the same offset again. The more
// flag of a completion is false only for a successful, empty page.
// Replies come in any order: a pull down or a new filter starts a new list,
// and the answer to a request of an older list moves no page counter.
//
// `RankModuleContentOffsetIndexs` remembers where each ranking page was
// scrolled to, by rank id; one object serves every page of a pager.
#pragma once

#include "Classes/discover/RankListModule.h"

#include "platform/ui/Geometry.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace murrex {

class RankListModel {
public:
    static constexpr unsigned kPageSize = 30;
    // (page or nullopt, more flag, error); always on the main thread.
    using PageBlock = std::function<void(std::optional<RankItemRootEntity> page, bool more, const RankError& error)>;

    explicit RankListModel(std::shared_ptr<RankListModuleBL> service = nullptr);
    ~RankListModel();

    void setRankListId(std::string rankId) { m_rankListId = std::move(rankId); }
    const std::string& rankListId() const { return m_rankListId; }

    // The filter of the next requests (nullopt: none); the current page
    // goes back to 1.
    void resetFilterDic(const std::optional<FilterParameters>& filter);
    FilterParameters filterDic() const;
    int64_t currentPage() const;

    void pullDownRefreshWithBlock(PageBlock block);
    void pullUpRefreshWithBlock(PageBlock block);
    // The list the requests made now belong to: a pull down and a new
    // filter start the next one. Main thread.
    uint64_t list() const { return m_list; }

    // The cached first page of the ranking and filter (nullopt without one
    // or when it is empty), and the cached random-chat entry.
    std::optional<RankItemRootEntity> getLocalCacheRankListRootEntity() const;
    std::optional<RandomChatEntity> getLocalCacheRandomChatEntity() const;
    void refreshRandomChatEntityWithBlock(RankListModuleBL::Block<std::optional<RandomChatEntity>> block);

    RankListModuleBL& service() { return *m_service; }

private:
    void request(int64_t offset, bool pullDown, PageBlock block);

    std::shared_ptr<RankListModuleBL> m_service;
    std::string m_rankListId;
    mutable std::mutex m_pageLock;
    int64_t m_currentPage { 1 };
    mutable std::mutex m_filterLock;
    FilterParameters m_filter;
    uint64_t m_list { 0 }; // main thread
    std::shared_ptr<bool> m_alive;
};

class RankModuleContentOffsetIndexs {
public:
    // Nothing for an empty id; otherwise replaces what the id had.
    void setRankModelContentOffsetById(const std::string& rankId, platform::ui::Point offset);
    // nullopt for an id never stored.
    std::optional<platform::ui::Point> contentOffsetRankModelContentOffsetByRankId(const std::string& rankId) const;
    // Held by a page around its save (the setter takes it again).
    std::recursive_mutex& lock() const { return m_lock; }

private:
    mutable std::recursive_mutex m_lock;
    std::map<std::string, platform::ui::Point> m_offsets;
};

}
