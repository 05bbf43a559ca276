// The search core: buckets, the depth-first name match over readings, the
// five-key ranking and the Knuth-Morris-Pratt number match. The readings
// names are matched by are in SearchCoreReadings.cpp.
#include "Classes/contacts/SearchCore.h"

#include "Classes/contacts/SyllableTable.inc"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace murrex::contacts {

namespace {

constexpr int kBucketOther = 36;
constexpr int kBucketAll = 37;

const std::array<uint16_t, kSyllableCount>& syllableRanks()
{
    static const std::array<uint16_t, kSyllableCount> ranks = [] {
        std::array<int, kSyllableCount> order {};
        for (int i = 0; i < kSyllableCount; ++i)
            order[static_cast<size_t>(i)] = i;
        std::sort(order.begin(), order.end(), [](int a, int b) { return std::strcmp(kSyllables[a], kSyllables[b]) < 0; });
        std::array<uint16_t, kSyllableCount> out {};
        for (int r = 0; r < kSyllableCount; ++r)
            out[static_cast<size_t>(order[static_cast<size_t>(r)])] = static_cast<uint16_t>(r);
        return out;
    }();
    return ranks;
}

bool isAsciiAlnum(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isSearchable(const CharReadings& r)
{
    return !r.readings.empty() || isAsciiAlnum(r.charCode);
}

std::u16string withoutBlanks(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c != u' ')
            out += c;
    }
    return out;
}

// The first occurrence of pattern in text; its positions when asked.
// The first occurrence of pattern in text, with the positions it covers.
bool firstOccurrence(std::u16string_view text, std::u16string_view pattern, std::vector<int64_t>* positions)
{
    if (pattern.empty())
        return !text.empty();
    const size_t at = text.find(pattern);
    if (at == std::u16string_view::npos)
        return false;
    if (positions) {
        for (size_t p = at; p < at + pattern.size(); ++p)
            positions->push_back(static_cast<int64_t>(p));
    }
    return true;
}

// The length of every syllable.
constexpr std::array<uint8_t, kSyllableCount> kSyllableLengths = [] {
    std::array<uint8_t, kSyllableCount> lengths {};
    for (int i = 0; i < kSyllableCount; ++i)
        while (kSyllables[i][lengths[static_cast<size_t>(i)]])
            ++lengths[static_cast<size_t>(i)];
    return lengths;
}();

size_t syllableLength(int16_t index) { return kSyllableLengths[static_cast<size_t>(index)]; }

// A syllable as the pinyin shows it, its first letter in capitals.
void appendSyllable(std::u16string& out, int16_t index)
{
    const char* s = kSyllables[index];
    for (size_t k = 0; s[k]; ++k)
        out += static_cast<char16_t>(k == 0 && s[k] >= 'a' && s[k] <= 'z' ? s[k] - 'a' + 'A' : s[k]);
}

// The bit of a character a name match can begin on: a-z (either case) and
// 0-9 have their own, anything else shares the last (always looked at).
constexpr uint64_t kOtherStart = uint64_t { 1 } << 63;
uint64_t startBit(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return uint64_t { 1 } << (c - u'a');
    if (c >= u'A' && c <= u'Z')
        return uint64_t { 1 } << (c - u'A');
    if (c >= u'0' && c <= u'9')
        return uint64_t { 1 } << (26 + c - u'0');
    return kOtherStart;
}

int64_t charIndexOf(int64_t position) { return position >> 6; }
size_t readingIndexOf(int64_t position) { return static_cast<size_t>((position >> 3) & 7); }
size_t letterIndexOf(int64_t position) { return static_cast<size_t>(position & 7); }

}

size_t FindInShortText(std::string_view text, std::string_view pattern)
{
    if (pattern.size() > text.size())
        return std::string_view::npos;
    if (pattern.empty())
        return 0;
    const char first = pattern.front();
    for (size_t at = 0, last = text.size() - pattern.size(); at <= last; ++at)
        if (text[at] == first && std::equal(pattern.begin() + 1, pattern.end(), text.begin() + static_cast<ptrdiff_t>(at) + 1))
            return at;
    return std::string_view::npos;
}

struct SearchTree::Entry {
    int64_t contactId { 0 };
    // What a name match can begin with (see StartsMask): the first letter of
    // any reading of any character, or a character without readings.
    uint64_t starts { 0 };
    // The numbers text's length in UTF-16 units, and whether there is one.
    uint32_t phonesLength { 0 };
    bool hasPhones { false };
    // The numbers text as bytes when it is all ASCII (nearly always), for
    // the number match.
    bool hasAsciiPhones { false };
    std::string asciiPhones;

    std::optional<std::u16string> phones;
    std::u16string nameChars;
    std::vector<CharReadings> readings; // one per name character
    std::vector<uint16_t> sortKey;
    // The first eight values of sortKey (zeros after its end), in order:
    // most names are told apart by it alone, and a key of at most eight
    // values is the same as another exactly when their prefixes are.
    std::array<uint64_t, 2> sortPrefix {};
    bool sortKeyInPrefix { false };
    // The pinyin of the main readings ("ZhangSan") and where each
    // character's part begins in it: BuildPinyin's answer whenever the
    // match took every character by its main reading.
    std::u16string pinyin;
    std::vector<uint32_t> pinyinAt;
};

struct SearchTree::Node {
    int64_t position;
    size_t depth;
    ptrdiff_t parent;
};

// What a search reads of every entry it walks, one cache line an entry, the
// entries side by side in id order (a walk over thousands of entries reads
// memory in order rather than an entry here and there): whether it has
// numbers, what a name match can begin with, where a one-key match falls
// in the name, and the numbers as bytes. The rest of an entry is read only
// for the entries that can match a longer text.
struct alignas(64) SearchTree::Hot {
    static constexpr uint8_t kHasPhones = 1;
    // The numbers text is in `phones` (all ASCII and at most 32 bytes).
    static constexpr uint8_t kPhonesHere = 2;
    // `firsts` holds every character and reading a one-key text can match.
    static constexpr uint8_t kFirstsHere = 4;
    static constexpr size_t kFirsts = 10;

    uint64_t starts { 0 };
    uint8_t flags { 0 };
    uint8_t nameLength { 0 }; // characters, at most 255
    uint8_t phonesLength { 0 };
    uint8_t firstCount { 0 };
    // What a one-key text can match, in the order the match tries them (by
    // character, then by reading), letters and digits only: the character's
    // index << 10 | the reading's << 7 | the letter's start bit (startBit)
    // << 1 | whether that reading is a whole syllable in one letter.
    std::array<uint16_t, kFirsts> firsts {};
    std::array<char, 32> phones {};
};

namespace {

uint64_t g_searchSerial = 0;

std::vector<uint16_t> buildSortKey(const std::vector<CharReadings>& chars)
{
    std::vector<uint16_t> key;
    const auto& ranks = syllableRanks();
    for (size_t i = 0; i < chars.size() && i < 127; ++i) {
        if (!chars[i].readings.empty()) {
            key.push_back(ranks[static_cast<size_t>(chars[i].readings[0])]);
            key.push_back(chars[i].charCode);
        } else {
            key.push_back(0xFFFF);
            key.push_back(static_cast<uint16_t>(0xFF00 | (chars[i].charCode & 0xFF)));
        }
    }
    if (chars.empty())
        key = { 0xFFFF, 0xFFFF };
    key.push_back(0);
    return key;
}

}

SearchTree::SearchTree()
{
    (void)syllableRanks();
    SetKeyMap({});
}

SearchTree::~SearchTree() = default;

size_t SearchTree::Count() const
{
    return m_entries.size();
}

SearchTree::Entry* SearchTree::Find(int64_t id) const
{
    // Ids given one after another (the dial pad's) sit at their own offset.
    if (!m_ids.empty() && id >= m_ids.front()) {
        const uint64_t offset = static_cast<uint64_t>(id) - static_cast<uint64_t>(m_ids.front());
        if (offset < m_ids.size() && m_ids[static_cast<size_t>(offset)] == id)
            return m_entries[static_cast<size_t>(offset)].get();
    }
    auto it = std::lower_bound(m_ids.begin(), m_ids.end(), id);
    return it != m_ids.end() && *it == id ? m_entries[static_cast<size_t>(it - m_ids.begin())].get() : nullptr;
}

char16_t SearchTree::MapKey(char16_t c) const
{
    if (c >= u'A' && c <= u'Z')
        c = static_cast<char16_t>(c - u'A' + u'a');
    if (m_keyMap.size() == 26 && c >= u'a' && c <= u'z')
        c = m_keyMap[static_cast<size_t>(c - u'a')];
    return c;
}

bool SearchTree::MatchLetter(const CharReadings& r, size_t t, size_t p, size_t depth) const
{
    const char16_t key = m_queryKeys[depth];
    if (m_query[depth] & 0xFF00)
        return MapKey(r.charCode) == key;
    if (t == 0 && p == 0 && r.readings.empty())
        return MapKey(r.charCode) == key;
    if (t >= r.readings.size())
        return false;
    const char16_t letter = m_syllableKeys[static_cast<size_t>(r.readings[t])][p];
    return letter != 0 && letter == key;
}

void SearchTree::SetQuery(std::u16string_view query)
{
    m_query = withoutBlanks(query);
    m_queryReadings.clear();
    m_queryKeys.clear();
    for (char16_t q : m_query) {
        m_queryReadings.push_back(LookupReadings(q));
        m_queryKeys += MapKey(q);
    }
    m_startsMask = m_query.empty() ? 0 : StartsMask(m_query[0]);
}

int SearchTree::ChooseBucket(char16_t q0) const
{
    CharReadings r = LookupReadings(q0);
    if (!r.readings.empty())
        return kSyllables[r.readings[0]][0] - 'a';
    char16_t c = r.charCode;
    if (c >= u'a' && c <= u'z')
        return c - u'a';
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'0' && c <= u'9')
        return m_keyMap.empty() ? 26 + (c - u'0') : kBucketAll;
    return kBucketOther;
}

void SearchTree::SetName(Entry& entry, std::u16string_view name)
{
    entry.nameChars = withoutBlanks(name);
    for (char16_t c : entry.nameChars)
        entry.readings.push_back(LookupReadings(c));
    entry.sortKey = buildSortKey(entry.readings);
    for (size_t k = 0; k < 8; ++k)
        entry.sortPrefix[k / 4] = entry.sortPrefix[k / 4] << 16 | (k < entry.sortKey.size() ? entry.sortKey[k] : 0);
    entry.sortKeyInPrefix = entry.sortKey.size() <= 8;
    for (const CharReadings& r : entry.readings) {
        entry.pinyinAt.push_back(static_cast<uint32_t>(entry.pinyin.size()));
        if (r.readings.empty())
            entry.pinyin += r.charCode;
        else
            appendSyllable(entry.pinyin, r.readings[0]);
        if (r.readings.empty())
            entry.starts |= startBit(r.charCode);
        for (size_t t = 0; t < r.readings.size() && t < 8; ++t)
            entry.starts |= startBit(static_cast<char16_t>(kSyllables[r.readings[t]][0]));
    }
}

void SearchTree::Add(int64_t id, std::u16string_view name, std::optional<std::u16string_view> numbers)
{
    auto at = std::lower_bound(m_ids.begin(), m_ids.end(), id);
    if (at != m_ids.end() && *at == id)
        return;
    const ptrdiff_t index = at - m_ids.begin();
    auto entry = std::make_unique<Entry>();
    entry->contactId = id;
    SetName(*entry, name);
    if (numbers && !numbers->empty()) {
        entry->phones = std::u16string(*numbers);
        entry->hasPhones = true;
        entry->phonesLength = static_cast<uint32_t>(numbers->size());
        if (std::all_of(numbers->begin(), numbers->end(), [](char16_t c) { return c < 0x80; })) {
            entry->asciiPhones = std::string(numbers->begin(), numbers->end());
            entry->hasAsciiPhones = true;
        }
    }
    m_entries.insert(m_entries.begin() + index, std::move(entry));
    m_ids.insert(at, id);
    m_narrowing.clear();
    m_imageStale = true;
}

void SearchTree::Remove(int64_t id)
{
    m_narrowing.clear();
    m_imageStale = true;
    auto at = std::lower_bound(m_ids.begin(), m_ids.end(), id);
    if (at != m_ids.end() && *at == id) {
        m_entries.erase(m_entries.begin() + (at - m_ids.begin()));
        m_ids.erase(at);
    }
}

void SearchTree::Replace(int64_t id, std::u16string_view name, std::optional<std::u16string_view> numbers)
{
    Remove(id);
    Add(id, name, numbers);
}

void SearchTree::Clear()
{
    m_entries.clear();
    m_ids.clear();
    m_trace.clear();
    m_narrowing.clear();
    m_imageStale = true;
    SetKeyMap({});
    SetQuery({});
}

void SearchTree::SetKeyMap(std::u16string_view map)
{
    if (map != m_keyMap)
        m_narrowing.clear();
    m_keyMap = map;
    // Syllables are at most six letters: a letter index runs to 7.
    m_syllableKeys.assign(kSyllableCount, {});
    for (size_t i = 0; i < m_syllableKeys.size(); ++i)
        for (size_t k = 0; kSyllables[i][k] && k + 1 < m_syllableKeys[i].size(); ++k)
            m_syllableKeys[i][k] = MapKey(static_cast<char16_t>(kSyllables[i][k]));
    m_queryKeys.clear();
    for (char16_t q : m_query)
        m_queryKeys += MapKey(q);
    m_startsMask = m_query.empty() ? 0 : StartsMask(m_query[0]);
}

uint64_t SearchTree::StartsMask(char16_t key) const
{
    // A query character above 0xFF is compared with the name's characters
    // themselves, which the bits do not tell apart.
    if (key & 0xFF00)
        return ~uint64_t { 0 };
    const char16_t mapped = MapKey(key);
    uint64_t mask = kOtherStart;
    for (char16_t c = u'a'; c <= u'z'; ++c)
        if (MapKey(c) == mapped)
            mask |= startBit(c);
    for (char16_t c = u'0'; c <= u'9'; ++c)
        if (MapKey(c) == mapped)
            mask |= startBit(c);
    return mask;
}

int64_t SearchTree::MatchName(const Entry& entry, bool trace)
{
    // The entry's first line first: most entries end here.
    const size_t m = m_query.size();
    if (m == 0 || !(entry.starts & m_startsMask))
        return -1;
    const size_t n = entry.nameChars.size();
    if (n == 0)
        return -1;
    if (m == 1) {
        // One key: the first character (and its first reading) that begins
        // with it, as the search below would find.
        for (size_t i = 0; i < n; ++i) {
            const CharReadings& r = entry.readings[i];
            const size_t readings = std::min<size_t>(std::max<size_t>(r.readings.size(), 1), 8);
            for (size_t t = 0; t < readings; ++t) {
                if (!MatchLetter(r, t, 0, 0))
                    continue;
                if (trace)
                    m_trace.assign(1, static_cast<int64_t>(i << 6 | t << 3));
                const bool fullSyllables = r.readings.empty() || t >= r.readings.size() || syllableLength(r.readings[t]) <= 1;
                const bool wholeName = i == 0 && n == 1;
                const int64_t at = std::min<int64_t>(static_cast<int64_t>(i), 255);
                return at << 24 | at << 16 | int64_t { fullSyllables && wholeName } << 8 | int64_t { wholeName };
            }
        }
        return -1;
    }
    m_nodes.clear();
    m_pending.clear();
    auto push = [&](size_t i, size_t t, size_t p, size_t depth, ptrdiff_t parent) {
        m_nodes.push_back({ static_cast<int64_t>(i << 6 | t << 3 | p), depth, parent });
        m_pending.push_back(m_nodes.size() - 1);
    };
    for (size_t i = n; i-- > 0;) {
        const CharReadings& r = entry.readings[i];
        size_t readings = std::max<size_t>(r.readings.size(), 1);
        for (size_t t = 0; t < readings && t < 8; ++t) {
            if (MatchLetter(r, t, 0, 0)) {
                push(i, t, 0, 1, -1);
                if (m <= 1)
                    break;
            }
        }
    }

    ptrdiff_t result = -1;
    while (!m_pending.empty()) {
        size_t at = m_pending.back();
        m_pending.pop_back();
        Node node = m_nodes[at];
        if (node.depth == m) {
            result = static_cast<ptrdiff_t>(at);
            break;
        }
        size_t i = static_cast<size_t>(charIndexOf(node.position));
        size_t t = readingIndexOf(node.position);
        size_t p = letterIndexOf(node.position);
        const CharReadings& K = m_queryReadings[node.depth];
        if (K.readings.empty() && p + 1 < 8 && MatchLetter(entry.readings[i], t, p + 1, node.depth))
            push(i, t, p + 1, node.depth + 1, static_cast<ptrdiff_t>(at));
        size_t j = i + 1;
        if (isSearchable(K)) {
            while (j < n && !isSearchable(entry.readings[j]))
                ++j;
        }
        if (j < n) {
            const CharReadings& r = entry.readings[j];
            size_t readings = std::max<size_t>(r.readings.size(), 1);
            for (size_t u = 0; u < readings && u < 8; ++u) {
                if (MatchLetter(r, u, 0, node.depth))
                    push(j, u, 0, node.depth + 1, static_cast<ptrdiff_t>(at));
            }
        }
    }
    if (result < 0)
        return -1;
    if (trace) {
        m_trace.clear();
        for (ptrdiff_t k = result; k >= 0; k = m_nodes[static_cast<size_t>(k)].parent)
            m_trace.push_back(m_nodes[static_cast<size_t>(k)].position);
    }
    bool fullSyllables = true;
    int64_t lastIndex = charIndexOf(m_nodes[static_cast<size_t>(result)].position);
    int64_t firstIndex = lastIndex;
    int64_t seenChar = -1;
    for (ptrdiff_t k = result; k >= 0; k = m_nodes[static_cast<size_t>(k)].parent) {
        int64_t pos = m_nodes[static_cast<size_t>(k)].position;
        int64_t i = charIndexOf(pos);
        firstIndex = i;
        if (i == seenChar)
            continue;
        seenChar = i;
        const CharReadings& r = entry.readings[static_cast<size_t>(i)];
        size_t t = readingIndexOf(pos);
        if (!r.readings.empty() && t < r.readings.size() && letterIndexOf(pos) + 1 < syllableLength(r.readings[t]))
            fullSyllables = false;
    }
    bool wholeName = firstIndex == 0 && lastIndex == static_cast<int64_t>(n) - 1;
    bool exact = fullSyllables && wholeName;
    return std::min<int64_t>(firstIndex, 255) << 24 | std::min<int64_t>(lastIndex, 255) << 16 | int64_t { exact } << 8 | int64_t { wholeName };
}

int64_t SearchTree::MatchNameForTest(int64_t id, std::u16string_view query)
{
    SetQuery(query);
    Entry* entry = Find(id);
    return entry ? MatchName(*entry, false) : -1;
}

void SearchTree::MakeImage()
{
    const size_t n = m_entries.size();
    m_hot.assign(n, Hot {});
    m_matchedIn.assign(n, 0);
    for (auto& list : m_buckets)
        list.clear();
    for (size_t place = 0; place < n; ++place) {
        const Entry& entry = *m_entries[place];
        Hot& hot = m_hot[place];
        hot.starts = entry.starts;
        hot.nameLength = static_cast<uint8_t>(std::min<size_t>(entry.nameChars.size(), 255));
        if (entry.hasPhones)
            hot.flags |= Hot::kHasPhones;
        if (entry.hasAsciiPhones && entry.asciiPhones.size() <= hot.phones.size()) {
            hot.flags |= Hot::kPhonesHere;
            hot.phonesLength = static_cast<uint8_t>(entry.asciiPhones.size());
            std::copy(entry.asciiPhones.begin(), entry.asciiPhones.end(), hot.phones.begin());
        }
        // A one-key match's candidates, as MatchName tries them.
        bool firstsHere = entry.nameChars.size() < 64;
        for (size_t i = 0; i < entry.nameChars.size() && firstsHere; ++i) {
            const CharReadings& r = entry.readings[i];
            const size_t readings = std::min<size_t>(std::max<size_t>(r.readings.size(), 1), 8);
            for (size_t t = 0; t < readings; ++t) {
                const char16_t letter = r.readings.empty() ? r.charCode : static_cast<char16_t>(kSyllables[r.readings[t]][0]);
                const uint64_t bit = startBit(letter);
                if (bit == kOtherStart)
                    continue; // never a letter's or a digit's key
                if (hot.firstCount == Hot::kFirsts) {
                    firstsHere = false;
                    break;
                }
                const bool wholeSyllable = r.readings.empty() || syllableLength(r.readings[t]) <= 1;
                hot.firsts[hot.firstCount++] = static_cast<uint16_t>(i << 10 | t << 7 | static_cast<size_t>(std::countr_zero(bit)) << 1 | wholeSyllable);
            }
        }
        if (firstsHere)
            hot.flags |= Hot::kFirstsHere;

        // The buckets it is in: every entry's, and its characters' first letters.
        uint64_t buckets = uint64_t { 1 } << kBucketAll;
        for (const CharReadings& r : entry.readings) {
            if (!r.readings.empty()) {
                for (int16_t syllable : r.readings)
                    buckets |= uint64_t { 1 } << (kSyllables[syllable][0] - 'a');
                continue;
            }
            const char16_t c = r.charCode;
            if (c >= u'a' && c <= u'z')
                buckets |= uint64_t { 1 } << (c - u'a');
            else if (c >= u'A' && c <= u'Z')
                buckets |= uint64_t { 1 } << (c - u'A');
            else if (c >= u'0' && c <= u'9')
                buckets |= uint64_t { 1 } << (26 + (c - u'0'));
            else
                buckets |= uint64_t { 1 } << kBucketOther;
        }
        for (; buckets; buckets &= buckets - 1)
            m_buckets[std::countr_zero(buckets)].push_back(static_cast<uint32_t>(place));
    }

    // The name order that ranks of one match word are sorted in: by the
    // name's sort key, equal keys by id.
    m_byNameOrder.resize(n);
    for (size_t place = 0; place < n; ++place)
        m_byNameOrder[place] = static_cast<uint32_t>(place);
    std::sort(m_byNameOrder.begin(), m_byNameOrder.end(), [this](uint32_t left, uint32_t right) {
        const Entry& a = *m_entries[left];
        const Entry& b = *m_entries[right];
        if (a.sortPrefix[0] != b.sortPrefix[0])
            return a.sortPrefix[0] < b.sortPrefix[0];
        if (a.sortPrefix[1] != b.sortPrefix[1])
            return a.sortPrefix[1] < b.sortPrefix[1];
        if (!(a.sortKeyInPrefix && b.sortKeyInPrefix) && a.sortKey != b.sortKey)
            return std::lexicographical_compare(a.sortKey.begin(), a.sortKey.end(), b.sortKey.begin(), b.sortKey.end());
        return a.contactId < b.contactId;
    });
    m_nameOrder.resize(n);
    for (size_t rank = 0; rank < n; ++rank)
        m_nameOrder[m_byNameOrder[rank]] = static_cast<uint32_t>(rank);
    m_imageStale = false;
}

void SearchTree::Search(std::u16string_view query, const std::vector<int64_t>* candidates,
    std::vector<int64_t>& nameResults, std::vector<int64_t>* numberResults)
{
    SetQuery(query);
    const size_t m = m_query.size();
    if (m == 0 && !query.empty())
        return;
    if (m_imageStale)
        MakeImage();
    std::vector<uint32_t> chosen;
    if (candidates) {
        for (int64_t id : *candidates) {
            auto at = std::lower_bound(m_ids.begin(), m_ids.end(), id);
            if (at != m_ids.end() && *at == id)
                chosen.push_back(static_cast<uint32_t>(at - m_ids.begin()));
        }
    }
    // The longest earlier query this one extends narrows the entries tried.
    const Narrowing* from = nullptr;
    if (!candidates) {
        while (!m_narrowing.empty()) {
            const Narrowing& last = m_narrowing.back();
            if (!last.query.empty() && query.substr(0, last.query.size()) == last.query && last.withNumbers == (numberResults != nullptr)) {
                from = &last;
                break;
            }
            m_narrowing.pop_back();
        }
    }
    const std::vector<uint32_t>& list = candidates ? chosen : from ? from->byName : m_buckets[m == 0 ? kBucketAll : ChooseBucket(m_query[0])];

    // Each hit as one number: its match word's ranking above its place in
    // the name order (exact whole names first, then whole names, then by
    // where the match starts, then by how far it reaches, further first;
    // then by name).
    auto rankOf = [](int64_t word) {
        const uint64_t exact = (word >> 8) & 1, wholeName = word & 1, firstIndex = (word >> 24) & 0xFF, lastIndex = (word >> 16) & 0xFF;
        return (1 - exact) << 17 | (1 - wholeName) << 16 | firstIndex << 8 | (0xFF - lastIndex);
    };
    // One key of a letter or a digit: its match is read off the entry's
    // line (Hot::firsts), the first of the characters it can match.
    const char16_t q0 = m > 0 ? m_query[0] : 0;
    const bool oneKey = m == 1 && ((q0 >= u'a' && q0 <= u'z') || (q0 >= u'A' && q0 <= u'Z') || (q0 >= u'0' && q0 <= u'9'));
    const uint64_t oneKeyBits = m_startsMask & ~kOtherStart;
    std::vector<uint64_t> hits;
    std::vector<uint32_t> byName;
    const uint64_t serial = ++g_searchSerial;
    for (uint32_t place : list) {
        const Hot& hot = m_hot[place];
        if (!(hot.flags & Hot::kHasPhones))
            continue;
        int64_t word = 0;
        if (m > 0) {
            if (!(hot.starts & m_startsMask) || hot.nameLength == 0)
                continue;
            if (oneKey && (hot.flags & Hot::kFirstsHere)) {
                word = -1;
                for (size_t k = 0; k < hot.firstCount; ++k) {
                    const uint16_t first = hot.firsts[k];
                    if (!(oneKeyBits >> ((first >> 1) & 63) & 1))
                        continue;
                    const int64_t at = first >> 10;
                    const bool wholeName = at == 0 && hot.nameLength == 1;
                    word = at << 24 | at << 16 | int64_t { (first & 1) && wholeName } << 8 | int64_t { wholeName };
                    break;
                }
            } else {
                word = MatchName(*m_entries[place], false);
            }
            if (word == -1)
                continue;
        }
        hits.push_back(rankOf(word) << 32 | m_nameOrder[place]);
        byName.push_back(place);
        m_matchedIn[place] = serial;
    }

    std::vector<uint32_t> byNumber;
    if (numberResults) {
        std::u16string pattern;
        for (char16_t c : query)
            pattern += MapKey(c);
        const bool asciiPattern = std::all_of(pattern.begin(), pattern.end(), [](char16_t c) { return c < 0x80; });
        const std::string bytes = asciiPattern ? std::string(pattern.begin(), pattern.end()) : std::string();
        for (uint32_t place : from ? from->found : m_buckets[kBucketAll]) {
            const Hot& hot = m_hot[place];
            if (!(hot.flags & Hot::kHasPhones) || m_matchedIn[place] == serial)
                continue;
            bool holds = false;
            if (hot.flags & Hot::kPhonesHere) {
                if (hot.phonesLength < pattern.size())
                    continue;
                // A text of other characters than ASCII is in no ASCII number.
                holds = asciiPattern && FindInShortText(std::string_view(hot.phones.data(), hot.phonesLength), bytes) != std::string_view::npos;
            } else {
                const Entry& e = *m_entries[place];
                if (e.phonesLength < pattern.size())
                    continue;
                holds = asciiPattern && e.hasAsciiPhones ? FindInShortText(e.asciiPhones, bytes) != std::string_view::npos
                                                         : firstOccurrence(*e.phones, pattern, nullptr);
            }
            if (holds) {
                numberResults->push_back(m_ids[place]);
                byNumber.push_back(place);
            }
        }
    }

    if (!candidates && !query.empty()) {
        Narrowing next;
        next.query = std::u16string(query);
        next.withNumbers = numberResults != nullptr;
        next.found.reserve(byName.size() + byNumber.size());
        std::merge(byName.begin(), byName.end(), byNumber.begin(), byNumber.end(), std::back_inserter(next.found));
        next.byName = std::move(byName);
        if (from && from->query == next.query)
            m_narrowing.pop_back();
        m_narrowing.push_back(std::move(next));
    }

    std::sort(hits.begin(), hits.end());
    nameResults.reserve(nameResults.size() + hits.size());
    for (uint64_t hit : hits)
        nameResults.push_back(m_ids[m_byNameOrder[static_cast<uint32_t>(hit)]]);
}

bool SearchTree::BuildPinyin(int64_t id, std::u16string& out, std::vector<int64_t>* positions, std::vector<int64_t>* characterIndexes)
{
    if (positions)
        positions->clear();
    if (characterIndexes)
        characterIndexes->clear();
    Entry* entry = Find(id);
    if (!entry)
        return false;
    out.clear();
    if (MatchName(*entry, true) == -1)
        m_trace.clear();
    PinyinOfTrace(*entry, out, positions, characterIndexes);
    return true;
}

void SearchTree::PinyinOfName(std::u16string_view name, std::u16string& out, std::vector<int64_t>* positions)
{
    if (positions)
        positions->clear();
    Entry entry;
    SetName(entry, name);
    if (MatchName(entry, true) == -1)
        m_trace.clear();
    PinyinOfTrace(entry, out, positions, nullptr);
}

void SearchTree::PinyinOfTrace(const Entry& entry, std::u16string& out, std::vector<int64_t>* positions, std::vector<int64_t>* characterIndexes) const
{
    out.clear();
    if (std::all_of(m_trace.begin(), m_trace.end(), [](int64_t at) { return readingIndexOf(at) == 0; })) {
        // Every character by its main reading: the pinyin kept, and the
        // marked letters within it, in query order.
        out = entry.pinyin;
        for (auto at = m_trace.rbegin(); at != m_trace.rend(); ++at) {
            const size_t i = static_cast<size_t>(charIndexOf(*at));
            if (positions)
                positions->push_back(static_cast<int64_t>(entry.pinyinAt[i] + letterIndexOf(*at)));
            if (characterIndexes)
                characterIndexes->push_back(static_cast<int64_t>(i));
        }
        return;
    }
    ptrdiff_t cursor = static_cast<ptrdiff_t>(m_trace.size()) - 1;
    int64_t j = 0;
    auto note = [&](int64_t at, size_t i) {
        if (positions)
            positions->push_back(at);
        if (characterIndexes)
            characterIndexes->push_back(static_cast<int64_t>(i));
    };
    for (size_t i = 0; i < entry.nameChars.size(); ++i) {
        const CharReadings& r = entry.readings[i];
        if (r.readings.empty()) {
            out += r.charCode;
            if (cursor >= 0 && charIndexOf(m_trace[static_cast<size_t>(cursor)]) == static_cast<int64_t>(i)
                && readingIndexOf(m_trace[static_cast<size_t>(cursor)]) == 0) {
                note(j, i);
                --cursor;
            }
            ++j;
            continue;
        }
        size_t chosen = 0;
        while (cursor >= 0 && charIndexOf(m_trace[static_cast<size_t>(cursor)]) == static_cast<int64_t>(i)
            && readingIndexOf(m_trace[static_cast<size_t>(cursor)]) < r.readings.size()) {
            note(j + static_cast<int64_t>(letterIndexOf(m_trace[static_cast<size_t>(cursor)])), i);
            chosen = readingIndexOf(m_trace[static_cast<size_t>(cursor)]);
            --cursor;
        }
        appendSyllable(out, r.readings[chosen]);
        j += static_cast<int64_t>(syllableLength(r.readings[chosen]));
    }
}

bool SearchTree::MatchNumber(int64_t id, std::u16string& out, std::vector<int64_t>* positions)
{
    if (positions)
        positions->clear();
    Entry* entry = Find(id);
    if (!entry)
        return false;
    out = entry->phones.value_or(u"");
    MatchNumberText(out, positions);
    return true;
}

void SearchTree::MatchNumberText(std::u16string_view numbers, std::vector<int64_t>* positions) const
{
    if (positions)
        positions->clear();
    std::u16string pattern;
    for (char16_t c : m_query)
        pattern += MapKey(c);
    firstOccurrence(numbers, pattern, positions);
}

}
