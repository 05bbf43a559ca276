// The pager of a ranking page and the remembered scroll positions.
#include "Classes/discover/RankListModel.h"

namespace murrex {

// A null service is replaced by a new RankListModuleBL, so the methods can use m_service without a
// check.
RankListModel::RankListModel(std::shared_ptr<RankListModuleBL> service)
    : m_service(service ? std::move(service) : std::make_shared<RankListModuleBL>())
    , m_alive(std::make_shared<bool>(true))
{
}

// Completions hold only a weak pointer to this flag. One that runs later finds it false or gone
// and returns before it touches the model.
RankListModel::~RankListModel()
{
    *m_alive = false;
}

void RankListModel::resetFilterDic(const std::optional<FilterParameters>& filter)
{
    {
        std::lock_guard lock(m_filterLock);
        m_filter = filter.value_or(FilterParameters {});
    }
    // Requests still under way now belong to an older list. Without this step, a late next page of
    // the old filter would raise the page from 1 to 2 before the new first page had come.
    ++m_list;
    std::lock_guard lock(m_pageLock);
    m_currentPage = 1;
}

FilterParameters RankListModel::filterDic() const
{
    std::lock_guard lock(m_filterLock);
    return m_filter;
}

int64_t RankListModel::currentPage() const
{
    std::lock_guard lock(m_pageLock);
    return m_currentPage;
}

void RankListModel::pullDownRefreshWithBlock(PageBlock block)
{
    request(0, true, std::move(block));
}

void RankListModel::pullUpRefreshWithBlock(PageBlock block)
{
    // With page 1 loaded the offset is 30, with three pages loaded it is 90. The counter is read
    // now, so the offset stays fixed for this request whatever arrives later.
    request(currentPage() * kPageSize, false, std::move(block));
}

void RankListModel::request(int64_t offset, bool pullDown, PageBlock block)
{
    std::weak_ptr<bool> alive = m_alive;
    if (pullDown)
        ++m_list;
    // Taken after the increment above, so a pull down belongs to the list it starts and a pull up
    // to the list already running.
    const uint64_t list = m_list;
    // The service reads a copy: a filter changed meanwhile leaves this
    // request as it was asked.
    m_service->getNetRankListById(m_rankListId, kPageSize, offset, filterDic(),
        [this, alive, pullDown, list, block = std::move(block)](const RankError& error, std::optional<RankItemRootEntity> page) {
            auto live = alive.lock();
            if (!live || !*live)
                return;
            bool succeeded = error.ok() && page.has_value();
            // A failure leaves this true, so the caller can offer the same page again. Only an
            // empty page that arrived properly ends the list.
            bool more = !(succeeded && page->buddysArray.empty());
            // The block runs before the counter moves, so currentPage() read inside it still gives
            // the old value. It also gets the answers of older lists, which only the check below
            // holds back from the counter.
            if (block)
                block(page, more, error);
            if (!succeeded || list != m_list)
                return;
            std::lock_guard lock(m_pageLock);
            m_currentPage = pullDown ? 1 : m_currentPage + 1;
        });
}

std::optional<RankItemRootEntity> RankListModel::getLocalCacheRankListRootEntity() const
{
    return m_service->getLocalRankContentListDataById(m_rankListId, filterDic());
}

std::optional<RandomChatEntity> RankListModel::getLocalCacheRandomChatEntity() const
{
    return m_service->getLocalRandomChatEntity();
}

void RankListModel::refreshRandomChatEntityWithBlock(RankListModuleBL::Block<std::optional<RandomChatEntity>> block)
{
    std::weak_ptr<bool> alive = m_alive;
    m_service->getRandomChatEntityWithBlock([alive, block = std::move(block)](const RankError& error, std::optional<RandomChatEntity> entry) {
        auto live = alive.lock();
        if (live && *live && block)
            block(error, std::move(entry));
    });
}

void RankModuleContentOffsetIndexs::setRankModelContentOffsetById(const std::string& rankId, platform::ui::Point offset)
{
    if (rankId.empty())
        return;
    std::lock_guard lock(m_lock);
    m_offsets[rankId] = offset;
}

std::optional<platform::ui::Point> RankModuleContentOffsetIndexs::contentOffsetRankModelContentOffsetByRankId(const std::string& rankId) const
{
    std::lock_guard lock(m_lock);
    // Looked up with find, because operator[] would store a default point for an id that was never
    // saved.
    auto it = m_offsets.find(rankId);
    if (it == m_offsets.end())
        return std::nullopt;
    return it->second;
}

}
