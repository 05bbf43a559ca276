/*
 * Builds a multipart/form-data body as a list of segments, and streams that list without holding
 * file contents in memory. Adding a part appends a header segment, then its content and the CRLF
 * that must stand before the next delimiter; the closing delimiter is never stored but made at the
 * end of reading. contentLength() counts the same pieces as Reader::read() hands out, so a change
 * to the layout must be made in both. A Reader refers to the body it was given, which must outlive
 * it and stay unchanged while it reads.
 */
#include "platform/net/MultipartBody.h"

#include <cstring>
#include <random>

namespace murrex::platform {

namespace {

// The 18 fixed characters and 24 random hex digits make 42, within the 70 that the MIME standard
// allows.
std::string randomBoundary()
{
    static const char digits[] = "0123456789abcdef";
    std::random_device device;
    std::string text = "----MurrexBoundary";
    for (int i = 0; i < 24; ++i)
        text += digits[device() % 16];
    return text;
}

// For values inside double quotes: a"b becomes a%22b. A '%' already in the text passes through as
// it is.
std::string quoteSafe(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

// For values that stand outside quotes, where line breaks are dropped rather than escaped.
std::string lineSafe(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c != '\r' && c != '\n')
            out += c;
    }
    return out;
}

}

MultipartBody::MultipartBody()
    : m_boundary(randomBoundary())
{
}

MultipartBody::MultipartBody(std::string boundary)
    : m_boundary(lineSafe(boundary))
{
    // A boundary made up of line breaks alone also ends up empty here.
    if (m_boundary.empty())
        m_boundary = randomBoundary();
}

void MultipartBody::addPartHeader(const std::string& name, const std::string* fileName, const std::string* contentType)
{
    std::string header = "--" + m_boundary + "\r\nContent-Disposition: form-data; name=\"" + quoteSafe(name) + "\"";
    if (fileName)
        header += "; filename=\"" + quoteSafe(*fileName) + "\"";
    header += "\r\n";
    // A null type leaves the line out, as for text fields; an empty one falls back to the general
    // binary type.
    if (contentType)
        header += "Content-Type: " + lineSafe(contentType->empty() ? "application/octet-stream" : *contentType) + "\r\n";
    header += "\r\n";
    m_segments.push_back({ std::move(header), {}, 0 });
}

void MultipartBody::addField(const std::string& name, const std::string& value)
{
    addPartHeader(name, nullptr, nullptr);
    m_segments.push_back({ value + "\r\n", {}, 0 });
}

void MultipartBody::addData(const std::string& name, const std::string& fileName, const std::string& contentType, std::string bytes)
{
    addPartHeader(name, &fileName, &contentType);
    bytes += "\r\n";
    m_segments.push_back({ std::move(bytes), {}, 0 });
}

bool MultipartBody::addFile(const std::string& name, const std::string& fileName, const std::string& contentType, const std::filesystem::path& path)
{
    std::error_code ec;
    // Every check comes before the first push, so a refusal leaves the body as it was. An empty
    // path is refused too, which matters because an empty path marks a segment as memory bytes.
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    // The size is fixed now: the announced length and the Reader both use it, so a file that grows
    // later is sent only up to this size.
    uint64_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return false;
    std::ifstream probe(path, std::ios::binary);
    if (!probe)
        return false;
    addPartHeader(name, &fileName, &contentType);
    m_segments.push_back({ {}, path, size });
    m_segments.push_back({ "\r\n", {}, 0 });
    return true;
}

std::string MultipartBody::contentType() const { return "multipart/form-data; boundary=" + m_boundary; }

uint64_t MultipartBody::contentLength() const
{
    uint64_t total = 0;
    for (const auto& s : m_segments)
        total += s.file.empty() ? s.bytes.size() : s.fileSize;
    // For the boundary "B" this adds 2 + 1 + 4 = 7 bytes.
    return total + 2 + m_boundary.size() + 4; // "--B--\r\n"
}

// Fills the buffer across segment borders, so a short count means the end or a failure. Bytes
// copied before a failure are still returned, and later calls give 0, so the caller has to ask
// failed() to tell a broken body from a finished one.
size_t MultipartBody::Reader::read(char* out, size_t size)
{
    size_t written = 0;
    const auto& segments = m_body.m_segments;
    while (written < size && !m_failed) {
        if (m_segment == segments.size()) {
            // The closing delimiter, as the last pseudo-segment.
            std::string tail = "--" + m_body.m_boundary + "--\r\n";
            if (m_offset >= tail.size())
                break;
            size_t n = std::min<size_t>(size - written, tail.size() - m_offset);
            std::memcpy(out + written, tail.data() + m_offset, n);
            m_offset += n;
            written += n;
            continue;
        }
        const auto& segment = segments[m_segment];
        if (segment.file.empty()) {
            size_t n = std::min<size_t>(size - written, segment.bytes.size() - m_offset);
            std::memcpy(out + written, segment.bytes.data() + m_offset, n);
            m_offset += n;
            written += n;
            if (m_offset == segment.bytes.size()) {
                ++m_segment;
                m_offset = 0;
            }
            continue;
        }
        if (!m_file) {
            m_file = std::make_unique<std::ifstream>(segment.file, std::ios::binary);
            if (!*m_file) {
                m_failed = true;
                break;
            }
        }
        // An empty file gives 0 here, skips the read and moves on to the next segment below.
        size_t want = static_cast<size_t>(std::min<uint64_t>(size - written, segment.fileSize - m_offset));
        if (want > 0) {
            m_file->read(out + written, static_cast<std::streamsize>(want));
            size_t got = static_cast<size_t>(m_file->gcount());
            if (got != want) {
                m_failed = true;
                break;
            }
            m_offset += got;
            written += got;
        }
        if (m_offset == segment.fileSize) {
            // The next file segment opens its own stream only when this pointer is null.
            m_file.reset();
            ++m_segment;
            m_offset = 0;
        }
    }
    return written;
}

}
