// Fuzz target of the reader of an account's log of unanswered changes
// (its file comes from the disk: another build's or a damaged one).
#include "Classes/webapi/ChangeLog.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

using namespace murrex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::set<std::string> subjects;
    for (const LoggedChange& entry : parseChangeLog(std::string_view(reinterpret_cast<const char*>(data), size)))
        if (!subjects.insert(entry.subject).second)
            __builtin_trap();
    return 0;
}
