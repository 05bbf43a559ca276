/*
 * Turns expat's callbacks into the owner's std::function events. Character data gathers in one
 * buffer, which the next start or end tag empties before reporting itself, so text keeps its place
 * between tags. Each parse creates and frees its own expat parser; the buffer, the abort flag and
 * the last error are reset at its start.
 */
#include "platform/foundation/XmlParser.h"

#include <expat.h>

#include <algorithm>

namespace murrex::platform {

struct XmlParser::Impl {
    XmlParser* owner { nullptr };
    XML_Parser parser { nullptr };
    std::string text;
    bool aborted { false };

    void flushText()
    {
        if (text.empty())
            return;
        // Emptied before the callback runs, so the next run of text starts from nothing even when
        // this one is not delivered.
        std::string pending;
        pending.swap(text);
        if (owner->onCharacters && !aborted)
            owner->onCharacters(pending);
    }

    static void XMLCALL start(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        auto* self = static_cast<Impl*>(data);
        self->flushText();
        // Checked after the flush, since onCharacters may just have called abort().
        if (self->aborted || !self->owner->onStartElement)
            return;
        Attributes map;
        // Names and values alternate up to a null: {"id", "7", null} gives id=7 at i=0 and ends at
        // i=2.
        for (int i = 0; attributes && attributes[i]; i += 2)
            map.emplace(attributes[i], attributes[i + 1] ? attributes[i + 1] : "");
        self->owner->onStartElement(name, map);
    }

    static void XMLCALL end(void* data, const XML_Char* name)
    {
        auto* self = static_cast<Impl*>(data);
        self->flushText();
        if (!self->aborted && self->owner->onEndElement)
            self->owner->onEndElement(name);
    }

    static void XMLCALL characters(void* data, const XML_Char* s, int length)
    {
        // Expat may split one run of text over several calls, so it is only gathered here.
        static_cast<Impl*>(data)->text.append(s, static_cast<size_t>(length));
    }
};

XmlParser::XmlParser()
    : m_impl(std::make_unique<Impl>())
{
    m_impl->owner = this;
}

XmlParser::~XmlParser() = default;

void XmlParser::abort()
{
    // The flag mutes callbacks expat may still make after the stop, and marks the failed XML_Parse
    // as no error. Set between parses it has no effect: parse() clears it.
    m_impl->aborted = true;
    if (m_impl->parser)
        XML_StopParser(m_impl->parser, XML_FALSE);
}

bool XmlParser::parse(std::string_view document)
{
    m_error.reset();
    m_impl->text.clear();
    m_impl->aborted = false;
    // The encoding given here overrides the document's declaration.
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser) {
        m_error = Error { 0, 0, "out of memory" };
        return false;
    }
    m_impl->parser = parser;
    XML_SetUserData(parser, m_impl.get());
    XML_SetElementHandler(parser, &Impl::start, &Impl::end);
    XML_SetCharacterDataHandler(parser, &Impl::characters);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);

    bool ok = true;
    // Feed in slices: expat takes an int length.
    constexpr size_t kSlice = 1 << 20;
    size_t offset = 0;
    // Runs once even for an empty document, so expat gets its final call and reports the missing
    // root element. 2,500,000 bytes go as 1,048,576 twice, then 402,848 with last set.
    do {
        size_t n = std::min(kSlice, document.size() - offset);
        bool last = offset + n == document.size();
        if (XML_Parse(parser, document.data() + offset, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
            ok = false;
            break;
        }
        offset += n;
    } while (offset < document.size());

    if (!ok && !m_impl->aborted) {
        // Read before the parser is freed, as the position and code live in it.
        m_error = Error { static_cast<int>(XML_GetCurrentLineNumber(parser)), static_cast<int>(XML_GetCurrentColumnNumber(parser)),
            XML_ErrorString(XML_GetErrorCode(parser)) };
    }
    XML_ParserFree(parser);
    m_impl->parser = nullptr;
    if (m_error && onError)
        onError(*m_error);
    return ok && !m_impl->aborted;
}

}
