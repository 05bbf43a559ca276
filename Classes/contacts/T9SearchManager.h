// The dial pad's search: a registry with one item per number of each listed
// contact, kept in step with ContactsList by the address-book editor, and
// result rows for a typed text (name matches first with their pinyin and the
// positions of the matched letters, then number matches with the positions
// of the matched digits). Thread-safe: every call holds the manager's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace murrex {

class ContactsList;
class SearchCoreManager;

inline constexpr const char* kDialKeyMap = "22233344455566677778889999";

struct T9SearchItem {
    int64_t localID { 0 };
    int32_t rcdId { 0 };
    int32_t mode { 0 }; // 0 not found, 1 by name, 2 by number
    std::string name;
    std::string pinyin;
    std::vector<std::string> phoneArray; // the one number of the item
    std::vector<int64_t> matchPos;       // in pinyin (mode 1) or in the number (mode 2)
};

class T9SearchManager {
public:
    // The shared manager, created (and indexing the shared list) on first use.
    static T9SearchManager& sharedInstance();
    T9SearchManager(ContactsList* list, SearchCoreManager& core);

    // Result rows for the typed text; "#" and "*" are ignored, and an empty
    // text or one of 25 characters or more gives none.
    void getSearchResult(const std::string& text, std::vector<std::shared_ptr<T9SearchItem>>& results);
    // Indexes the listed record's numbers, replacing what the index held of
    // that record.
    void addOneNewSearchItem(int32_t recordId);
    void deleteOneSearchItem(int32_t recordId);
    void modifyOneSearchItem(int32_t recordId);
    // Indexes the whole list anew (after a full reload of the address book).
    void rebuildIndex();

    size_t itemCount() const;

private:
    void registerRecordAt(int32_t index);

    mutable std::recursive_mutex m_lock;
    ContactsList* m_list;
    SearchCoreManager& m_core;
    std::shared_ptr<T9SearchItem>* itemOf(int64_t localID);

    int32_t m_localID { 0 };
    // The items by local id, from m_firstID on (each search looks up every
    // row it gives); a deleted item leaves an empty place.
    int32_t m_firstID { 0 };
    std::vector<std::shared_ptr<T9SearchItem>> m_items;
    size_t m_itemCount { 0 };
    std::vector<int64_t> m_searchByName;
    std::vector<int64_t> m_searchByPhone;
};

}
