// Fuzz target of the raw post's reply reader. The first byte seeds how the
// rest is cut into reads; read in pieces, the reply must come out exactly
// as read in one go (a blank line or a character split between two reads
// stays intact), and a complete reply's body holds its closing blank line.
#include "Classes/webapi/RawPostReply.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    uint32_t seed = data[0] * 2654435761u + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;

    murrex::RawPostReply whole;
    whole.append(bytes, length);

    murrex::RawPostReply pieces;
    bool completeAt = false;
    for (size_t at = 0; at < length;) {
        seed = seed * 1664525u + 1013904223u;
        const size_t take = std::min<size_t>(length - at, 1 + (seed >> 24) % 8);
        const bool complete = pieces.append(bytes + at, take);
        if (completeAt && !complete)
            std::abort(); // a complete reply stays complete
        completeAt = complete;
        at += take;
    }
    if (pieces.complete() != whole.complete() || pieces.body() != whole.body())
        std::abort();
    if (whole.complete() && whole.body().find("\r\n\r\n") == std::string::npos)
        std::abort();
    if (whole.body().size() > length)
        std::abort();
    return 0;
}
