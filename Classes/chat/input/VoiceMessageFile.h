// A voice message on disk: raw 10-byte G.729 Annex A frames (10 ms of
// 8000 Hz speech each, the RFC 3551 bit packing), no header, no trailer,
// written and read in pairs of 20 bytes (20 ms). One byte lasts one
// millisecond. New recordings live in Documents/"tmp" under a fresh
// upper-case UUID with the extension ".g729"; a message body names the
// file by its absolute path until the upload, and playback resolves only
// its last two components against Documents.
#pragma once

#include "core/G729ForIphone/G729Codec.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

inline constexpr int kVoiceFrameBytes = core::kG729FrameBytes;         // 10 ms
inline constexpr int kVoicePairBytes = 2 * kVoiceFrameBytes;           // 20 ms
inline constexpr int kVoicePairSamples = 2 * core::kG729FrameSamples;  // 160 at 8000 Hz
// The longest voice file the client reads: 10 minutes. A recording stops
// at 60 s; a longer file is no message of ours and is refused unread.
inline constexpr int64_t kMaxVoiceMessageBytes = 600'000;

// Documents/"tmp", where recordings are made.
std::filesystem::path voiceMessageFolder();
// A fresh recording path: Documents/tmp/<UUID>.g729.
std::filesystem::path newVoiceMessagePath();
// The name playback resolves against Documents: the last two "/" parts of
// a path joined by "/", or the text itself when it has fewer than two.
std::string getAudioFileNameByAudioFileName(std::string_view path);
// A relative name resolved against Documents when it stays inside it;
// absolute paths are taken as they are. Empty for a name that leaves.
std::filesystem::path resolveDocumentsName(std::string_view name);
// The size of a file named relative to Documents, 0 when it is missing.
int64_t documentFileSizeIfExists(std::string_view name);

// Reads the pairs of one voice file and decodes them with the process-wide
// G.729 decoder (the player's), so only one reader runs at a time. A
// trailing part shorter than a pair is not played.
class VoiceMessageReader {
public:
    enum class Result { Pair, End };

    VoiceMessageReader() = default;
    ~VoiceMessageReader();
    VoiceMessageReader(const VoiceMessageReader&) = delete;
    VoiceMessageReader& operator=(const VoiceMessageReader&) = delete;

    // Opens a file for reading; false when it is missing, not a regular
    // file or longer than kMaxVoiceMessageBytes.
    [[nodiscard]] bool open(const std::filesystem::path& path);
    // Reads from bytes in memory (the fuzz target, tests).
    void openBytes(std::string bytes);
    bool isOpen() const { return m_file != nullptr || m_fromMemory; }
    void close();

    // Decodes the next pair into 160 samples; End (buffer silent) when
    // fewer than 20 bytes are left, and the reader closes.
    Result readPair(int16_t samples[kVoicePairSamples]);

private:
    std::FILE* m_file { nullptr };
    bool m_fromMemory { false };
    std::string m_bytes;
    size_t m_at { 0 };
};

// The whole file decoded to 8000 Hz samples (resets the shared decoder).
// Empty for a file that does not open.
std::vector<int16_t> decodeVoiceMessage(std::string bytes);

}
