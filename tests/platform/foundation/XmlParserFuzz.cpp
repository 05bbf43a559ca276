// Fuzz target of the event XML reader every reply parser stands on: any
// bytes as a reply, with a reader that aborts part of the way through now
// and then.
#include "platform/foundation/XmlParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace murrex::platform;
    std::string_view document(reinterpret_cast<const char*>(data), size);
    XmlParser parser;
    int depth = 0;
    size_t events = 0;
    const size_t stopAt = size ? data[0] : 0;
    parser.onStartElement = [&](const std::string&, const XmlParser::Attributes&) {
        ++depth;
        if (++events == stopAt)
            parser.abort();
    };
    parser.onEndElement = [&](const std::string&) {
        if (--depth < 0)
            std::abort();
    };
    parser.onCharacters = [&](const std::string&) { ++events; };
    bool ok = parser.parse(document);
    if (ok && (depth != 0 || parser.error()))
        std::abort();
    // The same parser reads a second document.
    depth = 0;
    (void)parser.parse("<a><b x=\"1\">t</b></a>");
    return 0;
}
