// libsndfile and the PulseAudio client, loaded when sound is first read,
// written or played. With the codecs and the sound-server client they bring
// in, they are a fifth of the shared libraries the program would otherwise
// load at start, where nothing is heard yet.
#pragma once

#include <pulse/error.h>
#include <pulse/simple.h>
#include <sndfile.h>

namespace murrex::platform {

struct SndfileCalls {
    decltype(&::sf_open) open;
    decltype(&::sf_close) close;
    decltype(&::sf_readf_short) readfShort;
    decltype(&::sf_readf_float) readfFloat;
    decltype(&::sf_writef_short) writefShort;
    decltype(&::sf_strerror) strerror;
};

struct PulseCalls {
    decltype(&::pa_simple_new) simpleNew;
    decltype(&::pa_simple_free) simpleFree;
    decltype(&::pa_simple_read) simpleRead;
    decltype(&::pa_simple_write) simpleWrite;
    decltype(&::pa_simple_drain) simpleDrain;
    decltype(&::pa_strerror) strerror;
};

// The library's calls, loaded by the first caller and kept for the run;
// nullptr (logged once) when the library cannot be loaded.
const SndfileCalls* sndfileCalls();
const PulseCalls* pulseCalls();

}
