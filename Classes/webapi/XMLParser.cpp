// XML reply to dictionary tree.
#include "Classes/webapi/XMLParser.h"

#include "Classes/webapi/HttpSync.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/XmlParser.h"

#include <vector>

namespace murrex {

namespace {

// Parses XML into a dictionary tree and reports the outcome on the main thread. parseData and
// parseContentsOfURL each store their blocks under the mutex with a new generation number and then
// reach run, on a background queue or on the calling thread. run has parseDocument feed the
// parser's events to a TreeBuilder, then posts the result to the main thread, where the generation
// decides whether the stored blocks still belong to this parse.
constexpr std::string_view kNull = "null";

// Builds the tree from the parser's events: a stack of parent nodes, and
// one text buffer shared by all elements and cleared at each element end.
class TreeBuilder {
public:
    XmlDictionaryPtr result;

    void start(const std::string& name, const platform::XmlParser::Attributes& attributes)
    {
        // The result is a container above the document element, so <reply/> is found under
        // "reply". It is made at the first start event and stays null when no element was seen,
        // which parseDocument checks.
        if (!result) {
            result = std::make_shared<XmlDictionary>();
            m_current = result;
        }
        auto node = std::make_shared<XmlDictionary>();
        for (const auto& [key, value] : attributes) {
            // An attribute whose value is the word null is left out, so it reads like a missing
            // one.
            if (value != kNull)
                node->entries[key] = value;
        }
        auto& entries = m_current->entries;
        std::string arrayKey = name + "sArray";
        auto single = entries.find(name);
        if (single != entries.end()) {
            auto list = std::make_shared<XmlDictionaryList>();
            // previous points into the map entry, so the node must be copied to the list before
            // that entry is erased. For three "item" children, the first is stored under "item",
            // the second moves both into "itemsArray", and the third finds no "item" and is
            // appended below.
            if (auto* previous = std::get_if<XmlDictionaryPtr>(&single->second))
                list->push_back(*previous);
            list->push_back(node);
            entries.erase(single);
            entries[arrayKey] = list;
        } else if (auto many = entries.find(arrayKey); many != entries.end()
                   && std::holds_alternative<std::shared_ptr<XmlDictionaryList>>(many->second)) {
            std::get<std::shared_ptr<XmlDictionaryList>>(many->second)->push_back(node);
        } else {
            entries[name] = node;
        }
        m_parents.push_back(m_current);
        m_current = node;
    }

    // Appends, so text that arrives in several calls is joined before end reads it.
    void characters(const std::string& text) { m_text += text; }

    void end()
    {
        // The comparison with null comes before trimming and so needs an exact match. "  5 " is
        // stored as "5", blanks alone as an empty text, and an element without text gets no
        // "content" entry.
        if (!m_text.empty() && m_text != kNull && m_current) {
            size_t first = m_text.find_first_not_of(" \t\r\n\v\f");
            size_t last = m_text.find_last_not_of(" \t\r\n\v\f");
            m_current->entries["content"] = first == std::string::npos ? std::string() : m_text.substr(first, last - first + 1);
        }
        m_text.clear();
        if (!m_parents.empty()) {
            m_current = m_parents.back();
            m_parents.pop_back();
        }
    }

private:
    XmlDictionaryPtr m_current;
    std::vector<XmlDictionaryPtr> m_parents;
    std::string m_text;
};

}

std::shared_ptr<XMLParser> XMLParser::create()
{
    return std::shared_ptr<XMLParser>(new XMLParser());
}

XmlDictionaryPtr XMLParser::parseDocument(std::string_view document, XmlParseError* error)
{
    TreeBuilder builder;
    platform::XmlParser parser;
    parser.onStartElement = [&](const std::string& name, const platform::XmlParser::Attributes& attributes) {
        builder.start(name, attributes);
    };
    parser.onCharacters = [&](const std::string& text) { builder.characters(text); };
    parser.onEndElement = [&](const std::string&) { builder.end(); };
    if (!parser.parse(document) || !builder.result) {
        if (error) {
            error->line = parser.error() ? parser.error()->line : 0;
            error->message = parser.error() ? parser.error()->message : "no document element";
        }
        return nullptr;
    }
    return builder.result;
}

void XMLParser::run(uint64_t generation, std::string_view document)
{
    XmlParseError error;
    XmlDictionaryPtr result = parseDocument(document, &error);
    auto self = shared_from_this();
    platform::runOnMain([self, generation, result, error] {
        Success success;
        Failure failure;
        {
            // The blocks are copied under the lock but called after it is released, so a block may
            // start another parse on this object without blocking on the mutex.
            std::lock_guard lock(self->m_mutex);
            // A newer parse on this object replaced the blocks.
            if (generation != self->m_generation)
                return;
            success = self->m_success;
            failure = self->m_failure;
        }
        if (result) {
            if (success)
                success(result);
        } else if (failure) {
            failure(error);
        }
    });
}

void XMLParser::parseData(std::string data, Success success, Failure failure)
{
    uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        // Number and blocks change under one lock, so the main-thread check never pairs an old
        // number with new blocks.
        generation = ++m_generation;
        m_success = std::move(success);
        m_failure = std::move(failure);
    }
    auto self = shared_from_this();
    // The lambda owns the text, which keeps the view given to run valid until parsing ends.
    platform::DispatchQueue::global().async([self, generation, data = std::move(data)] { self->run(generation, data); });
}

void XMLParser::parseContentsOfURL(const std::string& url, Success success, Failure failure)
{
    uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        generation = ++m_generation;
        m_success = std::move(success);
        m_failure = std::move(failure);
    }
    std::optional<std::string> body = httpGetSync(url);
    // A fetch without a body is parsed as an empty document, which has no element, so it ends in
    // the failure block.
    run(generation, body.value_or(std::string()));
}

}
