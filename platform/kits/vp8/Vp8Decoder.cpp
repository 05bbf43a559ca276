// VP8 decoding with libvpx.
#include "platform/kits/vp8/Vp8Decoder.h"

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

namespace murrex::platform {

// Wraps a libvpx VP8 context and hands each decoded picture to the registered callback from within
// Decode. InitDecode must succeed first, and decoding then waits for a key frame; a failed decode,
// or a reported loss without concealment, brings that wait back. The context is destroyed only
// while the initialised flag is set, so releasing twice does no harm.
struct Vp8Decoder::Impl {
    vpx_codec_ctx_t ctx {};
    bool initialised = false;
    bool concealment = false;
    bool needKeyFrame = true;
    DecodedImageCallback* callback = nullptr;
    I420Frame picture;

    ~Impl() { release(); }
    void release()
    {
        if (initialised)
            vpx_codec_destroy(&ctx);
        initialised = false;
    }
};

Vp8Decoder::Vp8Decoder() : m_impl(std::make_unique<Impl>()) { }

Vp8Decoder::~Vp8Decoder() = default;

bool Vp8Decoder::hasErrorConcealment() const { return m_impl->concealment; }

int Vp8Decoder::InitDecode(const VideoCodecSettings& settings, int numberOfCores)
{
    auto& d = *m_impl;
    // Frees the context of an earlier InitDecode, which would otherwise leak when the new one
    // overwrites it.
    d.release();
    vpx_codec_dec_cfg_t cfg {};
    cfg.threads = unsigned(numberOfCores < 1 ? 1 : numberOfCores);
    cfg.w = settings.width;
    cfg.h = settings.height;
    vpx_codec_flags_t flags = 0;
    // Needs both the setting and a libvpx built with the feature, so hasErrorConcealment tells
    // what is in force, not what was asked.
    d.concealment = settings.vp8.errorConcealmentOn
        && (vpx_codec_get_caps(vpx_codec_vp8_dx()) & VPX_CODEC_CAP_ERROR_CONCEALMENT);
    if (d.concealment)
        flags |= VPX_CODEC_USE_ERROR_CONCEALMENT;
    if (vpx_codec_dec_init(&d.ctx, vpx_codec_vp8_dx(), &cfg, flags) != VPX_CODEC_OK)
        return kVideoCodecError;
    d.initialised = true;
    d.needKeyFrame = true;
    return kVideoCodecOk;
}

int Vp8Decoder::RegisterDecodeCompleteCallback(DecodedImageCallback* callback)
{
    m_impl->callback = callback;
    return kVideoCodecOk;
}

int Vp8Decoder::Decode(const EncodedImage& image, bool missingFrames, int64_t renderTimeMs)
{
    auto& d = *m_impl;
    if (!d.initialised)
        return kVideoCodecUninitialized;
    if (!image.buffer || image.length == 0)
        return kVideoCodecParameterError;
    const bool key = image.frameType == VideoFrameType::Key;
    // A delta frame after a loss would be built on a reference the decoder
    // never saw: wait for the next key frame instead, unless the library
    // conceals errors itself.
    if (!key && missingFrames && !d.concealment)
        d.needKeyFrame = true;
    if (!key && d.needKeyFrame)
        return kVideoCodecError;
    if (vpx_codec_decode(&d.ctx, image.buffer, unsigned(image.length), nullptr, 0) != VPX_CODEC_OK) {
        d.needKeyFrame = true;
        return kVideoCodecError;
    }
    // Only a successful decode ends the wait for a key frame.
    d.needKeyFrame = false;
    int corrupted = 0;
    vpx_codec_control(&d.ctx, VP8D_GET_FRAME_CORRUPTED, &corrupted);
    vpx_codec_iter_t iter = nullptr;
    vpx_image_t* out = vpx_codec_get_frame(&d.ctx, &iter);
    if (!out || out->fmt != VPX_IMG_FMT_I420)
        return kVideoCodecError;
    // The planes belong to libvpx and last only until its next call, so they are copied. The
    // picture is reused too: a callback that keeps it must make its own copy.
    if (!d.picture.CreateFrame(out->planes[VPX_PLANE_Y], out->planes[VPX_PLANE_U], out->planes[VPX_PLANE_V],
            int(out->d_w), int(out->d_h), out->stride[VPX_PLANE_Y], out->stride[VPX_PLANE_U], out->stride[VPX_PLANE_V]))
        return kVideoCodecError;
    d.picture.set_timestamp(image.timestamp);
    d.picture.set_render_time_ms(renderTimeMs);
    if (d.callback)
        d.callback->Decoded(d.picture);
    // A corrupted picture has still been delivered; the result only warns the caller.
    return corrupted ? kVideoCodecDecodedWithArtefacts : kVideoCodecOk;
}

int Vp8Decoder::Release()
{
    m_impl->release();
    return kVideoCodecOk;
}

}
