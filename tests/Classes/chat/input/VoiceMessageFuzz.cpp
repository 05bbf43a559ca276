// Fuzz target for voice message files as they arrive from the service: the
// pair reader and the G.729 decoding of whatever bytes a download holds.
//
// Built against libFuzzer when its runtime is installed; CI runs it for a
// bounded number of inputs from the seed corpus in tests/data/voice-fuzz.
#include "Classes/chat/input/VoiceMessageFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace murrex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<int16_t> pcm = decodeVoiceMessage(bytes);
    size_t pairs = size <= size_t(kMaxVoiceMessageBytes) ? size / kVoicePairBytes : 0;
    if (pcm.size() != pairs * kVoicePairSamples)
        __builtin_trap();
    // Names taken from bodies: never empty, never more than two parts.
    std::string name = getAudioFileNameByAudioFileName(bytes);
    if (!bytes.empty() && name.empty())
        __builtin_trap();
    return 0;
}
