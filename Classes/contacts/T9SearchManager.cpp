#include "Classes/contacts/T9SearchManager.h"

#include "Classes/common/FixedText.h"
#include "Classes/contacts/ContactsList.h"
#include "Classes/contacts/SearchCoreManager.h"
#include "platform/foundation/Log.h"

#include <algorithm>

namespace murrex {

T9SearchManager& T9SearchManager::sharedInstance()
{
    static T9SearchManager manager(ContactsList::shared(), SearchCoreManager::share());
    return manager;
}

T9SearchManager::T9SearchManager(ContactsList* list, SearchCoreManager& core)
    : m_list(list)
    , m_core(core)
{
    std::lock_guard lock(m_lock);
    if (m_list) {
        std::lock_guard listLock(m_list->lock());
        for (int32_t index = static_cast<int32_t>(m_list->Count()) - 1; index >= 0; --index)
            registerRecordAt(index);
    }
    platform::logInfo("contacts", "localID=" + std::to_string(m_localID));
}

void T9SearchManager::registerRecordAt(int32_t index)
{
    ContactInfo* info = m_list->GetAt(index);
    if (!info || !info->numbers)
        return;
    for (const auto& number : *info->numbers) {
        auto item = std::make_shared<T9SearchItem>();
        item->localID = m_localID;
        item->rcdId = static_cast<int32_t>(info->recordId);
        item->name = fixedString(info->name);
        item->phoneArray = { number };
        m_contactDic[item->localID] = item;
        m_core.AddContact(item->localID, item->name, item->phoneArray);
        ++m_localID;
    }
}

size_t T9SearchManager::itemCount() const
{
    std::lock_guard lock(m_lock);
    return m_contactDic.size();
}

void T9SearchManager::getSearchResult(const std::string& text, std::vector<std::shared_ptr<T9SearchItem>>& results)
{
    std::lock_guard lock(m_lock);
    results.clear();
    std::string typed;
    for (char c : text) {
        if (c != '#' && c != '*')
            typed += c;
    }
    if (typed.empty() || typed.size() >= 25)
        return;
    m_core.SearchWithFunc(kDialKeyMap, typed, nullptr, m_searchByName, &m_searchByPhone);
    for (int64_t id : m_searchByName) {
        auto it = m_contactDic.find(id);
        if (it == m_contactDic.end())
            continue;
        std::string pinyin;
        std::vector<int64_t> positions;
        m_core.GetPinYin(id, pinyin, &positions);
        it->second->mode = 1;
        it->second->pinyin = pinyin;
        it->second->matchPos = positions;
        results.push_back(it->second);
    }
    // Typed digits against an item's one plain number: the match is where
    // the digits first occur in it, found here without asking the core.
    const bool digits = std::all_of(typed.begin(), typed.end(), [](char c) { return c >= '0' && c <= '9'; });
    results.reserve(results.size() + m_searchByPhone.size());
    for (int64_t id : m_searchByPhone) {
        auto it = m_contactDic.find(id);
        if (it == m_contactDic.end())
            continue;
        T9SearchItem& item = *it->second;
        item.mode = 2;
        const std::string* number = item.phoneArray.size() == 1 ? &item.phoneArray.front() : nullptr;
        const size_t at = digits && number && std::all_of(number->begin(), number->end(), [](char c) { return (unsigned char)c < 0x80 && c != '/'; })
            ? number->find(typed)
            : std::string::npos;
        if (at != std::string::npos) {
            item.matchPos.clear();
            for (size_t p = at; p < at + typed.size(); ++p)
                item.matchPos.push_back(int64_t(p));
        } else {
            std::vector<std::string> phone;
            std::vector<std::vector<int64_t>> positions;
            m_core.GetPhoneNum(id, phone, positions);
            item.matchPos = positions.empty() ? std::vector<int64_t> {} : positions.front();
        }
        results.push_back(it->second);
    }
}

void T9SearchManager::addOneNewSearchItem(int32_t recordId)
{
    std::lock_guard lock(m_lock);
    if (!m_list)
        return;
    // A record is in the index once: a reload may have indexed it already
    // (the editor's save reloads the whole list before it adds the person).
    deleteOneSearchItem(recordId);
    std::lock_guard listLock(m_list->lock());
    for (int32_t index = 0; index < static_cast<int32_t>(m_list->Count()); ++index) {
        ContactInfo* info = m_list->GetAt(index);
        if (info && info->recordId == recordId)
            registerRecordAt(index);
    }
}

void T9SearchManager::deleteOneSearchItem(int32_t recordId)
{
    std::lock_guard lock(m_lock);
    for (auto it = m_contactDic.begin(); it != m_contactDic.end();) {
        if (it->second->rcdId == recordId) {
            m_core.DeleteContact(it->first);
            it = m_contactDic.erase(it);
        } else {
            ++it;
        }
    }
}

void T9SearchManager::rebuildIndex()
{
    std::lock_guard lock(m_lock);
    for (const auto& [id, item] : m_contactDic)
        m_core.DeleteContact(id);
    m_contactDic.clear();
    if (!m_list)
        return;
    std::lock_guard listLock(m_list->lock());
    for (int32_t index = static_cast<int32_t>(m_list->Count()) - 1; index >= 0; --index)
        registerRecordAt(index);
}

void T9SearchManager::modifyOneSearchItem(int32_t recordId)
{
    std::lock_guard lock(m_lock);
    deleteOneSearchItem(recordId);
    addOneNewSearchItem(recordId);
}

}
