// Build-time generator of the number-attribution prefix file "tempstring"
// from our own city table (data/attribution-cities.txt). Layout, all
// integers little-endian and signed: N prefix entries of 8 bytes (7-digit
// prefix as int32, area id as int16, two unused bytes) in ascending prefix
// order; M city records of 34 bytes (area id int16, six unused bytes,
// province in 9 bytes and city in 15 bytes of UTF-8 padded with "@", area
// code int16); a 28-byte trailer with N at its first byte and M 12 bytes on.
// The output is a C++ source holding the file's bytes.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

void put(std::string& out, int64_t value, int bytes)
{
    // Bytes past the eighth are padding (a shift by 64 or more is undefined).
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(i < 8 ? (static_cast<uint64_t>(value) >> (8 * i)) & 0xFF : 0);
}

bool putText(std::string& out, const std::string& text, size_t width)
{
    if (text.size() > width)
        return false;
    out += text;
    out.append(width - text.size(), '@');
    return true;
}

}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " attribution-cities.txt output.cpp\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::map<int32_t, int16_t> prefixes;
    std::string cities;
    int32_t cityCount = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '|'))
            fields.push_back(field);
        if (fields.size() != 5) {
            std::cerr << "bad city row: " << line << "\n";
            return 1;
        }
        int16_t areaId = static_cast<int16_t>(std::stoi(fields[0]));
        std::string record;
        put(record, areaId, 2);
        put(record, 0, 6);
        if (!putText(record, fields[1], 9) || !putText(record, fields[2], 15)) {
            std::cerr << "name too long: " << line << "\n";
            return 1;
        }
        put(record, std::stoi(fields[3]), 2);
        cities += record;
        ++cityCount;
        std::istringstream ranges(fields[4]);
        std::string range;
        while (ranges >> range) {
            size_t dash = range.find('-');
            int32_t first = std::stoi(range.substr(0, dash));
            int32_t last = dash == std::string::npos ? first : std::stoi(range.substr(dash + 1));
            for (int32_t p = first; p <= last; ++p)
                prefixes[p] = areaId;
        }
    }
    std::string file;
    for (auto [prefix, areaId] : prefixes) {
        put(file, prefix, 4);
        put(file, areaId, 2);
        put(file, 0, 2);
    }
    file += cities;
    put(file, static_cast<int32_t>(prefixes.size()), 4);
    put(file, 0, 8);
    put(file, cityCount, 4);
    put(file, 0, 12);

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << "// Generated from data/attribution-cities.txt by murrex_attribution_file_generator; do not edit.\n"
        << "#include <string_view>\n"
        << "namespace murrex::contacts {\n"
        << "extern const std::string_view kBundledAttributionFile;\n"
        << "static const unsigned char kBytes[" << file.size() << "] = {\n";
    for (size_t i = 0; i < file.size(); ++i)
        out << static_cast<unsigned>(static_cast<unsigned char>(file[i])) << (i % 24 == 23 ? ",\n" : ",");
    out << "};\n"
        << "const std::string_view kBundledAttributionFile(reinterpret_cast<const char*>(kBytes), sizeof kBytes);\n"
        << "}\n";
    return out ? 0 : 1;
}
