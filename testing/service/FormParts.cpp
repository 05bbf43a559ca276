/*
 * Splits a multipart/form-data body into its parts. The boundary taken from the content type
 * yields an opening marker, which must start the body, and a separator, which ends each part's
 * content. A loop walks from separator to separator and copies out each part's name, file name and
 * bytes; a break in the layout drops the whole result.
 */
#include "testing/service/FormParts.h"

#include <string_view>

namespace murrex::testing {

namespace {

constexpr std::string_view kMultipartBoundaryKey = "boundary=";

// With the key name=" the header form-data; name="pic" gives pic. A missing key or closing quote
// gives an empty text.
std::string headerValue(std::string_view headers, std::string_view key)
{
    auto pos = headers.find(key);
    if (pos == std::string_view::npos)
        return {};
    pos += key.size();
    auto end = headers.find('"', pos);
    return end == std::string_view::npos ? std::string() : std::string(headers.substr(pos, end - pos));
}

}

std::optional<std::vector<FormPart>> parseMultipart(const std::string& body, const std::string& contentType)
{
    auto at = contentType.find(kMultipartBoundaryKey);
    if (contentType.rfind("multipart/form-data", 0) != 0 || at == std::string::npos)
        return std::nullopt;
    std::string boundary = contentType.substr(at + kMultipartBoundaryKey.size());
    if (auto semi = boundary.find(';'); semi != std::string::npos)
        boundary.erase(semi);
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    if (boundary.empty())
        return std::nullopt;
    const std::string opening = "--" + boundary + "\r\n";
    // The leading line break belongs to the separator, so it stays out of the part's value.
    const std::string separator = "\r\n--" + boundary;
    if (body.compare(0, opening.size(), opening) != 0)
        return std::nullopt;
    std::vector<FormPart> parts;
    size_t pos = opening.size();
    while (pos < body.size()) {
        size_t headerEnd = body.find("\r\n\r\n", pos);
        if (headerEnd == std::string::npos)
            return std::nullopt;
        std::string_view headers(body.data() + pos, headerEnd - pos);
        size_t contentEnd = body.find(separator, headerEnd + 4);
        if (contentEnd == std::string::npos)
            return std::nullopt;
        FormPart part;
        part.name = headerValue(headers, "name=\"");
        // Tested apart from the file name, because filename="" still marks a file.
        part.isFile = headers.find("filename=\"") != std::string_view::npos;
        part.fileName = headerValue(headers, "filename=\"");
        part.value = body.substr(headerEnd + 4, contentEnd - headerEnd - 4);
        parts.push_back(std::move(part));
        pos = contentEnd + separator.size();
        if (body.compare(pos, 2, "--") == 0)
            break;
        // Without the closing "--" the last boundary still needs its line break, after which pos
        // reaches the body's end and the loop stops.
        if (body.compare(pos, 2, "\r\n") != 0)
            return std::nullopt;
        pos += 2;
    }
    return parts;
}

}
