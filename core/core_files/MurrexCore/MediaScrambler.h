// The payload scrambler of media datagrams: every byte XORed with a key that
// moves by a fixed step, then two fixed positions exchanged when the payload
// reaches past both. Both ends of a call and the media relay share the key;
// the application passes the service's values in at start-up
// (setMediaScrambleKey), the defaults below hold otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

namespace murrex::core {

struct MediaScrambleKey {
    uint8_t start = 0x5D;
    uint8_t step = 0x33;
    uint16_t swapLow = 3;
    uint16_t swapHigh = 11;
};

// Process-wide key used by scrambleMediaPayload / unscrambleMediaPayload.
void setMediaScrambleKey(const MediaScrambleKey& key);
MediaScrambleKey mediaScrambleKey();

// In place; return the same pointer. unscramble(scramble(x)) == x for every length.
uint8_t* scrambleMediaPayload(uint8_t* bytes, size_t length);
uint8_t* unscrambleMediaPayload(uint8_t* bytes, size_t length);

// The same with an explicit key.
uint8_t* scrambleMediaPayload(uint8_t* bytes, size_t length, const MediaScrambleKey& key);
uint8_t* unscrambleMediaPayload(uint8_t* bytes, size_t length, const MediaScrambleKey& key);

}
