// Fuzz target of the HTTP client's readers: header lines as a server sends
// them, and multipart bodies built from any names, file names and values
// and read back in pieces of any size (their length must be the announced
// Content-Length), and the caching fields of a response and its request as
// a cache reads them. The first byte picks the reader.
#include "platform/net/HttpCacheRules.h"
#include "platform/net/HttpReply.h"
#include "platform/net/MultipartBody.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace murrex::platform;

void headers(std::string_view input)
{
    HttpReply reply;
    while (!input.empty()) {
        auto end = input.find('\n');
        auto line = input.substr(0, end == std::string_view::npos ? input.size() : end + 1);
        reply.addHeaderLine(line);
        input.remove_prefix(line.size());
    }
    for (const auto& [name, value] : reply.headers) {
        if (name.empty() || !reply.header(name))
            std::abort();
    }
    (void)reply.header("Content-Length");
}

// Header lines of a kept response, then (after a blank line) of a request
// and of a 304; the rules must answer without failing, and a copy fresh
// for a request is never older than its lifetime.
void cacheRules(std::string_view input)
{
    HttpReply parts[3];
    int part = 0;
    while (!input.empty() && part < 3) {
        auto end = input.find('\n');
        auto line = input.substr(0, end == std::string_view::npos ? input.size() : end + 1);
        input.remove_prefix(line.size());
        if (line == "\n" || line == "\r\n")
            ++part;
        else
            parts[part].addHeaderLine(line);
    }
    const int64_t received = 1'700'000'000;
    CachedResponseFields kept { cacheFields(parts[0].headers), received };
    for (int64_t later : { int64_t(0), int64_t(59), int64_t(86'400) }) {
        int64_t now = received + later;
        bool fresh = isFreshFor(parts[1].headers, kept, now);
        if (fresh && currentAge(kept, now) >= freshnessLifetime(kept))
            std::abort();
    }
    (void)mayStoreResponse(parts[1].headers, 200, parts[0].headers);
    (void)conditionalFields(kept);
    CachedResponseFields refreshed = refreshedBy304(kept, parts[2].headers, received + 10);
    if (refreshed.receivedAt != received + 10)
        std::abort();
}

void multipart(std::string_view input)
{
    // Fields separated by NUL: name, value, name, file name, type, bytes, ...
    std::vector<std::string> fields;
    size_t at = 0;
    while (at <= input.size() && fields.size() < 32) {
        auto end = input.find('\0', at);
        if (end == std::string_view::npos)
            end = input.size();
        fields.emplace_back(input.substr(at, end - at));
        at = end + 1;
    }
    MultipartBody body("fuzz-boundary");
    size_t i = 0;
    for (; i + 1 < fields.size(); i += 2) {
        if (i % 4 == 0)
            body.addField(fields[i], fields[i + 1]);
        else
            body.addData(fields[i], fields[i + 1], "application/octet-stream", fields[i]);
    }
    std::string read;
    MultipartBody::Reader reader(body);
    char buffer[97];
    for (size_t piece = 1;; piece = piece % sizeof buffer + 1) {
        size_t got = reader.read(buffer, piece);
        if (got == 0)
            break;
        read.append(buffer, got);
    }
    if (reader.failed() || read.size() != body.contentLength())
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        headers(input);
    else if (data[0] & 2)
        cacheRules(input);
    else
        multipart(input);
    return 0;
}
