// The audio channel: set-up, capture and send, receive, playout with
// concealment and resampling, quality reports.
#include "core/core_files/MurrexCore/SoundChannel.h"

#include "core/core_files/MurrexCore/GainControl.h"
#include "core/core_files/MurrexCore/MediaFunctions.h"
#include "core/core_files/MurrexCore/MediaScrambler.h"
#include "core/core_files/MurrexCore/PlayoutResampler.h"
#include "core/core_files/MurrexCore/VoiceCodec.h"
#include "core/core_files/MurrexCore/VoiceProcessingDevice.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioDevice.h"
#include "platform/media/AudioSession.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace murrex::core {

namespace {

constexpr size_t kJitterCapacity = 50;
// A batch of datagrams per receive call; a slot holds the longest media
// datagram (a video piece, 548 bytes) with room to spare.
constexpr size_t kBatchSlots = 16;
constexpr size_t kBatchSlotSize = 2048;
// Playout takes at most this many batches per callback; the rest waits for
// the next one.
constexpr int kPlayoutBatches = 4;
// While the jitter buffer holds plenty ahead of playout, playout looks at
// the socket only on every second callback (at least kSparseTakeHeld
// positions held) or every third (at least kSparserTakeHeld): a datagram
// waits a packet time or two in the socket instead of the buffer, far less
// than the buffer holds, and one receive call takes two or three of them.
// Three puts in a row leave the buffer's stretch and discard thresholds
// where two left them.
constexpr int64_t kSparseTakeHeld = 4;
constexpr int64_t kSparserTakeHeld = 6;
// Playout counts as taking the datagrams while its last take is this recent
// and no video came for kVideoLapse; the receive thread on standby looks
// again after kStandbyLook (a stopped stream and video wake it at once, so
// the look only finds a device that stopped calling on its own).
constexpr int64_t kPlayoutLapseNs = 100'000'000;
constexpr int64_t kVideoLapseNs = 1'000'000'000;
constexpr std::chrono::milliseconds kStandbyLook { 500 };
// waitForDatagrams looks at the counters at least this often.
constexpr std::chrono::milliseconds kWaitLook { 2 };

int64_t steadyNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
// The payload-length byte holds up to 255; encoders are held to it.
constexpr size_t kPayloadMax = 255;
constexpr uint32_t kReportEvery = 100;
constexpr uint32_t kStreamLostRun = 20;

}

// Concealment counters of the quality report. Written by the playout thread,
// read and reset by the report on the main thread; shared so that a report
// queued just before the channel goes away finds them still there.
struct SoundChannel::Quality {
    std::atomic<uint32_t> readRtpSumCount { 0 };
    std::atomic<uint32_t> compensationCount { 0 };
    std::atomic<uint32_t> continuousCompensationCount { 0 };
    std::atomic<bool> plcSatrt { false };

    // Posts "callingSignalUpdate" for the packets played since the last report.
    void ThreadSignal()
    {
        char text[64];
        if (continuousCompensationCount >= kStreamLostRun) {
            plcSatrt = false;
            std::snprintf(text, sizeof text, "3||%f", 0.0);
        } else {
            const uint32_t sum = readRtpSumCount;
            const float share = sum ? float(compensationCount) / float(sum) : 0.0f;
            std::snprintf(text, sizeof text, "2||%f", double(share));
        }
        readRtpSumCount = 0;
        compensationCount = 0;
        continuousCompensationCount = 0;
        platform::NotificationCenter::defaultCenter().post("callingSignalUpdate", std::string(text));
    }
};

SoundChannel::SoundChannel(std::unique_ptr<platform::AudioDevice> device)
    : m_device(std::move(device))
    , m_batch(kBatchSlots, kBatchSlotSize)
    , m_quality(std::make_shared<Quality>())
{
    detail::setRunningSoundChannel(this);
}

SoundChannel::~SoundChannel()
{
    stop();
    if (const auto hooks = mediaVideoHooks(); hooks->releaseCall)
        hooks->releaseCall();
    detail::clearRunningSoundChannel(this);
    releaseAudioDevice();
}

bool SoundChannel::createByServer(const std::string& host, uint16_t port)
{
    auto remote = MediaAddress::parse(host, port);
    if (!remote) {
        platform::logWarning("media", "relay media address is not numeric");
        return false;
    }
    audioProcessingModuleInit(AudioCallSettings::g729(true));
    m_captureAgcOn = true;
    m_playoutAgcOn = true;
    m_remote = *remote;
    if (auto socket = MediaSocket::openBound(remote->isIPv6(), kMediaReceiveTimeout))
        m_socket = std::move(*socket);
    else
        platform::logWarning("media", "cannot open the relay media socket; the call has no audio path");
    return true;
}

bool SoundChannel::createBySocket(MediaSocket socket, const MediaAddress& remote, const AudioCallSettings& requested)
{
    AudioCallSettings settings = requested;
    if (settings.codec == MediaCodecId::G729)
        settings.sampleRate = 8000; // two 80-sample frames per 20 ms packet
    else if (settings.sampleRate != 8000)
        settings.sampleRate = 16000;
    settings.codec = settings.codec == MediaCodecId::Silk ? MediaCodecId::Silk : MediaCodecId::G729;
    settings.channels = 1;
    if (settings.packetMs != 20)
        settings.packetMs = 20;
    audioProcessingModuleInit(settings);
    m_captureAgcOn = false;
    m_playoutAgcOn = true;
    m_socket = std::move(socket);
    m_remote = remote;
    return true;
}

bool SoundChannel::audioProcessingModuleInit(const AudioCallSettings& settings)
{
    m_settings = settings;
    m_packetSamples = size_t(settings.sampleRate) * size_t(settings.packetMs) / 1000;
    m_playoutAgc = std::make_unique<GainControl>(settings.sampleRate);
    m_captureAgc = std::make_unique<GainControl>(settings.sampleRate);
    m_resampler.reset();
    m_jitter = std::make_unique<AudioJitterBuffer>("audio jitter buffer", m_packetSamples * 2 + kMediaPacketHeaderSize,
        settings.packetMs, kJitterCapacity);
    m_jitter->setAdaptive(12, 12, 15);
    m_sequence = 0;
    // Every codec a packet may name; the call's own one encodes.
    for (auto id : { MediaCodecId::G729, MediaCodecId::Silk })
        m_codecs[size_t(id)] = makeVoiceCodec(id);
    m_sendCodec = m_codecs[size_t(settings.codec)].get();

    m_recBuf.assign(m_packetSamples, 0);
    m_work.assign(m_packetSamples, 0);
    m_playStream.assign(m_packetSamples, 0);
    m_packet.assign(m_packetSamples, 0);
    m_playLeft.assign(2048, 0);
    m_silence.assign(std::max<size_t>(m_packetSamples, 2048), 0);
    m_frameArea.assign(m_jitter->state().frameSize, 0);

    if (const auto hooks = mediaVideoHooks(); hooks->prepareCall)
        hooks->prepareCall();
    return initAudioSession();
}

bool SoundChannel::initAudioSession()
{
    initCallAudioSession();
    auto& session = platform::AudioSession::shared();
    if (!m_categorySaved) {
        m_savedCategory = session.category(); // given back when the call's audio is released
        m_categorySaved = true;
    }
    session.setCategory(platform::AudioCategory::PlayAndRecord);
    if (session.outputVolume() < 0.4f)
        session.setMusicPlayerVolume(0.4f);
    if (!m_device) {
        m_device = session.makeVoiceDevice();
        // The phone's voice-processing unit cancels the speaker's echo; a
        // device that hears its own speaker gets the same here.
        if (m_device && m_device->hearsItsOwnSpeaker())
            m_device = std::make_unique<VoiceProcessingDevice>(std::move(m_device));
    }
    updateOldAudioDeviceFlag();
    m_deviceReady = false;
    if (m_device) {
        platform::AudioStreamFormat format { m_settings.sampleRate, m_settings.channels, m_settings.packetMs };
        m_deviceReady = m_device->initialise(format, [this](const int16_t* s, size_t n) { onCapture(s, n); },
            [this](int16_t* s, size_t n) { onPlayout(s, n); });
    }
    if (!m_deviceReady) {
        // No call audio: the category found before the call comes back now.
        platform::logWarning("media", "no voice device takes the call's format; the call has no audio");
        session.setCategory(m_savedCategory);
        m_categorySaved = false;
    }
    return m_deviceReady;
}

void SoundChannel::releaseAudioDevice()
{
    if (m_device)
        m_device->uninitialise();
    m_deviceReady = false;
    m_streamRunning = false;
    if (m_categorySaved)
        platform::AudioSession::shared().setCategory(m_savedCategory);
    m_categorySaved = false;
}

bool SoundChannel::startStream()
{
    if (audioQueuesRunning())
        return false; // the audio-queue path has the call's audio
    platform::AudioSession::shared().setActive(true);
    if (m_device)
        m_device->setSpeakerRoute(isSpeakerOn());
    m_recCount = 0;
    m_playStreamCount = 0;
    m_interrupted = false;
    if (!m_deviceReady || !m_device->start())
        return false;
    m_streamRunning = true;
    return true;
}

void SoundChannel::stopStream()
{
    if (m_device && m_device->stop())
        m_streamRunning = false;
    // Playout takes no more datagrams: the receive thread on standby takes
    // over now, not at its next look.
    m_playoutReceivedAt = 0;
    {
        std::lock_guard standby(m_standbyMutex);
    }
    m_standbyWake.notify_one();
}

void SoundChannel::reStartStream()
{
    stopStream();
    releaseAudioDevice();
    initAudioSession();
    startStream();
}

void SoundChannel::interruptionBegan()
{
    if (m_streamRunning) {
        stopStream();
        m_interrupted = true;
    }
}

void SoundChannel::interruptionEnded()
{
    if (m_interrupted) {
        platform::AudioSession::shared().setCategory(platform::AudioCategory::PlayAndRecord);
        startStream();
    }
}

void SoundChannel::setSpeakerRoute(bool speaker)
{
    if (m_device)
        m_device->setSpeakerRoute(speaker);
}

bool SoundChannel::start(const std::string& pingHost, uint16_t pingPort)
{
    if (m_started || !m_jitter)
        return false; // started before, or never created
    m_started = true;
    m_stopped = false;
    seedRandomFromClock();

    // A new call never carries audio of an earlier one in its redundancy.
    for (auto& codec : m_codecs)
        codec->reset(m_settings);
    m_lastCodec = nullptr;
    m_missingRun = 0;
    m_playLeftCount = 0;
    m_quality->readRtpSumCount = 0;
    m_quality->compensationCount = 0;
    m_quality->continuousCompensationCount = 0;
    m_quality->plcSatrt = false;
    m_startTick = double(platform::unixMillis()) / 1000.0;

    startStream();
    platform::NotificationCenter::defaultCenter().post("nfSoundStart");
    // The ping socket is prepared; its threads run only when asked for.
    if (!pingHost.empty())
        m_ping.CallingPing(pingHost, pingPort);
    if (m_socket.isOpen())
        m_receiveThread = std::thread([this] { ThreadRecv(); });
    return true;
}

void SoundChannel::stop()
{
    if (m_stopped.exchange(true))
        return;
    m_ping.stop();
    stopPlayer();
    stopMicrophone();
    stopStream();
    if (m_receiveThread.joinable()) {
        m_socket.shutdown(); // no need to wait out the receive time-out
        {
            std::lock_guard lock(m_standbyMutex);
        }
        m_standbyWake.notify_all();
        m_receiveThread.join();
    }
    m_resampler.reset();
    {
        std::scoped_lock lock(m_outputLock, m_receiveLock);
        m_socket.close();
    }
    if (const auto hooks = mediaVideoHooks(); hooks->stopVideoChannel)
        hooks->stopVideoChannel();
    platform::NotificationCenter::defaultCenter().post("nfSoundStop");
}

bool SoundChannel::getSoundChannelStartFlag()
{
    bool started = false;
    withRunningSoundChannel([&](RunningAudioChannel* channel) { started = channel && !channel->isStopped(); });
    return started;
}

bool SoundChannel::SendMediaDataOut(const uint8_t* bytes, size_t length)
{
    if (!bytes || length == 0)
        return false;
    std::lock_guard lock(m_outputLock);
    const long sent = m_socket.sendTo(bytes, length, m_remote);
    if (sent > 0)
        ++m_sent;
    else
        ++m_sendFailures;
    return sent > 0;
}

// Capture and send.

void SoundChannel::onCapture(const int16_t* samples, size_t frames)
{
    const size_t packet = m_packetSamples;
    if (m_recCount + frames < packet) {
        std::copy_n(samples, frames, m_recBuf.begin() + ptrdiff_t(m_recCount));
        m_recCount += frames;
        return;
    }
    size_t at = 0;
    if (m_recCount > 0) {
        at = packet - m_recCount;
        std::copy_n(samples, at, m_recBuf.begin() + ptrdiff_t(m_recCount));
        m_recCount = 0;
        writeRecordData(m_recBuf.data());
    }
    while (frames - at >= packet) {
        writeRecordData(samples + at);
        at += packet;
    }
    m_recCount = frames - at;
    std::copy_n(samples + at, m_recCount, m_recBuf.begin());
}

void SoundChannel::writeRecordData(const int16_t* samples)
{
    if (isMicrophoneOn()) {
        std::copy_n(samples, m_packetSamples, m_work.begin());
        if (m_captureAgcOn && m_captureAgc)
            m_captureAgc->process(m_work.data(), m_packetSamples);
    } else {
        std::fill(m_work.begin(), m_work.end(), int16_t(0));
    }
    uint8_t* payload = m_datagram + kMediaPacketHeaderSize;
    const size_t length = m_sendCodec->encode(m_work.data(), payload, kPayloadMax);
    if (!m_socket.isOpen() || m_stopped || length == 0 || length > kPayloadMax)
        return;
    MediaPacketHeader header;
    header.codec = uint8_t(m_sendCodec->id());
    header.type = m_sendCodec->scrambled() ? kMediaPacketScrambled : kMediaPacketPlain;
    if (m_sendCodec->scrambled())
        scrambleMediaPayload(payload, length);
    header.sequence = m_sequence++;
    header.length = uint8_t(length);
    header.encode(m_datagram);
    size_t total = kMediaPacketHeaderSize + length;
    total += m_sendCodec->redundancy(m_datagram + total, sizeof m_datagram - total);
    SendMediaDataOut(m_datagram, total);
}

// Receive.

void SoundChannel::ThreadRecv()
{
    while (!m_stopped) {
        if (playoutReceives()) {
            // Until the next look, or at once when the call stops or video
            // begins (playout then leaves the datagrams to this thread).
            std::unique_lock lock(m_standbyMutex);
            m_standbyWake.wait_for(lock, kStandbyLook, [this] { return m_stopped || !playoutReceives(); });
            continue;
        }
        if (!m_socket.waitReadable(kMediaReceiveTimeout) || m_stopped)
            continue; // time-out, or stopped
        std::lock_guard lock(m_receiveLock);
        if (!m_stopped)
            takeWaitingDatagrams(std::numeric_limits<int>::max());
    }
}

bool SoundChannel::playoutReceives() const
{
    const int64_t now = steadyNanos();
    const int64_t played = m_playoutReceivedAt;
    const int64_t video = m_videoSeenAt;
    return played != 0 && now - played < kPlayoutLapseNs && (video == 0 || now - video >= kVideoLapseNs);
}

bool SoundChannel::takeWaitingDatagrams(int rounds)
{
    bool video = false;
    for (int round = 0; round < rounds && !m_stopped; ++round) {
        const int n = m_socket.receiveBatch(m_batch);
        if (n <= 0)
            break; // nothing waits, or an error report of the socket
        for (size_t i = 0; i < size_t(n); ++i) {
            if (!(m_batch.from(i) == m_remote))
                ++m_foreign; // only the call's remote end may speak on this socket
            else if (m_batch.cut(i))
                ++m_malformed; // longer than any media datagram
            else
                video = handleDatagram(m_batch.bytes(i), m_batch.length(i)) || video;
        }
        m_received += uint64_t(n);
        if (size_t(n) < m_batch.capacity())
            break;
    }
    if (video)
        m_videoSeenAt = steadyNanos();
    return video;
}

void SoundChannel::udpSocketDidReceiveData(const uint8_t* bytes, size_t length, const MediaAddress& from)
{
    if (m_stopped || !bytes || length == 0)
        return;
    if (!(from == m_remote)) {
        ++m_foreign;
    } else {
        std::vector<uint8_t> datagram(bytes, bytes + std::min(length, kMediaDatagramMax));
        std::lock_guard lock(m_receiveLock);
        handleDatagram(datagram.data(), datagram.size());
    }
    ++m_received;
}

bool SoundChannel::udpSocketDidConnectToAddress(const MediaAddress& address)
{
    // Receiving begins only on a connection to the call's own remote end.
    return !m_stopped && address == m_remote;
}

bool SoundChannel::handleDatagram(uint8_t* bytes, size_t length)
{
    const std::span<const uint8_t> datagram(bytes, length);
    switch (classifyMediaDatagram(datagram)) {
    case MediaDatagramKind::Audio: {
        const auto header = MediaPacketHeader::decode(datagram);
        const size_t payload = length - kMediaPacketHeaderSize;
        VoiceCodec* codec = header ? codecFor(header->codec) : nullptr;
        // The packet's own frames must be all there, in the codec's shape.
        if (!codec || header->length > payload || !codec->wholePayload(payload)) {
            ++m_malformed;
            return false;
        }
        if (header->type == kMediaPacketScrambled && codec->scrambled())
            unscrambleMediaPayload(bytes + kMediaPacketHeaderSize, payload);
        const uint32_t sequence = header->sequence;
        {
            std::lock_guard lock(m_jitterLock);
            m_jitter->put(bytes, length, 0, sequence, uint32_t(uint64_t(sequence) * uint64_t(m_settings.packetMs)));
        }
        ++m_audio;
        break;
    }
    case MediaDatagramKind::Video:
        ++m_video;
        if (const auto hooks = mediaVideoHooks(); hooks->pushToJitterBuffer)
            hooks->pushToJitterBuffer(bytes, uint16_t(std::min<size_t>(length, 65535)));
        return true;
    case MediaDatagramKind::Drop:
        ++m_malformed;
        break;
    }
    return false;
}

// Playout.

void SoundChannel::takeDatagramsForPlayout()
{
    // The clock is read only where it matters: after video was seen, and
    // when this callback takes the datagrams.
    int64_t now = 0;
    if (const int64_t videoAt = m_videoSeenAt; videoAt != 0) {
        now = steadyNanos();
        if (now - videoAt < kVideoLapseNs)
            return; // a video call: the receive thread takes them, off this thread
    }
    const int takeEvery = m_jitterHeld >= kSparserTakeHeld ? 3 : m_jitterHeld >= kSparseTakeHeld ? 2 : 1;
    if (++m_callbacksSinceTake < takeEvery)
        return; // plenty to play: a later callback takes them
    std::unique_lock lock(m_receiveLock, std::try_to_lock);
    if (!lock.owns_lock() || m_stopped || !m_socket.isOpen())
        return; // someone else is taking them right now
    m_callbacksSinceTake = 0;
    m_playoutReceivedAt = now != 0 ? now : steadyNanos();
    const uint64_t before = m_received;
    const bool video = takeWaitingDatagrams(kPlayoutBatches);
    m_takenByPlayout += m_received - before;
    if (video) {
        // Video began: the receive thread takes over now. Through its lock,
        // so the wake-up cannot fall between its look and its wait.
        {
            std::lock_guard standby(m_standbyMutex);
        }
        m_standbyWake.notify_one();
    }
}

void SoundChannel::onPlayout(int16_t* out, size_t frames)
{
    takeDatagramsForPlayout();
    if (m_playStreamCount > 0) {
        if (m_playStreamCount >= frames) {
            std::copy_n(m_playStream.begin(), frames, out);
            std::copy(m_playStream.begin() + ptrdiff_t(frames), m_playStream.begin() + ptrdiff_t(m_playStreamCount),
                m_playStream.begin());
            m_playStreamCount -= frames;
            return;
        }
        std::copy_n(m_playStream.begin(), m_playStreamCount, out);
        out += m_playStreamCount;
        frames -= m_playStreamCount;
        m_playStreamCount = 0;
    }
    while (frames > 0) {
        readPlayerData(m_packet.data(), m_packetSamples);
        if (m_playoutAgcOn && m_playoutAgc)
            m_playoutAgc->process(m_packet.data(), m_packetSamples);
        if (frames < m_packetSamples) {
            std::copy_n(m_packet.begin(), frames, out);
            m_playStreamCount = m_packetSamples - frames;
            std::copy(m_packet.begin() + ptrdiff_t(frames), m_packet.end(), m_playStream.begin());
            frames = 0;
        } else {
            std::copy_n(m_packet.begin(), m_packetSamples, out);
            out += m_packetSamples;
            frames -= m_packetSamples;
        }
    }
}

void SoundChannel::readPlayerData(int16_t* destination, size_t wanted)
{
    if (m_playLeftCount > 0) {
        const size_t n = std::min(wanted, m_playLeftCount);
        std::copy_n(m_playLeft.begin(), n, destination);
        std::copy(m_playLeft.begin() + ptrdiff_t(n), m_playLeft.begin() + ptrdiff_t(m_playLeftCount), m_playLeft.begin());
        m_playLeftCount -= n;
        destination += n;
        wanted -= n;
    }
    while (wanted > 0) {
        size_t samples = 0;
        const int16_t* block = producePlayoutBlock(samples);
        const size_t n = std::min(wanted, samples);
        std::copy_n(block, n, destination);
        destination += n;
        wanted -= n;
        if (samples > n) {
            const size_t surplus = std::min(samples - n, m_playLeft.size());
            std::copy_n(block + n, surplus, m_playLeft.begin());
            m_playLeftCount = surplus;
        }
        countPlayedBlock();
    }
}

void SoundChannel::countPlayedBlock()
{
    if (!m_quality->plcSatrt)
        return;
    if (++m_quality->readRtpSumCount == kReportEvery) {
        std::weak_ptr<Quality> quality = m_quality;
        platform::runOnMain([quality] {
            if (auto q = quality.lock())
                q->ThreadSignal();
        });
    }
}

const int16_t* SoundChannel::silence(size_t& samples)
{
    samples = m_packetSamples;
    ++m_silent;
    return m_silence.data();
}

const int16_t* SoundChannel::producePlayoutBlock(size_t& samples)
{
    if (!m_jitter)
        return silence(samples);
    JitterFrameInfo info;
    {
        std::lock_guard lock(m_jitterLock);
        info = m_jitter->get(m_frameArea.data());
        m_jitterHeld = m_jitter->held();
    }
    const auto header = info.type == JitterFrameType::Normal
        ? MediaPacketHeader::decode(std::span<const uint8_t>(m_frameArea.data(), std::min<size_t>(info.length, m_frameArea.size())))
        : std::nullopt;
    const bool usable = header && info.length > kMediaPacketHeaderSize && header->length != 0;
    if (usable) {
        m_missingRun = 0;
        m_quality->continuousCompensationCount = 0;
        m_quality->plcSatrt = true;
        VoiceCodec* codec = codecFor(header->codec);
        if (!codec)
            return silence(samples);
        m_lastCodec = codec;
        const size_t n = codec->decode(m_frameArea.data() + kMediaPacketHeaderSize, info.length - kMediaPacketHeaderSize,
            m_decoded, std::size(m_decoded));
        if (n == 0)
            return silence(samples);
        ++m_decodedFrames;
        return atCallRate(*codec, n, samples);
    }

    ++m_missingRun;
    if (!m_quality->plcSatrt || !m_lastCodec)
        return silence(samples);
    ++m_quality->compensationCount;
    ++m_quality->continuousCompensationCount;
    return conceal(*m_lastCodec, info.type == JitterFrameType::Stretch, samples);
}

const int16_t* SoundChannel::conceal(VoiceCodec& codec, bool stretch, size_t& samples)
{
    if (!stretch && m_missingRun > codec.concealLimit())
        return silence(samples);
    if (!stretch) {
        // The next packets may carry this one's redundancy.
        for (int64_t offset = 0; offset < 2; ++offset) {
            size_t payloadLength = 0;
            {
                std::lock_guard lock(m_jitterLock);
                const JitterFrameInfo next = m_jitter->peek(offset);
                const auto header = next.type == JitterFrameType::Normal
                    ? MediaPacketHeader::decode(std::span<const uint8_t>(next.frame, next.length))
                    : std::nullopt;
                if (header && next.length > kMediaPacketHeaderSize && header->codec == uint8_t(codec.id())) {
                    payloadLength = next.length - kMediaPacketHeaderSize;
                    std::memcpy(m_frameArea.data(), next.frame + kMediaPacketHeaderSize, payloadLength);
                }
            }
            if (payloadLength == 0)
                continue;
            const long n = codec.recover(m_frameArea.data(), payloadLength, int(offset + 1), m_decoded, std::size(m_decoded));
            if (n < 0)
                continue;
            if (n == 0)
                return silence(samples);
            ++m_fec;
            ++m_concealed;
            return atCallRate(codec, size_t(n), samples);
        }
    }
    const size_t n = codec.conceal(m_decoded, std::size(m_decoded));
    if (n == 0)
        return silence(samples);
    ++m_concealed;
    return atCallRate(codec, n, samples);
}

VoiceCodec* SoundChannel::codecFor(uint8_t id) const
{
    return id < m_codecs.size() ? m_codecs[id].get() : nullptr;
}

const int16_t* SoundChannel::atCallRate(const VoiceCodec& codec, size_t decoded, size_t& samples)
{
    if (codec.decodedRate() == m_settings.sampleRate) {
        samples = decoded;
        return m_decoded;
    }
    if (!m_resampler || m_resampler->fromRate() != codec.decodedRate() || m_resampler->toRate() != m_settings.sampleRate) {
        auto resampler = std::make_unique<PlayoutResampler>();
        if (resampler->reset(codec.decodedRate(), m_settings.sampleRate))
            m_resampler = std::move(resampler);
        else
            m_resampler.reset();
    }
    if (m_resampler) {
        const size_t n = m_resampler->process(m_decoded, decoded, m_resampled, std::size(m_resampled));
        if (n > 0) {
            samples = n;
            return m_resampled;
        }
    }
    samples = size_t(m_settings.sampleRate) * decoded / size_t(codec.decodedRate());
    ++m_silent;
    return m_silence.data();
}

SoundChannelStats SoundChannel::stats() const
{
    SoundChannelStats s;
    s.datagramsSent = m_sent;
    s.sendFailures = m_sendFailures;
    s.datagramsReceived = m_received;
    s.takenByPlayout = m_takenByPlayout;
    s.audioDatagrams = m_audio;
    s.videoDatagrams = m_video;
    s.droppedMalformed = m_malformed;
    s.droppedForeignSource = m_foreign;
    s.decodedFrames = m_decodedFrames;
    s.concealedBlocks = m_concealed;
    s.fecRecovered = m_fec;
    s.silentBlocks = m_silent;
    if (m_jitter) {
        std::lock_guard lock(m_jitterLock);
        s.jitter = m_jitter->state();
    }
    return s;
}

bool SoundChannel::waitForDatagrams(uint64_t count, std::chrono::milliseconds timeout)
{
    if (m_received >= count)
        return true; // counted already: no clock, no lock
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        bool open = false;
        const auto now = std::chrono::steady_clock::now();
        const auto look = std::min(std::chrono::ceil<std::chrono::milliseconds>(std::max(end - now, {})), kWaitLook);
        {
            std::lock_guard lock(m_receiveLock);
            open = !m_stopped && m_socket.isOpen();
            if (open && m_received < count)
                takeWaitingDatagrams(std::numeric_limits<int>::max());
            if (m_received >= count)
                return true;
            if (now >= end)
                return false;
            if (open)
                m_socket.waitReadable(look);
        }
        if (!open)
            std::this_thread::sleep_for(look); // only the receive thread or a caller can count more
    }
}

}
