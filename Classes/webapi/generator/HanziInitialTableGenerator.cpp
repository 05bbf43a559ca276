// Build-time generator of the pinyin initial-letter table.
//
// Reads the kMandarin readings of U+4E00..U+9FA5 from Unihan_Readings.txt
// (plain or bzip2-compressed), takes the first letter of each character's
// first reading with its tone mark removed, applies the pinned rows of the
// overrides file and writes a C++ source holding the 20,902 letters. A
// character left without a letter fails the build, so the table is always
// complete.
#include "ReadTextFile.h"


#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

constexpr unsigned kFirst = 0x4E00;
constexpr unsigned kLast = 0x9FA5;
constexpr size_t kCount = kLast - kFirst + 1;

using murrex::generator::readAll;

// The base letter of the first character of a reading: plain ASCII, or one
// of the toned vowels and nasals that readings begin with.
char baseLetter(const std::string& reading)
{
    if (reading.empty())
        return 0;
    unsigned char c = static_cast<unsigned char>(reading[0]);
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c) : (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : 0;
    static const std::array<std::pair<const char*, char>, 27> toned { {
        { "ā", 'a' }, { "á", 'a' }, { "ǎ", 'a' }, { "à", 'a' },
        { "ē", 'e' }, { "é", 'e' }, { "ě", 'e' }, { "è", 'e' }, { "ê", 'e' },
        { "ō", 'o' }, { "ó", 'o' }, { "ǒ", 'o' }, { "ò", 'o' },
        { "ī", 'i' }, { "í", 'i' }, { "ǐ", 'i' }, { "ì", 'i' },
        { "ū", 'u' }, { "ú", 'u' }, { "ǔ", 'u' }, { "ù", 'u' },
        { "ḿ", 'm' }, { "ń", 'n' }, { "ň", 'n' }, { "ǹ", 'n' }, { "ü", 'v' }, { "ǘ", 'v' },
    } };
    for (auto& [form, letter] : toned) {
        if (reading.compare(0, std::strlen(form), form) == 0)
            return letter;
    }
    return 0;
}

}

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: " << argv[0] << " Unihan_Readings.txt[.bz2] overrides.txt output.cpp\n";
        return 2;
    }
    std::string readings;
    if (!readAll(argv[1], readings)) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::array<char, kCount> table {};
    std::istringstream lines(readings);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("U+", 0) != 0)
            continue;
        size_t tab1 = line.find('\t');
        size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos || line.compare(tab1 + 1, tab2 - tab1 - 1, "kMandarin") != 0)
            continue;
        unsigned cp = static_cast<unsigned>(std::stoul(line.substr(2, tab1 - 2), nullptr, 16));
        if (cp < kFirst || cp > kLast)
            continue;
        table[cp - kFirst] = baseLetter(line.substr(tab2 + 1));
    }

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
        if (std::sscanf(line.c_str(), "U+%x %c", &cp, &letter) != 2 || cp < kFirst || cp > kLast || letter < 'a' || letter > 'z') {
            std::cerr << "bad override row: " << line << "\n";
            return 1;
        }
        table[cp - kFirst] = letter;
    }

    for (size_t i = 0; i < kCount; ++i) {
        if (table[i] == 0) {
            std::cerr << "no initial letter for U+" << std::hex << (kFirst + i) << "; add a row to " << argv[2] << "\n";
            return 1;
        }
    }

    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << "// Generated from the Unihan readings by murrex_hanzi_table_generator; do not edit.\n"
        << "namespace murrex {\n"
        << "extern const char kHanziInitialTable[" << kCount + 1 << "];\n"
        << "const char kHanziInitialTable[" << kCount + 1 << "] =\n";
    for (size_t i = 0; i < kCount; i += 100) {
        out << "    \"" << std::string(table.data() + i, std::min<size_t>(100, kCount - i)) << "\"\n";
    }
    out << ";\n}\n";
    return out ? 0 : 1;
}
