// A page: tree, layout, scripts and resources together.
#include "platform/ui/web/WebPage.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Log.h"
#include "platform/net/UrlEscape.h"
#include "platform/foundation/RunLoop.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace murrex::platform::ui::web {

namespace {

constexpr std::string_view kPageLog = "web";


bool isScriptType(const DomNode& n)
{
    const std::string* type = n.attribute("type");
    if (!type || type->empty())
        return true;
    std::string t = *type;
    for (char& c : t)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return t == "text/javascript" || t == "application/javascript" || t == "application/x-javascript" || t == "text/ecmascript";
}

bool hasScheme(std::string_view s)
{
    size_t colon = s.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    for (size_t i = 0; i < colon; ++i) {
        char c = s[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return std::isalpha(static_cast<unsigned char>(s[0]));
}

bool isWeb(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

std::string_view trimmedURL(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// "/a/b/../c/./d" -> "/a/c/d"
std::string normalizedPath(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t from = 0;
    bool trailing = false;
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        std::string_view part = path.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from);
        trailing = part == "." || part == ".." || (slash == std::string_view::npos && part.empty());
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string_view::npos)
            break;
        from = slash + 1;
    }
    std::string out;
    for (auto p : parts) {
        out += '/';
        out += p;
    }
    if (out.empty() || trailing)
        out += '/';
    return out;
}

int64_t readBig(std::string_view b, size_t at, int bytes)
{
    int64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | static_cast<unsigned char>(b[at + size_t(i)]);
    return v;
}

// Width and height from a picture's header, before it is decoded: a small
// file may still unpack into more pixels than a phone should hold.
std::optional<std::pair<int64_t, int64_t>> pictureSize(std::string_view b)
{
    if (b.size() >= 24 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8))
        return std::pair { readBig(b, 16, 4), readBig(b, 20, 4) };
    if (b.size() >= 10 && (b.starts_with("GIF87a") || b.starts_with("GIF89a")))
        return std::pair { int64_t(static_cast<unsigned char>(b[6]) | static_cast<unsigned char>(b[7]) << 8),
            int64_t(static_cast<unsigned char>(b[8]) | static_cast<unsigned char>(b[9]) << 8) };
    if (b.size() >= 4 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8) {
        size_t at = 2;
        while (at + 9 < b.size()) {
            if (static_cast<unsigned char>(b[at]) != 0xFF) {
                ++at;
                continue;
            }
            unsigned marker = static_cast<unsigned char>(b[at + 1]);
            if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0xFF) {
                at += marker == 0xFF ? 1 : 2;
                continue;
            }
            bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (frame)
                return std::pair { readBig(b, at + 7, 2), readBig(b, at + 5, 2) };
            at += 2 + size_t(readBig(b, at + 2, 2));
        }
    }
    return std::nullopt;
}

std::string percentDecoded(std::string_view s) { return unescapeQueryValue(s, false); }

// The bytes of a "data:" address (base64 or percent-encoded).
std::string dataURLBytes(std::string_view url)
{
    size_t comma = url.find(',');
    if (comma == std::string_view::npos)
        return {};
    std::string_view meta = url.substr(5, comma - 5);
    std::string_view payload = url.substr(comma + 1);
    if (!meta.ends_with(";base64"))
        return percentDecoded(payload);
    std::string compact;
    for (char c : payload)
        if (!std::isspace(static_cast<unsigned char>(c)))
            compact += c;
    return base64Decode(compact).value_or(std::string());
}

}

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

std::string resolveURL(std::string_view href, std::string_view base)
{
    href = trimmedURL(href);
    if (hasScheme(href))
        return std::string(href);
    if (!hasScheme(base))
        return href.empty() ? std::string() : std::string(href);
    size_t schemeEnd = base.find(':');
    std::string_view scheme = base.substr(0, schemeEnd + 1); // "http:"
    bool hierarchical = base.substr(schemeEnd + 1).starts_with("//");
    if (!hierarchical)
        return std::string(href);
    size_t hostStart = schemeEnd + 3;
    size_t pathStart = base.find_first_of("/?#", hostStart);
    std::string_view origin = base.substr(0, pathStart);
    std::string_view rest = pathStart == std::string_view::npos ? std::string_view() : base.substr(pathStart);
    size_t queryAt = rest.find_first_of("?#");
    std::string_view path = rest.substr(0, queryAt);
    if (path.empty())
        path = "/";
    if (href.empty())
        return std::string(base.substr(0, base.find('#')));
    if (href.starts_with("//"))
        return std::string(scheme) + std::string(href);
    if (href[0] == '#')
        return std::string(base.substr(0, base.find('#'))) + std::string(href);
    if (href[0] == '?')
        return std::string(origin) + std::string(path) + std::string(href);
    size_t tail = href.find_first_of("?#");
    std::string_view hrefPath = href.substr(0, tail);
    std::string_view hrefTail = tail == std::string_view::npos ? std::string_view() : href.substr(tail);
    std::string joined;
    if (hrefPath.starts_with("/"))
        joined = hrefPath;
    else
        joined = std::string(path.substr(0, path.rfind('/') + 1)) + std::string(hrefPath);
    return std::string(origin) + normalizedPath(joined) + std::string(hrefTail);
}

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
    for (DomNode* script : m_dom.elementsByTag("script"))
        m_scripts.push_back(script->id);
    runScripts();
}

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

std::string WebPage::linkTarget(std::string_view href) const { return resolveURL(href, m_baseURL.empty() ? m_url : m_baseURL); }

std::string WebPage::resolve(std::string_view src, std::string_view base) const
{
    src = trimmedURL(src);
    if (src.empty())
        return {};
    if (src.starts_with("data:"))
        return std::string(src);
    std::string url = resolveURL(src, base.empty() ? (m_baseURL.empty() ? m_url : m_baseURL) : base);
    // A page fetches from the web only: never a file, a local scheme or an
    // address it could not place.
    return isWeb(url) ? url : std::string();
}

void WebPage::setBaseURL(std::string_view url)
{
    std::string resolved = resolveURL(url, m_url);
    if (isWeb(resolved))
        m_baseURL = resolved;
}

Size WebPage::viewport() const { return { double(layoutWidth()), m_view.height / (m_scale > 0 ? m_scale : 1) }; }

// A page that says nothing of its viewport was made for a desktop: a phone
// lays it out as wide as a desktop window and shows it scaled to fit.
constexpr int kDesktopWidth = 980;

int WebPage::layoutWidth() const
{
    int view = std::max(1, int(std::lround(m_view.width)));
    std::optional<int> asked = viewportWidth();
    if (!asked)
        return kDesktopWidth;
    return *asked > 0 ? *asked : view;
}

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
        return width > 0 ? std::clamp(width, 100, 2000) : 0;
    }
    return std::nullopt;
}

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
        return c->is_inline_box() ? nullptr : c;
    }
    return nullptr;
}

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
    std::unordered_map<const litehtml::element*, litehtml::element::ptr> below;
    std::unordered_set<const litehtml::element*> linked;
    std::vector<litehtml::element::ptr> stack { m_doc->root() }, blocks;
    while (!stack.empty()) {
        litehtml::element::ptr p = std::move(stack.back());
        stack.pop_back();
        for (size_t i = 0, n = p->get_children_count(); i < n; ++i)
            stack.push_back(p->get_child(int(i)));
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
        int collapsed = top->margin_top();
        bool meets = false;
        for (auto it = below.find(top.get()); it != below.end(); it = below.find(it->second.get())) {
            collapsed = std::max(collapsed, it->second->margin_top());
            meets = meets || it->second->margin_top() > 0;
        }
        if (!meets)
            continue;
        fixes[nodeIdOf(*top)] = "margin-top: " + std::to_string(collapsed) + "px !important";
        for (auto it = below.find(top.get()); it != below.end(); it = below.find(it->second.get()))
            fixes[nodeIdOf(*it->second)] = "margin-top: 0 !important";
    }
    return fixes;
}

void WebPage::build(const DomDocument::StyleOverrides* fixes)
{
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
        m_resourcesChanged = false;
        m_docVersion = m_dom.version();
        build(nullptr);
        if (m_doc)
            m_doc->render(width);
        m_renderedWidth = width;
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
    m_scale = fits && docWidth > m_view.width && docWidth > 0 ? m_view.width / docWidth : 1.0;
}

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
    litehtml::position clip(int(std::floor(visible.x() / m_scale)), int(std::floor(visible.y() / m_scale)), int(std::ceil(visible.width() / m_scale)) + 1,
        int(std::ceil(visible.height() / m_scale)) + 1);
    m_doc->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &clip);
    cairo_restore(cr);
}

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
    for (litehtml::element::ptr el = *found; el; el = el->parent())
        if (el->get_display() == litehtml::display_none)
            return std::nullopt;
    const litehtml::element& el = **found;
    litehtml::position p = el.get_placement();
    double x = p.x - el.padding_left() - el.border_left();
    double y = p.y - el.padding_top() - el.border_top();
    double w = p.width + el.padding_left() + el.padding_right() + el.border_left() + el.border_right();
    double h = p.height + el.padding_top() + el.padding_bottom() + el.border_top() + el.border_bottom();
    return Rect(x, y, w, h);
}

DomNode* WebPage::nodeAt(Point point)
{
    layout();
    if (!m_doc || !m_doc->root())
        return nullptr;
    int x = int(std::floor(point.x / m_scale));
    int y = int(std::floor(point.y / m_scale));
    int cx = int(std::floor((point.x - m_scroll.x) / m_scale));
    int cy = int(std::floor((point.y - m_scroll.y) / m_scale));
    for (litehtml::element::ptr el = m_doc->root()->get_element_by_point(x, y, cx, cy); el; el = el->parent())
        if (const char* id = el->get_attr(DomDocument::kNodeAttribute))
            return m_dom.node(uint32_t(std::strtoul(id, nullptr, 10)));
    return nullptr;
}

const Image* WebPage::image(const std::string& url)
{
    if (auto it = m_resources.find(url); it != m_resources.end())
        return it->second.picture ? &*it->second.picture : nullptr;
    if (m_resources.size() >= kMaxResources) {
        if (!m_resourceBudgetLogged)
            logWarning(kPageLog, "page asks for more than " + std::to_string(kMaxResources) + " resources: the rest are not fetched");
        m_resourceBudgetLogged = true;
        return nullptr;
    }
    if (url.starts_with("data:")) {
        Resource& r = m_resources[url];
        r.arrived = true;
        arrived(url, Kind::Picture, WebResponse { true, 200, dataURLBytes(url), {} });
        return r.picture ? &*r.picture : nullptr;
    }
    fetch(url, Kind::Picture);
    return nullptr;
}

const std::string* WebPage::styleSheet(const std::string& url)
{
    if (auto it = m_resources.find(url); it != m_resources.end())
        return it->second.arrived ? &it->second.text : nullptr;
    if (m_resources.size() < kMaxResources)
        fetch(url, Kind::StyleSheet);
    return nullptr;
}

void WebPage::fetch(const std::string& url, Kind kind)
{
    m_resources[url];
    ++m_pending;
    std::weak_ptr<WebPage> weak = weak_from_this();
    m_host.fetch(url, [weak, url, kind](WebResponse response) {
        if (auto page = weak.lock())
            page->arrived(url, kind, std::move(response));
    });
}

void WebPage::arrived(const std::string& url, Kind kind, WebResponse response)
{
    bool inline_ = url.starts_with("data:");
    if (!inline_)
        --m_pending;
    Resource& r = m_resources[url];
    r.arrived = true;
    std::string shortURL = inline_ ? std::string("a data: address") : url;
    if (!response.ok) {
        logWarning(kPageLog, "could not load " + shortURL + ": " + (response.error.empty() ? "load failed" : response.error));
    } else if (kind == Kind::Picture) {
        auto size = pictureSize(response.body);
        if (response.body.size() > kMaxPictureBytes)
            logWarning(kPageLog, "picture " + shortURL + " is larger than " + std::to_string(kMaxPictureBytes) + " bytes: not shown");
        else if (size && (size->first <= 0 || size->second <= 0 || size->first * size->second > kMaxPicturePixels))
            logWarning(kPageLog, "picture " + shortURL + " has " + std::to_string(size->first) + "x" + std::to_string(size->second)
                    + " pixels, past the budget: not shown");
        else if (Image picture = Image::fromData(response.body); picture.isNull())
            logWarning(kPageLog, "picture " + shortURL + " could not be read");
        else if (int64_t pixels = int64_t(picture.pixelWidth()) * picture.pixelHeight() * int64_t(picture.frameCount());
                 m_picturePixels + pixels > kMaxPagePicturePixels)
            logWarning(kPageLog, "picture " + shortURL + " passes the page's picture budget: not shown");
        else {
            m_picturePixels += pixels;
            r.picture = std::move(picture);
        }
    } else if (kind == Kind::StyleSheet) {
        r.text = std::move(response.body);
        if (r.text.size() > kMaxStyleSheetBytes) {
            logWarning(kPageLog, "style sheet " + shortURL + " is cut to " + std::to_string(kMaxStyleSheetBytes) + " bytes");
            r.text.resize(kMaxStyleSheetBytes);
        }
    } else {
        r.text = std::move(response.body);
        if (r.text.size() > kMaxScriptBytes) {
            logWarning(kPageLog, "script " + shortURL + " is larger than " + std::to_string(kMaxScriptBytes) + " bytes: not run");
            r.text.clear();
        }
    }
    if (inline_)
        return; // asked for during layout: nothing to redo
    if (kind == Kind::Script) {
        runScripts();
    } else {
        m_resourcesChanged = true;
        if (m_host.changed)
            m_host.changed();
    }
    maybeFinish();
}

void WebPage::runScripts()
{
    while (m_nextScript < m_scripts.size()) {
        DomNode* node = m_dom.node(m_scripts[m_nextScript]);
        if (!node || !isScriptType(*node)) {
            ++m_nextScript;
            continue;
        }
        std::string code;
        std::string name;
        if (const std::string* src = node->attribute("src")) {
            std::string url = resolve(*src, {});
            if (url.empty() || url.starts_with("data:")) {
                ++m_nextScript;
                continue;
            }
            auto it = m_resources.find(url);
            if (it == m_resources.end()) {
                fetch(url, Kind::Script);
                return; // goes on when it arrives
            }
            if (!it->second.arrived)
                return;
            code = it->second.text;
            name = url;
        } else {
            code = m_dom.textContent(*node);
            name = "inline script " + std::to_string(m_nextScript + 1) + " of " + (m_url.empty() ? std::string("the page") : m_url);
        }
        ++m_nextScript;
        if (!code.empty()) {
            charged([&] { m_script.run(code, name); });
            afterScript();
        }
    }
    if (!m_scriptsDone) {
        m_scriptsDone = true;
        charged([&] { m_script.fireLoad(); });
        afterScript();
        maybeFinish();
    }
}

void WebPage::maybeFinish()
{
    if (m_finished || !m_scriptsDone || m_pending > 0)
        return;
    m_finished = true;
    if (m_host.finished)
        m_host.finished();
}

void WebPage::afterScript()
{
    if (m_dom.version() != m_docVersion && m_host.changed)
        m_host.changed();
    if (!m_pendingNavigation)
        return;
    std::string target = std::move(*m_pendingNavigation);
    m_pendingNavigation.reset();
    if (trimmedURL(target).starts_with("javascript:")) {
        // A javascript: address set by a script that itself came from one
        // could go on for ever; past a few levels it is dropped.
        if (m_javascriptDepth >= kMaxJavaScriptDepth) {
            logWarning(kPageLog, "a javascript: address set from " + std::to_string(kMaxJavaScriptDepth) + " nested javascript: addresses was not run");
            return;
        }
        ++m_javascriptDepth;
        evaluatePage(percentDecoded(trimmedURL(target).substr(11)));
        --m_javascriptDepth;
        return;
    }
    if (m_host.navigate)
        m_host.navigate(WebRequest(linkTarget(target)), WebNavigationType::Other);
}

std::string WebPage::evaluate(std::string_view script)
{
    if (m_script.isStopped())
        return {};
    std::string result = m_script.evaluate(script);
    afterScript();
    return result;
}

// A javascript: address the page itself asked for: its own script time.
void WebPage::evaluatePage(std::string_view script)
{
    charged([&] { m_script.evaluate(script); });
    afterScript();
}

// The page's share of the main thread: its own script work (scripts,
// handlers, timers) draws on an allowance of kScriptBurst that fills again
// at kScriptShare of the wall time. Each entry may run only as long as the
// allowance lasts; a page that empties it is stopped with its scripts, so
// however its timers are set it cannot hold the thread for long.
bool WebPage::charged(const std::function<void()>& work)
{
    if (m_script.isStopped())
        return false;
    using namespace std::chrono;
    ScriptAccount& account = *m_account;
    auto now = steady_clock::now();
    if (account.lastCharge != steady_clock::time_point {})
        account.debt = std::max(Duration::zero(), account.debt - duration_cast<Duration>((now - account.lastCharge) * kScriptShare));
    account.lastCharge = now;
    if (account.debt >= kScriptBurst) {
        // What the view's earlier pages used is not paid back yet.
        stopScripts();
        return false;
    }
    const auto cap = std::max(duration_cast<milliseconds>(kScriptBurst - account.debt), milliseconds(1));
    m_script.setEntryCap(cap);
    work();
    m_script.setEntryCap(std::nullopt);
    auto after = steady_clock::now();
    account.debt += duration_cast<Duration>(after - now);
    account.lastCharge = after;
    // An entry that ran for all it had left emptied the allowance, whatever
    // the rounding of the cap left over: without this, a page cut off by its
    // cap at every entry would go on at its share for ever.
    if (account.debt >= kScriptBurst || after - now >= cap)
        stopScripts();
    return !m_script.isStopped();
}

void WebPage::stopScripts()
{
    if (m_script.isStopped())
        return;
    logWarning(kPageLog, "page " + (m_url.empty() ? std::string("(no address)") : m_url) + " ran scripts for more than "
            + std::to_string(int(kScriptShare * 100)) + " % of the time: its scripts are stopped and the page stays as drawn");
    m_timers.clear();
    m_pendingNavigation.reset();
    m_script.stop();
}

int WebPage::startTimer(double milliseconds, bool repeats)
{
    if (m_timers.size() >= kMaxTimers) {
        if (!m_timerBudgetLogged)
            logWarning(kPageLog, "page " + m_url + " keeps more than " + std::to_string(kMaxTimers) + " timers: the rest are not started");
        m_timerBudgetLogged = true;
        return 0;
    }
    int id = m_nextTimer++;
    std::weak_ptr<WebPage> weak = weak_from_this();
    auto interval = std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::milli>(std::max(repeats ? 4.0 : 0.0, milliseconds)));
    m_timers[id] = RunLoop::main().scheduleTimer(interval, repeats, [weak, id, repeats] {
        auto page = weak.lock();
        if (!page)
            return;
        if (!repeats)
            page->m_timers.erase(id);
        // A repeating timer whose callback ran out of time would keep the
        // page busy for ever: it is stopped.
        bool inTime = true;
        if (!page->charged([&] { inTime = page->m_script.fireTimer(id); }))
            return;
        if (!inTime && repeats && page->m_timers.erase(id))
            logWarning(kPageLog, "a repeating timer's callback ran past the time budget: the timer is stopped");
        page->afterScript();
    });
    return id;
}

void WebPage::stopTimer(int id) { m_timers.erase(id); }

bool WebPage::tap(Point point)
{
    DomNode* node = nodeAt(point);
    if (!node)
        return false;
    uint32_t id = node->id;
    bool handlers = false;
    for (DomNode* n = node; n; n = n->parent)
        if (n->attribute("onclick"))
            handlers = true;
    bool prevented = false;
    if (handlers || m_script.hasHeap()) {
        charged([&] { prevented = m_script.click(id); });
        afterScript();
    }
    if (prevented)
        return true;
    node = m_dom.node(id); // handlers may have replaced it
    for (DomNode* n = node; n; n = n->parent) {
        if (n->is("a") && n->attribute("href")) {
            follow(*n);
            return true;
        }
        bool submitButton = (n->is("input") && (n->attributeOr("type") == "submit" || n->attributeOr("type") == "image"))
            || (n->is("button") && n->attributeOr("type", "submit") == "submit");
        if (submitButton) {
            for (DomNode* f = n->parent; f; f = f->parent)
                if (f->is("form")) {
                    submit(*f, n);
                    return true;
                }
        }
    }
    return handlers;
}

void WebPage::follow(const DomNode& anchor)
{
    std::string href = anchor.attributeOr("href");
    std::string_view h = trimmedURL(href);
    if (h.starts_with("javascript:")) {
        evaluatePage(percentDecoded(h.substr(11)));
        return;
    }
    if (h.starts_with("#"))
        return; // a place in this page
    if (m_host.navigate)
        m_host.navigate(WebRequest(linkTarget(h)), WebNavigationType::LinkClicked);
}

void WebPage::submit(const DomNode& form, const DomNode* submitter)
{
    std::string query;
    auto add = [&](const std::string& name, const std::string& value) {
        if (name.empty())
            return;
        if (!query.empty())
            query += '&';
        query += escapeQueryValue(name) + "=" + escapeQueryValue(value);
    };
    std::vector<const DomNode*> stack { &form };
    while (!stack.empty()) {
        const DomNode* n = stack.back();
        stack.pop_back();
        if (n->is("input")) {
            std::string type = n->attributeOr("type", "text");
            bool button = type == "submit" || type == "image" || type == "button" || type == "reset";
            bool box = type == "checkbox" || type == "radio";
            if ((!button || n == submitter) && (!box || n->attribute("checked")) && !n->attribute("disabled"))
                add(n->attributeOr("name"), n->attributeOr("value", box ? "on" : ""));
        } else if (n->is("textarea")) {
            add(n->attributeOr("name"), m_dom.textContent(*n));
        } else if (n->is("select")) {
            std::string value;
            for (auto& c : n->children)
                if (c->is("option") && (value.empty() || c->attribute("selected")))
                    value = c->attributeOr("value", m_dom.textContent(*c));
            add(n->attributeOr("name"), value);
        } else if (n->is("button") && n == submitter) {
            add(n->attributeOr("name"), n->attributeOr("value"));
        }
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back(it->get());
    }
    std::string action = linkTarget(form.attributeOr("action", m_url));
    action = action.substr(0, action.find('#'));
    std::string method = form.attributeOr("method", "get");
    for (char& c : method)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    WebRequest request;
    if (method == "post") {
        // The fields go as the body; the action keeps its own query.
        request.url = action;
        request.method = "POST";
        request.body = query;
    } else {
        // The query replaces the action's own.
        request.url = action.substr(0, action.find('?')) + (query.empty() ? std::string() : "?" + query);
    }
    if (m_host.navigate)
        m_host.navigate(request, WebNavigationType::FormSubmitted);
}

}
