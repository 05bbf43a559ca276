// Reading pages into the document tree with gumbo, as a browser reads
// them, within the byte, tag, depth and node budgets; text that ends a form
// kept inside it.
#include "platform/ui/web/WebDom.h"
#include "platform/ui/web/WebDomParts.h"

#include "platform/foundation/Log.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace murrex::platform::ui::web {

namespace {

// gumbo has no name for tags it does not know, so theirs is cut out of the source text and
// lowered: "<My-Card a=b>" gives "my-card". That text lies in the buffer that was parsed, which
// must therefore still exist.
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

// Only the page's side is lowered, so name must be given in lower case, and at must not lie past
// the end. The character after the name has to end it: "</form>" matches "</form", "</format>"
// does not. The end of the page counts as an ending too.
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

// Hops from one '<' to the next, so the needle has to begin with '<'.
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
        // A quote opens a value only right after an equals sign and optional blanks; elsewhere in
        // the tag it is passed over like any other character.
        if (c != '=')
            continue;
        size_t v = i + 1;
        while (v < html.size() && std::isspace(static_cast<unsigned char>(html[v])))
            ++v;
        if (v < html.size() && (html[v] == '"' || html[v] == '\'')) {
            size_t close = html.find(html[v], v + 1);
            // With the quote never closed the rest of the page belongs to this tag; returning the
            // last byte ends the caller's search.
            if (close == std::string_view::npos)
                return html.size() - 1;
            i = close;
        } else {
            // Steps back one so that the loop's increment lands on the value itself: in "<a x= >"
            // v is 6, i becomes 5, and the next round finds the '>' at 6.
            i = v - 1;
        }
    }
    return html.size() - 1;
}

// Copies the page in stretches and puts a marker comment before each form end outside comments,
// raw text and tags: "<form>a</form>" becomes "<form>a<!--mx:form-end--></form>". appendParsed
// drops the markers again.
std::string withFormEndsMarked(std::string_view html)
{
    static constexpr std::string_view kRawText[] = { "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes" };
    std::string out;
    // A marker comment takes 18 bytes, so the extra 256 hold 14 of them before the string has to
    // grow.
    out.reserve(html.size() + 256);
    size_t copied = 0;
    for (size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        if (html.substr(at, 4) == "<!--") {
            size_t end = html.find("-->", at + 4);
            // An unclosed comment swallows the rest of the page, which is then copied unchanged
            // after the loop.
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
            // The end tag itself is not copied yet; it goes out with the next stretch, behind its
            // marker.
            copied = at;
            continue;
        }
        bool raw = false;
        for (std::string_view name : kRawText) {
            // The size test keeps at + 1 within the page, which startsWithTag needs for its
            // unsigned subtraction.
            if (html.size() - at > name.size() && startsWithTag(html, at + 1, name)) {
                size_t close = findCaseless(html, "</" + std::string(name), at + 1 + name.size());
                // Goes on from the closing tag, or from the last byte when there is none, so that
                // "</form" inside a script gets no marker.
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
        // Counts a '<' followed by a letter, so end tags are free but such text in scripts and
        // comments counts. The cut falls just before start tag 30001, which leaves no half-read
        // tag behind.
        if (html[i] == '<' && std::isalpha(static_cast<unsigned char>(html[i + 1])) && ++tags > DomDocument::kMaxTags) {
            logWarning(kDomLog, "page has more than " + std::to_string(DomDocument::kMaxTags) + " tags: the rest is not read");
            return html.substr(0, i);
        }
    }
    return html;
}

}

// Copies one gumbo node and its subtree into our tree. Each element is adopted before its
// children, so ids rise in document order. The budget is shared by the whole walk through the
// reference, and cut stays set so that the caller logs once rather than for each node left out.
void DomDocument::appendParsed(DomNode& parent, void* opaque, int depth, size_t& budget, bool& cut)
{
    auto* g = static_cast<GumboNode*>(opaque);
    // The depth limit also bounds this function's own recursion.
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
            // Name and value are copied, so the tree does not depend on gumbo's output, which the
            // caller destroys.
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
        // Compares contents, since one side is a string_view. The marker returns before the budget
        // is charged, so it costs the page nothing.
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

// Replaces the whole tree, so DomNode pointers taken earlier become invalid. m_nextId runs on
// instead of starting over, so an id from the previous page finds no node rather than a wrong one.
void DomDocument::parse(std::string_view html)
{
    m_nodes.clear();
    m_detached.clear();
    m_bytes = 0;
    m_html = nullptr;
    // Set up by hand because adopt would file a node without a parent under m_detached.
    m_document = std::make_unique<DomNode>();
    m_document->tag = "#document";
    m_document->id = m_nextId++;
    m_nodes[m_document->id] = m_document.get();
    ++m_version;

    // The budgets apply to the page as it came, before markers are added. The marked string has to
    // outlive the gumbo output, whose tag names point into it.
    std::string marked = withFormEndsMarked(withinBudget(html));
    GumboOptions options = kGumboDefaultOptions;
    // Keeps gumbo from collecting parse errors, which nothing here reads.
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, marked.data(), marked.size());
    if (output) {
        size_t budget = kMaxNodes;
        bool cut = false;
        const GumboVector& top = output->document->v.document.children;
        // Top nodes start at depth 1, in step with DomNode::depth(), where the document is 0.
        for (unsigned i = 0; i < top.length; ++i)
            appendParsed(*m_document, top.data[i], 1, budget, cut);
        gumbo_destroy_output(&options, output);
        if (cut)
            logWarning(kDomLog, "page nested deeper than " + std::to_string(kMaxDepth) + " or longer than " + std::to_string(kMaxNodes)
                    + " nodes: the excess is not shown");
    }
    // Runs even when gumbo gave no output, so html, head and body exist in any case.
    ensureSkeleton();
}

// Fills in what the budgets or a failed parse left out. The order matters: head() and body() look
// under m_html, so that is settled first.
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
        // Entered by hand because adopt appends, and head has to come before whatever html already
        // holds. An empty element adds no bytes, so m_bytes needs no change.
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

// Replaces the children with parsed markup. The old ones are destroyed before html is read, so
// html must not be a view into their text. A refusal by roomFor comes earlier and leaves them in
// place.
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
    // The markup is read as if it stood inside a div, whatever node's own tag is.
    options.fragment_context = GUMBO_TAG_DIV;
    GumboOutput* output = gumbo_parse_with_options(&options, marked.data(), marked.size());
    if (!output)
        return;
    // Taken after the old children were forgotten, so their places are free again: with 59990
    // nodes left, 10 more fit. Detached nodes count as well.
    size_t budget = m_nodes.size() < kMaxNodes ? kMaxNodes - m_nodes.size() : 0;
    bool cut = false;
    // For a fragment gumbo returns a root element of its own; its children are the parsed nodes,
    // and the root is left behind.
    const GumboVector& children = output->root->v.element.children;
    // Continues from where node stands, so repeated nesting through innerHTML meets the same depth
    // limit as a page. In a detached tree the count starts at that tree's top.
    int depth = node.depth() + 1;
    for (unsigned i = 0; i < children.length; ++i)
        appendParsed(node, children.data[i], depth, budget, cut);
    gumbo_destroy_output(&options, output);
    if (cut)
        logWarning(kDomLog, "innerHTML nested too deep or too long: the excess is not shown");
}

}
