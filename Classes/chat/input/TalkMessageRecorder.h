// Records one voice message: 48000 Hz mono capture from the session's voice
// device, every sixth sample kept (8000 Hz, no filter, as the file format
// has always been made), two G.729A frames per 20 ms appended to
// Documents/tmp/<UUID>.g729, and a tick to the delegate on the main thread
// for every whole second written.
//
//   stopped --Start--> recording --Stop--> stopped (the path is kept)
//   recording --Start--> recording (the first file closed and kept, a new one)
//
// The capture thread owns the ring and its positions while the device
// runs; Start sets them up before the device exists and Stop stops the
// device synchronously before the file closes, so no write follows a close.
// mFileWriteLen and the delegate live on the main thread. The encoder is
// the process-wide one: only one recording runs at a time.
#pragma once

#include "Classes/chat/input/VoiceMessageFile.h"

#include "platform/media/AudioDevice.h"

#include <cstdint>
#include <memory>
#include <string>

namespace murrex {

class TalkMessageRecorder;

class TalkMessageRecorderDelegate {
public:
    virtual ~TalkMessageRecorderDelegate() = default;
    virtual void onRecordSecondTimer(TalkMessageRecorder&) { }
};

class TalkMessageRecorder {
public:
    static constexpr int kCaptureRate = 48000;
    static constexpr int kChunkBytes = 1920; // 20 ms at 48000 Hz
    static constexpr int kRingBytes = 5000;
    static constexpr int kReduction = kCaptureRate / 8000;

    TalkMessageRecorder();
    ~TalkMessageRecorder();
    TalkMessageRecorder(const TalkMessageRecorder&) = delete;
    TalkMessageRecorder& operator=(const TalkMessageRecorder&) = delete;

    // Begins a new recording; one retry after a stop when the device does
    // not start.
    void Start();
    [[nodiscard]] bool InternalStart();
    void Stop();
    bool isRecording() const { return mStart; }
    // The absolute path of the current or last recording.
    const std::string& GetRecordFile() const { return mFilePath; }

    // The capture path: one buffer of at most 1920 bytes of 16-bit PCM.
    void writeRecordData(const uint8_t* src, int len);
    // Main thread, after each 20-byte write.
    void onWriteData();
    int32_t fileWriteLength() const { return mFileWriteLen; }

    void setDelegate(TalkMessageRecorderDelegate* delegate) { m_delegate = delegate; }
    TalkMessageRecorderDelegate* delegate() const { return m_delegate; }

private:
    void capture(const int16_t* samples, size_t frames);

    std::unique_ptr<platform::AudioDevice> m_device;
    uint8_t mBufferRecord[kRingBytes] {};
    int mBufferRecordStart { 0 };
    int mBufferRecordEnd { 0 };
    int32_t mBufferRecordLen { 0 };
    int32_t mFileWriteLen { 0 };
    std::FILE* mFile { nullptr };
    std::string mFilePath;
    bool mStart { false };
    TalkMessageRecorderDelegate* m_delegate { nullptr };
    // Scratch of one chunk, its reduction and the coded pair.
    uint8_t m_chunk[kChunkBytes] {};
    int16_t m_reduced[kVoicePairSamples] {};
    uint8_t m_pair[kVoicePairBytes] {};
    // Main-thread tasks posted by the capture thread check it first.
    std::shared_ptr<TalkMessageRecorder*> m_self;
};

}
