// Fuzz target for what commerce reads from the service and the store: the
// product list, a product's detail, the store's purchase answer and a
// phone card's notice.
//
// Built against libFuzzer when its runtime is installed; CTest runs it for
// a bounded number of inputs from the seed corpus in tests/data/commerce-fuzz.
#include "Classes/commerce/PhoneCardPayViewController.h"
#include "Classes/commerce/PurchaseBL.h"
#include "platform/kits/store/StoreKit.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace murrex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    auto list = PurchaseDAO::readProductList(input);
    if (list.products)
        for (const auto& product : *list.products)
            PurchaseEntity::decode(product.encode());
    PurchaseDAO::readProductDetail(input);
    platform::store::Transaction asked;
    asked.transactionIdentifier = "t1";
    platform::store::readPurchaseAnswer(input, asked);
    PhoneCardPayViewController::noticeOfReply(input);
    return 0;
}
