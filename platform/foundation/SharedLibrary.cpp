/*
 * Wraps dlopen() and dlsym() so that a failed load or lookup is logged and still returned as null.
 */
#include "platform/foundation/SharedLibrary.h"

#include "platform/foundation/Log.h"

#include <dlfcn.h>
#include <string>

namespace murrex::platform {

void* openSharedLibrary(const char* soname, std::string_view area, std::string_view without)
{
    // RTLD_NOW resolves the library's functions here, so unresolved ones fail the load, not a
    // later call.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        logWarning(area, std::string(without) + ": " + ::dlerror());
    return handle;
}

void* sharedLibraryCall(void* handle, const char* symbol, std::string_view area, std::string_view without)
{
    void* call = ::dlsym(handle, symbol);
    if (!call)
        logWarning(area, std::string(without) + ": the library has no " + symbol);
    return call;
}

}
