// Echo cancellation through webrtc-audio-processing's AudioProcessing with
// only the echo canceller enabled (extended filter and delay-agnostic
// search, for devices whose delay is only roughly known).
#include "core/core_files/MurrexCore/VoiceProcessingDevice.h"

#include "platform/foundation/Log.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>

namespace murrex::core {

// Passes microphone audio through an echo canceller that also hears what the speaker plays.
// initialise places onCapture and onPlayout between the wrapped device and the caller's callbacks.
// onPlayout gives the played samples to the canceller as the far end, and onCapture sends
// microphone samples through it and hands on the result. Each side gathers 10 ms blocks in its own
// buffer, fill count and frame, so the two threads do not touch each other's. When no canceller
// could be set up, samples go straight through.
struct VoiceProcessingDevice::Processor {
    std::unique_ptr<webrtc::AudioProcessing> apm;
    // One frame per thread: the capture and the playout side each use their own.
    webrtc::AudioFrame captureFrame;
    webrtc::AudioFrame renderFrame;
};

VoiceProcessingDevice::VoiceProcessingDevice(std::unique_ptr<platform::AudioDevice> device) : m_device(std::move(device)) { }

// m_device is declared first and so destroyed last; without this call the device would outlive the
// canceller, buffers and callbacks that its lambdas use.
VoiceProcessingDevice::~VoiceProcessingDevice() { uninitialise(); }

bool VoiceProcessingDevice::initialise(const platform::AudioStreamFormat& format, CaptureCallback capture, PlayoutCallback playout)
{
    uninitialise();
    if (!m_device)
        return false;
    m_format = format;
    m_capture = std::move(capture);
    m_playout = std::move(playout);
    // One hundredth of a second of samples: 160 at 16000 Hz, 80 at 8000 Hz.
    const size_t block = size_t(format.sampleRate / 100);
    m_captureBlock.assign(block, 0);
    m_renderBlock.assign(block, 0);
    m_captureFill = m_renderFill = 0;

    const bool rateOk = format.sampleRate == 8000 || format.sampleRate == 16000 || format.sampleRate == 32000
        || format.sampleRate == 48000;
    // For any other rate or channel count m_apm stays null, and the device still starts, without
    // cancellation.
    if (rateOk && format.channels == 1) {
        webrtc::Config config;
        // The config takes ownership of the option objects passed to it.
        config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
        config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
        auto processor = std::make_unique<Processor>();
        processor->apm.reset(webrtc::AudioProcessing::Create(config));
        webrtc::EchoCancellation* aec = processor->apm ? processor->apm->echo_cancellation() : nullptr;
        // Each call answers 0 on success. If one fails, the processor is dropped at the end of
        // this block and m_apm stays null.
        if (aec && aec->enable_drift_compensation(false) == 0
            && aec->set_suppression_level(webrtc::EchoCancellation::kHighSuppression) == 0 && aec->Enable(true) == 0)
            m_apm = std::move(processor);
        else
            platform::logWarning("media", "echo canceller set-up failed; the voice device runs without it");
    }
    // The lambdas hold this object's address, so it has to stay alive and in place until the
    // device is uninitialised.
    return m_device->initialise(format, [this](const int16_t* s, size_t n) { onCapture(s, n); },
        [this](int16_t* s, size_t n) { onPlayout(s, n); });
}

bool VoiceProcessingDevice::start() { return m_device && m_device->start(); }

// With no device, stop succeeds because there is nothing to stop, while start fails.
bool VoiceProcessingDevice::stop() { return !m_device || m_device->stop(); }

bool VoiceProcessingDevice::isRunning() const { return m_device && m_device->isRunning(); }

void VoiceProcessingDevice::uninitialise()
{
    // The device goes first, because its callbacks use m_apm.
    if (m_device)
        m_device->uninitialise();
    m_apm.reset();
}

void VoiceProcessingDevice::setSpeakerRoute(bool speaker)
{
    platform::AudioDevice::setSpeakerRoute(speaker);
    if (m_device)
        m_device->setSpeakerRoute(speaker);
}

void VoiceProcessingDevice::onPlayout(int16_t* samples, size_t frames)
{
    // The callback fills the buffer first, so the canceller is given the very samples about to be
    // played; they are only copied, not changed.
    if (m_playout)
        m_playout(samples, frames);
    if (!m_apm)
        return;
    const size_t block = m_renderBlock.size();
    for (size_t at = 0; at < frames;) {
        // With a block of 160 and 100 samples waiting, 200 new ones give 60 to complete a block,
        // and the other 140 wait for the next call.
        const size_t take = std::min(block - m_renderFill, frames - at);
        std::copy_n(samples + at, take, m_renderBlock.begin() + ptrdiff_t(m_renderFill));
        m_renderFill += take;
        at += take;
        if (m_renderFill < block)
            break;
        m_renderFill = 0;
        webrtc::AudioFrame& f = m_apm->renderFrame;
        f.UpdateFrame(0, 0, m_renderBlock.data(), block, m_format.sampleRate, webrtc::AudioFrame::kNormalSpeech,
            webrtc::AudioFrame::kVadUnknown, 1);
        m_apm->apm->AnalyzeReverseStream(&f);
    }
}

void VoiceProcessingDevice::onCapture(const int16_t* samples, size_t frames)
{
    if (!m_apm) {
        if (m_capture)
            m_capture(samples, frames);
        return;
    }
    const size_t block = m_captureBlock.size();
    // A negative value means no delay was set; four packets of 20 ms then give 80 ms.
    const int delay = m_delayMs >= 0 ? int(m_delayMs) : 4 * m_format.packetMs;
    for (size_t at = 0; at < frames;) {
        const size_t take = std::min(block - m_captureFill, frames - at);
        std::copy_n(samples + at, take, m_captureBlock.begin() + ptrdiff_t(m_captureFill));
        m_captureFill += take;
        at += take;
        if (m_captureFill < block)
            break;
        m_captureFill = 0;
        webrtc::AudioFrame& f = m_apm->captureFrame;
        f.UpdateFrame(0, 0, m_captureBlock.data(), block, m_format.sampleRate, webrtc::AudioFrame::kNormalSpeech,
            webrtc::AudioFrame::kVadUnknown, 1);
        // The canceller expects the delay to be set again before each ProcessStream call.
        m_apm->apm->set_stream_delay_ms(delay);
        // A block the canceller refuses goes on as it came.
        const int16_t* out = m_apm->apm->ProcessStream(&f) == 0 ? f.data_ : m_captureBlock.data();
        // The callback gets exactly one block at a time, however the device slices its audio: 200
        // samples arriving on an empty 160-sample buffer give one call, and 40 wait.
        if (m_capture)
            m_capture(out, block);
    }
}

}
