// Loading the video codec module on first use.
#include "core/my_webrtc_vp/VideoCodecs.h"

#include "core/my_webrtc_vp/VideoCodecModule.h"

#include "platform/foundation/Log.h"

#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace murrex::core {

namespace {

// Forwards codec calls to a shared library that is opened at run time, through a table of function
// pointers it hands over. Only load, Start and h264EncoderOpens can trigger the loading; the other
// calls look at the stored table and give a neutral answer while there is none. The pointer is
// written once and then only read, so callers on different threads need no lock to reach the
// table.
std::atomic<const VideoCodecTable*> g_table { nullptr };

const VideoCodecTable* open()
{
    // The module built beside this program; else wherever the loader's
    // search finds its name.
    std::string why;
    // RTLD_NOW resolves the module's functions at load time, so an unresolved one fails here and
    // not in the middle of a call. RTLD_LOCAL keeps its symbols from serving libraries loaded
    // later.
    for (const char* path : { MURREX_VIDEO_CODECS_PATH, "libmurrex_video_codecs.so" }) {
        void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // Keeps the first path's reason when both fail to open, so the second failure does not
            // hide it.
            if (why.empty())
                why = ::dlerror();
            continue;
        }
        // A library without the entry symbol gives a null table and is turned away like one with
        // the wrong version.
        auto entry = reinterpret_cast<const VideoCodecTable* (*)()>(::dlsym(handle, MURREX_VIDEO_CODEC_TABLE_SYMBOL));
        const VideoCodecTable* table = entry ? entry() : nullptr;
        // The version is compared before any function pointer is used, as a different layout would
        // make those calls undefined. The handle is not closed on success because the table and
        // its functions live inside the module.
        if (table && table->version == kVideoCodecTableVersion)
            return table; // kept loaded for the rest of the run
        why = std::string(path) + " is not this build's video codec module";
        ::dlclose(handle);
    }
    platform::logError("video", "the video codecs could not be loaded: " + why);
    return nullptr;
}

// The table, once loaded; never loads.
const VideoCodecTable* loaded() { return g_table.load(std::memory_order_acquire); }

}

bool VideoCodecs::load()
{
    // Threads that arrive during the first load wait for it to finish. The outcome is final either
    // way: after a failure later calls return false without trying again.
    static std::once_flag once;
    // The release store pairs with the acquire load in loaded(), so a thread that sees the pointer
    // also sees the module's finished set-up.
    std::call_once(once, [] { g_table.store(open(), std::memory_order_release); });
    return loaded() != nullptr;
}

bool VideoCodecs::isLoaded() { return loaded() != nullptr; }

bool VideoCodecs::Start(int cameraWidth, int cameraHeight, int frameRate, int bitRateKbit, bool useH264, int h264Speed)
{
    // The left side must come first: it loads the module and guarantees that loaded() is not null
    // on the right.
    return load() && loaded()->start(cameraWidth, cameraHeight, frameRate, bitRateKbit, useH264, h264Speed);
}

void VideoCodecs::Stop()
{
    // With nothing loaded nothing can be running, so stopping does not pull in the module.
    if (auto* table = loaded())
        table->stop();
}

bool VideoCodecs::isStopped()
{
    auto* table = loaded();
    // No module counts as stopped, which matches Stop doing nothing in that state.
    return !table || table->isStopped();
}

bool VideoCodecs::Encode(const uint8_t* camera, size_t cameraSize, int& frameNumber, uint32_t frameCount, uint32_t timestamp,
    int& outWidth, int& outHeight, uint8_t* out, size_t capacity, size_t& outLength, int& outPieces)
{
    auto* table = loaded();
    // Without a table the result is false and the output arguments keep whatever the caller put in
    // them.
    return table && table->encode(camera, cameraSize, frameNumber, frameCount, timestamp, outWidth, outHeight, out, capacity, outLength, outPieces);
}

bool VideoCodecs::ComposeAVPackets(const uint8_t* piece, size_t pieceLength, uint8_t packetType, uint32_t frameSequence,
    uint8_t piecesInFrame, uint8_t pieceIndex, uint8_t frameNumber, uint32_t timestamp, uint16_t width, uint16_t height,
    uint8_t* out, size_t capacity, size_t& outLength)
{
    auto* table = loaded();
    return table
        && table->composeAVPackets(piece, pieceLength, packetType, frameSequence, piecesInFrame, pieceIndex, frameNumber, timestamp, width,
            height, out, capacity, outLength);
}

int VideoCodecs::Decode(bool framesMissing, const uint8_t* frame, size_t length, uint8_t frameNumber, uint32_t timestamp,
    uint16_t width, uint16_t height, uint8_t* out, size_t outCapacity, int& outWidth, int& outHeight)
{
    auto* table = loaded();
    // The same -1 the codec object uses for refused input, so a caller testing for 0 needs no
    // extra case.
    return table ? table->decode(framesMissing, frame, length, frameNumber, timestamp, width, height, out, outCapacity, outWidth, outHeight)
                 : -1;
}

bool VideoCodecs::PushToJitterBuffer(const uint8_t* datagram, uint16_t length)
{
    auto* table = loaded();
    // The length is 16-bit here, so callers must not pass more than 65535 bytes; a larger value
    // would be cut when converted.
    return table && table->pushToJitterBuffer(datagram, length);
}

bool VideoCodecs::PullFromJitterBuffer(uint8_t* out, size_t capacity, size_t& outLength, uint8_t& packetType,
    uint8_t& frameNumber, uint32_t& timestamp, uint16_t& width, uint16_t& height, bool& framesMissing)
{
    auto* table = loaded();
    return table && table->pullFromJitterBuffer(out, capacity, outLength, packetType, frameNumber, timestamp, width, height, framesMissing);
}

std::optional<VideoJitterStats> VideoCodecs::jitterStats()
{
    auto* table = loaded();
    // An empty optional sets "no module" apart from counters that are all zero.
    return table ? table->jitterStats() : std::nullopt;
}

std::optional<uint8_t> VideoCodecs::packageCodecFlag()
{
    auto* table = loaded();
    return table ? table->packageCodecFlag() : std::nullopt;
}

// Unlike the other queries this one loads the module, so its first call can take as long as a
// first Start's loading.
bool VideoCodecs::h264EncoderOpens() { return load() && loaded()->h264EncoderOpens(); }

}
