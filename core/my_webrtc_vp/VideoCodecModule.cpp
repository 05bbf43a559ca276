// The entry of the video codec module: the table over the codec facade.
// Everything else in the module is hidden, so its copies of shared code
// never stand in for the process's own.
#include "core/my_webrtc_vp/VideoCodecModule.h"

#include "core/my_webrtc_vp/H264Codec.h"
#include "core/my_webrtc_vp/vp8CodecWrapper.h"

namespace {

using murrex::core::vp8CodecWrapper;

bool h264EncoderOpens()
{
    murrex::core::H264Codec codec;
    return codec.open(176, 144, 12, 100000, 0) == 0;
}

const murrex::core::VideoCodecTable kTable {
    murrex::core::kVideoCodecTableVersion,
    &vp8CodecWrapper::Start,
    &vp8CodecWrapper::Stop,
    &vp8CodecWrapper::isStopped,
    &vp8CodecWrapper::Encode,
    &vp8CodecWrapper::ComposeAVPackets,
    &vp8CodecWrapper::Decode,
    &vp8CodecWrapper::PushToJitterBuffer,
    &vp8CodecWrapper::PullFromJitterBuffer,
    &vp8CodecWrapper::jitterStats,
    &vp8CodecWrapper::packageCodecFlag,
    &h264EncoderOpens,
};

}

extern "C" __attribute__((visibility("default"))) const murrex::core::VideoCodecTable* murrex_video_codec_table()
{
    return &kTable;
}
