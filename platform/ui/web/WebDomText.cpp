// The document tree written out: as HTML for innerHTML and for the layout
// engine (every element carrying its node id), as text for textContent and
// as shown for innerText.
#include "platform/ui/web/WebDom.h"
#include "platform/ui/web/WebDomParts.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace murrex::platform::ui::web {

namespace {

// Writes the node tree back out in three forms, with nothing kept between calls. innerHTML and
// layoutHTML share one recursive serializer: serialize writes a node and hands its children to
// serializeChildren, which calls it back. A flag selects the layout form, which adds node ids and
// leaves out comments and some elements, and may merge style overrides looked up by node id.
// textContent joins the text nodes as they stand, while innerText walks the tree with a small
// state that collapses blanks and breaks lines around blocks.
bool isVoidElement(std::string_view tag)
{
    static constexpr std::string_view kVoid[] = { "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
        "track", "wbr" };
    return std::find(std::begin(kVoid), std::end(kVoid), tag) != std::end(kVoid);
}

bool isRawText(std::string_view tag) { return tag == "script" || tag == "style"; }

// Elements whose box starts a line of its own in innerText.
bool isBlockForText(std::string_view tag)
{
    static constexpr std::string_view kBlocks[] = { "address", "article", "aside", "blockquote", "dd", "div", "dl", "dt", "fieldset", "figure",
        "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "li", "main", "nav", "ol", "p", "pre", "section", "table",
        "tr", "ul", "caption" };
    return std::find(std::begin(kBlocks), std::end(kBlocks), tag) != std::end(kBlocks);
}

using StyleOverrides = DomDocument::StyleOverrides;

void serialize(const DomNode& node, std::string& out, bool forLayout, const StyleOverrides* extra = nullptr);

void serializeChildren(const DomNode& node, std::string& out, bool forLayout, const StyleOverrides* extra = nullptr)
{
    for (auto& child : node.children)
        serialize(*child, out, forLayout, extra);
}

void serialize(const DomNode& node, std::string& out, bool forLayout, const StyleOverrides* extra)
{
    switch (node.kind) {
    case DomNode::Kind::Text:
        // An HTML parser does not decode character references inside script and style, so escaping
        // here would change the content. Only "</" is altered: "a</b" comes out as "a<\/b".
        if (node.parent && node.parent->isElement() && isRawText(node.parent->tag)) {
            // Raw text may not close its own element early.
            std::string_view text = node.text;
            size_t from = 0;
            for (size_t at; (at = text.find("</", from)) != std::string_view::npos; from = at + 2) {
                out.append(text.substr(from, at - from));
                out.append("<\\/");
            }
            out.append(text.substr(from));
        } else {
            out += escapeHTML(node.text, false);
        }
        return;
    case DomNode::Kind::Comment:
        if (!forLayout) {
            out += "<!--";
            std::string text = node.text;
            // Each pass splits one "-->" so that it cannot end the comment: "a-->b" becomes "a-
            // ->b". The replacement no longer matches, so searching again from the start comes to
            // an end.
            for (size_t at; (at = text.find("-->")) != std::string::npos;)
                text.replace(at, 3, "- ->");
            out += text;
            out += "-->";
        }
        return;
    case DomNode::Kind::Element:
        break;
    }
    if (forLayout && (node.tag == "script" || node.tag == "noscript" || node.tag == "template" || node.tag == "svg" || node.tag == "math"))
        return;
    out += '<';
    out += node.tag;
    const std::string* added = nullptr;
    if (extra)
        if (auto it = extra->find(node.id); it != extra->end())
            added = &it->second;
    for (auto& [name, value] : node.attributes) {
        // A page's own copy of the node id attribute is dropped for layout. HTML parsers keep the
        // first of two equal attributes, so it would win over the real id written further down.
        if ((forLayout && name == DomDocument::kNodeAttribute) || !validAttributeName(name))
            continue; // one the parser let through that would break the tag
        out += ' ';
        out += name;
        out += "=\"";
        out += escapeHTML(value, true);
        // An override joins the element's own style, after it: "color: red" becomes "color: red;
        // margin-top: 0 !important". Clearing the pointer keeps a second style attribute from
        // being written below, which a parser would ignore.
        if (added && name == "style") {
            out += "; ";
            out += escapeHTML(*added, true);
            added = nullptr;
        }
        out += '"';
    }
    if (added) {
        out += " style=\"";
        out += escapeHTML(*added, true);
        out += '"';
    }
    if (forLayout) {
        out += ' ';
        out += DomDocument::kNodeAttribute;
        out += "=\"";
        out += std::to_string(node.id);
        out += '"';
    }
    out += '>';
    // A void element has no end tag; a parser would read a closing br as another line break.
    if (isVoidElement(node.tag))
        return;
    serializeChildren(node, out, forLayout, extra);
    // The layout engine reads with gumbo too: text that ends a form needs
    // the same marker to stay inside it.
    if (forLayout && node.tag == "form" && !node.children.empty() && node.children.back()->kind == DomNode::Kind::Text)
        out += "<!---->";
    out += "</";
    out += node.tag;
    out += '>';
}

// Only text nodes add to the result, so comments stay out, but script and style content is
// included, unlike in innerText.
void collectText(const DomNode& node, std::string& out)
{
    if (node.kind == DomNode::Kind::Text)
        out += node.text;
    for (auto& child : node.children)
        collectText(*child, out);
}

struct ShownText {
    std::string out;
    bool space { false }; // a blank is owed before the next word

    void lineBreak()
    {
        space = false;
        if (!out.empty() && out.back() != '\n')
            out += '\n';
    }

    void walk(const DomNode& node)
    {
        if (node.kind == DomNode::Kind::Text) {
            for (char c : node.text) {
                if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f') {
                    space = true;
                    continue;
                }
                // A run of blanks is owed as one space and paid only when a word follows on the
                // same line, so blanks at the start or end of a line vanish. The debt carries over
                // from one text node to the next: "a " followed by a bold "b" gives "a b".
                if (space && !out.empty() && out.back() != '\n')
                    out += ' ';
                space = false;
                out += c;
            }
            return;
        }
        if (!node.isElement())
            return;
        if (node.tag == "script" || node.tag == "style" || node.tag == "head" || node.tag == "template" || node.tag == "noscript")
            return;
        if (node.tag == "br") {
            // Unlike lineBreak, this adds a newline even after another one, so two br in a row
            // leave an empty line.
            out += '\n';
            space = false;
            return;
        }
        bool block = isBlockForText(node.tag);
        if (block)
            lineBreak();
        for (auto& child : node.children)
            walk(*child);
        if (block)
            lineBreak();
        else if (node.tag == "td" || node.tag == "th")
            space = true;
    }
};

}

// Attribute values are written between double quotes, so there the quote is escaped and the angle
// brackets may stay; in text it is the other way round. Zero bytes are dropped. Working byte by
// byte leaves UTF-8 intact, as the characters replaced are all ASCII.
std::string escapeHTML(std::string_view text, bool attribute)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += attribute ? "<" : "&lt;"; break;
        case '>': out += attribute ? ">" : "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        case '\0': break;
        default: out += c;
        }
    }
    return out;
}

std::string DomDocument::innerHTML(const DomNode& node) const
{
    std::string out;
    serializeChildren(node, out, false);
    return out;
}

std::string DomDocument::textContent(const DomNode& node) const
{
    std::string out;
    collectText(node, out);
    return out;
}

std::string DomDocument::innerText(const DomNode& node) const
{
    ShownText shown;
    shown.walk(node);
    // Blocks and br at either edge leave newlines that belong to no text, so both ends are
    // trimmed.
    while (!shown.out.empty() && shown.out.back() == '\n')
        shown.out.pop_back();
    size_t start = 0;
    while (start < shown.out.size() && shown.out[start] == '\n')
        ++start;
    return shown.out.substr(start);
}

std::string DomDocument::layoutHTML(const StyleOverrides* extra) const
{
    std::string out;
    out.reserve(16384);
    out += "<!DOCTYPE html>";
    if (m_html)
        serialize(*m_html, out, true, extra);
    return out;
}

}
