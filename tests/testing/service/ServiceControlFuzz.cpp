// Fuzz target of the reader of murrex-service's control folder: the
// request files a test run drops there (two lines, an option and its
// value).
#include "testing/service/SaysRequest.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace murrex::testing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (auto request = parseSaysRequest(input))
        (void)(request->option.size() + request->value.size());
    return 0;
}
