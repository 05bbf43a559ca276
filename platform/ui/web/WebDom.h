// The page's document tree: what page scripts read and change, and what the
// layout engine is given (as HTML written back out) after every change.
//
// HTML is read as a browser reads it (gumbo, the HTML5 parsing rules), so
// broken markup gives the same tree a browser would build. Reading is held
// to budgets: bytes, tags and nesting depth past them are cut off with a
// log line, never a crash.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace murrex::platform::ui::web {

struct DomNode {
    enum class Kind { Element, Text, Comment };

    Kind kind { Kind::Element };
    std::string tag; // lower case, elements only
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text; // text and comments only
    DomNode* parent { nullptr };
    std::vector<std::unique_ptr<DomNode>> children;
    uint32_t id { 0 };

    bool isElement() const { return kind == Kind::Element; }
    bool is(std::string_view name) const { return kind == Kind::Element && tag == name; }
    const std::string* attribute(std::string_view name) const;
    std::string attributeOr(std::string_view name, std::string_view fallback = {}) const;
    int depth() const;
};

// Declarations of one inline style attribute, in order ("color: red; ...").
using StyleDeclarations = std::vector<std::pair<std::string, std::string>>;
StyleDeclarations parseStyleAttribute(std::string_view text);
std::string writeStyleAttribute(const StyleDeclarations& declarations);

class DomDocument {
public:
    static constexpr size_t kMaxPageBytes = 2 * 1024 * 1024;
    static constexpr size_t kMaxTags = 30000;
    static constexpr int kMaxDepth = 160;
    static constexpr size_t kMaxNodes = 60000;
    // Text and attributes the tree may hold at once; scripts' writes past it are refused.
    static constexpr size_t kMaxBytes = 16 * 1024 * 1024;

    DomDocument();
    ~DomDocument();
    DomDocument(const DomDocument&) = delete;
    DomDocument& operator=(const DomDocument&) = delete;

    // Builds the tree from a whole page; always leaves html, head and body.
    void parse(std::string_view html);

    DomNode* documentElement() const { return m_html; }
    DomNode* head() const;
    DomNode* body() const;
    DomNode* node(uint32_t id) const;
    DomNode* elementById(std::string_view id) const;
    std::vector<DomNode*> elementsByTag(std::string_view tag) const;
    std::string title() const;
    size_t nodeCount() const { return m_nodes.size(); }

    // Script-facing reads and writes. Every write bumps version().
    std::string innerHTML(const DomNode& node) const;
    void setInnerHTML(DomNode& node, std::string_view html);
    std::string textContent(const DomNode& node) const;
    // The text as shown: blocks and <br> on lines of their own, runs of
    // white space as one blank; scripts and styles left out.
    std::string innerText(const DomNode& node) const;
    void setTextContent(DomNode& node, std::string_view text);
    void setAttribute(DomNode& node, std::string_view name, std::string_view value);
    void removeAttribute(DomNode& node, std::string_view name);
    std::string styleProperty(const DomNode& node, std::string_view property) const;
    void setStyleProperty(DomNode& node, std::string_view property, std::string_view value);
    DomNode* createElement(std::string_view tag);
    // Moves child (a node of this document, detached or not) under parent.
    bool appendChild(DomNode& parent, DomNode& child);
    bool removeChild(DomNode& parent, DomNode& child);

    // The tree as HTML for the layout engine: every element carries its id
    // in "data-mx-node"; scripts and what is never shown are left out.
    // `extra` adds declarations to the inline style of the nodes it names
    // (the layout's own corrections).
    using StyleOverrides = std::unordered_map<uint32_t, std::string>;
    std::string layoutHTML(const StyleOverrides* extra = nullptr) const;
    static constexpr const char* kNodeAttribute = "data-mx-node";

    uint64_t version() const { return m_version; }
    size_t bytes() const { return m_bytes; }

private:
    DomNode* adopt(std::unique_ptr<DomNode> node, DomNode* parent);
    void forget(DomNode& node);
    bool roomFor(size_t adding, size_t dropping, std::string_view what);
    void appendParsed(DomNode& parent, void* gumboNode, int depth, size_t& budget, bool& cut);
    std::unique_ptr<DomNode> detach(DomNode& node);
    void ensureSkeleton();

    std::unique_ptr<DomNode> m_document;
    std::vector<std::unique_ptr<DomNode>> m_detached; // made by scripts, not yet placed
    DomNode* m_html { nullptr };
    std::unordered_map<uint32_t, DomNode*> m_nodes;
    uint32_t m_nextId { 1 };
    uint64_t m_version { 0 };
    size_t m_bytes { 0 }; // text and attributes of the nodes in m_nodes
};

// Escapes text for an HTML text node or a quoted attribute value.
std::string escapeHTML(std::string_view text, bool attribute);

}
