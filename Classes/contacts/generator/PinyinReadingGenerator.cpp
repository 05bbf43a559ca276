// Build-time generator of the contact search's reading tables.
//
// Reads the Mandarin readings of U+4E00..U+9FA5 from Unihan_Readings.txt
// (plain or bzip2-compressed) and writes a C++ source with two things:
//   - the reading table: for each character U+4E00..U+9FFF, 1 + the index of
//     its main reading in the search core's syllable table, or 0;
//   - the polyphone text ("multipy_unicode" format): for every character with
//     more than one reading, its code in upper-case hexadecimal followed by
//     the decimal syllable indexes of its readings, main reading first, at
//     most five.
// The main reading is kMandarin's first one; the pinned rows of the initial
// letter overrides pick the first reading that starts with the pinned letter,
// so the search agrees with the alphabetic sections; the reading overrides
// pin a main reading outright. A reading whose syllable
// the table does not hold is left out; a character whose main reading is
// left out has no reading at all.
#include "Classes/webapi/generator/ReadTextFile.h"


#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/contacts/SyllableTable.inc"

namespace {

constexpr unsigned kFirst = 0x4E00;
constexpr unsigned kLastListed = 0x9FA5;
constexpr size_t kTableCount = 0x9FFF - kFirst + 1;

using murrex::generator::readAll;

// A toned reading ("zhāng", "lǚ") as plain letters with ü written v.
std::string plainSyllable(const std::string& reading)
{
    static const std::array<std::pair<const char*, char>, 30> toned { {
        { "ā", 'a' }, { "á", 'a' }, { "ǎ", 'a' }, { "à", 'a' },
        { "ē", 'e' }, { "é", 'e' }, { "ě", 'e' }, { "è", 'e' }, { "ê", 'e' },
        { "ō", 'o' }, { "ó", 'o' }, { "ǒ", 'o' }, { "ò", 'o' },
        { "ī", 'i' }, { "í", 'i' }, { "ǐ", 'i' }, { "ì", 'i' },
        { "ū", 'u' }, { "ú", 'u' }, { "ǔ", 'u' }, { "ù", 'u' },
        { "ü", 'v' }, { "ǘ", 'v' }, { "ǚ", 'v' }, { "ǜ", 'v' }, { "ǖ", 'v' },
        { "ḿ", 'm' }, { "ń", 'n' }, { "ň", 'n' }, { "ǹ", 'n' },
    } };
    std::string plain;
    for (size_t i = 0; i < reading.size();) {
        unsigned char c = static_cast<unsigned char>(reading[i]);
        if (c < 0x80) {
            plain += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            ++i;
            continue;
        }
        bool known = false;
        for (auto& [form, letter] : toned) {
            size_t n = std::strlen(form);
            if (reading.compare(i, n, form) == 0) {
                plain += letter;
                i += n;
                known = true;
                break;
            }
        }
        if (!known)
            return {};
    }
    return plain;
}

int syllableIndex(const std::string& plain)
{
    if (plain.empty())
        return -1;
    for (int i = 0; i < murrex::contacts::kSyllableCount; ++i) {
        if (plain == murrex::contacts::kSyllables[i])
            return i;
    }
    return -1;
}

// The readings of one field value: "zhāng", "10001.050:wàn,mò" or
// "0110.090:céng 1446.020:zēng".
std::vector<std::string> readingsOf(const std::string& value)
{
    std::vector<std::string> out;
    std::istringstream words(value);
    std::string word;
    while (words >> word) {
        size_t colon = word.find(':');
        if (colon != std::string::npos)
            word = word.substr(colon + 1);
        std::istringstream parts(word);
        std::string part;
        while (std::getline(parts, part, ','))
            out.push_back(plainSyllable(part));
    }
    return out;
}

}

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: " << argv[0] << " Unihan_Readings.txt[.bz2] initial-overrides.txt reading-overrides.txt output.cpp\n";
        return 2;
    }
    std::string text;
    if (!readAll(argv[1], text)) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    // Readings in order of trust: the main reading, then the dictionaries.
    std::map<unsigned, std::vector<std::string>> main, extra;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("U+", 0) != 0)
            continue;
        size_t tab1 = line.find('\t');
        size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos)
            continue;
        std::string field = line.substr(tab1 + 1, tab2 - tab1 - 1);
        unsigned cp = static_cast<unsigned>(std::stoul(line.substr(2, tab1 - 2), nullptr, 16));
        if (cp < kFirst || cp > kLastListed)
            continue;
        if (field == "kMandarin")
            main[cp] = readingsOf(line.substr(tab2 + 1));
        else if (field == "kXHC1983" || field == "kTGHZ2013" || field == "kHanyuPinyin")
            for (auto& r : readingsOf(line.substr(tab2 + 1)))
                extra[cp].push_back(r);
    }

    std::map<unsigned, char> pinned;
    std::ifstream overrides(argv[2]);
    if (!overrides) {
        std::cerr << "cannot read " << argv[2] << "\n";
        return 1;
    }
    while (std::getline(overrides, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        unsigned cp = 0;
        char letter = 0;
        if (std::sscanf(line.c_str(), "U+%x %c", &cp, &letter) == 2)
            pinned[cp] = letter;
    }

    std::map<unsigned, std::string> pinnedReadings;
    std::ifstream readingOverrides(argv[3]);
    if (!readingOverrides) {
        std::cerr << "cannot read " << argv[3] << "\n";
        return 1;
    }
    while (std::getline(readingOverrides, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        unsigned cp = 0;
        char syllable[8] {};
        if (std::sscanf(line.c_str(), "U+%x %7s", &cp, syllable) != 2 || syllableIndex(syllable) < 0) {
            std::cerr << "bad reading override row: " << line << "\n";
            return 1;
        }
        pinnedReadings[cp] = syllable;
    }

    std::vector<int> table(kTableCount, 0);
    std::ostringstream polyphones;
    for (auto& [cp, readings] : main) {
        std::vector<std::string> all = readings;
        for (auto& r : extra[cp])
            all.push_back(r);
        size_t first = 0;
        if (auto pin = pinned.find(cp); pin != pinned.end()) {
            auto it = std::find_if(all.begin(), all.end(), [&](const std::string& r) { return !r.empty() && r[0] == pin->second; });
            if (it != all.end())
                first = static_cast<size_t>(it - all.begin());
        }
        if (auto pin = pinnedReadings.find(cp); pin != pinnedReadings.end()) {
            all.insert(all.begin(), pin->second);
            first = 0;
        }
        int head = syllableIndex(all[first]);
        if (head < 0)
            continue;
        table[cp - kFirst] = head + 1;
        std::vector<int> indexes { head };
        for (auto& r : all) {
            int s = syllableIndex(r);
            if (s >= 0 && std::find(indexes.begin(), indexes.end(), s) == indexes.end() && indexes.size() < 5)
                indexes.push_back(s);
        }
        if (indexes.size() > 1) {
            char code[8];
            std::snprintf(code, sizeof code, "%04X", cp);
            polyphones << code;
            for (int s : indexes)
                polyphones << ' ' << s;
            polyphones << "\\n";
        }
    }

    std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
    out << "// Generated from the Unihan readings by murrex_pinyin_reading_generator; do not edit.\n"
        << "#include <cstdint>\n#include <string_view>\n"
        << "namespace murrex::contacts {\n"
        << "extern const int16_t kHanziReadingTable[" << kTableCount << "];\n"
        << "extern const std::string_view kPolyphoneText;\n"
        << "const int16_t kHanziReadingTable[" << kTableCount << "] = {\n";
    for (size_t i = 0; i < kTableCount; ++i)
        out << table[i] << (i % 32 == 31 ? ",\n" : ",");
    out << "};\n";
    std::string poly = polyphones.str();
    out << "const std::string_view kPolyphoneText =\n";
    for (size_t i = 0; i < poly.size();) {
        size_t n = std::min<size_t>(2000, poly.size() - i);
        // Never split an escape in two.
        while (i + n < poly.size() && n > 1 && poly[i + n - 1] == '\\')
            --n;
        out << "    \"" << poly.substr(i, n) << "\"\n";
        i += n;
    }
    out << ";\n}\n";
    return out ? 0 : 1;
}
