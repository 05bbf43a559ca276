// VP8 encoding with libvpx, tuned for live calls.
#include "platform/kits/vp8/Vp8Encoder.h"

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <algorithm>
#include <cstring>

namespace murrex::platform {

// Everything a running encoder needs lives here. cfg is kept after initialisation because SetRates
// edits it and hands it back whole, and Encode checks picture sizes against it. The initialised
// flag alone says whether ctx holds a live codec.
struct Vp8Encoder::Impl {
    vpx_codec_ctx_t ctx {};
    vpx_codec_enc_cfg_t cfg {};
    bool initialised = false;
    EncodedImageCallback* callback = nullptr;
    VideoCodecSettings settings;
    std::vector<uint8_t> buffer;
    uint64_t pts = 0;
    unsigned framerate = 30;

    ~Impl() { release(); }
    // Can be called repeatedly: the flag guards the destroy call, so Release, a second InitEncode
    // and the destructor may follow one another in any order. The callback and the output buffer
    // survive a release.
    void release()
    {
        if (initialised)
            vpx_codec_destroy(&ctx);
        initialised = false;
    }
};

Vp8Encoder::Vp8Encoder() : m_impl(std::make_unique<Impl>()) { }

Vp8Encoder::~Vp8Encoder() = default;

bool Vp8Encoder::isInitialised() const { return m_impl->initialised; }

int Vp8Encoder::InitEncode(const VideoCodecSettings& settings, int numberOfCores, size_t maxPayloadSize)
{
    auto& d = *m_impl;
    // The old codec goes before the settings are checked, so a failed InitEncode leaves the
    // encoder uninitialised even if it was running before.
    d.release();
    if (settings.width == 0 || settings.height == 0 || settings.maxFramerate == 0 || settings.startBitrate == 0)
        return kVideoCodecParameterError;
    if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &d.cfg, 0) != VPX_CODEC_OK)
        return kVideoCodecError;
    d.settings = settings;
    d.framerate = settings.maxFramerate;
    auto& cfg = d.cfg;
    cfg.g_w = settings.width;
    cfg.g_h = settings.height;
    // The clock runs at 90000 ticks a second; the pts and duration passed in Encode are counted in
    // these ticks.
    cfg.g_timebase = { 1, 90000 };
    // At least one thread and at most four: 0 cores gives 1, 16 cores give 4.
    cfg.g_threads = unsigned(std::clamp(numberOfCores, 1, 4));
    // With no look-ahead the codec holds no pictures back, so Encode can collect the output of a
    // picture in the same call that submits it.
    cfg.g_lag_in_frames = 0;
    cfg.g_pass = VPX_RC_ONE_PASS;
    // Off clears the flags, any other mode sets the default resilience, and ResilientFrames adds
    // independent partitions on top.
    cfg.g_error_resilient = settings.vp8.resilience == VP8ResilienceMode::Off ? 0 : VPX_ERROR_RESILIENT_DEFAULT;
    if (settings.vp8.resilience == VP8ResilienceMode::ResilientFrames)
        cfg.g_error_resilient |= VPX_ERROR_RESILIENT_PARTITIONS;
    cfg.rc_end_usage = VPX_CBR;
    cfg.rc_target_bitrate = settings.startBitrate;
    cfg.rc_min_quantizer = 2;
    // A qpMax of 0 means unset and gives 56; larger requests are cut to 63, the top of the VP8
    // quantizer scale.
    cfg.rc_max_quantizer = settings.qpMax ? std::min(settings.qpMax, 63u) : 56;
    cfg.rc_undershoot_pct = 100;
    cfg.rc_overshoot_pct = 15;
    // The three buffer sizes are milliseconds of stream at the target rate: at 300 kbit/s the full
    // 1000 is 300 kbit, and the starting 500 is 150 kbit.
    cfg.rc_buf_initial_sz = 500;
    cfg.rc_buf_optimal_sz = 600;
    cfg.rc_buf_sz = 1000;
    cfg.rc_dropframe_thresh = settings.vp8.frameDroppingOn ? 30 : 0;
    cfg.rc_resize_allowed = settings.vp8.automaticResizeOn ? 1 : 0;
    // Key frames come when the caller asks (every 15th frame of a call).
    cfg.kf_mode = VPX_KF_DISABLED;
    cfg.ts_number_layers = 1;

    if (vpx_codec_enc_init(&d.ctx, vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK)
        return kVideoCodecError;
    d.initialised = true;
    // Normal complexity spends little time per frame; higher ones more.
    static constexpr int kCpuUsed[] = { -6, -5, -4, -3 };
    // The codec controls need the live context, so they follow vpx_codec_enc_init. The mask keeps
    // the index inside the four-entry table; a more negative value encodes faster.
    vpx_codec_control(&d.ctx, VP8E_SET_CPUUSED, kCpuUsed[int(settings.vp8.complexity) & 3]);
    vpx_codec_control(&d.ctx, VP8E_SET_NOISE_SENSITIVITY, settings.vp8.denoisingOn ? 1 : 0);
    vpx_codec_control(&d.ctx, VP8E_SET_STATIC_THRESHOLD, 1);
    vpx_codec_control(&d.ctx, VP8E_SET_TOKEN_PARTITIONS, VP8_ONE_TOKENPARTITION);
    // Keep key frames within a few pictures' budget so they do not flood
    // the link; maxPayloadSize sets the floor of that budget.
    const unsigned perFrameBits = settings.startBitrate * 1000 / std::max(1u, settings.maxFramerate);
    // The limit is a percentage of the average frame. At 30 kbit/s and 15 frames per second a
    // frame has 2000 bits, so a payload of 1200 bytes gives 1200 * 8 * 100 / 2000 = 480 percent.
    // At 300 kbit/s and 30 frames the same payload gives 96, and the minimum of 300 applies.
    const unsigned floorPct = perFrameBits ? unsigned(maxPayloadSize * 8 * 100 / perFrameBits) : 300;
    vpx_codec_control(&d.ctx, VP8E_SET_MAX_INTRA_BITRATE_PCT, std::max(300u, floorPct));
    d.pts = 0;
    return kVideoCodecOk;
}

int Vp8Encoder::RegisterEncodeCompleteCallback(EncodedImageCallback* callback)
{
    m_impl->callback = callback;
    return kVideoCodecOk;
}

int Vp8Encoder::SetRates(unsigned bitrateKbit, unsigned framerate)
{
    auto& d = *m_impl;
    if (!d.initialised)
        return kVideoCodecUninitialized;
    if (bitrateKbit == 0 || framerate == 0)
        return kVideoCodecParameterError;
    // A maxBitrate of 0 means no ceiling; otherwise a higher request is lowered to it rather than
    // refused.
    if (d.settings.maxBitrate && bitrateKbit > d.settings.maxBitrate)
        bitrateKbit = d.settings.maxBitrate;
    d.cfg.rc_target_bitrate = bitrateKbit;
    // The frame rate is not part of cfg: it only sets the duration Encode gives to later pictures.
    d.framerate = framerate;
    return vpx_codec_enc_config_set(&d.ctx, &d.cfg) == VPX_CODEC_OK ? kVideoCodecOk : kVideoCodecError;
}

int Vp8Encoder::Encode(const I420Frame& picture, VideoFrameType frameType)
{
    auto& d = *m_impl;
    if (!d.initialised)
        return kVideoCodecUninitialized;
    // The planes are read with the configured size, so a picture of another size is refused; a new
    // size needs another InitEncode.
    if (picture.width() != int(d.cfg.g_w) || picture.height() != int(d.cfg.g_h))
        return kVideoCodecParameterError;
    vpx_image_t image;
    // Wrapping allocates nothing, so there is no image to free. It works out plane addresses as if
    // the picture were one packed block; the lines below replace them with the frame's own planes
    // and strides, which may be padded or apart.
    vpx_img_wrap(&image, VPX_IMG_FMT_I420, d.cfg.g_w, d.cfg.g_h, 1, const_cast<uint8_t*>(picture.buffer(I420Frame::kYPlane)));
    image.planes[VPX_PLANE_Y] = const_cast<uint8_t*>(picture.buffer(I420Frame::kYPlane));
    image.planes[VPX_PLANE_U] = const_cast<uint8_t*>(picture.buffer(I420Frame::kUPlane));
    image.planes[VPX_PLANE_V] = const_cast<uint8_t*>(picture.buffer(I420Frame::kVPlane));
    image.stride[VPX_PLANE_Y] = picture.stride(I420Frame::kYPlane);
    image.stride[VPX_PLANE_U] = picture.stride(I420Frame::kUPlane);
    image.stride[VPX_PLANE_V] = picture.stride(I420Frame::kVPlane);

    const vpx_enc_frame_flags_t flags = frameType == VideoFrameType::Key ? VPX_EFLAG_FORCE_KF : 0;
    // At 30 frames per second each picture lasts 90000 / 30 = 3000 ticks.
    const unsigned long duration = 90000 / std::max(1u, d.framerate);
    if (vpx_codec_encode(&d.ctx, &image, vpx_codec_pts_t(d.pts), duration, flags, VPX_DL_REALTIME) != VPX_CODEC_OK)
        return kVideoCodecError;
    // Advancing by the duration just used keeps timestamps rising across rate changes. It happens
    // before the output is looked at, so a dropped picture still takes up its time.
    d.pts += duration;

    size_t length = 0;
    bool key = false;
    vpx_codec_iter_t iter = nullptr;
    // One picture may arrive in several packets. Frame packets are joined in order into one
    // buffer, other kinds are skipped, and a key flag on any of them marks the whole picture as
    // key.
    while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&d.ctx, &iter)) {
        if (packet->kind != VPX_CODEC_CX_FRAME_PKT)
            continue;
        // The buffer only grows, so after the first large pictures it is seldom reallocated. That
        // is why length, not size, tells how many bytes are valid.
        if (d.buffer.size() < length + packet->data.frame.sz)
            d.buffer.resize(length + packet->data.frame.sz);
        std::memcpy(d.buffer.data() + length, packet->data.frame.buf, packet->data.frame.sz);
        length += packet->data.frame.sz;
        key = key || (packet->data.frame.flags & VPX_FRAME_IS_KEY);
    }
    if (length == 0)
        return kVideoCodecOk; // the rate control dropped this picture
    if (d.callback) {
        EncodedImage encoded;
        // This points into the encoder's own buffer, which the next Encode overwrites; a receiver
        // that needs the bytes for longer must copy them.
        encoded.buffer = d.buffer.data();
        encoded.length = length;
        encoded.size = d.buffer.size();
        encoded.timestamp = picture.timestamp();
        encoded.renderTimeMs = picture.render_time_ms();
        encoded.encodedWidth = uint16_t(d.cfg.g_w);
        encoded.encodedHeight = uint16_t(d.cfg.g_h);
        // The type comes from what the codec produced, not from the request, so a key frame the
        // codec chose by itself is reported as one.
        encoded.frameType = key ? VideoFrameType::Key : VideoFrameType::Delta;
        d.callback->Encoded(encoded);
    }
    return kVideoCodecOk;
}

int Vp8Encoder::Release()
{
    m_impl->release();
    return kVideoCodecOk;
}

}
