/*
 * Binds two sound libraries at run time and hands out tables of their functions. Each accessor
 * opens its library on the first call, looks up the functions it needs and returns either the
 * complete table or nullptr. The outcome, success or failure, is kept in a function-local static,
 * so later calls neither load nor retry. Callers must check for nullptr before going through the
 * table.
 */
#include "platform/media/AudioLibraries.h"

#include "platform/foundation/SharedLibrary.h"

namespace murrex::platform {

const SndfileCalls* sndfileCalls()
{
    // Initialising a local static runs once even if several threads arrive together; the others
    // wait for the result.
    static const SndfileCalls* loaded = []() -> const SndfileCalls* {
        static SndfileCalls calls {};
        constexpr const char* area = "media";
        constexpr const char* without = "no sound files";
        void* lib = openSharedLibrary("libsndfile.so.1", area, without);
        // The chain stops at the first failure, so nothing is looked up without a library, and a
        // partly filled table never leaves the function.
        const bool ok = lib && bindCall(lib, "sf_open", calls.open, area, without) && bindCall(lib, "sf_close", calls.close, area, without)
            && bindCall(lib, "sf_readf_short", calls.readfShort, area, without) && bindCall(lib, "sf_readf_float", calls.readfFloat, area, without)
            && bindCall(lib, "sf_writef_short", calls.writefShort, area, without) && bindCall(lib, "sf_strerror", calls.strerror, area, without);
        return ok ? &calls : nullptr;
    }();
    return loaded;
}

const PulseCalls* pulseCalls()
{
    static const PulseCalls* loaded = []() -> const PulseCalls* {
        static PulseCalls calls {};
        constexpr const char* area = "media";
        constexpr const char* without = "no sound played or recorded";
        // pa_strerror lives in libpulse, which the simple API's library
        // depends on: a look-up through its handle finds it there.
        void* lib = openSharedLibrary("libpulse-simple.so.0", area, without);
        const bool ok = lib && bindCall(lib, "pa_simple_new", calls.simpleNew, area, without)
            && bindCall(lib, "pa_simple_free", calls.simpleFree, area, without) && bindCall(lib, "pa_simple_read", calls.simpleRead, area, without)
            && bindCall(lib, "pa_simple_write", calls.simpleWrite, area, without) && bindCall(lib, "pa_simple_drain", calls.simpleDrain, area, without)
            && bindCall(lib, "pa_strerror", calls.strerror, area, without);
        return ok ? &calls : nullptr;
    }();
    return loaded;
}

}
