// The readings the contact search reads names by: each character's main
// syllable from the generated reading table, the polyphones (loaded once,
// process-wide, from the bundled text or a file) with their other
// readings, and a character's pinyin in capitals.
#include "Classes/contacts/SearchCore.h"

#include "Classes/contacts/SyllableTable.inc"

#include <algorithm>
#include <iterator>
#include <array>
#include <atomic>
#include <fstream>
#include <mutex>

namespace murrex::contacts {

extern const int16_t kHanziReadingTable[0x9FFF - 0x4E00 + 1];
extern const std::string_view kPolyphoneText;

namespace {

constexpr int kEmptySyllable = 393;
constexpr size_t kMaxReadings = 5;

// Loaded once by whichever thread first needs it and read from any thread:
// readers look only once g_polyphonesReady is set, and the table is never
// destroyed, so a worker still searching while the process exits is safe.
std::mutex g_polyphoneLock;
bool g_polyphonesLoaded = false;
std::atomic<bool> g_polyphonesReady { false };
// A character's readings, in a table sorted by character: some 3,500 rows
// of a few bytes each (a map of vectors took 300 KB for them).
struct Polyphone {
    char16_t code;
    uint8_t count;
    std::array<int16_t, kMaxReadings> readings;
};
std::vector<Polyphone>& g_polyphones = *new std::vector<Polyphone>;

const Polyphone* findPolyphone(char16_t code)
{
    auto it = std::lower_bound(g_polyphones.begin(), g_polyphones.end(), code, [](const Polyphone& row, char16_t c) { return row.code < c; });
    return it != g_polyphones.end() && it->code == code ? &*it : nullptr;
}

}

const char* SyllableText(int index)
{
    return index >= 0 && index < kSyllableCount ? kSyllables[index] : "";
}

std::string_view BundledPolyphoneText()
{
    return kPolyphoneText;
}

void LoadPolyphonesFromText(std::string_view text)
{
    std::lock_guard lock(g_polyphoneLock);
    if (g_polyphonesLoaded)
        return;
    g_polyphonesLoaded = true;
    // The first record of a character counts; a repeat adds nothing.
    std::vector<bool> seen(0x10000);
    Polyphone* open = nullptr;
    uint64_t hex = 0, decimal = 0;
    bool inToken = false, endsInDigit = false;
    auto endToken = [&] {
        if (!inToken)
            return;
        inToken = false;
        if (hex > 0x1000) {
            char16_t code = static_cast<char16_t>(hex & 0xFFFF);
            open = nullptr;
            if (!seen[code]) {
                seen[code] = true;
                open = &g_polyphones.emplace_back(Polyphone { code, 0, {} });
            }
        } else if (endsInDigit && open) {
            if (decimal < kSyllableCount && decimal != kEmptySyllable && open->count < kMaxReadings)
                open->readings[open->count++] = static_cast<int16_t>(decimal);
        }
    };
    for (char c : text) {
        bool digit = c >= '0' && c <= '9';
        bool letter = c >= 'A' && c <= 'Z';
        if (!digit && !letter) {
            endToken();
            continue;
        }
        if (!inToken) {
            inToken = true;
            hex = decimal = 0;
        }
        unsigned v = digit ? static_cast<unsigned>(c - '0') : static_cast<unsigned>(c - 'A' + 10);
        hex = std::min<uint64_t>(hex * 16 + v, uint64_t { 1 } << 40);
        decimal = digit ? std::min<uint64_t>(decimal * 10 + v, uint64_t { 1 } << 40) : 0;
        endsInDigit = digit;
    }
    endToken();
    // Records left without readings add nothing.
    std::erase_if(g_polyphones, [](const Polyphone& row) { return row.count == 0; });
    std::sort(g_polyphones.begin(), g_polyphones.end(), [](const Polyphone& a, const Polyphone& b) { return a.code < b.code; });
    g_polyphones.shrink_to_fit();
    g_polyphonesReady.store(true, std::memory_order_release);
}

void LoadPolyphones(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in)
        text.assign(std::istreambuf_iterator<char>(in), {});
    LoadPolyphonesFromText(text);
}

void UnloadPolyphones()
{
    std::lock_guard lock(g_polyphoneLock);
    g_polyphonesReady.store(false, std::memory_order_release);
    g_polyphones.clear();
    g_polyphones.shrink_to_fit();
    g_polyphonesLoaded = false;
}

CharReadings LookupReadings(char16_t c)
{
    CharReadings r { c, {} };
    if (c >= 0xFF21 && c <= 0xFF3A)
        r.charCode = static_cast<char16_t>(u'a' + (c - 0xFF21));
    else if (c >= 0xFF41 && c <= 0xFF5A)
        r.charCode = static_cast<char16_t>(u'a' + (c - 0xFF41));
    else if (c >= 0x4E00 && c <= 0x9FFF) {
        int16_t e = kHanziReadingTable[c - 0x4E00];
        if (e > 0) {
            const Polyphone* row = g_polyphonesReady.load(std::memory_order_acquire) ? findPolyphone(c) : nullptr;
            if (row)
                r.readings.assign(row->readings.begin(), row->readings.begin() + row->count);
            else
                r.readings = { static_cast<int16_t>(e - 1) };
        }
    }
    return r;
}

std::string PinyinOfCharacter(char16_t c)
{
    if (c < 0xFF) {
        char ch = static_cast<char>(c);
        return std::string(1, ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch);
    }
    if (c < 0x4E00 || c > 0x9FFF || kHanziReadingTable[c - 0x4E00] <= 0)
        return {};
    std::string s = kSyllables[kHanziReadingTable[c - 0x4E00] - 1];
    for (char& ch : s)
        ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

}
