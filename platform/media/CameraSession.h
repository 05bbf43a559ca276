// A camera capture session: one camera input at a preset picture size, a
// video data output that hands every picture (32-bit B, G, R, A) to a
// callback on a serial queue, frame durations that set the camera's rate,
// and any preview layers. Inputs change between beginConfiguration and
// commitConfiguration.
//
// Clock pacing runs a thread that captures a picture every frame duration;
// manual pacing captures only when the owner calls captureFrame(), so tests
// decide when pictures come. Stopping waits until the callback has finished
// with every picture already handed to the queue.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/media/CameraDevice.h"
#include "platform/media/PixelBuffer.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace murrex::platform {

class DispatchQueue;

// What shows a session's pictures live (a preview layer): each captured
// picture on the capture thread, and the session's end if it goes first.
class CameraPreviewSink {
public:
    virtual ~CameraPreviewSink() = default;
    virtual void present(const PixelBuffer& picture, CameraPosition position) = 0;
    virtual void detachSession() = 0;
};

enum class CameraPreset { Low, Medium, Size352x288 };

struct CameraFrameSize {
    int width;
    int height;
};
// Low 192 x 144, medium 480 x 360, 352 x 288.
CameraFrameSize cameraPresetSize(CameraPreset preset);

class CameraSession {
public:
    using FrameCallback = std::function<void(PixelBuffer& picture)>;
    enum class Pacing { Clock, Manual };

    explicit CameraSession(CameraPreset preset = CameraPreset::Medium, Pacing pacing = Pacing::Clock);
    ~CameraSession();
    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;

    CameraPreset preset() const { return m_preset; }
    CameraFrameSize frameSize() const { return cameraPresetSize(m_preset); }

    void beginConfiguration();
    void commitConfiguration();
    bool canAddInput(const std::shared_ptr<CameraDevice>& camera) const;
    bool addInput(std::shared_ptr<CameraDevice> camera);
    void removeInput();
    std::shared_ptr<CameraDevice> input() const;

    // Where pictures go; the queue must be serial.
    void setFrameCallback(FrameCallback callback, std::shared_ptr<DispatchQueue> queue);
    // The camera delivers one picture per frame duration (the minimum; the
    // maximum is kept for whoever asks).
    void setFrameDuration(Duration minimum, Duration maximum);
    Duration minFrameDuration() const;

    bool start();
    void stop();
    bool isRunning() const { return m_running; }

    // One picture now (manual pacing; clock pacing calls it too). False when
    // not running, without input, or while every buffer is still in use.
    bool captureFrame();
    uint64_t framesCaptured() const { return m_captured; }
    uint64_t framesDropped() const { return m_dropped; }

    void attachPreview(CameraPreviewSink* layer);
    void detachPreview(CameraPreviewSink* layer);

private:
    std::shared_ptr<PixelBuffer> freeBuffer(CameraFrameSize size);
    void pacedLoop();

    CameraPreset m_preset;
    Pacing m_pacing;
    mutable std::mutex m_mutex; // configuration, pool and previews
    std::shared_ptr<CameraDevice> m_input;
    FrameCallback m_callback;
    std::shared_ptr<DispatchQueue> m_queue;
    Duration m_minDuration { std::chrono::milliseconds(33) };
    Duration m_maxDuration { std::chrono::milliseconds(33) };
    std::vector<std::shared_ptr<PixelBuffer>> m_pool;
    std::vector<CameraPreviewSink*> m_previews;
    std::atomic<bool> m_running { false };
    std::atomic<uint64_t> m_captured { 0 };
    std::atomic<uint64_t> m_dropped { 0 };
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};

}
