// A call request, answer or ringing notice from the IM call signalling: the
// object of "nfNatRequest", "natAnswer3" and "natRinging". Texts are
// zero-terminated in their arrays; fields in this order.
#pragma once

#include "Classes/common/FixedText.h"

#include <cstdint>

namespace murrex {

struct NatRequest {
    char buddyName[20];    // the peer's account ("From")
    char uid[20];          // the peer's user id ("FromID")
    char ring[20];         // "Ring" of a request: "true" or "false"
    char serverip[32];     // media address ("NatIP"); "64:ff9b::" prefixed on an IPv6-only network
    char channel[64];      // the call's session id ("Channel")
    char audioCodec[255];  // "AudioCodec"
    char videoCodec[255];  // "VideoCodec"
    char capbilities[255]; // "Capbility"
    int32_t videoEncrypt;
    int32_t videoQulity;
    int32_t type;          // 1 video, 0 audio
    int32_t special;       // 1 TrueHeart
    int32_t port;          // "NatPort"
    uint32_t keyvalue;     // "KeyValue"
    int32_t protocol;      // "Protocol"
    int32_t sequence;      // "Sequence" of the received message
    bool ipv6;             // the client is on an IPv6-only network
};

}
