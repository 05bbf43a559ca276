#include "Classes/contacts/T9SearchManager.h"

#include "Classes/common/FixedText.h"
#include "Classes/contacts/ContactsList.h"
#include "Classes/contacts/SearchCore.h"
#include "Classes/contacts/SearchCoreManager.h"
#include "platform/foundation/Log.h"

#include <algorithm>

namespace murrex {

const T9RowMarks& T9SearchResults::marks(size_t i) const
{
    auto found = m_marks.find(i);
    if (found != m_marks.end())
        return found->second;
    T9RowMarks& marks = m_marks[i];
    if (m_marker)
        m_marker(*m_rows[i], mode(i), marks);
    return marks;
}

// A row's marks, worked out apart from the index (whose entry of the row an
// edit may have taken out since its search): the text the row was found by
// matched again against the row's own name or number, the match its search
// made. With a lock of its own, as rows may be read on another thread than
// the one that searches.
struct T9SearchManager::Marker {
    std::mutex lock;
    SearchCoreManager core;

    Marker() { core.SetMatchFunction(kDialKeyMap); }

    void mark(const std::string& typed, const T9SearchItem& item, T9SearchResults::Mode mode, T9RowMarks& marks)
    {
        if (mode == T9SearchResults::ByName) {
            std::lock_guard hold(lock);
            core.PinYinOfMatch(typed, item.name, marks.pinyin, &marks.matchPos);
            return;
        }
        // Typed digits against an item's one plain number: the match is
        // where the digits first occur in it.
        const bool digits = std::all_of(typed.begin(), typed.end(), [](char c) { return c >= '0' && c <= '9'; });
        const std::string* number = item.phoneArray.size() == 1 ? &item.phoneArray.front() : nullptr;
        const size_t at = digits && number && std::all_of(number->begin(), number->end(), [](char c) { return (unsigned char)c < 0x80 && c != '/'; })
            ? contacts::FindInShortText(*number, typed)
            : std::string::npos;
        marks.matchPos.clear();
        if (at != std::string::npos) {
            for (size_t p = at; p < at + typed.size(); ++p)
                marks.matchPos.push_back(int64_t(p));
            return;
        }
        std::vector<std::string> phone;
        std::vector<std::vector<int64_t>> positions;
        {
            std::lock_guard hold(lock);
            core.PhoneNumOfMatch(typed, item.phoneArray, phone, positions);
        }
        if (!positions.empty())
            marks.matchPos = std::move(positions.front());
    }
};

T9SearchManager& T9SearchManager::sharedInstance()
{
    static T9SearchManager manager(ContactsList::shared(), SearchCoreManager::share());
    return manager;
}

T9SearchManager::T9SearchManager(ContactsList* list, SearchCoreManager& core)
    : m_list(list)
    , m_core(core)
    , m_marker(std::make_shared<Marker>())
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
        auto item = std::make_unique<T9SearchItem>();
        item->localID = m_localID;
        item->rcdId = static_cast<int32_t>(info->recordId);
        item->name = fixedString(info->name);
        item->phoneArray = { number };
        m_core.AddContact(item->localID, item->name, item->phoneArray);
        m_items->byId.push_back(std::move(item));
        ++m_itemCount;
        ++m_localID;
    }
}

T9SearchItem* T9SearchManager::itemOf(int64_t localID)
{
    if (localID < m_firstID || localID - m_firstID >= static_cast<int64_t>(m_items->byId.size()))
        return nullptr;
    return m_items->byId[static_cast<size_t>(localID - m_firstID)].get();
}

size_t T9SearchManager::itemCount() const
{
    std::lock_guard lock(m_lock);
    return m_itemCount;
}

void T9SearchManager::getSearchResult(const std::string& text, T9SearchResults& results)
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
    // The rows alone: what a row shows of its match is worked out when the
    // row is read (a list shows a few of the thousands a key finds).
    results.reserve(m_searchByName.size() + m_searchByPhone.size());
    results.keep(m_items);
    for (int64_t id : m_searchByName)
        if (T9SearchItem* found = itemOf(id))
            results.push_back(found, T9SearchResults::ByName);
    for (int64_t id : m_searchByPhone)
        if (T9SearchItem* found = itemOf(id))
            results.push_back(found, T9SearchResults::ByNumber);
    results.markWith([marker = m_marker, typed](const T9SearchItem& item, T9SearchResults::Mode mode, T9RowMarks& marks) {
        marker->mark(typed, item, mode, marks);
    });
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
    for (auto& item : m_items->byId)
        if (item && item->rcdId == recordId) {
            m_core.DeleteContact(item->localID);
            m_items->retired.push_back(std::move(item));
            --m_itemCount;
        }
}

void T9SearchManager::rebuildIndex()
{
    std::lock_guard lock(m_lock);
    for (const auto& item : m_items->byId)
        if (item)
            m_core.DeleteContact(item->localID);
    m_items = std::make_shared<Items>();
    m_itemCount = 0;
    m_firstID = m_localID;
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
