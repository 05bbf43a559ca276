// The voice-message recorder: capture, ring, reduction, G.729A, the file.
#include "Classes/chat/input/TalkMessageRecorder.h"

#include "core/G729ForIphone/G729Codec.h"
#include "Classes/chat/input/ChatMediaHooks.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioSession.h"

#include <algorithm>
#include <cstring>

namespace murrex {

// Captures audio on the device thread, cuts it into 20 ms chunks through a ring buffer, thins and
// encodes each chunk, and appends it to a new file. capture splits what the device delivers and
// writeRecordData does the rest, then posts onWriteData so that the byte count and the delegate's
// ticks stay on the main thread. InternalStart prepares the encoder, ring and file before the
// device runs, and Stop takes them down in the opposite order.
TalkMessageRecorder::TalkMessageRecorder()
    : m_self(std::make_shared<TalkMessageRecorder*>(this))
{
}

TalkMessageRecorder::~TalkMessageRecorder()
{
    Stop();
    *m_self = nullptr;
}

void TalkMessageRecorder::Start()
{
    if (InternalStart())
        return;
    // A failed attempt leaves mStart set and its file open; this closes the file and releases the
    // session, and the retry opens a file under a new name.
    Stop();
    (void)InternalStart();
}

bool TalkMessageRecorder::InternalStart()
{
    if (mStart)
        Stop();
    // Set first, so that a later Stop closes whatever this attempt opens.
    mStart = true;
    initVoiceMessageAudioSession();
    auto& session = platform::AudioSession::shared();
    if (session.setCategory(platform::AudioCategory::Record) != platform::AudioSessionStatus::Ok)
        platform::logWarning("voice", "couldn't set audio category!");
    if (session.setActive(true) != platform::AudioSessionStatus::Ok)
        platform::logWarning("voice", "AudioSessionSetActive (true) failed");
    core::initG729Encoder();
    mFileWriteLen = 0;
    mBufferRecordLen = 0;
    mBufferRecordStart = 0;
    mBufferRecordEnd = 0;

    mFilePath = newVoiceMessagePath().string();
    mFile = std::fopen(mFilePath.c_str(), "wb");
    if (!mFile)
        platform::logWarning("voice", "cannot open a new voice message file");

    m_device = session.makeVoiceDevice();
    platform::AudioStreamFormat format;
    format.sampleRate = kCaptureRate;
    format.channels = 1;
    format.packetMs = 20;
    if (!m_device
        || !m_device->initialise(
            format, [this](const int16_t* samples, size_t frames) { capture(samples, frames); }, [](int16_t* samples, size_t frames) { std::fill_n(samples, frames, int16_t(0)); })) {
        m_device.reset();
        return false;
    }
    if (m_device->start())
        return true;
    platform::logWarning("voice", "### Message Recorder AudioQueueStart failed, result=-1");
    m_device->uninitialise();
    m_device.reset();
    return false;
}

// Devices may hand over more than one period at a time; each 1920-byte
// piece counts as one queue buffer.
void TalkMessageRecorder::capture(const int16_t* samples, size_t frames)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples);
    size_t total = frames * sizeof(int16_t);
    // A delivery of 2048 frames is 4096 bytes and goes on as 1920, 1920 and 256; the 256 wait in
    // the ring for the next delivery.
    for (size_t at = 0; at < total; at += kChunkBytes)
        writeRecordData(bytes + at, static_cast<int>(std::min<size_t>(kChunkBytes, total - at)));
}

void TalkMessageRecorder::writeRecordData(const uint8_t* src, int len)
{
    if (!src || len <= 0)
        return;
    len = std::min(len, kChunkBytes);
    // Fewer than 1920 bytes are waiting on entry and at most 1920 are added, so the 5000-byte ring
    // never overwrites unread data. The third full chunk starts at 3840: 1160 bytes fill the tail,
    // 760 go to the front, and the end becomes 760.
    int room = kRingBytes - mBufferRecordEnd;
    if (room < len) {
        std::memcpy(mBufferRecord + mBufferRecordEnd, src, static_cast<size_t>(room));
        std::memcpy(mBufferRecord, src + room, static_cast<size_t>(len - room));
        mBufferRecordEnd = len - room;
    } else {
        std::memcpy(mBufferRecord + mBufferRecordEnd, src, static_cast<size_t>(len));
        mBufferRecordEnd += len;
    }
    mBufferRecordLen += len;
    if (mBufferRecordLen < kChunkBytes)
        return;

    int rest = kRingBytes - mBufferRecordStart;
    // Reading wraps the same way: from 3840 it joins 1160 bytes of the tail with 760 from the
    // front and moves the start to 760.
    if (rest >= kChunkBytes) {
        std::memcpy(m_chunk, mBufferRecord + mBufferRecordStart, kChunkBytes);
        mBufferRecordStart += kChunkBytes;
    } else {
        std::memcpy(m_chunk, mBufferRecord + mBufferRecordStart, static_cast<size_t>(rest));
        std::memcpy(m_chunk + rest, mBufferRecord, static_cast<size_t>(kChunkBytes - rest));
        mBufferRecordStart = kChunkBytes - rest;
    }
    // Each step moves 12 bytes, six 16-bit samples, so 160 steps cover exactly the 1920-byte
    // chunk. memcpy reads the sample without relying on the byte array's alignment.
    for (int i = 0; i < kVoicePairSamples; ++i) {
        int16_t sample;
        std::memcpy(&sample, m_chunk + 2 * kReduction * i, sizeof sample);
        m_reduced[i] = sample;
    }
    // Without a file nothing is encoded or ticked, but the chunk still leaves the ring, so capture
    // can go on without overflow.
    if (mFile) {
        core::encodeG729Frame(m_reduced, m_pair);
        core::encodeG729Frame(m_reduced + core::kG729FrameSamples, m_pair + kVoiceFrameBytes);
        std::fwrite(m_pair, 1, sizeof m_pair, mFile);
        std::weak_ptr<TalkMessageRecorder*> self = m_self;
        platform::runOnMain([self] {
            if (auto alive = self.lock(); alive && *alive)
                (*alive)->onWriteData();
        });
    }
    mBufferRecordLen -= kChunkBytes;
}

void TalkMessageRecorder::onWriteData()
{
    mFileWriteLen += kVoicePairBytes;
    // 20 bytes stand for 20 ms, so 1000 bytes are one second, reached exactly on every fiftieth
    // write.
    if (mFileWriteLen % 1000 == 0 && m_delegate)
        m_delegate->onRecordSecondTimer(*this);
}

void TalkMessageRecorder::Stop()
{
    if (!mStart)
        return;
    if (m_device) {
        m_device->stop();
        m_device->uninitialise();
        m_device.reset();
    }
    if (mFile) {
        std::fflush(mFile);
        std::fclose(mFile);
        mFile = nullptr;
    }
    mStart = false;
    platform::AudioSession::shared().setActive(false);
}

}
