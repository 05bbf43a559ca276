// Voice message files: names, sizes and the pair reader.
#include "Classes/chat/input/VoiceMessageFile.h"

#include "Classes/chat/input/ChatBodyFormats.h"
#include "platform/device/DeviceIdentifier.h"
#include "platform/foundation/Paths.h"

#include <cstring>
#include <vector>

namespace murrex {

// Names, finds and measures voice message files under Documents, and turns their G.729 data into
// samples. Names pass through resolveDocumentsName, which answers with an empty path for what it
// refuses, and the size check and the reader's open both treat that as no file. The reader serves
// a file or a block of memory through the same readPair, and decodeVoiceMessage loops over it to
// decode a whole message at once.
std::filesystem::path voiceMessageFolder()
{
    return platform::documentsDir() / "tmp";
}

std::filesystem::path newVoiceMessagePath()
{
    std::error_code ec;
    // An error is not reported here; it shows when the caller fails to open the returned path.
    std::filesystem::create_directories(voiceMessageFolder(), ec);
    return voiceMessageFolder() / (platform::makeUuid() + ".g729");
}

// Keeps the last folder and the file name: "/a/b/tmp/x.g729" becomes "tmp/x.g729", and a name
// without a slash comes back unchanged.
std::string getAudioFileNameByAudioFileName(std::string_view path)
{
    size_t last = path.rfind('/');
    if (last == std::string_view::npos)
        return std::string(path);
    // For "/x.g729" the slash is at 0 and last - 1 would wrap round, finding the same slash again;
    // the guard yields an empty folder and "/x.g729".
    size_t before = last == 0 ? std::string_view::npos : path.rfind('/', last - 1);
    std::string_view folder = before == std::string_view::npos ? path.substr(0, last) : path.substr(before + 1, last - before - 1);
    return std::string(folder) + "/" + std::string(path.substr(last + 1));
}

std::filesystem::path resolveDocumentsName(std::string_view name)
{
    if (name.empty() || ChatBodyFormats::isServerAddress(name))
        return {};
    // Own files only, and only inside Documents.
    return ChatBodyFormats::mediaFileForLocation(name, true).value_or(std::filesystem::path());
}

int64_t documentFileSizeIfExists(std::string_view name)
{
    std::filesystem::path file = resolveDocumentsName(name);
    std::error_code ec;
    // 0 stands for a refused name, a missing file, a folder, a read error and an empty file alike.
    if (file.empty() || !std::filesystem::is_regular_file(file, ec))
        return 0;
    auto size = std::filesystem::file_size(file, ec);
    return ec ? 0 : static_cast<int64_t>(size);
}

VoiceMessageReader::~VoiceMessageReader()
{
    close();
}

bool VoiceMessageReader::open(const std::filesystem::path& path)
{
    close();
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return false;
    auto size = std::filesystem::file_size(path, ec);
    // A file of exactly the maximum size is still accepted. Each refusal leaves the reader closed,
    // since the previous source was closed first.
    if (ec || size > static_cast<uintmax_t>(kMaxVoiceMessageBytes))
        return false;
    m_file = std::fopen(path.c_str(), "rb");
    return m_file != nullptr;
}

// The size is not checked here; decodeVoiceMessage does that before it hands the bytes over.
void VoiceMessageReader::openBytes(std::string bytes)
{
    close();
    m_bytes = std::move(bytes);
    m_at = 0;
    m_fromMemory = true;
}

void VoiceMessageReader::close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_fromMemory = false;
    m_bytes.clear();
    m_at = 0;
}

VoiceMessageReader::Result VoiceMessageReader::readPair(int16_t samples[kVoicePairSamples])
{
    uint8_t pair[kVoicePairBytes];
    size_t got = 0;
    if (m_file) {
        got = std::fread(pair, 1, sizeof pair, m_file);
    } else if (m_fromMemory) {
        got = std::min(sizeof pair, m_bytes.size() - m_at);
        std::memcpy(pair, m_bytes.data() + m_at, got);
        m_at += got;
    }
    // Only whole pairs are decoded: 50 bytes give two pairs, and the remaining 10 are dropped as
    // the end. A closed reader also lands here with nothing read, so repeated calls keep giving
    // silence and End.
    if (got < sizeof pair) {
        close();
        std::memset(samples, 0, sizeof(int16_t) * kVoicePairSamples);
        return Result::End;
    }
    core::decodeG729Frame(pair, samples, false);
    core::decodeG729Frame(pair + kVoiceFrameBytes, samples + core::kG729FrameSamples, false);
    return Result::Pair;
}

std::vector<int16_t> decodeVoiceMessage(std::string bytes)
{
    std::vector<int16_t> out;
    if (bytes.size() > static_cast<size_t>(kMaxVoiceMessageBytes))
        return out;
    // The decoder is reset first because its state would otherwise carry over from whatever was
    // decoded before.
    core::initG729Decoder();
    VoiceMessageReader reader;
    reader.openBytes(std::move(bytes));
    int16_t pair[kVoicePairSamples];
    while (reader.readPair(pair) == VoiceMessageReader::Result::Pair)
        out.insert(out.end(), pair, pair + kVoicePairSamples);
    // Empty when the input is too large or shorter than one pair; 45 bytes give 320 samples.
    return out;
}

}
