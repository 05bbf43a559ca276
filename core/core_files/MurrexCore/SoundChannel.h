// The audio engine of one call. It owns the call's UDP media socket, the
// voice device (capture and playout), the jitter buffer, the two gain
// controls, the playout resampler, the codecs and a receive thread.
//
// The call layer creates it when the media path is known (createByServer for
// a relayed call, createBySocket for a peer-to-peer call on the socket that
// NatFind prepared), starts it, and stops and releases it when the call ends.
// At most one channel runs at a time; the engine's free functions and the
// video side reach it as the running channel (MediaFunctions.h).
//
// Threads: create, start and stop run on the caller's (main) thread; the
// device's thread runs capture-encode-send and decode-playout; datagrams go
// into the jitter buffer in batches, taken without blocking. While the
// device plays an audio-only call, each playout callback first takes what
// waits on the socket (it comes every packet period anyway, so no thread is
// woken per datagram and nothing waits longer than it would have in the
// jitter buffer), every second or third callback while the jitter buffer
// holds plenty, so that one receive call takes two or three datagrams; the receive thread
// then only looks now and then whether playout still runs (a stopped stream
// wakes it at once). When it does not (no device, an interruption) or video
// datagrams arrive (their work stays off the device's thread), the receive
// thread takes them itself: one poll wake-up, then everything waiting. They
// meet in the jitter buffer under its lock, take datagrams under the
// receive lock, and every send holds the output lock (audio and video share
// it).
#pragma once

#include "core/core_files/MurrexCore/AQStruct.h"
#include "core/core_files/MurrexCore/AudioCallSettings.h"
#include "core/core_files/MurrexCore/AudioJitterBuffer.h"
#include "core/core_files/MurrexCore/CallingPing.h"
#include "core/core_files/MurrexCore/MediaFunctions.h"
#include "core/core_files/MurrexCore/MediaPacket.h"
#include "core/core_files/MurrexCore/MediaSocket.h"
#include "platform/media/AudioSession.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace murrex::core {

class GainControl;
class PlayoutResampler;
class VoiceCodec;

// Counters of one channel (NetEq-like: tests and tools read them).
struct SoundChannelStats {
    uint64_t datagramsSent = 0;
    uint64_t sendFailures = 0;
    uint64_t datagramsReceived = 0;   // every datagram read from the socket
    uint64_t takenByPlayout = 0;      // of those, read by the playout callback
    uint64_t audioDatagrams = 0;      // put into the jitter buffer
    uint64_t videoDatagrams = 0;      // handed to the video side
    uint64_t droppedMalformed = 0;    // neither audio nor video, or cut short
    uint64_t droppedForeignSource = 0; // not from the call's remote address
    uint64_t decodedFrames = 0;
    uint64_t concealedBlocks = 0;     // decoder concealment or in-band redundancy
    uint64_t fecRecovered = 0;        // lost SILK packets rebuilt from redundancy
    uint64_t silentBlocks = 0;        // playout had nothing to play
    AudioJitterState jitter;
};

class SoundChannel final : public RunningAudioChannel {
public:
    // The device defaults to the audio session's voice device.
    explicit SoundChannel(std::unique_ptr<platform::AudioDevice> device = {});
    ~SoundChannel() override;
    SoundChannel(const SoundChannel&) = delete;
    SoundChannel& operator=(const SoundChannel&) = delete;

    // Relayed call: G.729 at 8000 Hz with redundancy and capture gain
    // control, on a socket of its own towards host:port (IPv6 when the host
    // text holds ':'). False when the host is not a numeric address; a socket
    // that cannot be opened leaves the channel without one (it plays silence
    // and sends nothing).
    bool createByServer(const std::string& host, uint16_t port);
    // Peer-to-peer call on a prepared socket (taken over) towards `remote`.
    // G.729 always runs at 8000 Hz; SILK at 8000 or 16000 Hz.
    bool createBySocket(MediaSocket socket, const MediaAddress& remote, const AudioCallSettings& settings);
    bool createBySocket6(MediaSocket socket, const MediaAddress& remote, const AudioCallSettings& settings)
    {
        return remote.isIPv6() && createBySocket(std::move(socket), remote, settings);
    }

    // Starts the call's audio: codecs, device, "nfSoundStart", the receive
    // thread. A channel starts once, after a create call; false otherwise.
    // The ping facility's socket is prepared towards the ping target; its
    // threads are not started (ping()).
    bool start(const std::string& pingHost = {}, uint16_t pingPort = 0);
    // Ends it: device stopped, receive thread ended, socket closed, video
    // stopped, "nfSoundStop". Safe to call more than once.
    void stop() override;
    bool isStopped() const override { return m_stopped; }

    // Sends one datagram to the remote address under the output lock.
    bool SendMediaDataOut(const uint8_t* bytes, size_t length) override;

    // Restarts the device stream (route or session changes).
    void reStartStream() override;
    bool streamRunning() const override { return m_streamRunning; }
    // Interruptions of the audio session (another app or a phone call).
    void interruptionBegan() override;
    void interruptionEnded() override;
    void setSpeakerRoute(bool speaker) override;

    // Whether the running channel is started (the call sounds ask).
    static bool getSoundChannelStartFlag();

    const AudioCallSettings& settings() const { return m_settings; }
    const MediaAddress& remoteAddress() const { return m_remote; }
    uint16_t localPort() const { return m_socket.localPort(); }
    double GetStartTick() const { return m_startTick; }
    // No receive time is tracked and a send needs no book-keeping: the call
    // layer's view of them stays 0 and nothing.
    double GetLastRecvRtpTick() const { return 0; }
    void onSendRtp() { }
    // The ping facility of the running call.
    ChannelPing& ping() { return m_ping; }

    // The UDP socket client's delegate, for a socket that hands over its
    // datagrams itself instead of the receive thread reading them: each is
    // taken exactly as the receive thread takes one (only from the remote
    // end, then classified). A connection to the remote end says receiving
    // may begin; a finished send needs nothing.
    void udpSocketDidReceiveData(const uint8_t* bytes, size_t length, const MediaAddress& from);
    bool udpSocketDidConnectToAddress(const MediaAddress& address);
    void udpSocketDidSendDataWithTag(long tag) { (void)tag; }
    // The audio-queue path (SoundChannelAudioQueues.cpp): the call's
    // playout through an output queue of four 320-byte buffers, its capture
    // through an input queue of four 1920-byte buffers with level metering.
    // A running queue takes the audio from the voice device; when the last
    // one stops, a running channel gives it back. False when the channel was
    // never created or no queue can be made (the device keeps the audio).
    bool startPlayer();
    void stopPlayer();
    bool startMicrophone();
    void stopMicrophone();
    platform::AudioQueue* playerQueue() const { return mPlayer.queue.get(); }
    platform::AudioQueue* microphoneQueue() const { return mRecord.queue.get(); }

    SoundChannelStats stats() const;
    // Waits until at least `count` datagrams were read from the socket,
    // taking waiting ones itself (tests and tools); false on time-out.
    bool waitForDatagrams(uint64_t count, std::chrono::milliseconds timeout);

private:
    struct Quality;

    bool audioProcessingModuleInit(const AudioCallSettings& settings);
    bool initAudioSession();
    void releaseAudioDevice();
    bool startStream();
    void stopStream();

    void onCapture(const int16_t* samples, size_t frames);
    void writeRecordData(const int16_t* samples);

    void onPlayout(int16_t* out, size_t frames);
    void readPlayerData(int16_t* destination, size_t samples);
    // One block of playout for one packet time: decoded, concealed or silent.
    const int16_t* producePlayoutBlock(size_t& samples);
    // Decoded samples in m_decoded, at the call's rate (resampled when the
    // codec decodes at another).
    const int16_t* atCallRate(const VoiceCodec& codec, size_t decoded, size_t& samples);
    const int16_t* silence(size_t& samples);
    const int16_t* conceal(VoiceCodec& codec, bool stretch, size_t& samples);
    VoiceCodec* codecFor(uint8_t id) const;
    void countPlayedBlock();

    bool audioQueuesRunning() const { return mPlayer.queue || mRecord.queue; }
    void takeAudioFromDevice();
    void giveAudioBackToDevice();

    void ThreadRecv();
    // Whether playout takes the datagrams now (receive thread on standby).
    bool playoutReceives() const;
    // Takes every datagram waiting on the socket, up to `rounds` batches;
    // the caller holds m_receiveLock. Returns whether video was among them.
    bool takeWaitingDatagrams(int rounds);
    // Classifies and files one datagram; true when it was video.
    bool handleDatagram(uint8_t* bytes, size_t length);
    // Playout's turn at the socket, once per callback.
    void takeDatagramsForPlayout();

    AudioCallSettings m_settings;
    size_t m_packetSamples { 160 };
    std::unique_ptr<platform::AudioDevice> m_device;
    bool m_deviceReady { false };
    std::atomic<bool> m_streamRunning { false };
    std::atomic<bool> m_interrupted { false };
    platform::AudioCategory m_savedCategory { platform::AudioCategory::SoloAmbient };
    bool m_categorySaved { false };

    MediaSocket m_socket;
    MediaAddress m_remote;
    std::mutex m_outputLock;
    uint32_t m_sequence { 0 };

    std::unique_ptr<AudioJitterBuffer> m_jitter;
    mutable std::mutex m_jitterLock;

    std::atomic<bool> m_stopped { true };
    bool m_started { false };
    double m_startTick { 0 };
    std::thread m_receiveThread;
    // Receiving: the batch room, the lock of whoever takes datagrams, when
    // playout last took them and when video last came (steady clock, ns; 0
    // never), and the receive thread's standby wake-up.
    MediaDatagramBatch m_batch;
    std::mutex m_receiveLock;
    std::atomic<int64_t> m_playoutReceivedAt { 0 };
    std::atomic<int64_t> m_videoSeenAt { 0 };
    std::mutex m_standbyMutex;
    std::condition_variable m_standbyWake;

    bool m_captureAgcOn { false };
    bool m_playoutAgcOn { true };
    std::unique_ptr<GainControl> m_captureAgc;
    std::unique_ptr<GainControl> m_playoutAgc;
    // By codec id; the send codec is the call's own.
    std::array<std::unique_ptr<VoiceCodec>, 2> m_codecs;
    VoiceCodec* m_sendCodec { nullptr };
    std::unique_ptr<PlayoutResampler> m_resampler;

    // Capture side (device thread only).
    std::vector<int16_t> m_recBuf;
    size_t m_recCount { 0 };
    std::vector<int16_t> m_work;
    uint8_t m_datagram[kMediaPacketHeaderSize + kMediaPayloadMax + kG729PacketPayload] {};

    // Playout side (device thread only).
    std::vector<int16_t> m_playStream; // processed samples the device did not take yet
    size_t m_playStreamCount { 0 };
    std::vector<int16_t> m_packet;
    std::vector<int16_t> m_playLeft;   // decoded samples left over from the last block
    size_t m_playLeftCount { 0 };
    std::vector<uint8_t> m_frameArea;
    int16_t m_decoded[kMediaPayloadMax / 2] {};
    int16_t m_resampled[2048] {};
    std::vector<int16_t> m_silence;
    VoiceCodec* m_lastCodec { nullptr };
    // What the jitter buffer held after playout's last get, and the
    // callbacks since playout last took the waiting datagrams.
    int64_t m_jitterHeld { 0 };
    int m_callbacksSinceTake { 0 };
    int m_missingRun { 0 };

    std::shared_ptr<Quality> m_quality;
    ChannelPing m_ping;

    // Counters.
    std::atomic<uint64_t> m_sent { 0 }, m_sendFailures { 0 }, m_received { 0 }, m_takenByPlayout { 0 }, m_audio { 0 }, m_video { 0 },
        m_malformed { 0 }, m_foreign { 0 }, m_decodedFrames { 0 }, m_concealed { 0 }, m_fec { 0 }, m_silent { 0 };
    // Declared last, so destroyed first: the queues' threads have stopped
    // before anything they read goes.
    AQStruct mRecord { this };
    AQStruct mPlayer { this };
};

}
