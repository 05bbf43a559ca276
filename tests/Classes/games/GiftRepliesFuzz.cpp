// Fuzz target for what the gifts read from outside: the catalogue reply of
// sns/gift_list.php and the cached catalogue file (a property list); the
// wallet reply is the wallet service's own target.
//
// Built against libFuzzer when its runtime is installed; CTest runs it for
// a bounded number of inputs from the seed corpus in tests/data/gifts-fuzz.
#include "Classes/games/gifts/GiftCatalogXml.h"

#include "platform/foundation/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace murrex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    games::NewGiftXmlParser parser;
    parser.BSInitParser(input);
    games::GiftCatalogue catalogue = parser.getAllServerArray();
    // What was read survives the cache file's round trip.
    games::unarchiveGiftCatalogue(games::archiveGiftCatalogue(catalogue));
    if (auto archive = platform::parsePropertyList(input))
        games::unarchiveGiftCatalogue(*archive);
    return 0;
}
