// Fuzz target for what the relay sends the call's link: the masked stream
// cut into messages (one framer across the input's chunks) and each message
// read as a reply.
//
// Built against libFuzzer when its runtime is installed; CTest runs it for
// a bounded number of inputs from the seed corpus in tests/data/calls-fuzz.
#include "Classes/calls/control/VoipRelayMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace murrex::calls;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the chunk length, so messages are cut anywhere.
    size_t chunk = 1 + data[0] % 64;
    std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    VoipMessageFramer framer;
    for (size_t at = 0; at < stream.size(); at += chunk) {
        std::string piece = stream.substr(at, chunk);
        for (const auto& message : framer.append(piece)) {
            VoipRelayReply reply = readVoipRelayReply(message);
            if (reply.text.size() > kVoipReasonMax || reply.port < 0 || reply.port > 65535)
                __builtin_trap();
        }
    }
    return 0;
}
