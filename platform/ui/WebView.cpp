// Web pages: fetched, parsed with libxml2's forgiving HTML parser, shown as
// text with tappable links.
#include "platform/ui/WebView.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Text.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <curl/curl.h>
#include <libxml/HTMLparser.h>

#include <cstring>
#include <mutex>
#include <thread>

namespace murrex::platform::ui {

namespace {

constexpr double kWebViewMargin = 8;
constexpr size_t kMaxPage = 8 * 1024 * 1024;

std::mutex& fetcherMutex()
{
    static std::mutex m;
    return m;
}

WebFetcher& customFetcher()
{
    static WebFetcher f;
    return f;
}

size_t collectBody(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<std::string*>(user);
    if (body->size() + size * count > kMaxPage)
        return 0; // too large: abort the transfer
    body->append(data, size * count);
    return size * count;
}

void curlFetch(const std::string& url, std::function<void(WebResponse)> done)
{
    std::thread([url, done = std::move(done)] {
        WebResponse r;
        CURL* curl = curl_easy_init();
        if (!curl) {
            r.error = "cannot start a transfer";
            done(std::move(r));
            return;
        }
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.body);
        CURLcode code = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
        curl_easy_cleanup(curl);
        r.ok = code == CURLE_OK && r.status >= 200 && r.status < 400;
        if (code != CURLE_OK)
            r.error = curl_easy_strerror(code);
        else if (!r.ok)
            r.error = "HTTP " + std::to_string(r.status);
        done(std::move(r));
    }).detach();
}

bool isBlock(const char* name)
{
    static const char* blocks[] = { "p", "div", "br", "li", "ul", "ol", "tr", "table", "h1", "h2", "h3", "h4", "h5", "h6", "section", "article", "header", "footer", "hr", "form", "dl", "dt", "dd", "blockquote", "pre" };
    for (auto* b : blocks)
        if (std::strcmp(name, b) == 0)
            return true;
    return false;
}

struct PageBuilder {
    AttributedString text;
    std::vector<std::pair<std::string, std::string>> anchors; // href, text
    std::string title;

    void newline()
    {
        const std::string& s = text.string();
        if (!s.empty() && s.back() != '\n')
            text.append("\n");
    }

    void walk(xmlNode* node, const std::string* link)
    {
        for (xmlNode* n = node; n; n = n->next) {
            if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
                std::string chunk;
                bool space = !text.string().empty() && text.string().back() != '\n' && text.string().back() != ' ';
                for (const xmlChar* c = n->content; c && *c; ++c) {
                    if (*c == ' ' || *c == '\n' || *c == '\t' || *c == '\r') {
                        if (space)
                            chunk += ' ';
                        space = false;
                    } else {
                        chunk += char(*c);
                        space = true;
                    }
                }
                if (chunk.empty())
                    continue;
                if (link) {
                    TextAttributes a;
                    a.link = *link;
                    a.color = Color::tint();
                    a.underline = true;
                    text.append(chunk, a);
                    anchors.back().second += chunk;
                } else {
                    text.append(chunk);
                }
                continue;
            }
            if (n->type != XML_ELEMENT_NODE)
                continue;
            const char* name = reinterpret_cast<const char*>(n->name);
            if (std::strcmp(name, "script") == 0 || std::strcmp(name, "style") == 0 || std::strcmp(name, "head") == 0) {
                if (std::strcmp(name, "head") == 0)
                    findTitle(n->children);
                continue;
            }
            if (std::strcmp(name, "title") == 0) {
                findTitle(n);
                continue;
            }
            bool block = isBlock(name);
            if (block)
                newline();
            if (std::strcmp(name, "a") == 0) {
                xmlChar* href = xmlGetProp(n, reinterpret_cast<const xmlChar*>("href"));
                if (href) {
                    std::string h = reinterpret_cast<char*>(href);
                    xmlFree(href);
                    anchors.push_back({ h, "" });
                    walk(n->children, &anchors.back().first);
                    continue;
                }
            }
            walk(n->children, link);
            if (block)
                newline();
        }
    }

    void findTitle(xmlNode* n)
    {
        for (; n; n = n->next) {
            if (n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), "title") == 0 && title.empty()) {
                xmlChar* t = xmlNodeGetContent(n);
                if (t) {
                    title = reinterpret_cast<char*>(t);
                    xmlFree(t);
                }
            }
        }
    }
};

}

void WebView::setFetcher(WebFetcher fetcher)
{
    std::lock_guard lock(fetcherMutex());
    customFetcher() = std::move(fetcher);
}

WebView::WebView()
    : m_alive(std::make_shared<bool>(true))
{
    setBackgroundColor(Color::whiteColor());
}

WebView::WebView(Rect frame)
    : WebView()
{
    setFrame(frame);
}

WebView::~WebView() { *m_alive = false; }

std::string WebView::resolve(const std::string& href) const
{
    if (href.find("://") != std::string::npos || href.rfind("mailto:", 0) == 0 || href.rfind("tel:", 0) == 0 || m_url.empty())
        return href;
    size_t scheme = m_url.find("://");
    if (scheme == std::string::npos)
        return href;
    size_t hostEnd = m_url.find('/', scheme + 3);
    std::string origin = hostEnd == std::string::npos ? m_url : m_url.substr(0, hostEnd);
    if (href.rfind("//", 0) == 0)
        return m_url.substr(0, scheme + 1) + href;
    if (!href.empty() && href[0] == '/')
        return origin + href;
    std::string base = hostEnd == std::string::npos ? origin + "/" : m_url.substr(0, m_url.rfind('/') + 1);
    return base + href;
}

bool WebView::followLink(const std::string& url)
{
    std::string target = resolve(url);
    if (m_delegate && !m_delegate->shouldStartLoad(*this, target, WebNavigationType::LinkClicked))
        return false;
    start(target, WebNavigationType::LinkClicked, true);
    return true;
}

void WebView::loadURL(const std::string& url)
{
    if (m_delegate && !m_delegate->shouldStartLoad(*this, url, WebNavigationType::Other))
        return;
    start(url, WebNavigationType::Other, true);
}

void WebView::reload()
{
    if (!m_url.empty())
        start(m_url, WebNavigationType::Reload, false);
}

void WebView::goBack()
{
    if (!canGoBack())
        return;
    const std::string& url = m_history[m_index - 1];
    if (m_delegate && !m_delegate->shouldStartLoad(*this, url, WebNavigationType::BackForward))
        return;
    --m_index;
    start(url, WebNavigationType::BackForward, false);
}

void WebView::goForward()
{
    if (!canGoForward())
        return;
    const std::string& url = m_history[m_index + 1];
    if (m_delegate && !m_delegate->shouldStartLoad(*this, url, WebNavigationType::BackForward))
        return;
    ++m_index;
    start(url, WebNavigationType::BackForward, false);
}

void WebView::stopLoading()
{
    ++m_loadId;
    m_loading = false;
}

void WebView::start(const std::string& url, WebNavigationType, bool record)
{
    if (record) {
        m_history.resize(size_t(m_index + 1));
        m_history.push_back(url);
        m_index = int(m_history.size()) - 1;
    }
    uint64_t id = ++m_loadId;
    m_loading = true;
    if (m_delegate)
        m_delegate->webViewDidStartLoad(*this);
    std::weak_ptr<Responder> weak = weak_from_this();
    auto done = [weak, id, url](WebResponse r) {
        runOnMain([weak, id, url, r = std::move(r)] {
            auto me = weak.lock();
            if (!me)
                return;
            auto* web = static_cast<WebView*>(me.get());
            if (id != web->m_loadId)
                return; // a newer load replaced this one
            web->m_loading = false;
            if (!r.ok) {
                if (web->m_delegate)
                    web->m_delegate->webViewDidFailLoad(*web, r.error.empty() ? "load failed" : r.error);
                return;
            }
            web->show(r.body, url);
            if (web->m_delegate)
                web->m_delegate->webViewDidFinishLoad(*web);
        });
    };
    WebFetcher fetcher;
    {
        std::lock_guard lock(fetcherMutex());
        fetcher = customFetcher();
    }
    bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    if (fetcher)
        fetcher(url, std::move(done));
    else if (web)
        curlFetch(url, std::move(done));
    else
        done(WebResponse { false, 0, {}, "unsupported address" });
}

void WebView::loadHTML(const std::string& html, const std::string& baseURL)
{
    ++m_loadId;
    m_loading = false;
    if (m_delegate)
        m_delegate->webViewDidStartLoad(*this);
    show(html, baseURL);
    if (m_delegate)
        m_delegate->webViewDidFinishLoad(*this);
}

void WebView::show(const std::string& html, const std::string& url)
{
    m_url = url;
    PageBuilder page;
    htmlDocPtr doc = htmlReadMemory(html.data(), int(std::min(html.size(), kMaxPage)), url.empty() ? nullptr : url.c_str(), "UTF-8",
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (doc) {
        page.walk(xmlDocGetRootElement(doc), nullptr);
        xmlFreeDoc(doc);
    }
    m_title = page.title;
    m_links.clear();
    m_content = page.text;
    for (auto& [href, label] : page.anchors)
        m_links.push_back(resolve(href));
    setContentOffset({ 0, 0 });
    setNeedsLayout();
    setNeedsDisplay();
}

void WebView::layoutSubviews()
{
    TextStyle style;
    style.font = Font(16);
    double width = bounds().width() - 2 * kWebViewMargin;
    Size s = text::measure(m_content, style, { width, 0 });
    setContentSize({ bounds().width(), s.height + 2 * kWebViewMargin });
}

void WebView::draw(GraphicsContext& g)
{
    TextStyle style;
    style.font = Font(16);
    g.drawText(m_content, Rect(kWebViewMargin, kWebViewMargin, bounds().width() - 2 * kWebViewMargin, contentSize().height), style);
    ScrollView::draw(g);
}

void WebView::touchesEnded(const Touches& touches)
{
    if (touches.empty())
        return;
    TextStyle style;
    style.font = Font(16);
    Point p = touches.front()->locationIn(this);
    if (auto link = text::linkAt(m_content, style, bounds().width() - 2 * kWebViewMargin, { p.x - kWebViewMargin, p.y - kWebViewMargin }))
        followLink(*link);
}

}
