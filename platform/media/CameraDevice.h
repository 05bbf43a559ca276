// A video capture device. On this platform a camera draws its pictures from
// a Y4M clip (scaled to the size the session asks for) or generates them.
// The process's cameras are a setting: by default a front and a back camera
// with generated pictures; MURREX_CAMERA_Y4M=FILE makes the front camera
// play that clip; tests set any list, an empty one included.
#pragma once

#include "platform/media/FrameGenerator.h"
#include "platform/media/PixelBuffer.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

namespace murrex::platform {

enum class CameraPosition { Unspecified, Back, Front };

class Y4mReader;

class CameraDevice {
public:
    // A camera with generated pictures.
    CameraDevice(std::string name, CameraPosition position, FramePattern pattern);
    // A camera playing a Y4M clip; null when the clip cannot be read.
    static std::shared_ptr<CameraDevice> fromY4m(std::string name, CameraPosition position,
        const std::filesystem::path& clip);
    ~CameraDevice();

    const std::string& name() const { return m_name; }
    CameraPosition position() const { return m_position; }

    // Draws picture `index` into the buffer at the buffer's size. A clip
    // moves on one frame for each new index; the index it drew last draws
    // that frame again (a shot of the picture a viewfinder shows).
    bool render(PixelBuffer& buffer, uint64_t index);

    // The process's cameras.
    static std::vector<std::shared_ptr<CameraDevice>> devices();
    static void setDevices(std::vector<std::shared_ptr<CameraDevice>> devices);
    // Back to the default pair (and the environment's clip).
    static void resetDevices();

private:
    std::string m_name;
    CameraPosition m_position;
    FramePattern m_pattern { FramePattern::Bars };
    std::unique_ptr<Y4mReader> m_clip;
    std::vector<uint8_t> m_i420;
    // The index whose clip frame m_i420 holds, when it holds one.
    std::optional<uint64_t> m_clipIndex;
    std::vector<uint8_t> m_scaled;
    std::mutex m_mutex;
};

}
