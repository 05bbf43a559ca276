// Camera capture sessions.
#include "platform/media/CameraSession.h"

#include "platform/foundation/DispatchQueue.h"

#include <algorithm>

namespace murrex::platform {

namespace {
// Pictures in flight at once; a slower receiver makes the camera skip.
constexpr size_t kPoolSize = 4;
}

// The return after the switch gives a value outside the enum the medium size.
CameraFrameSize cameraPresetSize(CameraPreset preset)
{
    switch (preset) {
    case CameraPreset::Low:
        return { 192, 144 };
    case CameraPreset::Medium:
        return { 480, 360 };
    case CameraPreset::Size352x288:
        return { 352, 288 };
    }
    return { 480, 360 };
}

CameraSession::CameraSession(CameraPreset preset, Pacing pacing) : m_preset(preset), m_pacing(pacing) { }

CameraSession::~CameraSession()
{
    // The capture thread must be gone before the layers are told. Each layer then drops its
    // session pointer, so its own destructor won't call into a destroyed session. detachSession
    // runs under m_mutex and must not call detachPreview, which would lock it again.
    stop();
    std::lock_guard lock(m_mutex);
    for (auto* layer : m_previews)
        layer->detachSession();
}

// Keeps m_mutex locked until commitConfiguration, which must come from the same thread. Captures
// wait meanwhile. The mutex is not recursive, so only the input methods, which take no lock, may
// be called in between; start, stop, setFrameCallback and the other locking methods would block
// forever.
void CameraSession::beginConfiguration() { m_mutex.lock(); }

void CameraSession::commitConfiguration() { m_mutex.unlock(); }

bool CameraSession::canAddInput(const std::shared_ptr<CameraDevice>& camera) const
{
    // Called inside a configuration or alone; one input at a time.
    return camera && !m_input;
}

// Refuses null and a second camera; to swap cameras, call removeInput first.
bool CameraSession::addInput(std::shared_ptr<CameraDevice> camera)
{
    if (!canAddInput(camera))
        return false;
    m_input = std::move(camera);
    return true;
}

void CameraSession::removeInput() { m_input.reset(); }

std::shared_ptr<CameraDevice> CameraSession::input() const { return m_input; }

// Both parts are needed, as captureFrame hands a picture over only when callback and queue are
// set. Pictures already queued keep the callback they were queued with.
void CameraSession::setFrameCallback(FrameCallback callback, std::shared_ptr<DispatchQueue> queue)
{
    std::lock_guard lock(m_mutex);
    m_callback = std::move(callback);
    m_queue = std::move(queue);
}

// A zero or negative value leaves that duration as it was. The paced loop reads the minimum anew
// after each capture, so a change needs no restart.
void CameraSession::setFrameDuration(Duration minimum, Duration maximum)
{
    std::lock_guard lock(m_mutex);
    if (minimum > Duration::zero())
        m_minDuration = minimum;
    if (maximum > Duration::zero())
        m_maxDuration = maximum;
}

Duration CameraSession::minFrameDuration() const
{
    std::lock_guard lock(m_mutex);
    return m_minDuration;
}

bool CameraSession::start()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_input)
            return false;
    }
    // The exchange lets only one caller start the thread; a repeated start just answers true. With
    // manual pacing the flag is all that changes.
    if (m_running.exchange(true))
        return true;
    if (m_pacing == Pacing::Clock)
        m_thread = std::thread([this] { pacedLoop(); });
    return true;
}

void CameraSession::stop()
{
    {
        // The flag changes under the mutex the paced loop waits with. Otherwise the loop could
        // test the flag, miss the notification and sleep out its whole period.
        std::lock_guard lock(m_wakeMutex);
        if (!m_running.exchange(false) && !m_thread.joinable())
            return;
    }
    m_wake.notify_all();
    // Joined without m_wakeMutex, which the loop needs to leave its wait.
    if (m_thread.joinable())
        m_thread.join();
    std::shared_ptr<DispatchQueue> queue;
    {
        // Only the pointer is fetched under the lock. A callback that is still running may need
        // m_mutex, and waiting for it with the lock held would block both.
        std::lock_guard lock(m_mutex);
        queue = m_queue;
    }
    // Pictures already handed over are finished before stop returns.
    if (queue)
        queue->sync([] { });
}

// Call with m_mutex held. A use count of 1 means that only the pool holds the buffer, so no queued
// callback can still be reading it.
std::shared_ptr<PixelBuffer> CameraSession::freeBuffer(CameraFrameSize size)
{
    for (auto& buffer : m_pool)
        if (buffer.use_count() == 1 && buffer->width() == size.width && buffer->height() == size.height)
            return buffer;
    m_pool.erase(std::remove_if(m_pool.begin(), m_pool.end(),
                     [&](const auto& b) {
                         return b.use_count() == 1 && (b->width() != size.width || b->height() != size.height);
                     }),
        m_pool.end());
    // With all four buffers waiting in the queue, a fifth capture gets null here and is counted as
    // dropped.
    if (m_pool.size() >= kPoolSize)
        return nullptr;
    m_pool.push_back(std::make_shared<PixelBuffer>(size.width, size.height));
    return m_pool.back();
}

bool CameraSession::captureFrame()
{
    if (!m_running)
        return false;
    std::shared_ptr<PixelBuffer> buffer;
    FrameCallback callback;
    std::shared_ptr<DispatchQueue> queue;
    {
        std::lock_guard lock(m_mutex);
        if (!m_input)
            return false;
        buffer = freeBuffer(frameSize());
        if (!buffer) {
            ++m_dropped;
            return false;
        }
        buffer->lock();
        // The index moves on only after a successful draw, so a failed one is tried again under
        // the same number. Such a failure is not counted as dropped.
        const bool drawn = m_input->render(*buffer, m_captured);
        buffer->setIndex(m_captured);
        buffer->unlock();
        if (!drawn)
            return false;
        // Layers are called under m_mutex, which is what lets detachPreview promise that no
        // present is still running when it returns.
        for (auto* layer : m_previews)
            layer->present(*buffer, m_input->position());
        callback = m_callback;
        queue = m_queue;
    }
    ++m_captured;
    // The closure's copy of the pointer keeps the buffer out of freeBuffer's reach until the
    // callback is done.
    if (callback && queue)
        queue->async([callback, buffer] { callback(*buffer); });
    return true;
}

// The list holds plain pointers and owns nothing, so a layer must detach before it is destroyed.
// Attaching twice has no further effect.
void CameraSession::attachPreview(CameraPreviewSink* layer)
{
    std::lock_guard lock(m_mutex);
    if (std::find(m_previews.begin(), m_previews.end(), layer) == m_previews.end())
        m_previews.push_back(layer);
}

void CameraSession::detachPreview(CameraPreviewSink* layer)
{
    std::lock_guard lock(m_mutex);
    m_previews.erase(std::remove(m_previews.begin(), m_previews.end(), layer), m_previews.end());
}

void CameraSession::pacedLoop()
{
    while (m_running) {
        captureFrame();
        // The wait begins after the capture, so the two add up: a 33 ms period with a 5 ms capture
        // gives a picture about every 38 ms.
        const auto period = minFrameDuration();
        std::unique_lock lock(m_wakeMutex);
        m_wake.wait_for(lock, period, [this] { return !m_running; });
    }
}

}
