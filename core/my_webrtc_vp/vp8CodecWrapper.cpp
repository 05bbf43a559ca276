// The process's video codec facade.
#include "core/my_webrtc_vp/vp8CodecWrapper.h"

#include "core/my_webrtc_vp/VP8CodecObj.h"

#include <memory>
#include <mutex>

namespace murrex::core {

namespace {
// Guards g_stopped and g_codec, which change together: a codec is set as the flag is cleared and
// given up as the flag is set.
std::mutex g_lock;
bool g_stopped = true;
std::shared_ptr<VP8CodecObj> g_codec;

// The codec for one call on it, or null while stopped.
std::shared_ptr<VP8CodecObj> current()
{
    // The returned copy shares ownership, so the object outlives the lock and a Stop that comes
    // during the caller's work.
    std::lock_guard lock(g_lock);
    return g_stopped ? nullptr : g_codec;
}
}

void vp8CodecWrapper::InitContext() { }

bool vp8CodecWrapper::CreateCodecor() { return true; }

bool vp8CodecWrapper::Start(int cameraWidth, int cameraHeight, int frameRate, int bitRateKbit, bool useH264,
    int h264Speed)
{
    {
        // A first look only. The lock is dropped again before the codec is built, so the flag has
        // to be checked a second time below.
        std::lock_guard lock(g_lock);
        if (!g_stopped)
            return true;
    }
    // Built without the lock, so that calls on other threads are not held up meanwhile.
    std::shared_ptr<VP8CodecObj> codec
        = VP8CodecObj::initWithSize(cameraWidth, cameraHeight, frameRate, bitRateKbit, useH264, h264Speed);
    if (!codec)
        return false;
    // Done before the object is published, while no other thread can reach it.
    codec->reset();
    // Declared after codec and so destroyed before it: a start that lost the race releases its
    // surplus codec with the lock already free.
    std::lock_guard lock(g_lock);
    if (!g_stopped)
        return true; // another start won meanwhile; its codec stays
    g_codec = std::move(codec);
    g_stopped = false;
    return true;
}

void vp8CodecWrapper::Stop()
{
    // Lives outside the inner block, so the codec's destructor, if this is the last reference,
    // runs after the lock is released.
    std::shared_ptr<VP8CodecObj> codec;
    {
        std::lock_guard lock(g_lock);
        g_stopped = true;
        codec = std::move(g_codec);
    }
    // Released here, or by the last call still running on it.
}

bool vp8CodecWrapper::DestroyCodecor()
{
    Stop();
    return true;
}

bool vp8CodecWrapper::isStopped()
{
    std::lock_guard lock(g_lock);
    return g_stopped;
}

bool vp8CodecWrapper::Encode(const uint8_t* camera, size_t cameraSize, int& frameNumber, uint32_t frameCount,
    uint32_t timestamp, int& outWidth, int& outHeight, uint8_t* out, size_t capacity, size_t& outLength,
    int& outPieces)
{
    // The work runs on this reference without g_lock, so a long encode does not block push, pull
    // or Stop.
    auto codec = current();
    return codec
        && codec->Encode(camera, cameraSize, frameNumber, frameCount, timestamp, outWidth, outHeight, out, capacity,
            outLength, outPieces);
}

bool vp8CodecWrapper::ComposeAVPackets(const uint8_t* piece, size_t pieceLength, uint8_t packetType,
    uint32_t frameSequence, uint8_t piecesInFrame, uint8_t pieceIndex, uint8_t frameNumber, uint32_t timestamp,
    uint16_t width, uint16_t height, uint8_t* out, size_t capacity, size_t& outLength)
{
    auto codec = current();
    return codec
        && codec->ComposeAVPackets(piece, pieceLength, packetType, frameSequence, piecesInFrame, pieceIndex,
            frameNumber, timestamp, width, height, out, capacity, outLength);
}

int vp8CodecWrapper::Decode(bool framesMissing, const uint8_t* frame, size_t length, uint8_t frameNumber,
    uint32_t timestamp, uint16_t width, uint16_t height, uint8_t* out, size_t outCapacity, int& outWidth,
    int& outHeight)
{
    // The reference is taken once and used for the whole call. A Stop in between lets this decode
    // finish; the next one answers -1.
    auto codec = current();
    if (!codec)
        return -1;
    return codec->Decode(framesMissing, frame, length, frameNumber, timestamp, width, height, out, outCapacity,
        outWidth, outHeight);
}

bool vp8CodecWrapper::PushToJitterBuffer(const uint8_t* datagram, uint16_t length)
{
    // Held through the whole call, so a push and a pull never work on the codec at the same time,
    // and Stop waits for either.
    std::lock_guard lock(g_lock);
    return !g_stopped && g_codec && g_codec->PushToJitterBuffer(datagram, length);
}

bool vp8CodecWrapper::PullFromJitterBuffer(uint8_t* out, size_t capacity, size_t& outLength, uint8_t& packetType,
    uint8_t& frameNumber, uint32_t& timestamp, uint16_t& width, uint16_t& height, bool& framesMissing)
{
    std::lock_guard lock(g_lock);
    return !g_stopped && g_codec
        && g_codec->PullFromJitterBuffer(out, capacity, outLength, packetType, frameNumber, timestamp, width, height,
            framesMissing);
}

std::optional<VideoJitterStats> vp8CodecWrapper::jitterStats()
{
    // The counters are read under the lock that push and pull hold, so neither can change them
    // halfway through.
    std::lock_guard lock(g_lock);
    if (g_stopped || !g_codec)
        return std::nullopt;
    return g_codec->jitterStats();
}

std::optional<uint8_t> vp8CodecWrapper::packageCodecFlag()
{
    std::lock_guard lock(g_lock);
    if (g_stopped || !g_codec)
        return std::nullopt;
    return g_codec->packageCodecFlag();
}

}
