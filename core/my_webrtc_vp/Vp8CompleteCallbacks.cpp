// Copies of VP8 results.
#include "core/my_webrtc_vp/Vp8CompleteCallbacks.h"

#include <cstring>

namespace murrex::core {

int Vp8EncodeCompleteCallback::Encoded(const platform::EncodedImage& image)
{
    // Growing to size, not only to length, leaves room for later, longer pictures.
    if (m_frame->buffer.size() < image.size)
        m_frame->buffer.resize(image.size);
    // Covers a length above size, so the copy below has room in either case.
    if (m_frame->buffer.size() < image.length)
        m_frame->buffer.resize(image.length);
    std::memcpy(m_frame->buffer.data(), image.buffer, image.length);
    // The buffer is never shrunk, so length and not buffer.size() tells how many bytes belong to
    // this picture.
    m_frame->length = image.length;
    m_frame->width = image.encodedWidth;
    m_frame->height = image.encodedHeight;
    m_frame->timestamp = image.timestamp;
    m_frame->renderTimeMs = image.renderTimeMs;
    m_lastType = image.frameType;
    m_ready = true;
    return 0;
}

bool Vp8EncodeCompleteCallback::takeReady()
{
    // Reading also clears, so one picture is reported once: a second call without a new Encoded
    // answers false.
    const bool ready = m_ready;
    m_ready = false;
    return ready;
}

int Vp8DecodeCompleteCallback::Decoded(const platform::I420Frame& picture)
{
    using P = platform::I420Frame;
    m_picture->CreateFrame(picture.buffer(P::kYPlane), picture.buffer(P::kUPlane), picture.buffer(P::kVPlane),
        picture.width(), picture.height(), picture.stride(P::kYPlane), picture.stride(P::kUPlane),
        picture.stride(P::kVPlane));
    m_picture->set_timestamp(picture.timestamp());
    // Set last, once the picture and its time stamp are in place.
    m_ready = true;
    return 0;
}

bool Vp8DecodeCompleteCallback::takeReady()
{
    const bool ready = m_ready;
    m_ready = false;
    return ready;
}

}
