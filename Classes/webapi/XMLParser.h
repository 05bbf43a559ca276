// Turns an XML reply into an XmlDictionary tree off the main thread and
// hands the result, or the parse error, to a block on the main thread.
//
// One object per document: starting a new parse on an object whose parse
// still runs drops the old one's blocks and result. The blocks keep the
// object alive until they have run, so a caller may let go of it at once.
#pragma once

#include "Classes/webapi/XmlDictionary.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace murrex {

struct XmlParseError {
    int line { 0 };
    std::string message;
};

class XMLParser : public std::enable_shared_from_this<XMLParser> {
public:
    using Success = std::function<void(XmlDictionaryPtr result)>;
    using Failure = std::function<void(const XmlParseError& error)>;

    static std::shared_ptr<XMLParser> create();

    // Parses on a background queue; the block runs on the main run loop.
    void parseData(std::string data, Success success, Failure failure);
    // Fetches the address (plain GET) and parses it on the calling thread;
    // the block runs on the main run loop.
    void parseContentsOfURL(const std::string& url, Success success, Failure failure);

    // The tree of a document, built on the calling thread (what both of the
    // above run); nullptr with error set when the document is not well
    // formed.
    static XmlDictionaryPtr parseDocument(std::string_view document, XmlParseError* error = nullptr);

private:
    XMLParser() = default;
    void run(uint64_t generation, std::string_view document);

    std::mutex m_mutex;
    uint64_t m_generation { 0 };
    Success m_success;
    Failure m_failure;
};

}
