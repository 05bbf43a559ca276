// Fuzz target for the directory's replies read from the network: the
// business list, the keyword search and the hot cities.
//
// Built against libFuzzer when its runtime is installed; CTest runs it for
// a bounded number of inputs from the seed corpus in
// tests/data/contacts-directory-fuzz.
#include "Classes/contacts/directory/DirectoryRecords.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace murrex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    CategoryListXmlParser parser;
    parser.BSInitParser(text);
    for (const auto& business : parser.getAllServerArray()) {
        if (business._phonesMutableArray.empty())
            __builtin_trap();
    }
    if (readBusinessSearch(text, 15).size() > 15)
        __builtin_trap();
    HotCities cities = readHotCities(text);
    if (cities.names.size() > 1000)
        __builtin_trap();
    return 0;
}
