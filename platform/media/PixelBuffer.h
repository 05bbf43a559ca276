// A camera picture: 32-bit pixels in B, G, R, A byte order, rows of
// bytesPerRow. The capture session hands one to its frame callback; the
// receiver locks it while it reads the pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace murrex::platform {

class PixelBuffer {
public:
    PixelBuffer(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    size_t bytesPerRow() const { return size_t(m_width) * 4; }
    size_t dataSize() const { return m_pixels.size(); }

    // Base address of the pixels; valid between lock and unlock.
    void lock() const { m_mutex.lock(); }
    void unlock() const { m_mutex.unlock(); }
    uint8_t* baseAddress() { return m_pixels.data(); }
    const uint8_t* baseAddress() const { return m_pixels.data(); }

    // Frame index the session gave this picture (counts from 0 per session).
    uint64_t index() const { return m_index; }
    void setIndex(uint64_t index) { m_index = index; }

private:
    int m_width;
    int m_height;
    std::vector<uint8_t> m_pixels;
    uint64_t m_index { 0 };
    mutable std::mutex m_mutex;
};

}
