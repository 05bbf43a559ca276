// Libraries loaded when first needed instead of at start: the library is
// opened by its soname and its functions are looked up one by one into a
// table of calls that its user keeps for the run.
#pragma once

#include <string_view>

namespace murrex::platform {

// Opens the library; the handle stays open for the run. nullptr when it
// cannot be loaded, logged as a warning under `area` after `without` (what
// the program does without it: "no window").
void* openSharedLibrary(const char* soname, std::string_view area, std::string_view without);

// Looks `symbol` up in the library; nullptr, logged like the above, when the
// library has no such function.
void* sharedLibraryCall(void* handle, const char* symbol, std::string_view area, std::string_view without);

// The same into a typed call: false when it is missing.
template <typename Call>
bool bindCall(void* handle, const char* symbol, Call& call, std::string_view area, std::string_view without)
{
    call = reinterpret_cast<Call>(sharedLibraryCall(handle, symbol, area, without));
    return call != nullptr;
}

}
