// The dial pad's search: a registry with one item per number of each listed
// contact, kept in step with ContactsList by the address-book editor, and
// result rows for a typed text (name matches first, then number matches).
// What a row shows of its match (a name's pinyin with the positions of the
// matched letters, a number's matched digits) is worked out when the row is
// first read, for the few rows a list shows of the thousands a key finds.
// Thread-safe: every call holds the manager's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace murrex {

class ContactsList;
class SearchCoreManager;

inline constexpr const char* kDialKeyMap = "22233344455566677778889999";

// One number of a listed contact, as the index holds it.
struct T9SearchItem {
    int64_t localID { 0 };
    int32_t rcdId { 0 };
    std::string name;
    std::vector<std::string> phoneArray; // the one number of the item
};

// What a row shows of its match.
struct T9RowMarks {
    std::string pinyin;           // found by name: the name's pinyin
    std::vector<int64_t> matchPos; // in pinyin (by name) or in the number (by number)
};

// A search's rows in order. The items stay alive while the rows are held:
// the rows hold the index the items belong to (one reference for the whole
// list, not one a row), which keeps an item a later edit took out of the
// index until the rows are let go. A row's marks are worked out the first
// time they are read and kept with the rows: read them on one thread at a
// time, as the rows themselves.
class T9SearchResults {
public:
    enum Mode : int32_t { ByName = 1, ByNumber = 2 };

    size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    T9SearchItem* operator[](size_t i) const { return m_rows[i]; }
    std::vector<T9SearchItem*>::const_iterator begin() const { return m_rows.begin(); }
    std::vector<T9SearchItem*>::const_iterator end() const { return m_rows.end(); }
    Mode mode(size_t i) const { return Mode(m_modes[i]); }
    const T9RowMarks& marks(size_t i) const;
    void clear()
    {
        m_rows.clear();
        m_modes.clear();
        m_owners.clear();
        m_marks.clear();
        m_marker = nullptr;
    }
    void reserve(size_t n)
    {
        m_rows.reserve(n);
        m_modes.reserve(n);
    }
    // A row, and what keeps its item alive (given once for many rows).
    void push_back(T9SearchItem* item, Mode mode)
    {
        m_rows.push_back(item);
        m_modes.push_back(uint8_t(mode));
    }
    // A row whose marks are known already.
    void push_back(T9SearchItem* item, Mode mode, T9RowMarks marks)
    {
        m_marks[m_rows.size()] = std::move(marks);
        push_back(item, mode);
    }
    void keep(std::shared_ptr<const void> owner) { m_owners.push_back(std::move(owner)); }
    // How the marks of a row are worked out when first read.
    using Marker = std::function<void(const T9SearchItem& item, Mode mode, T9RowMarks& marks)>;
    void markWith(Marker marker) { m_marker = std::move(marker); }

private:
    std::vector<T9SearchItem*> m_rows;
    std::vector<uint8_t> m_modes;
    std::vector<std::shared_ptr<const void>> m_owners;
    Marker m_marker;
    mutable std::unordered_map<size_t, T9RowMarks> m_marks;
};

class T9SearchManager {
public:
    // The shared manager, created (and indexing the shared list) on first use.
    static T9SearchManager& sharedInstance();
    T9SearchManager(ContactsList* list, SearchCoreManager& core);

    // Result rows for the typed text; "#" and "*" are ignored, and an empty
    // text or one of 25 characters or more gives none.
    void getSearchResult(const std::string& text, T9SearchResults& results);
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
    struct Marker;

    mutable std::recursive_mutex m_lock;
    ContactsList* m_list;
    SearchCoreManager& m_core;
    T9SearchItem* itemOf(int64_t localID);

    // The items of one indexing of the list: by local id from m_firstID on
    // (each search looks up every row it gives), a deleted item's place
    // empty and the item itself kept among the retired while rows may
    // still show it. A full reindex starts a new one; rows hold theirs.
    struct Items {
        std::vector<std::unique_ptr<T9SearchItem>> byId;
        std::vector<std::unique_ptr<T9SearchItem>> retired;
    };
    int32_t m_localID { 0 };
    int32_t m_firstID { 0 };
    std::shared_ptr<Items> m_items { std::make_shared<Items>() };
    size_t m_itemCount { 0 };
    std::vector<int64_t> m_searchByName;
    std::vector<int64_t> m_searchByPhone;
    // Works out the marks of the rows that are read (shared with the rows).
    std::shared_ptr<Marker> m_marker;
};

}
