// The web view: history, fetching and the delegate around one WebPage at a
// time (platform/ui/web), which reads, lays out, draws and scripts it.
#include "platform/ui/WebView.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/web/WebPage.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>
#include <thread>

namespace murrex::platform::ui {

namespace {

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

void WebView::fetch(const std::string& url, std::function<void(WebResponse)> done)
{
    // Results reach the page on the main loop, whatever thread fetched.
    auto onMain = [done = std::move(done)](WebResponse r) {
        runOnMain([done, r = std::move(r)]() mutable { done(std::move(r)); });
    };
    WebFetcher fetcher;
    {
        std::lock_guard lock(fetcherMutex());
        fetcher = customFetcher();
    }
    // Only web addresses are fetched, by any fetcher: a page never reads a
    // file or a local scheme.
    bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    if (!web)
        onMain(WebResponse { false, 0, {}, "unsupported address" });
    else if (fetcher)
        fetcher(url, std::move(onMain));
    else
        curlFetch(url, std::move(onMain));
}

std::shared_ptr<web::WebPage> WebView::makePage(const std::string& url)
{
    std::weak_ptr<Responder> weak = weak_from_this();
    auto viewOf = [weak]() -> WebView* {
        auto me = weak.lock();
        return me ? static_cast<WebView*>(me.get()) : nullptr;
    };
    web::WebPageHost host;
    host.fetch = [](const std::string& url, std::function<void(WebResponse)> done) { fetch(url, std::move(done)); };
    host.navigate = [viewOf](const std::string& url, WebNavigationType type) {
        if (WebView* view = viewOf())
            view->pageNavigation(url, type);
    };
    host.changed = [viewOf] {
        if (WebView* view = viewOf()) {
            view->setNeedsLayout();
            view->setNeedsDisplay();
        }
    };
    // The page is told its own end only while it is the one shown.
    auto shown = std::make_shared<std::weak_ptr<web::WebPage>>();
    host.finished = [viewOf, shown] {
        auto p = shown->lock();
        WebView* view = viewOf();
        if (p && view && view->m_page == p)
            view->pageFinished(*p);
    };
    auto page = std::make_shared<web::WebPage>(std::move(host), url);
    *shown = page;
    page->setTimeBudget(m_scriptBudget);
    page->setViewport(bounds().size, m_scalesPageToFit);
    return page;
}

bool WebView::followLink(const std::string& url)
{
    std::string target = web::resolveURL(url, m_url);
    if (m_delegate && !m_delegate->shouldStartLoad(*this, target, WebNavigationType::LinkClicked))
        return false;
    start(target, WebNavigationType::LinkClicked, true);
    return true;
}

void WebView::pageNavigation(const std::string& url, WebNavigationType type)
{
    if (m_delegate && !m_delegate->shouldStartLoad(*this, url, type))
        return;
    start(url, type, true);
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
    if (url == "about:blank") {
        show({}, url);
        return;
    }
    std::weak_ptr<Responder> weak = weak_from_this();
    fetch(url, [weak, id, url](WebResponse r) {
        auto me = weak.lock();
        if (!me)
            return;
        auto* web = static_cast<WebView*>(me.get());
        if (id != web->m_loadId)
            return; // a newer load replaced this one
        if (!r.ok) {
            web->m_loading = false;
            if (web->m_delegate)
                web->m_delegate->webViewDidFailLoad(*web, r.error.empty() ? "load failed" : r.error);
            return;
        }
        web->show(r.body, url);
    });
}

void WebView::loadHTML(const std::string& html, const std::string& baseURL)
{
    ++m_loadId;
    m_loading = true;
    if (m_delegate)
        m_delegate->webViewDidStartLoad(*this);
    show(html, baseURL);
}

void WebView::show(const std::string& html, const std::string& url)
{
    m_url = url;
    auto page = makePage(url);
    m_page = page;
    setContentOffset({ 0, 0 });
    setNeedsLayout();
    setNeedsDisplay();
    // Scripts run now; the delegate hears of the end once they have and the
    // page's resources are in (at once for a page that asks for none).
    page->load(html);
}

void WebView::pageFinished(web::WebPage& page)
{
    m_loading = false;
    page.setViewport(bounds().size, m_scalesPageToFit);
    Size content = page.contentSize();
    setContentSize({ std::max(content.width, bounds().width()), content.height });
    if (m_delegate)
        m_delegate->webViewDidFinishLoad(*this);
}

std::string WebView::title() const { return m_page ? m_page->title() : std::string(); }

std::string WebView::text() const { return m_page ? m_page->text() : std::string(); }

std::vector<std::string> WebView::links() const { return m_page ? m_page->links() : std::vector<std::string>(); }

std::string WebView::evaluateJavaScript(const std::string& script)
{
    if (!m_page) {
        m_page = makePage({});
        m_page->load({});
    }
    auto page = m_page; // a navigation the script starts may replace it
    page->setViewport(bounds().size, m_scalesPageToFit);
    page->setScrollOffset(contentOffset());
    return page->evaluate(script);
}

void WebView::setScalesPageToFit(bool on)
{
    m_scalesPageToFit = on;
    setNeedsLayout();
    setNeedsDisplay();
}

void WebView::setScriptTimeBudget(std::chrono::milliseconds budget)
{
    m_scriptBudget = budget;
    if (m_page)
        m_page->setTimeBudget(budget);
}

void WebView::layoutSubviews()
{
    if (!m_page) {
        setContentSize(bounds().size);
        return;
    }
    m_page->setViewport(bounds().size, m_scalesPageToFit);
    Size content = m_page->contentSize();
    setContentSize({ std::max(content.width, bounds().width()), content.height });
}

void WebView::draw(GraphicsContext& g)
{
    if (m_page) {
        auto page = m_page;
        page->setViewport(bounds().size, m_scalesPageToFit);
        page->setScrollOffset(contentOffset());
        page->draw(g.cairo(), bounds());
    }
    ScrollView::draw(g);
}

void WebView::touchesEnded(const Touches& touches)
{
    if (touches.empty() || !m_page)
        return;
    auto page = m_page;
    page->setViewport(bounds().size, m_scalesPageToFit);
    page->setScrollOffset(contentOffset());
    page->tap(touches.front()->locationIn(this));
}

}
