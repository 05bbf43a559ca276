/*
 * Hooks the media engine's codec and video-level queries into the IM client's services as
 * callbacks, so each value is read when it is asked for.
 */
#include "Classes/calls/control/CallImServices.h"

#include "core/core_files/MurrexCore/MediaFunctions.h"
#include "core/core_files/MurrexCore/VideoFunctions.h"

namespace murrex::calls {

void installCallImServices(ImServices& services)
{
    services.audioCodecCapability = [] { return core::getAudioCodecCapability(); };
    services.videoCodecCapability = [] { return core::getVideoCodecCapability(); };
    services.deviceVideoLevel = [] { return core::getDeviceVideoLevel(); };
}

}
