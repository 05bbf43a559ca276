// Event-driven XML reading for the service's replies.
//
// The reader reports each element start (with its attributes), the text
// inside elements, and each element end, in document order, as the bytes are
// read. Text between two tags arrives in one piece. A document that is not
// well formed stops at the error, which names the line; everything reported
// before it stands, so a reader keeps the records it completed.
//
// Replies are handed over as UTF-8 whatever their declaration says, and
// external entities are never loaded.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace murrex::platform {

class XmlParser {
public:
    using Attributes = std::map<std::string, std::string>;
    struct Error {
        int line { 0 };
        int column { 0 };
        std::string message;
    };

    std::function<void(const std::string& name, const Attributes& attributes)> onStartElement;
    std::function<void(const std::string& text)> onCharacters;
    std::function<void(const std::string& name)> onEndElement;
    std::function<void(const Error& error)> onError;

    XmlParser();
    ~XmlParser();
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    // Reads a whole document. True when it was well formed and not aborted.
    // A parser can be used for several documents, one after the other.
    bool parse(std::string_view document);
    // Stops the running parse from inside a callback (no error is reported).
    void abort();

    // The error of the last parse.
    const std::optional<Error>& error() const { return m_error; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::optional<Error> m_error;
};

}
