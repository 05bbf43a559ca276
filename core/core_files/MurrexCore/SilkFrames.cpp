// Channel-side SILK glue.
#include "core/core_files/MurrexCore/SilkFrames.h"

#include "platform/foundation/Log.h"
#include "platform/kits/silk/SilkCodec.h"

#include <algorithm>
#include <string>

namespace murrex::core {

using namespace murrex::platform;

// Keeps SILK encoder and decoder states in byte vectors and turns the codec's results into byte
// counts or -1. Each init() sizes and prepares the state and sets m_ready last, so after a failure
// the coding calls answer -1. For a lost packet, searchSilkFec() takes a record out of a later
// packet for decodeFec(); decode() with length 0 conceals instead. Both decoding paths advance the
// same state, so calls must follow playout order.
bool SilkFrameEncoder::init(int sampleRate, int bitRate, int packetMs, int lossPercentage, bool dtx)
{
    m_ready = false;
    int32_t size = 0;
    if (int rc = silkEncoderSize(&size); rc != kSilkOk) {
        logError("silk", "encoder size query failed: " + std::to_string(rc));
        return false;
    }
    m_memory.assign(size_t(size), 0);
    SilkEncoderControl control;
    control.apiSampleRate = sampleRate;
    if (int rc = silkInitEncoder(m_memory.data(), &control); rc != kSilkOk) {
        logError("silk", "encoder initialisation failed: " + std::to_string(rc));
        return false;
    }
    m_settings.rate = control.apiSampleRate;
    m_settings.bitRate = bitRate < 0 ? 0 : bitRate;
    m_settings.loss = lossPercentage;
    m_settings.dtx = dtx;
    // 16000 Hz at 20 ms gives 320 samples. encode() takes no count, so its caller must supply this
    // many.
    m_packetSamples = m_settings.rate * packetMs / 1000;
    m_ready = true;
    return true;
}

void SilkFrameEncoder::free()
{
    m_ready = false;
    m_memory.clear();
}

int SilkFrameEncoder::encode(const int16_t* samples, uint8_t* out, size_t capacity)
{
    if (!m_ready || !samples || !out || capacity == 0)
        return -1;
    SilkEncoderControl control;
    control.apiSampleRate = m_settings.rate;
    control.maxInternalSampleRate = m_settings.rate;
    control.packetSize = m_packetSamples;
    control.bitRate = m_settings.bitRate;
    control.packetLossPercentage = m_settings.loss;
    control.complexity = 0;
    control.useInBandFEC = 1;
    control.useDTX = m_settings.dtx ? 1 : 0;
    // Goes in as the room in `out` and comes back as the packet's size. The cap keeps a larger
    // capacity from wrapping negative in 16 bits.
    int16_t bytes = int16_t(std::min<size_t>(capacity, 32767));
    if (silkEncode(m_memory.data(), control, samples, m_packetSamples, out, &bytes) != kSilkOk)
        return -1;
    return bytes;
}

bool SilkFrameDecoder::init(int sampleRate)
{
    m_ready = false;
    int32_t size = 0;
    if (int rc = silkDecoderSize(&size); rc != kSilkOk) {
        logError("silk", "decoder size query failed: " + std::to_string(rc));
        return false;
    }
    m_memory.assign(size_t(size), 0);
    if (int rc = silkInitDecoder(m_memory.data(), sampleRate); rc != kSilkOk) {
        logError("silk", "decoder initialisation failed: " + std::to_string(rc));
        return false;
    }
    m_rate = sampleRate;
    m_ready = true;
    return true;
}

void SilkFrameDecoder::free()
{
    m_ready = false;
    m_memory.clear();
}

int SilkFrameDecoder::decode(const uint8_t* packet, size_t length, int16_t* out, size_t outBytes)
{
    if (!m_ready || !out || (!packet && length > 0))
        return -1;
    // Room in samples going in, samples written coming out: 640 bytes allow 320.
    int32_t samples = int32_t(outBytes / 2);
    SilkDecoderControl control;
    control.apiSampleRate = m_rate;
    // The length alone chooses concealment; the check above lets a null packet through only with
    // length 0.
    const SilkLoss loss = length > 0 ? SilkLoss::None : SilkLoss::Lost;
    if (int rc = silkDecode(m_memory.data(), &control, loss, packet, int32_t(length), out, &samples); rc != kSilkOk) {
        if (loss == SilkLoss::Lost)
            logWarning("silk", "concealment failed: " + std::to_string(rc));
        return -1;
    }
    return samples * 2;
}

int SilkFrameDecoder::decodeFec(const uint8_t* record, size_t length, int16_t* out, size_t outBytes)
{
    // Stricter than decode(): an empty record is refused here, not concealed.
    if (!m_ready || !out || !record || length == 0)
        return -1;
    int32_t samples = int32_t(outBytes / 2);
    SilkDecoderControl control;
    control.apiSampleRate = m_rate;
    if (silkDecode(m_memory.data(), &control, SilkLoss::FromFec, record, int32_t(length), out, &samples) != kSilkOk)
        return -1;
    return samples * 2;
}

size_t searchSilkFec(const uint8_t* packet, size_t length, int lostOffset, uint8_t* out)
{
    // Starting at 0 makes a search that writes no count read as "none"; the sign test below keeps
    // a negative count from becoming a huge size_t.
    int32_t bytes = 0;
    silkSearchForFec(packet, int32_t(length), lostOffset, out, &bytes);
    return bytes > 0 ? size_t(bytes) : 0;
}

}
