// Fuzz target for what the sign-in screens read from the service: the
// tagged replies of the code, reset, change, binding and registration
// requests, read with each screen's defaults.
//
// Built against libFuzzer when its runtime is installed; CI runs it for a
// bounded number of inputs from the seed corpus in tests/data/account-fuzz.
#include "Classes/account/AccountRequests.h"
#include "Classes/webapi/ReplyRecords.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string body(reinterpret_cast<const char*>(data), size);
    auto reply = murrex::AccountRequests::readReply(body, murrex::AccountRequests::kSendCodeFailed);
    if (reply.text.empty())
        __builtin_trap(); // a reply always has a text to show
    murrex::return_val record;
    murrex::fillReturnVal(record, body);
    return 0;
}
