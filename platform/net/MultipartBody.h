// A multipart/form-data body: text fields, in-memory data parts and file
// parts, in the order added. File parts are streamed from disk when sent.
//
//   --B CRLF Content-Disposition: form-data; name="n" CRLF CRLF value CRLF
//   --B CRLF Content-Disposition: form-data; name="n"; filename="f" CRLF
//   Content-Type: t CRLF CRLF bytes CRLF
//   --B-- CRLF
//
// Quotes, CR and LF inside names are percent-escaped, so a name can never
// break out of its header line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace murrex::platform {

class MultipartBody {
public:
    // A random boundary.
    MultipartBody();
    explicit MultipartBody(std::string boundary);

    void addField(const std::string& name, const std::string& value);
    void addData(const std::string& name, const std::string& fileName, const std::string& contentType, std::string bytes);
    // False (and nothing added) when the file cannot be read.
    bool addFile(const std::string& name, const std::string& fileName, const std::string& contentType, const std::filesystem::path& path);

    const std::string& boundary() const { return m_boundary; }
    std::string contentType() const;
    uint64_t contentLength() const;

    // Reads the body front to back for one transfer.
    class Reader {
    public:
        explicit Reader(const MultipartBody& body) : m_body(body) { }
        // Up to size bytes; 0 at the end. A file that shrank or vanished
        // since it was added sets failed().
        size_t read(char* out, size_t size);
        bool failed() const { return m_failed; }

    private:
        const MultipartBody& m_body;
        size_t m_segment { 0 };
        uint64_t m_offset { 0 };
        std::unique_ptr<std::ifstream> m_file;
        bool m_failed { false };
    };

private:
    struct Segment {
        std::string bytes;
        std::filesystem::path file;
        uint64_t fileSize { 0 };
    };
    void addPartHeader(const std::string& name, const std::string* fileName, const std::string* contentType);

    std::string m_boundary;
    std::vector<Segment> m_segments;
};

}
