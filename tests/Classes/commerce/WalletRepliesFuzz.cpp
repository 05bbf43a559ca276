// Fuzz target for the balance replies: the count query's reply (single
// values and the privilege list) and the wallet reply with its key paths,
// round-tripped through the kept file's dictionary.
//
// Built against libFuzzer when its runtime is installed; CTest runs it for
// a bounded number of inputs from the seed corpus in tests/data/wallet-fuzz.
#include "Classes/commerce/CountQueryReply.h"
#include "Classes/commerce/WalletEntity.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace murrex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    auto count = CountQueryReply::read(input);
    (void)checkOutZorbitValue(count.storedZorbitText());
    (void)count.succeeded();
    auto [entity, error] = WalletDAO::readReply(input);
    if (entity) {
        auto again = WalletEntity::fromDictionary(entity->toDictionary());
        if (!again || again->zorBitNumber != entity->zorBitNumber || again->expiration != entity->expiration)
            std::abort();
    }
    return 0;
}
