// The contact search core: entries of (id, name, numbers) over 16-bit text,
// found by the pinyin of their names (initials, whole syllables or any mix of
// syllable beginnings), by the name's own characters, or by a run of digits
// in a number. A key map (the dial pad's "22233344455566677778889999") makes
// every letter compare equal to its key, so digits search names.
//
// Entries sit in 38 candidate buckets (a-z, 0-9, other, all) so a query only
// walks the entries that contain its first character's class. One tree is
// used from one thread at a time (SearchCoreManager owns the application's).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex::contacts {

// The readings of one character: syllable indexes, main reading first.
struct CharReadings {
    char16_t charCode { 0 };
    std::vector<int16_t> readings;
};

// Polyphones, process-wide: loaded once, from the bundled text or a file.
// A second record for one character is ignored with its readings; readings
// beyond five, and indexes naming no syllable, are dropped.
void LoadPolyphones(const std::string& path);
void LoadPolyphonesFromText(std::string_view text);
void UnloadPolyphones();
// The bundled polyphone text (generated from Unihan with the reading table).
std::string_view BundledPolyphoneText();

// Readings of one character, polyphones included (fullwidth letters folded).
CharReadings LookupReadings(char16_t c);
// Main syllable of a character in capitals ("ZHANG"), the character itself
// in capitals below U+00FF, else "".
std::string PinyinOfCharacter(char16_t c);
const char* SyllableText(int index);

// Where pattern first occurs in text, or npos: a plain loop, quicker than
// std::string::find on the few bytes of a phone number.
size_t FindInShortText(std::string_view text, std::string_view pattern);

class SearchTree {
public:
    SearchTree();
    ~SearchTree();
    SearchTree(const SearchTree&) = delete;
    SearchTree& operator=(const SearchTree&) = delete;

    // An id already present changes nothing; numbers are "a/b/" texts.
    void Add(int64_t id, std::u16string_view name, std::optional<std::u16string_view> numbers);
    void Remove(int64_t id);
    void Replace(int64_t id, std::u16string_view name, std::optional<std::u16string_view> numbers);
    void Clear();
    size_t Count() const;

    // Empty map: letters compare as letters.
    void SetKeyMap(std::u16string_view map);

    // Name matches in rank order (equal ranks by id), then (when asked)
    // number matches in id order; an entry found by name is not repeated.
    // With candidates, only those ids are tried by name. A query that
    // extends an earlier one (a key more on the dial pad) only tries the
    // entries that earlier one found: a longer query never matches more.
    // Any change of the entries or the key map starts afresh.
    void Search(std::u16string_view query, const std::vector<int64_t>* candidates,
        std::vector<int64_t>& nameResults, std::vector<int64_t>* numberResults);

    // For an entry the current query matched by name: its pinyin ("ZhangSan")
    // with the positions of the matched letters. False for an unknown id.
    bool BuildPinyin(int64_t id, std::u16string& out, std::vector<int64_t>* positions, std::vector<int64_t>* characterIndexes);
    // For an entry matched by number: its numbers text with the positions of
    // the first occurrence of the query. False for an unknown id.
    bool MatchNumber(int64_t id, std::u16string& out, std::vector<int64_t>* positions);

    // The query BuildPinyin, MatchNumber and the two below match against,
    // set without a search (Search sets it too).
    void SetQuery(std::u16string_view query);
    // BuildPinyin's answer for a name the tree need not hold: an entry of
    // that name matched against the query (its pinyin by the main readings
    // and no positions when the query does not match it).
    void PinyinOfName(std::u16string_view name, std::u16string& out, std::vector<int64_t>* positions);
    // MatchNumber's answer for a numbers text the tree need not hold.
    void MatchNumberText(std::u16string_view numbers, std::vector<int64_t>* positions) const;

    // The match word of one entry: -1, or first << 24 | last << 16 | exact << 8 | whole.
    int64_t MatchNameForTest(int64_t id, std::u16string_view query);

private:
    struct Entry;
    struct Node;
    Entry* Find(int64_t id) const;
    char16_t MapKey(char16_t c) const;
    bool SameKey(char16_t a, char16_t b) const { return MapKey(a) == MapKey(b); }
    // Whether letter p of reading t of a name character matches query
    // character `depth`.
    bool MatchLetter(const CharReadings& r, size_t t, size_t p, size_t depth) const;
    int ChooseBucket(char16_t q0) const;
    int64_t MatchName(const Entry& entry, bool trace);
    // An entry's name, its readings and what is worked out of them.
    static void SetName(Entry& entry, std::u16string_view name);
    // The pinyin of an entry by the readings m_trace took, and the marked
    // letters (BuildPinyin's answer once the trace is set).
    void PinyinOfTrace(const Entry& entry, std::u16string& out, std::vector<int64_t>* positions, std::vector<int64_t>* characterIndexes) const;
    // The Entry::starts bits a name match beginning on this key needs one of.
    uint64_t StartsMask(char16_t key) const;

    std::vector<std::unique_ptr<Entry>> m_entries; // ascending id
    std::vector<int64_t> m_ids;                     // their ids, side by side: looked up without touching the entries
    std::u16string m_query;
    // Of each query character: its readings, and itself through the key map.
    std::vector<CharReadings> m_queryReadings;
    std::u16string m_queryKeys;
    uint64_t m_startsMask { 0 };
    std::u16string m_keyMap;
    // Every syllable's letters through the key map, 0 after the last.
    std::vector<std::array<char16_t, 8>> m_syllableKeys;
    std::vector<int64_t> m_trace; // positions, last query character first
    std::vector<Node> m_nodes;
    std::vector<size_t> m_pending;

    // What the queries typed so far found, shortest first: each one a prefix
    // of the next.
    struct Narrowing {
        std::u16string query;
        bool withNumbers { false };
        std::vector<uint32_t> byName; // places, ascending
        std::vector<uint32_t> found;  // by name or number, places, ascending
    };
    std::vector<Narrowing> m_narrowing;

    // What a search walks, made again by the first search after the entries
    // changed: of every entry, at its place in m_entries (ascending id), what
    // the walk reads of it, one cache line each side by side; the places of
    // each bucket's entries; the name order of every place and the place
    // of every rank in it.
    struct Hot;
    void MakeImage();
    bool m_imageStale { true };
    std::vector<Hot> m_hot;
    std::vector<uint64_t> m_matchedIn; // the search that last matched each place by name
    std::vector<uint32_t> m_buckets[38]; // places, ascending
    std::vector<uint32_t> m_nameOrder;
    std::vector<uint32_t> m_byNameOrder;
};

}
