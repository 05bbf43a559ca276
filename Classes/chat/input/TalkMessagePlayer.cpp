// The voice-message player: routes, proximity, the fill step.
#include "Classes/chat/input/TalkMessagePlayer.h"

#include "Classes/shell/GlobalSettings.h"
#include "core/G729ForIphone/G729Codec.h"
#include "Classes/chat/input/ChatMediaHooks.h"
#include "platform/device/ProximitySensor.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioSession.h"

#include <algorithm>

namespace murrex {

// Plays a voice message file by pulling decoded samples from the device thread while the main
// thread starts, stops and reroutes playback. Play picks the route and hands over to InternalPlay,
// which fills four buffers and opens the device; from then on playout copies the front buffer out
// and refills it at the back. The file and the queue are shared by both threads under m_fillMutex.
// The end travels back as a task posted to the main thread, where onStop tears down and tells the
// delegate.
TalkMessagePlayer::TalkMessagePlayer()
    : m_self(std::make_shared<TalkMessagePlayer*>(this))
{
    m_observers.observe("appentbg", [this](const platform::Notification&) { Stop(); });
}

TalkMessagePlayer::~TalkMessagePlayer()
{
    // Stopping comes first, so the device thread can no longer call playout; clearing the shared
    // pointer then turns an end task still waiting on the main thread into a no-op.
    Stop();
    *m_self = nullptr;
}

void TalkMessagePlayer::Play(const std::string& path, uint64_t msgId)
{
    if (m_playing) {
        platform::logInfo("voice", "a voice message plays already; the next one waits for its end or a stop");
        return;
    }
    m_msgID = msgId;
    mLocalFile = path;
    int32_t mode = chatMediaHooks().voicePlaybackMode ? chatMediaHooks().voicePlaybackMode() : g_settings.voiceRoute;
    // The numbers swap over here: mode 1 (earpiece) gives m_playMode 0, and any other value gives
    // m_playMode 1 (speaker). A hook, when set, overrides the stored setting.
    if (mode == 1) {
        m_playMode = 0;
        InternalPlay(path, false);
    } else {
        m_playMode = 1;
        InternalPlay(path, true);
    }
    // m_playing is tested again because InternalPlay clears it when the device cannot be
    // initialised. Stop returns early when idle, so an observer added then would not be removed by
    // it.
    if (m_playMode == 1 && m_playing && !m_proximityObserver) {
        platform::ProximitySensor::shared().setMonitoringEnabled(true);
        m_proximityObserver = m_observers.observe(platform::kProximityStateChanged, [this](const platform::Notification&) { onProximityChanged(); });
    }
}

bool TalkMessagePlayer::hasHeadset()
{
    std::string route = platform::AudioSession::shared().currentRoute();
    if (route.empty()) {
        platform::logInfo("voice", "AudioRoute: SILENT, do nothing!");
        return false;
    }
    platform::logInfo("voice", "AudioRoute: " + route);
    // A substring match, so a longer route name such as "HeadsetInOut" counts too.
    return route.find("Headphone") != std::string::npos || route.find("Headset") != std::string::npos;
}

void TalkMessagePlayer::InternalPlay(const std::string& path, bool speaker)
{
    if (m_playing)
        return;
    m_playing = true;
    // The start is told before the device opens, so a failed initialisation is still heard as a
    // start followed by an end. A proximity restart passes here too, so one message can bring
    // several starts and a single finish.
    if (m_delegate)
        m_delegate->onAudioStart(*this);
    initVoiceMessageAudioSession();
    bool headset = hasHeadset();
    auto& session = platform::AudioSession::shared();
    if (session.setCategory(platform::AudioCategory::PlayAndRecord) != platform::AudioSessionStatus::Ok)
        platform::logWarning("voice", "couldn't set audio category!");
    bool toSpeaker = speaker && !headset;
    session.overrideRouteToSpeaker(toSpeaker);
    if (session.setActive(true) != platform::AudioSessionStatus::Ok)
        platform::logWarning("voice", "AudioSessionSetActive (true) failed");
    // G.729 decoding carries state from frame to frame, so each start, a proximity restart
    // included, resets it before the first buffer is filled.
    core::initG729Decoder();

    {
        std::lock_guard lock(m_fillMutex);
        m_endPosted = false;
        m_hitEnd = false;
        m_queued.clear();
        m_queuedAt = 0;
        // A file that cannot be read ends at once: silence until someone
        // stops it would leave the bubble playing for ever.
        if (!mFile.open(resolveDocumentsName(path)))
            platform::logWarning("voice", "voice message file does not open");
        // Four buffers are filled before the device starts (80 ms ahead).
        for (int i = 0; i < kBufferCount; ++i) {
            m_queued.emplace_back();
            fill(m_queued.back());
        }
        // Two cases end before any sound: an empty file, whose first buffer is already the last,
        // and a file that did not open, where m_hitEnd stays false. A one-pair file matches
        // neither, since its second buffer is the last one, and its end waits for playout.
        if (m_queued.front().last || (!mFile.isOpen() && !m_hitEnd))
            postEnd();
    }

    m_device = session.makeVoiceDevice();
    platform::AudioStreamFormat format;
    format.sampleRate = 8000;
    format.channels = 1;
    format.packetMs = 20;
    if (!m_device
        || !m_device->initialise(
            format, [](const int16_t*, size_t) { }, [this](int16_t* samples, size_t frames) { playout(samples, frames); })) {
        // The phone raised "AudioOutputError" here; the state is cleared and
        // the owner hears the end, so no bubble plays for ever.
        platform::logWarning("voice", "AudioOutputError: AudioQueueNewOutput failed: -1");
        m_device.reset();
        std::lock_guard lock(m_fillMutex);
        mFile.close();
        // With the flag cleared, the Stop inside the posted onStop returns at once, but the
        // delegate still gets onAudioFinished.
        m_playing = false;
        postEnd();
        return;
    }
    m_device->setSpeakerRoute(toSpeaker);
    if (!m_device->start()) {
        platform::logWarning("voice", "voice message output did not start");
        m_device->uninitialise();
        m_device.reset();
    }
}

// Called with m_fillMutex held. The end is told once, when the buffer
// filled at the end of the file reaches the output: everything before it
// has been heard.
void TalkMessagePlayer::postEnd()
{
    if (m_endPosted)
        return;
    m_endPosted = true;
    std::weak_ptr<TalkMessagePlayer*> self = m_self;
    // onStop reaches stopDevice, which stops the device and takes m_fillMutex, so it cannot be
    // called directly from here with the lock held. The weak pointer covers a player destroyed
    // before the task runs.
    platform::runOnMain([self] {
        if (auto alive = self.lock(); alive && *alive)
            (*alive)->onStop();
    });
}

void TalkMessagePlayer::fill(Buffer& buffer)
{
    bool before = m_hitEnd;
    readPalyerData(buffer.samples.data());
    // Only the buffer during whose fill the end was met is marked. With one pair in the file,
    // buffer 1 holds sound, buffer 2 is silent and last, and buffers 3 and 4 are silent and
    // unmarked.
    buffer.last = m_hitEnd && !before;
}

void TalkMessagePlayer::playout(int16_t* samples, size_t frames)
{
    std::lock_guard lock(m_fillMutex);
    size_t done = 0;
    while (done < frames) {
        if (m_queued.empty()) {
            std::fill(samples + done, samples + frames, int16_t(0));
            return;
        }
        auto& front = m_queued.front();
        if (front.last)
            postEnd();
        // The device may ask for any number of frames, so m_queuedAt remembers the position inside
        // the front buffer. A request for 256 takes 160 samples, refills, then takes 96 of the
        // next buffer and leaves m_queuedAt at 96.
        size_t n = std::min(frames - done, front.samples.size() - m_queuedAt);
        std::copy_n(front.samples.data() + m_queuedAt, n, samples + done);
        done += n;
        m_queuedAt += n;
        if (m_queuedAt == front.samples.size()) {
            // The buffer went out: fill it again and queue it at the back.
            m_queued.pop_front();
            m_queuedAt = 0;
            m_queued.emplace_back();
            fill(m_queued.back());
        }
    }
}

// The reader closes itself at the end of the file, so later calls take the silent branch and
// m_hitEnd stays set until the next InternalPlay.
void TalkMessagePlayer::readPalyerData(int16_t samples[kVoicePairSamples])
{
    if (!mFile.isOpen()) {
        std::fill_n(samples, kVoicePairSamples, int16_t(0));
        return;
    }
    if (mFile.readPair(samples) == VoiceMessageReader::Result::End)
        m_hitEnd = true;
}

void TalkMessagePlayer::onStop()
{
    Stop();
    if (m_delegate)
        m_delegate->onAudioFinished(*this);
}

void TalkMessagePlayer::stopDevice()
{
    if (m_device) {
        // The device is stopped before the lock is taken. Holding m_fillMutex while waiting for
        // the device thread could deadlock with a playout waiting for the same mutex.
        m_device->stop();
        m_device->uninitialise();
        m_device.reset();
    }
    std::lock_guard lock(m_fillMutex);
    mFile.close();
    m_queued.clear();
    m_queuedAt = 0;
}

void TalkMessagePlayer::Stop()
{
    if (!m_playing)
        return;
    if (m_playMode == 1 && m_proximityObserver) {
        platform::NotificationCenter::defaultCenter().removeObserver(m_proximityObserver);
        m_proximityObserver = 0;
        if (chatMediaHooks().disableProximityMonitor)
            chatMediaHooks().disableProximityMonitor();
        else
            platform::ProximitySensor::shared().setMonitoringEnabled(false);
    }
    stopDevice();
    m_playing = false;
}

void TalkMessagePlayer::onProximityChanged()
{
    if (m_playMode != 1)
        return;
    bool near = platform::ProximitySensor::shared().isNear();
    platform::logInfo("voice", std::string("#### onProximityChanged: In proximity: ") + (near ? "1" : "0"));
    if (m_playing) {
        // Stop is not used here because it would remove the proximity observer and switch the
        // sensor off, and moving away from the ear would go unnoticed. m_playing must be cleared
        // by hand, or InternalPlay would return at once.
        stopDevice();
        m_playing = false;
    }
    InternalPlay(mLocalFile, !near);
}

}
