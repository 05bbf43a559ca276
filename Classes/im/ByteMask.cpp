/*
 * Both functions rewrite the caller's buffer in place; the UDP one counts positions from its
 * start, so pass whole datagrams.
 */
#include "Classes/im/ByteMask.h"

namespace murrex::im {

void maskTcpBytes(char* data, size_t size, uint8_t mask)
{
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(static_cast<uint8_t>(data[i]) ^ mask);
}

void maskUdpBytes(char* data, size_t size, uint8_t mask0, uint8_t mask1)
{
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(static_cast<uint8_t>(data[i]) ^ (i % 2 == 0 ? mask0 : mask1));
}

}
