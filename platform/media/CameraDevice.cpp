// Cameras backed by clips or generated pictures.
#include "platform/media/CameraDevice.h"

#include "platform/foundation/Log.h"
#include "platform/media/Y4mReader.h"

#include <libyuv.h>

#include <cstdlib>

namespace murrex::platform {

namespace {
// Guards both variables below. They must change together, because devices() reads the flag to
// decide whether the list counts.
std::mutex g_devicesMutex;
// Tells "nobody has chosen yet" from a list that was set empty: after setDevices({}) the flag is
// true, so devices() answers an empty list and does not build the default pair.
bool g_devicesSet = false;
std::vector<std::shared_ptr<CameraDevice>> g_devices;

std::vector<std::shared_ptr<CameraDevice>> defaultDevices()
{
    // The environment's clip plays on both cameras, each reading it for itself.
    std::shared_ptr<CameraDevice> front, back;
    // A variable that is unset and one that is set but empty both lead to generated pictures.
    if (const char* clip = std::getenv("MURREX_CAMERA_Y4M"); clip && *clip) {
        front = CameraDevice::fromY4m("Front Camera", CameraPosition::Front, clip);
        // Skipped when the front camera failed. If only this one fails, the front camera keeps its
        // clip and the back one alone falls through to Rings below.
        back = front ? CameraDevice::fromY4m("Back Camera", CameraPosition::Back, clip) : nullptr;
        if (!front || !back)
            logWarning("camera", "MURREX_CAMERA_Y4M cannot be played; using generated pictures");
    }
    if (!front)
        front = std::make_shared<CameraDevice>("Front Camera", CameraPosition::Front, FramePattern::Bars);
    if (!back)
        back = std::make_shared<CameraDevice>("Back Camera", CameraPosition::Back, FramePattern::Rings);
    return { front, back };
}
}

CameraDevice::CameraDevice(std::string name, CameraPosition position, FramePattern pattern)
    : m_name(std::move(name))
    , m_position(position)
    , m_pattern(pattern)
{
}

// Defined here because the header only forward-declares Y4mReader, and destroying the unique_ptr
// needs the complete type.
CameraDevice::~CameraDevice() = default;

std::shared_ptr<CameraDevice> CameraDevice::fromY4m(std::string name, CameraPosition position,
    const std::filesystem::path& clip)
{
    auto reader = std::make_unique<Y4mReader>();
    if (!reader->open(clip)) {
        logWarning("camera", reader->error());
        return nullptr;
    }
    // The pattern is only a filler: render looks at m_clip first and ignores m_pattern while a
    // clip is there.
    auto device = std::make_shared<CameraDevice>(std::move(name), position, FramePattern::Bars);
    device->m_clip = std::move(reader);
    return device;
}

// The lock is held for the whole draw, since the clip's position, the decoded frame and the
// scaling scratch are shared by everyone who uses this camera. The index is compared, not used to
// seek: calls with 0, 0 and 5 read two clip frames, the second call redrawing the first frame and
// 5 taking the one right after it.
bool CameraDevice::render(PixelBuffer& buffer, uint64_t index)
{
    const int w = buffer.width();
    const int h = buffer.height();
    if (w <= 0 || h <= 0)
        return false;
    std::lock_guard lock(m_mutex);
    if (!m_clip) {
        generateCameraFrame(buffer.baseAddress(), w, h, int(buffer.bytesPerRow()), uint32_t(index), m_pattern);
        return true;
    }
    if (m_clipIndex != index) {
        // Forgotten before the read, so that after a failed read no index claims what is left in
        // m_i420, and a retry with the same index reads again.
        m_clipIndex.reset();
        if (!m_clip->readFrame(m_i420))
            return false;
        m_clipIndex = index;
    }
    const int cw = m_clip->width();
    const int ch = m_clip->height();
    const uint8_t* y = m_i420.data();
    const uint8_t* u = y + size_t(cw) * size_t(ch);
    // Chroma planes are half size, rounded up. A 5 x 3 clip has 15 bytes of Y, then 3 x 2 = 6 of
    // U, so V starts at byte 21.
    const uint8_t* v = u + size_t((cw + 1) / 2) * size_t((ch + 1) / 2);
    int strideY = cw, strideUV = (cw + 1) / 2;
    if (cw != w || ch != h) {
        const size_t halfW = size_t(w + 1) / 2, halfH = size_t(h + 1) / 2;
        m_scaled.resize(size_t(w) * size_t(h) + 2 * halfW * halfH);
        uint8_t* sy = m_scaled.data();
        uint8_t* su = sy + size_t(w) * size_t(h);
        uint8_t* sv = su + halfW * halfH;
        if (libyuv::I420Scale(y, cw, u, strideUV, v, strideUV, cw, ch, sy, w, su, int(halfW), sv, int(halfW), w, h,
                libyuv::kFilterBilinear)
            != 0)
            return false;
        // From here the pointers and strides describe the scaled copy, so one conversion below
        // serves both cases.
        y = sy;
        u = su;
        v = sv;
        strideY = w;
        strideUV = int(halfW);
    }
    // libyuv's ARGB is B, G, R, A in memory: the camera's order.
    return libyuv::I420ToARGB(y, strideY, u, strideUV, v, strideUV, buffer.baseAddress(), int(buffer.bytesPerRow()),
               w, h)
        == 0;
}

std::vector<std::shared_ptr<CameraDevice>> CameraDevice::devices()
{
    // Held while the defaults are built, so two first callers get the same pair of cameras. The
    // caller receives a copy of the list that shares the cameras.
    std::lock_guard lock(g_devicesMutex);
    if (!g_devicesSet) {
        g_devices = defaultDevices();
        g_devicesSet = true;
    }
    return g_devices;
}

void CameraDevice::setDevices(std::vector<std::shared_ptr<CameraDevice>> devices)
{
    std::lock_guard lock(g_devicesMutex);
    g_devices = std::move(devices);
    g_devicesSet = true;
}

// Builds nothing itself: the next devices() call reads the environment again and makes new
// cameras. Whoever still holds an old one keeps it alive.
void CameraDevice::resetDevices()
{
    std::lock_guard lock(g_devicesMutex);
    g_devicesSet = false;
    g_devices.clear();
}

}
