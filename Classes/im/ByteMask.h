// The XOR masks every byte of the IM wire carries: one byte over TCP, two
// alternating by position over UDP. Masking twice gives the bytes back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace murrex::im {

void maskTcpBytes(char* data, size_t size, uint8_t mask);
// mask0 at even positions (0, 2, 4 ...), mask1 at odd ones.
void maskUdpBytes(char* data, size_t size, uint8_t mask0, uint8_t mask1);

}
