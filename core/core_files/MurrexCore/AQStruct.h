// One direction of the audio channel's audio-queue path: the channel it
// serves, the stream format (the call's 16-bit PCM), the queue and its four
// buffers. Calls run on the voice device; this path plays the call through
// an output queue and captures it through an input queue instead, for
// platforms or tools that offer queues but no duplex voice device.
#pragma once

#include "platform/media/AudioDevice.h"
#include "platform/media/AudioQueue.h"

#include <array>
#include <memory>

namespace murrex::core {

class SoundChannel;

struct AQStruct {
    static constexpr size_t kBuffers = 4;
    static constexpr size_t kPlayerBufferBytes = 320;
    static constexpr size_t kRecordBufferBytes = 1920;

    SoundChannel* owner = nullptr;
    platform::AudioStreamFormat format;
    // Destroyed with the record: its device thread has left before the
    // channel's state goes.
    std::unique_ptr<platform::AudioQueue> queue;
    std::array<platform::AudioQueueBuffer*, kBuffers> buffers {};
};

}
