#include "platform/media/AudioLibraries.h"

#include "platform/foundation/Log.h"

#include <dlfcn.h>
#include <string>

namespace murrex::platform {

namespace {

// Opens the library by its soname; the handle stays open for the run.
void* openLibrary(const char* soname)
{
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        logError("media", std::string(soname) + " could not be loaded: " + ::dlerror());
    return handle;
}

template <typename Call>
bool bind(void* handle, const char* symbol, Call& call)
{
    call = reinterpret_cast<Call>(::dlsym(handle, symbol));
    if (!call)
        logError("media", std::string("the audio library has no ") + symbol);
    return call != nullptr;
}

}

const SndfileCalls* sndfileCalls()
{
    static const SndfileCalls* loaded = []() -> const SndfileCalls* {
        static SndfileCalls calls {};
        void* lib = openLibrary("libsndfile.so.1");
        const bool ok = lib && bind(lib, "sf_open", calls.open) && bind(lib, "sf_close", calls.close)
            && bind(lib, "sf_readf_short", calls.readfShort) && bind(lib, "sf_readf_float", calls.readfFloat)
            && bind(lib, "sf_writef_short", calls.writefShort) && bind(lib, "sf_strerror", calls.strerror);
        return ok ? &calls : nullptr;
    }();
    return loaded;
}

const PulseCalls* pulseCalls()
{
    static const PulseCalls* loaded = []() -> const PulseCalls* {
        static PulseCalls calls {};
        // pa_strerror lives in libpulse, which the simple API's library
        // depends on: a look-up through its handle finds it there.
        void* lib = openLibrary("libpulse-simple.so.0");
        const bool ok = lib && bind(lib, "pa_simple_new", calls.simpleNew) && bind(lib, "pa_simple_free", calls.simpleFree)
            && bind(lib, "pa_simple_read", calls.simpleRead) && bind(lib, "pa_simple_write", calls.simpleWrite)
            && bind(lib, "pa_simple_drain", calls.simpleDrain) && bind(lib, "pa_strerror", calls.strerror);
        return ok ? &calls : nullptr;
    }();
    return loaded;
}

}
