// A page: its tree, its layout through litehtml (with the margins litehtml
// loses written out), drawing, and the boxes and elements at points that
// scripts and taps ask for. Addresses, resources, scripts and taps are in
// WebPageAddresses.cpp, WebPageResources.cpp, WebPageScripts.cpp and
// WebPageTaps.cpp.
#include "platform/ui/web/WebPage.h"
#include "platform/ui/web/WebPageParts.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

namespace murrex::platform::ui::web {

// What every element looks like before the page's own styles: the usual
// defaults of a browser, written for a phone-sized page.
extern const char* const kUserAgentStyles = R"CSS(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3, h4, h5, h6, noframes, ol, p, ul,
center, dir, hr, menu, pre, header, footer, nav, section, article, aside, main, figure, figcaption, details, summary, legend { display: block; }
head, script, style, title, meta, link, base, template, noscript, datalist, param, [hidden], area, map { display: none; }
html { color: black; }
body { margin: 8px; line-height: 1.2; }
p, dl, blockquote, figure, menu, dir { margin: 1em 0; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
h1 { font-size: 2em; margin: 0.67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: 0.83em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: 1em 0; font-weight: bold; }
h4 { margin: 1.33em 0; font-weight: bold; }
h5 { font-size: 0.83em; margin: 1.67em 0; font-weight: bold; }
h6 { font-size: 0.67em; margin: 2.33em 0; font-weight: bold; }
b, strong, th { font-weight: bold; }
i, em, cite, var, dfn, address { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
big { font-size: larger; }
small, sub, sup { font-size: smaller; }
sub { vertical-align: sub; }
sup { vertical-align: super; }
pre, tt, code, kbd, samp { white-space: pre; }
pre { margin: 1em 0; white-space: pre; }
center { text-align: center; }
hr { border: 1px inset #c0c0c0; margin: 0.5em 0; height: 0; }
a:link, a { color: #0645ad; text-decoration: underline; }
ul, ol, menu, dir { padding-left: 40px; }
ul { list-style-type: disc; margin: 1em 0; }
ol { list-style-type: decimal; margin: 1em 0; }
ul ul, ol ul { list-style-type: circle; margin: 0; }
ol ol, ul ol { margin: 0; }
li { display: list-item; }
dd { margin-left: 40px; }
img { display: inline-block; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; }
caption { display: table-caption; text-align: center; }
col { display: table-column; }
colgroup { display: table-column-group; }
table[border] td, table[border] th { border: 1px solid #808080; }
table[border] { border: 1px outset #808080; }
input, select, button, textarea { display: inline-block; border: 1px solid #a0a0a0; padding: 2px 4px; min-height: 1em; }
input[type="hidden"] { display: none; }
input { white-space: pre; overflow: hidden; vertical-align: middle; }
input[type="text"], input[type="password"], input[type="search"], input[type="email"], input[type="tel"], input[type="url"],
input[type="number"] { width: 150px; }
input[type="checkbox"], input[type="radio"] { border: none; padding: 0 2px; }
button, input[type="submit"], input[type="button"], input[type="reset"] { background-color: #efefef; border-radius: 4px; padding: 4px 10px; }
textarea { white-space: pre-wrap; min-width: 10em; min-height: 3em; }
)CSS";
// The container and the script side are handed this page while it is still being constructed. The
// default styles go into the context once, and build() passes that same context for each new
// document, so a new layout need not load them again.
WebPage::WebPage(WebPageHost host, std::string url)
    : m_host(std::move(host))
    , m_url(std::move(url))
    , m_container(*this)
    , m_script(*this)
{
    m_context.load_master_stylesheet(kUserAgentStyles);
}

WebPage::~WebPage()
{
    m_timers.clear();
    m_doc.reset(); // before the container it draws through
}

void WebPage::load(std::string_view html)
{
    m_dom.parse(html);
    m_baseURL.clear();
    // The first base element with an href decides, and it is applied before the link addresses
    // below are resolved.
    for (DomNode* base : m_dom.elementsByTag("base")) {
        if (const std::string* href = base->attribute("href")) {
            setBaseURL(*href);
            break;
        }
    }
    for (DomNode* link : m_dom.elementsByTag("link")) {
        std::string rel = link->attributeOr("rel");
        for (char& c : rel)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (rel.find("stylesheet") == std::string::npos)
            continue;
        std::string url = resolve(link->attributeOr("href"), {});
        if (!url.empty())
            styleSheet(url);
    }
    // Scripts are queued by node id rather than by pointer, and run only after the style sheets
    // above have been asked for.
    for (DomNode* script : m_dom.elementsByTag("script"))
        m_scripts.push_back(script->id);
    runScripts();
}

// Finds the smallest visible box whose element shows the text. A subtree is entered only if its
// own innerText contains the text, so text split between two children ends at their parent. An
// element without a usable box is passed over, but its children are still tried.
std::optional<Rect> WebPage::boxOfText(std::string_view text)
{
    layout();
    DomNode* body = m_dom.body();
    if (!body || text.empty())
        return std::nullopt;
    std::optional<Rect> best;
    std::vector<DomNode*> stack { body };
    while (!stack.empty()) {
        DomNode* n = stack.back();
        stack.pop_back();
        if (!n->isElement() || m_dom.innerText(*n).find(text) == std::string::npos)
            continue;
        if (auto box = boxOf(n->id); box && box->width() > 0 && box->height() > 0)
            if (!best || box->width() * box->height() <= best->width() * best->height())
                best = box;
        for (auto& c : n->children)
            stack.push_back(c.get());
    }
    return best;
}

std::string WebPage::text() const
{
    DomNode* body = m_dom.body();
    return body ? m_dom.innerText(*body) : std::string();
}

std::vector<std::string> WebPage::links() const
{
    std::vector<std::string> out;
    for (DomNode* a : m_dom.elementsByTag("a"))
        if (const std::string* href = a->attribute("href"))
            out.push_back(linkTarget(*href));
    return out;
}

// The view in page units: a view 800 high at scale 0.5 shows 1600 units of the page. The scale is
// the one the last layout() left, as nothing is laid out here.
Size WebPage::viewport() const { return { double(layoutWidth()), m_view.height / (m_scale > 0 ? m_scale : 1) }; }

// A page that says nothing of its viewport was made for a desktop: a phone
// lays it out as wide as a desktop window and shows it scaled to fit.
constexpr int kDesktopWidth = 980;

// Three cases come from viewportWidth(): no viewport tag gives the desktop width, 0 gives the
// view's own width, and a positive number is taken as it is. The view's width is rounded and kept
// at 1 or more.
int WebPage::layoutWidth() const
{
    int view = std::max(1, int(std::lround(m_view.width)));
    std::optional<int> asked = viewportWidth();
    if (!asked)
        return kDesktopWidth;
    return *asked > 0 ? *asked : view;
}

// No value means that the head has no viewport tag; 0 means there is one, but without a usable
// fixed width. layout() also relies on this difference, since a page without the tag is scaled to
// fit. Only direct children of the head are looked at, and the first viewport tag decides.
std::optional<int> WebPage::viewportWidth() const
{
    DomNode* head = m_dom.head();
    if (!head)
        return std::nullopt;
    for (auto& child : head->children) {
        if (!child->is("meta") || child->attributeOr("name") != "viewport")
            continue;
        // "width=device-width, initial-scale=1" or "width=640"
        std::string content = child->attributeOr("content");
        for (char& c : content)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        size_t at = content.find("width");
        // Steps over a "width" that is the tail of a longer word, such as the one in
        // "device-width", to find the key itself.
        while (at != std::string::npos && at > 0 && content[at - 1] == '-')
            at = content.find("width", at + 1);
        if (at == std::string::npos)
            return 0;
        size_t eq = content.find('=', at);
        if (eq == std::string::npos)
            return 0;
        std::string value;
        for (size_t i = eq + 1; i < content.size() && content[i] != ',' && content[i] != ';'; ++i)
            if (!std::isspace(static_cast<unsigned char>(content[i])))
                value += content[i];
        if (value == "device-width" || value.empty())
            return 0;
        int width = std::atoi(value.c_str());
        // Fixed widths are held to 100 to 2000: "width=50" lays out at 100. Text that is no number
        // makes atoi return 0, which falls back to the view's width.
        return width > 0 ? std::clamp(width, 100, 2000) : 0;
    }
    return std::nullopt;
}

// A size without a positive width is ignored and the last good one stays, while the scaling choice
// is always taken. Nothing is laid out here; the next layout() notices a changed width by itself.
void WebPage::setViewport(Size view, bool scalesToFit)
{
    if (view.width > 0 && view.height >= 0)
        m_view = view;
    m_scalesToFit = scalesToFit;
}

namespace {

bool flowsInBlocks(const litehtml::element& el)
{
    auto d = el.get_display();
    return d == litehtml::display_block || d == litehtml::display_list_item;
}

// The element whose box comes first in a block's flow, if it is a block:
// blank text, floats and positioned elements take no place in it.
litehtml::element::ptr firstBlockChild(const litehtml::element& parent)
{
    for (size_t i = 0, n = parent.get_children_count(); i < n; ++i) {
        litehtml::element::ptr c = parent.get_child(int(i));
        if (!c || c->is_white_space() || c->get_display() == litehtml::display_none || !c->in_normal_flow()
            || c->get_float() != litehtml::float_none)
            continue;
        // Inline content ahead of the first block separates the two margins, so the search stops
        // there instead of going on to a later block.
        return c->is_inline_box() ? nullptr : c;
    }
    return nullptr;
}

// Returns 0 for an element that carries no node id, and lostMargins() leaves such elements out
// because no override could be addressed to them.
uint32_t nodeIdOf(const litehtml::element& el)
{
    const char* id = el.get_attr(DomDocument::kNodeAttribute);
    return id ? uint32_t(std::strtoul(id, nullptr, 10)) : 0;
}

}

// A block without a top border or padding shares its top margin with its
// first child's, and the larger one stands above the block (and above the
// block's own first ancestor it shares with, and so on up). litehtml gets
// two cases wrong: a first child with a border or padding of its own loses
// its margin altogether, and a block whose margin grew this way keeps its
// smaller margin against the box before it. So after a first layout every
// such chain is laid out again with its collapsed margin written out: the
// top of the chain takes it, the blocks below take none, which is where
// CSS puts them all.
DomDocument::StyleOverrides WebPage::lostMargins() const
{
    DomDocument::StyleOverrides fixes;
    if (!m_doc || !m_doc->root())
        return fixes;
    // Each block is linked to the first child it shares its margin with, so a chain is followed by
    // looking up child after child. A block that is also in linked is not the top of its chain.
    std::unordered_map<const litehtml::element*, litehtml::element::ptr> below;
    std::unordered_set<const litehtml::element*> linked;
    std::vector<litehtml::element::ptr> stack { m_doc->root() }, blocks;
    while (!stack.empty()) {
        litehtml::element::ptr p = std::move(stack.back());
        stack.pop_back();
        for (size_t i = 0, n = p->get_children_count(); i < n; ++i)
            stack.push_back(p->get_child(int(i)));
        // Negative margins are left out here and below, because taking the larger of two margins
        // is right only when neither is negative.
        if ((!flowsInBlocks(*p) && p->have_parent()) || !p->collapse_top_margin() || p->margin_top() < 0)
            continue;
        litehtml::element::ptr c = firstBlockChild(*p);
        if (!c || c->margin_top() < 0 || !nodeIdOf(*p) || !nodeIdOf(*c))
            continue;
        below[p.get()] = c;
        linked.insert(c.get());
        blocks.push_back(p);
    }
    for (const litehtml::element::ptr& top : blocks) {
        if (linked.count(top.get()))
            continue; // inside a chain that starts higher up
        // Takes the largest margin of the chain. For nested blocks with margins 0, 8 and 21,
        // collapsed goes from 0 to 8 to 21; the top is then given 21px and the two below it 0.
        int collapsed = top->margin_top();
        bool meets = false;
        for (auto it = below.find(top.get()); it != below.end(); it = below.find(it->second.get())) {
            collapsed = std::max(collapsed, it->second->margin_top());
            meets = meets || it->second->margin_top() > 0;
        }
        // If all the margins below the top are 0, its own margin is already the collapsed one and
        // nothing needs rewriting.
        if (!meets)
            continue;
        // The override ends up in the style attribute, and !important lets it win over the page's
        // ordinary rules and over an earlier margin in the same attribute.
        fixes[nodeIdOf(*top)] = "margin-top: " + std::to_string(collapsed) + "px !important";
        for (auto it = below.find(top.get()); it != below.end(); it = below.find(it->second.get()))
            fixes[nodeIdOf(*it->second)] = "margin-top: 0 !important";
    }
    return fixes;
}

void WebPage::build(const DomDocument::StyleOverrides* fixes)
{
    // The map holds elements of the old document, so it is emptied together with it, and
    // elementOf() fills it again when next asked.
    m_elements.clear();
    m_elementsMapped = false;
    m_doc.reset();
    std::string html = m_dom.layoutHTML(fixes);
    m_doc = litehtml::document::createFromUTF8(html.c_str(), &m_container, &m_context);
}

void WebPage::layout()
{
    bool unrendered = false;
    int width = layoutWidth();
    // A width of its own needs the margins found again (they may be in %).
    if (!m_doc || m_docVersion != m_dom.version() || m_resourcesChanged || (width != m_renderedWidth && m_fixedMargins)) {
        // Both marks are taken before building, so a change flagged during the build or render is
        // still seen by the next layout().
        m_resourcesChanged = false;
        m_docVersion = m_dom.version();
        build(nullptr);
        if (m_doc)
            m_doc->render(width);
        m_renderedWidth = width;
        // Margins can be read only from a rendered document, hence the first render. If any were
        // lost, the document is built again with the overrides and rendered a second time below.
        DomDocument::StyleOverrides fixes = lostMargins();
        m_fixedMargins = !fixes.empty();
        if (m_fixedMargins)
            build(&fixes);
        unrendered = m_fixedMargins; // a first layout without fixes stands
    }
    if (unrendered || width != m_renderedWidth) {
        m_renderedWidth = width;
        if (m_doc)
            m_doc->render(width);
    }
    // The view's width may change under one layout width.
    double docWidth = m_doc ? std::max(width, m_doc->width()) : width;
    bool fits = m_scalesToFit || !viewportWidth();
    // Pages are only ever shrunk: 980 units in a view 390 wide give about 0.398, while a page that
    // already fits stays at 1.
    m_scale = fits && docWidth > m_view.width && docWidth > 0 ? m_view.width / docWidth : 1.0;
}

// The size is in view units, with the scale applied, whereas pageWidth() and pageHeight() give
// unscaled page units.
Size WebPage::contentSize()
{
    layout();
    if (!m_doc)
        return {};
    return { std::max(double(m_renderedWidth), double(m_doc->width())) * m_scale, m_doc->height() * m_scale };
}

double WebPage::scale()
{
    layout();
    return m_scale;
}

double WebPage::pageHeight()
{
    layout();
    return m_doc ? m_doc->height() : 0;
}

double WebPage::pageWidth()
{
    layout();
    return m_doc ? std::max(m_renderedWidth, m_doc->width()) : 0;
}

void WebPage::draw(cairo_t* cr, const Rect& visible)
{
    layout();
    if (!m_doc)
        return;
    cairo_save(cr);
    cairo_scale(cr, m_scale, m_scale);
    // The clip is in whole page units, so it is widened to cover fractions. At scale 1, a strip
    // from 100.9 with height 50 ends at 150.9; the clip starts at 100 and is 51 high, reaching
    // 151.
    litehtml::position clip(int(std::floor(visible.x() / m_scale)), int(std::floor(visible.y() / m_scale)), int(std::ceil(visible.width() / m_scale)) + 1,
        int(std::ceil(visible.height() / m_scale)) + 1);
    m_doc->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &clip);
    cairo_restore(cr);
}

// The map from node id to element is filled on the first request after a build. The returned
// pointer leads into that map, so it must not be kept past a later layout(), which may rebuild.
// Null means that the node has no element in the layout.
const litehtml::element::ptr* WebPage::elementOf(uint32_t node)
{
    layout();
    if (!m_doc)
        return nullptr;
    if (!m_elementsMapped) {
        m_elementsMapped = true;
        std::vector<litehtml::element::ptr> stack { m_doc->root() };
        while (!stack.empty()) {
            litehtml::element::ptr el = std::move(stack.back());
            stack.pop_back();
            if (!el)
                continue;
            if (const char* id = el->get_attr(DomDocument::kNodeAttribute))
                m_elements.emplace(uint32_t(std::strtoul(id, nullptr, 10)), el);
            for (size_t i = 0, n = el->get_children_count(); i < n; ++i)
                stack.push_back(el->get_child(int(i)));
        }
    }
    auto it = m_elements.find(node);
    return it == m_elements.end() ? nullptr : &it->second;
}

std::optional<Rect> WebPage::boxOf(uint32_t node)
{
    const litehtml::element::ptr* found = elementOf(node);
    if (!found)
        return std::nullopt;
    // An element inside a hidden ancestor has no box either, so the whole line of parents is
    // checked.
    for (litehtml::element::ptr el = *found; el; el = el->parent())
        if (el->get_display() == litehtml::display_none)
            return std::nullopt;
    const litehtml::element& el = **found;
    litehtml::position p = el.get_placement();
    // The placement covers the content alone, so padding and border are added on each side. With x
    // 20, width 100, padding 4 and border 1, the box starts at 15 and is 110 wide. The result is
    // in page units, not scaled.
    double x = p.x - el.padding_left() - el.border_left();
    double y = p.y - el.padding_top() - el.border_top();
    double w = p.width + el.padding_left() + el.padding_right() + el.border_left() + el.border_right();
    double h = p.height + el.padding_top() + el.padding_bottom() + el.border_top() + el.border_bottom();
    return Rect(x, y, w, h);
}

// Takes a point in scaled page coordinates, with scrolling included. The hit may be an element
// without a node id, so the search climbs to the nearest ancestor that has one.
DomNode* WebPage::nodeAt(Point point)
{
    layout();
    if (!m_doc || !m_doc->root())
        return nullptr;
    int x = int(std::floor(point.x / m_scale));
    int y = int(std::floor(point.y / m_scale));
    // The same point relative to the visible window, which litehtml needs for elements with a
    // fixed position, since those do not move with the scroll.
    int cx = int(std::floor((point.x - m_scroll.x) / m_scale));
    int cy = int(std::floor((point.y - m_scroll.y) / m_scale));
    for (litehtml::element::ptr el = m_doc->root()->get_element_by_point(x, y, cx, cy); el; el = el->parent())
        if (const char* id = el->get_attr(DomDocument::kNodeAttribute))
            return m_dom.node(uint32_t(std::strtoul(id, nullptr, 10)));
    return nullptr;
}

}
