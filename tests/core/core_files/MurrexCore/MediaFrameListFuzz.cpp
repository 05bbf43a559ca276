// Fuzz target of the frame-list jitter buffer and the ping answers: the
// input is a run of datagrams, each prefixed by a length byte (a second
// byte adds 256 for the larger ones); each goes into a jitter buffer, into
// an ordered frame list as a G.729-sized node, and through the ping answer
// reader, and the buffer is read in between as playout would.
#include "core/core_files/MurrexCore/CallingPing.h"
#include "core/core_files/MurrexCore/JitterBuffer.h"
#include "platform/foundation/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

using namespace murrex;
using namespace murrex::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (platform::setLogThreshold(platform::LogLevel::Error), true);
    (void)quiet;
    JitterBuffer jitter;
    FrameList ordered;
    std::vector<uint8_t> out(JitterBuffer::kNodeBytes);
    size_t at = 0;
    while (at + 2 <= size) {
        size_t length = data[at] + (data[at + 1] & 1u) * 256u;
        at += 2;
        length = std::min(length, size - at);
        std::span<const uint8_t> datagram(data + at, length);
        at += length;

        (void)pingAnswerSlot(datagram);
        jitter.Push(datagram.data(), datagram.size());
        FrameNode node { FrameList::kOrderedCapacity, std::vector<uint8_t>(FrameList::kOrderedCapacity), std::min<size_t>(length, FrameList::kOrderedCapacity) };
        if (node.length)
            std::memcpy(node.data.data(), datagram.data(), node.length);
        if (ordered.Count() > 40)
            ordered.Pop();
        ordered.Insert(std::move(node), 40);
        (void)ordered.GetReadSeq();

        size_t got = 0;
        for (int reads = data[at - length - 2] & 3; reads >= 0; --reads)
            jitter.ReadData(out.data(), out.size(), got);
        size_t peeked = 0;
        jitter.PeekData(length % 8, out.data(), out.size(), peeked);
    }
    return 0;
}
