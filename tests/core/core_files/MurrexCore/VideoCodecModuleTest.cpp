// The video codecs come in with their module when a call first needs them:
// an engine that makes no video call never maps FFmpeg, x264, libvpx or
// libyuv. This program links no codec library of its own.
#include "core/my_webrtc_vp/VideoCodecs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace murrex::core;

namespace {

bool mapped(const std::string& library)
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("/" + library) != std::string::npos;
}

}

TEST(VideoCodecModule, TheCodecsAreMappedOnlyOnceLoaded)
{
    const char* libraries[] = { "libavcodec.so", "libswscale.so", "libx264.so", "libvpx.so", "libyuv.so" };
    // Nothing of this program starts a video call before this test.
    ASSERT_FALSE(VideoCodecs::isLoaded());
    for (const char* library : libraries)
        EXPECT_FALSE(mapped(library)) << library;

    // Until then the codec answers as a stopped one, and loads nothing.
    VideoCodecs::Stop();
    const uint8_t datagram[16] {};
    uint8_t out[64];
    size_t length = 0;
    int width = 0, height = 0;
    EXPECT_TRUE(VideoCodecs::isStopped());
    EXPECT_FALSE(VideoCodecs::PushToJitterBuffer(datagram, sizeof datagram));
    EXPECT_EQ(VideoCodecs::Decode(false, datagram, sizeof datagram, 0, 0, 16, 16, out, sizeof out, width, height), -1);
    EXPECT_FALSE(VideoCodecs::ComposeAVPackets(datagram, sizeof datagram, 0, 0, 1, 0, 0, 0, 16, 16, out, sizeof out, length));
    EXPECT_FALSE(VideoCodecs::jitterStats());
    EXPECT_FALSE(VideoCodecs::packageCodecFlag());
    EXPECT_FALSE(VideoCodecs::isLoaded());
    for (const char* library : libraries)
        EXPECT_FALSE(mapped(library)) << library;

    ASSERT_TRUE(VideoCodecs::load());
    for (const char* library : libraries)
        EXPECT_TRUE(mapped(library)) << library;
    EXPECT_TRUE(VideoCodecs::isStopped());
    // A start runs the codec of the module; a stop stops it again.
    ASSERT_TRUE(VideoCodecs::Start(352, 288, 12, 200, false, 0));
    EXPECT_FALSE(VideoCodecs::isStopped());
    EXPECT_EQ(VideoCodecs::packageCodecFlag(), std::optional<uint8_t>(129));
    VideoCodecs::Stop();
    EXPECT_TRUE(VideoCodecs::isStopped());
}
