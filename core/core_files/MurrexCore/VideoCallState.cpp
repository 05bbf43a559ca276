// The video state of the call in progress.
#include "core/core_files/MurrexCore/VideoCallState.h"

namespace murrex::core {

// Keeps one state object for the whole process, created on first use; the small readers below load
// its atomic members, so other threads can call them.
VideoCallState& videoCallState()
{
    static VideoCallState state;
    return state;
}

int videoQualityLevel() { return videoCallState().level; }
bool isH264Agreed() { return videoCallState().h264Agreed; }
bool isNewerIphone() { return videoCallState().newerIphone; }
unsigned videoEncryptFlag() { return videoCallState().scramble; }
bool isVideoChannelRunning() { return videoCallState().running; }

}
