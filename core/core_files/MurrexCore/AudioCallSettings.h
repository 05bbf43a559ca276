// The audio of a call as the call layer chooses it: codec, rate, packet
// length, bit rate and G.729 redundancy. The channel and its codecs read it.
#pragma once

#include "core/core_files/MurrexCore/MediaPacket.h"

namespace murrex::core {

struct AudioCallSettings {
    MediaCodecId codec = MediaCodecId::G729;
    int sampleRate = 8000;
    int channels = 1;
    int packetMs = 20;
    int bitRate = 30000;
    bool redundancy = false; // G.729 only: each packet carries the previous one too

    // SILK at 16000 Hz, 35 kbit/s: both sides listed "ACODEC1".
    static AudioCallSettings silk() { return { MediaCodecId::Silk, 16000, 1, 20, 35000, false }; }
    // G.729 at 8000 Hz.
    static AudioCallSettings g729(bool redundancy) { return { MediaCodecId::G729, 8000, 1, 20, 30000, redundancy }; }
};

}
