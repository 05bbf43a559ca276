// The document tree: read with gumbo, written back out for litehtml.
#include "platform/ui/web/WebDom.h"

#include "platform/foundation/Log.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace murrex::platform::ui::web {

namespace {

constexpr std::string_view kDomLog = "web";

bool isVoidElement(std::string_view tag)
{
    static constexpr std::string_view kVoid[] = { "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
        "track", "wbr" };
    return std::find(std::begin(kVoid), std::end(kVoid), tag) != std::end(kVoid);
}

// What a tag can hold as an attribute's name: no space, quote, '>', '/',
// '=' or control character, which would end the name or the tag.
bool validAttributeName(std::string_view name)
{
    if (name.empty())
        return false;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f || c == '"' || c == '\'' || c == '>' || c == '/' || c == '=' || c == '<')
            return false;
    }
    return true;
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

std::string lowerCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

std::string gumboTagName(const GumboElement& element)
{
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return gumbo_normalized_tagname(element.tag);
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    return lowerCase(std::string_view(piece.data ? piece.data : "", piece.data ? piece.length : 0));
}

// gumbo places text that ends a form after the form: text still waiting to
// be placed when "</form>" arrives goes in once the form has closed. A
// marker comment before each form end places that text first; the marker
// never reaches the tree. Raw text (scripts, styles, a text area's text)
// and comments are copied as they stand.
constexpr std::string_view kFormEndMarker = "mx:form-end";

bool startsWithTag(std::string_view html, size_t at, std::string_view name)
{
    if (html.size() - at < name.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(html[at + i])) != name[i])
            return false;
    size_t end = at + name.size();
    return end == html.size() || std::isspace(static_cast<unsigned char>(html[end])) || html[end] == '>' || html[end] == '/';
}

size_t findCaseless(std::string_view html, std::string_view needle, size_t from)
{
    for (size_t at = html.find('<', from); at != std::string_view::npos; at = html.find('<', at + 1))
        if (startsWithTag(html, at, needle))
            return at;
    return std::string_view::npos;
}

// Where a start tag at `at` ends: its '>' outside quoted attribute values
// (whose text may hold "</form"), or the last byte when it never ends.
size_t startTagEnd(std::string_view html, size_t at)
{
    for (size_t i = at + 1; i < html.size(); ++i) {
        char c = html[i];
        if (c == '>')
            return i;
        if (c != '=')
            continue;
        size_t v = i + 1;
        while (v < html.size() && std::isspace(static_cast<unsigned char>(html[v])))
            ++v;
        if (v < html.size() && (html[v] == '"' || html[v] == '\'')) {
            size_t close = html.find(html[v], v + 1);
            if (close == std::string_view::npos)
                return html.size() - 1;
            i = close;
        } else {
            i = v - 1;
        }
    }
    return html.size() - 1;
}

std::string withFormEndsMarked(std::string_view html)
{
    static constexpr std::string_view kRawText[] = { "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes" };
    std::string out;
    out.reserve(html.size() + 256);
    size_t copied = 0;
    for (size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        if (html.substr(at, 4) == "<!--") {
            size_t end = html.find("-->", at + 4);
            if (end == std::string_view::npos)
                break;
            at = end + 2;
            continue;
        }
        if (startsWithTag(html, at, "</form")) {
            out.append(html.substr(copied, at - copied));
            out += "<!--";
            out += kFormEndMarker;
            out += "-->";
            copied = at;
            continue;
        }
        bool raw = false;
        for (std::string_view name : kRawText) {
            if (html.size() - at > name.size() && startsWithTag(html, at + 1, name)) {
                size_t close = findCaseless(html, "</" + std::string(name), at + 1 + name.size());
                at = close == std::string_view::npos ? html.size() - 1 : close;
                raw = true;
                break;
            }
        }
        if (!raw && at + 1 < html.size() && std::isalpha(static_cast<unsigned char>(html[at + 1])))
            at = startTagEnd(html, at);
    }
    out.append(html.substr(copied));
    return out;
}

// Cuts a page to the byte and tag budgets before the parser sees it: the
// parser's own work grows with the tags, and a page past them is no page a
// service of ours sends.
std::string_view withinBudget(std::string_view html)
{
    if (html.size() > DomDocument::kMaxPageBytes) {
        logWarning(kDomLog, "page larger than " + std::to_string(DomDocument::kMaxPageBytes) + " bytes: the rest is not read");
        html = html.substr(0, DomDocument::kMaxPageBytes);
    }
    size_t tags = 0;
    for (size_t i = 0; i + 1 < html.size(); ++i) {
        if (html[i] == '<' && std::isalpha(static_cast<unsigned char>(html[i + 1])) && ++tags > DomDocument::kMaxTags) {
            logWarning(kDomLog, "page has more than " + std::to_string(DomDocument::kMaxTags) + " tags: the rest is not read");
            return html.substr(0, i);
        }
    }
    return html;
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
        if ((forLayout && name == DomDocument::kNodeAttribute) || !validAttributeName(name))
            continue; // one the parser let through that would break the tag
        out += ' ';
        out += name;
        out += "=\"";
        out += escapeHTML(value, true);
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

const std::string* DomNode::attribute(std::string_view name) const
{
    for (auto& [key, value] : attributes)
        if (key == name)
            return &value;
    return nullptr;
}

std::string DomNode::attributeOr(std::string_view name, std::string_view fallback) const
{
    const std::string* value = attribute(name);
    return value ? *value : std::string(fallback);
}

int DomNode::depth() const
{
    int d = 0;
    for (const DomNode* p = parent; p; p = p->parent)
        ++d;
    return d;
}

StyleDeclarations parseStyleAttribute(std::string_view text)
{
    StyleDeclarations out;
    size_t from = 0;
    while (from < text.size()) {
        // A semicolon inside parentheses or quotes (a url(), a font name)
        // does not end the declaration.
        size_t end = from;
        int depth = 0;
        char quote = 0;
        for (; end < text.size(); ++end) {
            char c = text[end];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                depth = std::max(0, depth - 1);
            } else if (c == ';' && depth == 0) {
                break;
            }
        }
        std::string_view declaration = text.substr(from, end - from);
        from = end + 1;
        size_t colon = declaration.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string name = lowerCase(trimmed(declaration.substr(0, colon)));
        std::string_view value = trimmed(declaration.substr(colon + 1));
        if (name.empty() || value.empty())
            continue;
        auto same = std::find_if(out.begin(), out.end(), [&](auto& d) { return d.first == name; });
        if (same != out.end())
            same->second = value;
        else
            out.emplace_back(std::move(name), std::string(value));
    }
    return out;
}

std::string writeStyleAttribute(const StyleDeclarations& declarations)
{
    std::string out;
    for (auto& [name, value] : declarations) {
        if (!out.empty())
            out += ' ';
        out += name;
        out += ": ";
        out += value;
        out += ';';
    }
    return out;
}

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

DomDocument::DomDocument() { parse({}); }

DomDocument::~DomDocument() = default;

namespace {

size_t ownBytes(const DomNode& node)
{
    size_t bytes = node.text.size();
    for (auto& [name, value] : node.attributes)
        bytes += name.size() + value.size();
    return bytes;
}

}

bool DomDocument::roomFor(size_t adding, size_t dropping, std::string_view what)
{
    size_t after = (m_bytes > dropping ? m_bytes - dropping : 0) + adding;
    if (after <= kMaxBytes)
        return true;
    logWarning(kDomLog, "a script's " + std::string(what) + " would take the page past " + std::to_string(kMaxBytes / (1024 * 1024))
            + " MB of text and attributes: it is refused");
    return false;
}

DomNode* DomDocument::adopt(std::unique_ptr<DomNode> node, DomNode* parent)
{
    m_bytes += ownBytes(*node);
    node->id = m_nextId++;
    node->parent = parent;
    DomNode* raw = node.get();
    m_nodes[raw->id] = raw;
    if (parent)
        parent->children.push_back(std::move(node));
    else
        m_detached.push_back(std::move(node));
    return raw;
}

void DomDocument::forget(DomNode& node)
{
    if (m_nodes.erase(node.id))
        m_bytes -= std::min(m_bytes, ownBytes(node));
    for (auto& child : node.children)
        forget(*child);
}

void DomDocument::appendParsed(DomNode& parent, void* opaque, int depth, size_t& budget, bool& cut)
{
    auto* g = static_cast<GumboNode*>(opaque);
    if (depth > kMaxDepth || budget == 0) {
        cut = true;
        return;
    }
    auto node = std::make_unique<DomNode>();
    switch (g->type) {
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        const GumboElement& element = g->v.element;
        node->tag = gumboTagName(element);
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            auto* a = static_cast<GumboAttribute*>(element.attributes.data[i]);
            std::string name = lowerCase(a->name);
            if (name == kNodeAttribute)
                continue; // ours alone
            node->attributes.emplace_back(std::move(name), a->value);
        }
        --budget;
        DomNode* placed = adopt(std::move(node), &parent);
        for (unsigned i = 0; i < element.children.length; ++i)
            appendParsed(*placed, element.children.data[i], depth + 1, budget, cut);
        return;
    }
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
        node->kind = DomNode::Kind::Text;
        node->text = g->v.text.text;
        break;
    case GUMBO_NODE_COMMENT:
        if (g->v.text.text == kFormEndMarker)
            return;
        node->kind = DomNode::Kind::Comment;
        node->text = g->v.text.text;
        break;
    default:
        return;
    }
    --budget;
    adopt(std::move(node), &parent);
}

void DomDocument::parse(std::string_view html)
{
    m_nodes.clear();
    m_detached.clear();
    m_bytes = 0;
    m_html = nullptr;
    m_document = std::make_unique<DomNode>();
    m_document->tag = "#document";
    m_document->id = m_nextId++;
    m_nodes[m_document->id] = m_document.get();
    ++m_version;

    std::string marked = withFormEndsMarked(withinBudget(html));
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, marked.data(), marked.size());
    if (output) {
        size_t budget = kMaxNodes;
        bool cut = false;
        const GumboVector& top = output->document->v.document.children;
        for (unsigned i = 0; i < top.length; ++i)
            appendParsed(*m_document, top.data[i], 1, budget, cut);
        gumbo_destroy_output(&options, output);
        if (cut)
            logWarning(kDomLog, "page nested deeper than " + std::to_string(kMaxDepth) + " or longer than " + std::to_string(kMaxNodes)
                    + " nodes: the excess is not shown");
    }
    ensureSkeleton();
}

void DomDocument::ensureSkeleton()
{
    for (auto& child : m_document->children)
        if (child->is("html"))
            m_html = child.get();
    if (!m_html) {
        auto html = std::make_unique<DomNode>();
        html->tag = "html";
        m_html = adopt(std::move(html), m_document.get());
    }
    if (!head()) {
        auto node = std::make_unique<DomNode>();
        node->tag = "head";
        node->id = m_nextId++;
        node->parent = m_html;
        m_nodes[node->id] = node.get();
        m_html->children.insert(m_html->children.begin(), std::move(node));
    }
    if (!body()) {
        auto node = std::make_unique<DomNode>();
        node->tag = "body";
        adopt(std::move(node), m_html);
    }
}

DomNode* DomDocument::head() const
{
    if (m_html)
        for (auto& child : m_html->children)
            if (child->is("head"))
                return child.get();
    return nullptr;
}

DomNode* DomDocument::body() const
{
    if (m_html)
        for (auto& child : m_html->children)
            if (child->is("body") || child->is("frameset"))
                return child.get();
    return nullptr;
}

DomNode* DomDocument::node(uint32_t id) const
{
    auto it = m_nodes.find(id);
    return it == m_nodes.end() ? nullptr : it->second;
}

DomNode* DomDocument::elementById(std::string_view id) const
{
    if (id.empty())
        return nullptr;
    std::vector<DomNode*> stack { m_document.get() };
    while (!stack.empty()) {
        DomNode* n = stack.back();
        stack.pop_back();
        if (n->isElement()) {
            const std::string* value = n->attribute("id");
            if (value && *value == id)
                return n;
        }
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back(it->get());
    }
    return nullptr;
}

std::vector<DomNode*> DomDocument::elementsByTag(std::string_view tag) const
{
    std::vector<DomNode*> found;
    std::string wanted = lowerCase(tag);
    std::vector<DomNode*> stack { m_document.get() };
    while (!stack.empty()) {
        DomNode* n = stack.back();
        stack.pop_back();
        if (n->isElement() && (wanted == "*" || n->tag == wanted))
            found.push_back(n);
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back(it->get());
    }
    return found;
}

std::string DomDocument::title() const
{
    for (DomNode* n : elementsByTag("title")) {
        std::string text = textContent(*n);
        std::string out;
        bool space = false;
        for (char c : trimmed(text)) {
            if (std::isspace(static_cast<unsigned char>(c))) {
                space = true;
                continue;
            }
            if (space)
                out += ' ';
            space = false;
            out += c;
        }
        return out;
    }
    return {};
}

std::string DomDocument::innerHTML(const DomNode& node) const
{
    std::string out;
    serializeChildren(node, out, false);
    return out;
}

void DomDocument::setInnerHTML(DomNode& node, std::string_view html)
{
    if (!node.isElement() || !roomFor(html.size(), textContent(node).size(), "innerHTML"))
        return;
    for (auto& child : node.children)
        forget(*child);
    node.children.clear();
    ++m_version;
    if (html.empty())
        return;
    std::string marked = withFormEndsMarked(withinBudget(html));
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    options.fragment_context = GUMBO_TAG_DIV;
    GumboOutput* output = gumbo_parse_with_options(&options, marked.data(), marked.size());
    if (!output)
        return;
    size_t budget = m_nodes.size() < kMaxNodes ? kMaxNodes - m_nodes.size() : 0;
    bool cut = false;
    const GumboVector& children = output->root->v.element.children;
    int depth = node.depth() + 1;
    for (unsigned i = 0; i < children.length; ++i)
        appendParsed(node, children.data[i], depth, budget, cut);
    gumbo_destroy_output(&options, output);
    if (cut)
        logWarning(kDomLog, "innerHTML nested too deep or too long: the excess is not shown");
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
    while (!shown.out.empty() && shown.out.back() == '\n')
        shown.out.pop_back();
    size_t start = 0;
    while (start < shown.out.size() && shown.out[start] == '\n')
        ++start;
    return shown.out.substr(start);
}

void DomDocument::setTextContent(DomNode& node, std::string_view text)
{
    if (!roomFor(text.size(), node.kind == DomNode::Kind::Element ? 0 : node.text.size(), "text"))
        return;
    if (node.kind != DomNode::Kind::Element) {
        m_bytes = m_bytes - std::min(m_bytes, node.text.size()) + text.size();
        node.text = text;
        ++m_version;
        return;
    }
    for (auto& child : node.children)
        forget(*child);
    node.children.clear();
    ++m_version;
    if (text.empty())
        return;
    auto child = std::make_unique<DomNode>();
    child->kind = DomNode::Kind::Text;
    child->text = text;
    adopt(std::move(child), &node);
}

void DomDocument::setAttribute(DomNode& node, std::string_view name, std::string_view value)
{
    std::string key = lowerCase(name);
    if (!node.isElement() || !validAttributeName(key) || key == kNodeAttribute)
        return;
    auto same = std::find_if(node.attributes.begin(), node.attributes.end(), [&](auto& a) { return a.first == key; });
    size_t old = same == node.attributes.end() ? 0 : key.size() + same->second.size();
    if (!roomFor(key.size() + value.size(), old, "attribute"))
        return;
    bool counted = m_nodes.count(node.id) > 0;
    if (counted)
        m_bytes = m_bytes - std::min(m_bytes, old) + key.size() + value.size();
    ++m_version;
    if (same != node.attributes.end())
        same->second = value;
    else
        node.attributes.emplace_back(std::move(key), std::string(value));
}

void DomDocument::removeAttribute(DomNode& node, std::string_view name)
{
    std::string key = lowerCase(name);
    size_t dropped = 0;
    for (auto& [k, v] : node.attributes)
        if (k == key)
            dropped += k.size() + v.size();
    auto it = std::remove_if(node.attributes.begin(), node.attributes.end(), [&](auto& a) { return a.first == key; });
    if (it != node.attributes.end()) {
        if (m_nodes.count(node.id))
            m_bytes -= std::min(m_bytes, dropped);
        node.attributes.erase(it, node.attributes.end());
        ++m_version;
    }
}

std::string DomDocument::styleProperty(const DomNode& node, std::string_view property) const
{
    const std::string* style = node.attribute("style");
    if (!style)
        return {};
    std::string key = lowerCase(property);
    for (auto& [name, value] : parseStyleAttribute(*style))
        if (name == key)
            return value;
    return {};
}

void DomDocument::setStyleProperty(DomNode& node, std::string_view property, std::string_view value)
{
    if (!node.isElement())
        return;
    std::string key = lowerCase(trimmed(property));
    if (key.empty())
        return;
    StyleDeclarations declarations = parseStyleAttribute(node.attributeOr("style"));
    auto same = std::find_if(declarations.begin(), declarations.end(), [&](auto& d) { return d.first == key; });
    std::string_view v = trimmed(value);
    // A value may not end the declaration or open another one.
    std::string clean;
    for (char c : v)
        if (c != ';' && c != '{' && c != '}')
            clean += c;
    if (clean.empty()) {
        if (same != declarations.end())
            declarations.erase(same);
    } else if (same != declarations.end()) {
        same->second = clean;
    } else {
        declarations.emplace_back(key, clean);
    }
    setAttribute(node, "style", writeStyleAttribute(declarations));
}

DomNode* DomDocument::createElement(std::string_view tag)
{
    std::string name = lowerCase(trimmed(tag));
    if (name.empty() || m_nodes.size() >= kMaxNodes)
        return nullptr;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-')
            return nullptr;
    auto node = std::make_unique<DomNode>();
    node->tag = std::move(name);
    return adopt(std::move(node), nullptr);
}

std::unique_ptr<DomNode> DomDocument::detach(DomNode& node)
{
    if (node.parent) {
        auto& siblings = node.parent->children;
        auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == &node; });
        if (it == siblings.end())
            return nullptr;
        std::unique_ptr<DomNode> owned = std::move(*it);
        siblings.erase(it);
        owned->parent = nullptr;
        return owned;
    }
    auto it = std::find_if(m_detached.begin(), m_detached.end(), [&](auto& c) { return c.get() == &node; });
    if (it == m_detached.end())
        return nullptr;
    std::unique_ptr<DomNode> owned = std::move(*it);
    m_detached.erase(it);
    return owned;
}

bool DomDocument::appendChild(DomNode& parent, DomNode& child)
{
    if (!parent.isElement() || &parent == &child || &child == m_document.get() || &child == m_html)
        return false;
    for (DomNode* p = &parent; p; p = p->parent)
        if (p == &child)
            return false; // would hang the child under itself
    if (parent.depth() >= kMaxDepth)
        return false;
    std::unique_ptr<DomNode> owned = detach(child);
    if (!owned)
        return false;
    owned->parent = &parent;
    parent.children.push_back(std::move(owned));
    ++m_version;
    return true;
}

bool DomDocument::removeChild(DomNode& parent, DomNode& child)
{
    if (child.parent != &parent || &child == m_html)
        return false;
    std::unique_ptr<DomNode> owned = detach(child);
    if (!owned)
        return false;
    m_detached.push_back(std::move(owned));
    ++m_version;
    return true;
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
