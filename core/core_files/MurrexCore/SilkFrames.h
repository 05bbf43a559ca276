// The engine's SILK encoder and decoder for one channel: the settings calls
// use (rate, packet size, bit rate, expected loss, complexity, in-band
// redundancy on, no discontinuous transmission) over the SILK layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace murrex::core {

class SilkFrameEncoder {
public:
    // Ready on success; encode() answers -1 otherwise.
    bool init(int sampleRate, int bitRate, int packetMs, int lossPercentage, bool dtx);
    void free();
    bool ready() const { return m_ready; }
    // Encodes one packet of samples; returns the byte count, or -1.
    int encode(const int16_t* samples, uint8_t* out, size_t capacity);
    int packetSamples() const { return m_packetSamples; }

private:
    std::vector<uint8_t> m_memory;
    struct Settings {
        int32_t rate = 16000;
        int32_t bitRate = 35000;
        int32_t loss = 25;
        bool dtx = false;
    } m_settings;
    int m_packetSamples { 320 };
    bool m_ready { false };
};

class SilkFrameDecoder {
public:
    bool init(int sampleRate);
    void free();
    bool ready() const { return m_ready; }
    // Decodes a packet into at most outBytes bytes of samples and returns the
    // bytes written, or -1. With no packet and length 0 it conceals one
    // packet; a missing packet with a length is an error.
    int decode(const uint8_t* packet, size_t length, int16_t* out, size_t outBytes);
    // Decodes a redundancy record found by searchSilkFec.
    int decodeFec(const uint8_t* record, size_t length, int16_t* out, size_t outBytes);

private:
    std::vector<uint8_t> m_memory;
    int m_rate { 16000 };
    bool m_ready { false };
};

// Looks in `packet` for the redundancy of the packet `lostOffset` before it;
// returns the record's length (0 when none) with the record in `out`, which
// must hold `length` bytes.
size_t searchSilkFec(const uint8_t* packet, size_t length, int lostOffset, uint8_t* out);

}
