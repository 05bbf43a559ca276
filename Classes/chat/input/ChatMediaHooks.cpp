// The media-message hooks and their fallbacks.
#include "Classes/chat/input/ChatMediaHooks.h"

#include "platform/device/ProximitySensor.h"
#include "platform/media/AudioSession.h"

namespace murrex {

// Keeps one shared set of media-message hooks; one function runs the audio-session hook or its
// fallback, the other fills the proximity hook.
ChatMediaHooks& chatMediaHooks()
{
    static ChatMediaHooks hooks;
    return hooks;
}

void initVoiceMessageAudioSession()
{
    if (chatMediaHooks().initCallAudioSession) {
        chatMediaHooks().initCallAudioSession();
        return;
    }
    auto& session = platform::AudioSession::shared();
    // A session already initialised is left alone, so a second call does nothing here.
    if (!session.isInitialised())
        session.initialise({});
}

void installChatMediaHooks()
{
    auto& hooks = chatMediaHooks();
    if (!hooks.disableProximityMonitor)
        hooks.disableProximityMonitor = [] { platform::ProximitySensor::shared().setMonitoringEnabled(false); };
}

}
