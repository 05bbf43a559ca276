// The document tree: its nodes and ids, the budget of text and attributes
// it holds, and what scripts read and change. Reading pages is in
// WebDomParse.cpp, writing the tree out as HTML and text in WebDomText.cpp.
#include "platform/ui/web/WebDom.h"
#include "platform/ui/web/WebDomParts.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace murrex::platform::ui::web {

// Refuses bytes that would break an attribute name once it is written out as HTML: controls and
// blanks up to 0x20, DEL, quotes, angle brackets, slash and equals sign. "data-x" passes, "a=b"
// and the empty name do not, and bytes above 0x7f are let through.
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

std::string lowerCase(std::string_view s)
{
    // Works byte by byte on a copy; the cast to unsigned char is needed because std::tolower is
    // undefined for negative char values.
    std::string out(s);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

namespace {

// Returns a view into the caller's text, so that text must outlive the result.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

}

// Compares names exactly. Parsed attributes and those set through setAttribute are stored in lower
// case, so callers pass lower case. The pointer holds until the node's attributes next change.
const std::string* DomNode::attribute(std::string_view name) const
{
    for (auto& [key, value] : attributes)
        if (key == name)
            return &value;
    return nullptr;
}

std::string DomNode::attributeOr(std::string_view name, std::string_view fallback) const
{
    // An attribute that is present but empty gives the empty string, not the fallback.
    const std::string* value = attribute(name);
    return value ? *value : std::string(fallback);
}

// Counts parents: the document node is at 0, html at 1, and the top of a detached tree at 0 again.
int DomNode::depth() const
{
    int d = 0;
    for (const DomNode* p = parent; p; p = p->parent)
        ++d;
    return d;
}

// Splits at top-level semicolons, then at the first colon, so "background: url(a:b)" keeps its
// second colon. "color: red; background: url(a;b); COLOR: blue" gives color blue, then background
// url(a;b): a repeated name takes the later value but keeps its first place.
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
            // Inside quotes nothing but the matching quote counts, so neither a parenthesis nor a
            // semicolon in a font name changes the state. An unclosed quote runs to the end of the
            // text.
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                // Held at zero so that a stray closing parenthesis does not keep later semicolons
                // from ending their declarations.
                depth = std::max(0, depth - 1);
            } else if (c == ';' && depth == 0) {
                break;
            }
        }
        std::string_view declaration = text.substr(from, end - from);
        // May step one past the end after the last declaration; the outer loop then stops.
        from = end + 1;
        size_t colon = declaration.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string name = lowerCase(trimmed(declaration.substr(0, colon)));
        std::string_view value = trimmed(declaration.substr(colon + 1));
        // Half-written declarations such as "color:" are dropped, as are pieces without a colon.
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

// The inverse of parseStyleAttribute: color red and top 0 become "color: red; top: 0;".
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

// Parsing an empty page builds html, head and body at once, so documentElement() is set from the
// start.
DomDocument::DomDocument() { parse({}); }

DomDocument::~DomDocument() = default;

namespace {

// Counts the node itself and not its children, since adopt and forget account for each node
// separately.
size_t ownBytes(const DomNode& node)
{
    size_t bytes = node.text.size();
    for (auto& [name, value] : node.attributes)
        bytes += name.size() + value.size();
    return bytes;
}

}

// Asks whether a change fits in kMaxBytes without booking it; the caller adjusts m_bytes
// afterwards. With 100 bytes held, dropping 30 and adding 50 is tested as 120. The subtraction
// stops at zero because size_t would wrap.
bool DomDocument::roomFor(size_t adding, size_t dropping, std::string_view what)
{
    size_t after = (m_bytes > dropping ? m_bytes - dropping : 0) + adding;
    if (after <= kMaxBytes)
        return true;
    logWarning(kDomLog, "a script's " + std::string(what) + " would take the page past " + std::to_string(kMaxBytes / (1024 * 1024))
            + " MB of text and attributes: it is refused");
    return false;
}

// Enters a node into the id index and the byte count and hands it to its parent, or to m_detached
// without one. Children already inside the node would be neither indexed nor counted, so each is
// adopted by itself. The returned pointer stays good because moving a unique_ptr does not move the
// node.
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

// Takes a whole subtree out of the index and the byte count but frees nothing. It reads the nodes,
// so callers run it before they clear the children; otherwise m_nodes would keep dangling
// pointers.
void DomDocument::forget(DomNode& node)
{
    // Bytes are given back only when the id was still indexed, so a node forgotten twice is not
    // subtracted twice.
    if (m_nodes.erase(node.id))
        m_bytes -= std::min(m_bytes, ownBytes(node));
    for (auto& child : node.children)
        forget(*child);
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

// Finds detached nodes too, as they stay in the index; elementById and elementsByTag walk from the
// document and do not see them.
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
        // Children are pushed last to first so that they are popped in document order; with
        // duplicate ids the first in the page wins.
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back(it->get());
    }
    return nullptr;
}

std::vector<DomNode*> DomDocument::elementsByTag(std::string_view tag) const
{
    std::vector<DomNode*> found;
    // "*" matches every element, including the "#document" node the walk starts from.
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

// Uses the first title in document order, even when it is empty, and joins runs of white space: "
// A \n B " becomes "A B".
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
            // The blank is written when the next visible character arrives, so a run of any length
            // yields one.
            if (space)
                out += ' ';
            space = false;
            out += c;
        }
        return out;
    }
    return {};
}

void DomDocument::setTextContent(DomNode& node, std::string_view text)
{
    // Checked before anything changes, so a refused write leaves the node as it was.
    if (!roomFor(text.size(), node.kind == DomNode::Kind::Element ? 0 : node.text.size(), "text"))
        return;
    if (node.kind != DomNode::Kind::Element) {
        // The node stays indexed here, so its count is corrected in place, without forget and
        // adopt.
        m_bytes = m_bytes - std::min(m_bytes, node.text.size()) + text.size();
        node.text = text;
        ++m_version;
        return;
    }
    // The old children are destroyed before text is copied below, so text must not be a view into
    // one of them.
    for (auto& child : node.children)
        forget(*child);
    node.children.clear();
    ++m_version;
    // Empty text leaves the element without children instead of adding an empty text node.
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
    // kNodeAttribute is reserved for the ids layoutHTML writes; a script that set it could pass
    // one node off as another.
    if (!node.isElement() || !validAttributeName(key) || key == kNodeAttribute)
        return;
    auto same = std::find_if(node.attributes.begin(), node.attributes.end(), [&](auto& a) { return a.first == key; });
    // Name and value are both counted: changing class from "a" to "bcd" drops 5 + 1 bytes and adds
    // 5 + 3, so m_bytes grows by 2.
    size_t old = same == node.attributes.end() ? 0 : key.size() + same->second.size();
    if (!roomFor(key.size() + value.size(), old, "attribute"))
        return;
    // m_bytes covers indexed nodes alone, so a node outside m_nodes is changed without touching
    // the count.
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
    // Summed before std::remove_if, which leaves the entries behind its result with unspecified
    // contents.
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
    // The attribute is parsed again on each call; there is no cached form to keep in step with it.
    for (auto& [name, value] : parseStyleAttribute(*style))
        if (name == key)
            return value;
    return {};
}

// Reads the style attribute, changes one declaration and writes the whole back through
// setAttribute, which does the budget check and the version bump. An empty value removes the
// property; taking out the last one leaves an empty style attribute.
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
    // "red; top: 0" becomes "red top: 0" and stays one declaration. A value made up of these
    // characters alone ends up empty and so removes the property.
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

// The new element waits in m_detached until appendChild places it. Null comes back at the node
// limit and for names with anything but letters, digits and hyphens: "my-card" passes, "a b" does
// not.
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

// Hands over ownership but leaves m_nodes, m_bytes and m_version alone, since a moved node still
// belongs to the document. The caller must store the result: letting it go would free a node the
// index still points to. Null means no owner was found, as for the document node.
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

// Every refusal comes before the move takes effect, so a failed call leaves the tree unchanged. A
// child already under this parent moves to the end.
bool DomDocument::appendChild(DomNode& parent, DomNode& child)
{
    if (!parent.isElement() || &parent == &child || &child == m_document.get() || &child == m_html)
        return false;
    // A node owned by its own descendant would form a cycle of unique_ptrs cut off from the tree.
    for (DomNode* p = &parent; p; p = p->parent)
        if (p == &child)
            return false; // would hang the child under itself
    // A parent at depth 159 may still take a child, which lands at 160, the deepest level the
    // parser accepts as well.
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
    // The html element must stay in place because m_html, head() and body() all hang on it.
    if (child.parent != &parent || &child == m_html)
        return false;
    std::unique_ptr<DomNode> owned = detach(child);
    if (!owned)
        return false;
    // The removed subtree lives on in m_detached, so scripts can place it again; its nodes and
    // bytes still count towards the limits.
    m_detached.push_back(std::move(owned));
    ++m_version;
    return true;
}

}
