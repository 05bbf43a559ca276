// The web view: history, fetching and the delegate around one WebPage at a
// time (platform/ui/web), which reads, lays out, draws and scripts it.
#include "platform/ui/WebView.h"

#include "platform/net/HttpCacheRules.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/web/WebPage.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpQueue.h"
#include "platform/net/URLCache.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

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

WebFetcher& resourceFetcher()
{
    static WebFetcher f;
    return f;
}

WebView::RedirectRule& redirectRule()
{
    static WebView::RedirectRule rule;
    return rule;
}

std::string& loadFailureText()
{
    static std::string text;
    return text;
}

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Pages and their pictures share a few connections: a page of many
// pictures queues them instead of starting a thread each.
HttpQueue& pageQueue()
{
    static HttpQueue queue(6, nullptr);
    return queue;
}

// `page`: the request is a page's load, whose redirections the view asks
// about hop by hop; otherwise a page's own resource, followed here.
void queueFetch(const WebRequest& request, std::function<void(WebResponse)> done, bool page)
{
    HttpRequest http;
    http.method = request.method;
    http.url = request.url;
    for (auto& [name, value] : request.headers) {
        // A field name or value with a line break would start a field of
        // its own: such a field is not sent.
        if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
            continue;
        http.headers.emplace_back(name, value);
    }
    if (request.method == "POST") {
        http.body = request.body;
        if (!request.header("Content-Type"))
            http.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    }
    // A page is never redirected here: each hop comes back to the view,
    // which asks about the address it names as about a link, and shows and
    // keeps each answer under the address that gave it. A page's pictures,
    // style sheets and scripts follow theirs (the application's resource
    // fetcher holds them to its hosts), each answer naming where it came
    // from.
    http.followRedirects = !page;
    http.timeout = std::chrono::seconds(30);
    http.maxBodyBytes = kMaxPage;
    std::string url = request.url;
    pageQueue().add(std::move(http), [url, done = std::move(done)](const HttpReply& reply) {
        WebResponse r;
        r.status = reply.status;
        r.body = reply.body;
        if (!reply.url.empty() && reply.url != url)
            r.url = reply.url;
        if (reply.transportOk() && reply.status >= 300 && reply.status < 400)
            if (auto location = reply.header("Location"))
                r.location = web::resolveURL(*location, url);
        r.ok = reply.transportOk() && reply.status >= 200 && reply.status < 400 && r.location.empty();
        if (auto type = reply.header("Content-Type"))
            r.mimeType = type->substr(0, type->find(';'));
        if (auto control = reply.header("Cache-Control"))
            r.noStore = control->find("no-store") != std::string::npos;
        r.headers = cacheFields(reply.headers);
        if (!reply.transportOk())
            r.error = reply.errorText.empty() ? "the page could not be fetched" : reply.errorText;
        else if (!r.ok)
            r.error = "HTTP " + std::to_string(reply.status);
        done(std::move(r));
    });
}

}

const std::string* WebRequest::header(std::string_view name) const
{
    for (auto& [key, value] : headers)
        if (sameName(key, name))
            return &value;
    return nullptr;
}

void WebRequest::setHeader(std::string_view name, std::string value)
{
    std::erase_if(headers, [name](auto& field) { return sameName(field.first, name); });
    headers.emplace_back(std::string(name), std::move(value));
}

void WebView::setFetcher(WebFetcher fetcher)
{
    std::lock_guard lock(fetcherMutex());
    customFetcher() = std::move(fetcher);
}

void WebView::setScriptClock(const Clock* clock) { web::WebScript::setClock(clock); }

void WebView::setResourceFetcher(WebFetcher fetcher)
{
    std::lock_guard lock(fetcherMutex());
    resourceFetcher() = std::move(fetcher);
}

bool WebView::hasResourceFetcher()
{
    std::lock_guard lock(fetcherMutex());
    return bool(resourceFetcher());
}

void WebView::setRedirectRule(RedirectRule rule)
{
    std::lock_guard lock(fetcherMutex());
    redirectRule() = std::move(rule);
}

bool WebView::hasRedirectRule()
{
    std::lock_guard lock(fetcherMutex());
    return bool(redirectRule());
}

bool WebView::redirectAllowed(const std::string& url) const
{
    RedirectRule rule;
    {
        std::lock_guard lock(fetcherMutex());
        rule = redirectRule();
    }
    return !rule || rule(m_openedURL, url);
}

void WebView::setLoadFailureText(std::string text)
{
    std::lock_guard lock(fetcherMutex());
    loadFailureText() = std::move(text);
}

bool WebView::hasLoadFailureText()
{
    std::lock_guard lock(fetcherMutex());
    return !loadFailureText().empty();
}

std::string WebView::loadFailureShown() const
{
    return m_failureLabel && !m_failureLabel->isHidden() ? m_failureLabel->text() : std::string();
}

// A page that cannot be had ends the load with the delegate told, and the
// view says so in the page's place rather than standing blank (or showing
// the last page as if it were the one asked for). An address that is no
// web page (an action link a screen let through, "murrex://...") is no
// page that failed: the page shown stays, as on the phone.
void WebView::failLoad(const std::string& url, const std::string& error)
{
    m_loading = false;
    std::string words;
    if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) {
        std::lock_guard lock(fetcherMutex());
        words = loadFailureText();
    }
    if (!words.empty()) {
        m_page.reset();
        setContentOffset({ 0, 0 });
        setContentSize(bounds().size);
        if (!m_failureLabel) {
            m_failureLabel = make<Label>(Rect());
            m_failureLabel->setTextAlignment(TextAlignment::Center);
            m_failureLabel->setFont(Font::systemFont(15));
            m_failureLabel->setTextColor(Color::rgb(107, 107, 107));
            m_failureLabel->setBackgroundColor(Color::clear());
            m_failureLabel->setNumberOfLines(0);
            addSubview(m_failureLabel);
        }
        m_failureLabel->setText(words);
        double width = std::max(0.0, bounds().width() - 20);
        double height = std::min(bounds().height(), 60.0);
        m_failureLabel->setFrame(Rect(10, std::max(0.0, (bounds().height() - height) / 2), width, height));
        m_failureLabel->setHidden(false);
        setNeedsDisplay();
    }
    if (m_delegate)
        m_delegate->webViewDidFailLoad(*this, error);
}

void WebView::hideLoadFailure()
{
    if (m_failureLabel)
        m_failureLabel->setHidden(true);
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

void WebView::fetch(const WebRequest& request, std::function<void(WebResponse)> done, Fetched kind)
{
    // Results reach the page on the main loop, whatever thread fetched.
    // A "304 Not Modified" answers a copy the cache holds, which the
    // cache's step below shows instead; one that comes this far is for a
    // copy nobody holds (validators of the request's own, a copy let go
    // meanwhile), so the address is asked once more without validators.
    // A 304 to a request without any is no page: the load fails.
    std::function<void(WebResponse)> onMain = [request, kind, done = std::move(done)](WebResponse r) {
        runOnMain([request, kind, done, r = std::move(r)]() mutable {
            if (r.status == 304) {
                WebRequest plain = request;
                std::erase_if(plain.headers, [](const auto& field) {
                    return sameName(field.first, "If-None-Match") || sameName(field.first, "If-Modified-Since");
                });
                if (plain.headers.size() < request.headers.size()) {
                    fetch(plain, std::move(done), kind);
                    return;
                }
                r.ok = false;
                r.body.clear();
                r.error = "HTTP 304 for nothing kept";
            }
            done(std::move(r));
        });
    };
    WebFetcher fetcher;
    {
        std::lock_guard lock(fetcherMutex());
        fetcher = kind == Fetched::Resource && resourceFetcher() ? resourceFetcher() : customFetcher();
    }
    // Only web addresses are fetched, by any fetcher: a page never reads a
    // file or a local scheme.
    const std::string& url = request.url;
    bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    if (!web) {
        onMain(WebResponse { false, 0, {}, "unsupported address", {} });
        return;
    }
    // The installed URL cache answers a GET it holds without the network
    // only while its copy is fresh by the copy's own header fields;
    // otherwise the address is asked again, with the copy's validators, and
    // the copy answers a "304 Not Modified" or a network that failed. What
    // the network answered whole is offered to it to keep. A page's
    // resource it answers skips the resource fetcher, so the cache holds to
    // the same hosts and size the fetcher does (the application's cache
    // does).
    WebRequest sent = request;
    if (auto cache = URLCache::shared(); cache && request.method == "GET") {
        HttpRequest asked;
        asked.url = url;
        asked.headers.assign(request.headers.begin(), request.headers.end());
        auto stored = cache->cachedResponseForRequest(asked);
        auto answerFrom = [](const CachedURLResponse& kept) {
            WebResponse r { true, 200, kept.data, {}, {} };
            r.mimeType = kept.mimeType;
            r.headers = kept.headers;
            return r;
        };
        if (stored) {
            CachedResponseFields fields { stored->headers, stored->receivedAt };
            if (isFreshFor(asked.headers, fields, unixSeconds())) {
                onMain(answerFrom(*stored));
                return;
            }
            for (auto& [name, value] : conditionalFields(fields))
                sent.setHeader(name, value);
        }
        onMain = [cache, asked, stored, answerFrom, reply = std::move(onMain)](WebResponse r) {
            int64_t now = unixSeconds();
            if (stored && r.status == 304) {
                CachedURLResponse refreshed = *stored;
                CachedResponseFields fields = refreshedBy304({ stored->headers, stored->receivedAt }, r.headers, now);
                refreshed.headers = std::move(fields.headers);
                refreshed.receivedAt = fields.receivedAt;
                cache->storeCachedResponse(asked, refreshed);
                reply(answerFrom(refreshed));
                return;
            }
            if (stored && r.status == 0) {
                // No answer at all: the kept copy is better than nothing.
                reply(answerFrom(*stored));
                return;
            }
            // An answer is kept only under the address that gave it: not
            // a redirection, nor what one led to.
            bool ownAnswer = r.location.empty() && (r.url.empty() || r.url == asked.url);
            if (r.ok && ownAnswer && r.status != 304 && !r.noStore && !r.body.empty() && mayStoreResponse(asked.headers, int(r.status), r.headers))
                cache->storeCachedResponse(asked, CachedURLResponse { asked.url, r.mimeType, r.body, "UTF8", cacheFields(r.headers), now });
            reply(std::move(r));
        };
    }
    if (fetcher)
        fetcher(sent, std::move(onMain));
    else
        queueFetch(sent, std::move(onMain), kind == Fetched::Page);
}

std::shared_ptr<web::WebPage> WebView::makePage(const std::string& url)
{
    std::weak_ptr<Responder> weak = weak_from_this();
    auto viewOf = [weak]() -> WebView* {
        auto me = weak.lock();
        return me ? static_cast<WebView*>(me.get()) : nullptr;
    };
    web::WebPageHost host;
    host.fetch = [](const std::string& url, std::function<void(WebResponse)> done) { fetch(WebRequest(url), std::move(done), Fetched::Resource); };
    host.navigate = [viewOf](const WebRequest& request, WebNavigationType type) {
        if (WebView* view = viewOf())
            view->pageNavigation(request, type);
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
    if (!m_scriptAccount)
        m_scriptAccount = std::make_shared<web::ScriptAccount>();
    page->setScriptAccount(m_scriptAccount);
    page->setViewport(bounds().size, m_scalesPageToFit);
    return page;
}

bool WebView::asks(const WebRequest& request, WebNavigationType type)
{
    return !m_delegate || m_delegate->shouldStartLoadWithRequest(*this, request, type);
}

bool WebView::followLink(const std::string& url)
{
    m_scriptNavigations.clear();
    WebRequest request(web::resolveURL(url, m_url));
    if (!asks(request, WebNavigationType::LinkClicked))
        return false;
    m_scriptAccount.reset(); // the page a person asked for starts afresh
    start(request, WebNavigationType::LinkClicked, true);
    return true;
}

void WebView::pageNavigation(const WebRequest& request, WebNavigationType type)
{
    if (type == WebNavigationType::Other && !scriptMayNavigate())
        return;
    if (type != WebNavigationType::Other)
        m_scriptNavigations.clear(); // a person's tap
    if (!asks(request, type))
        return;
    if (type != WebNavigationType::Other)
        m_scriptAccount.reset();
    start(request, type, true);
}

// A page whose scripts keep sending the view to another page (or the same
// one again) without anyone tapping is a navigation loop: past a few such
// navigations in a short time the view stays on the page it has.
bool WebView::scriptMayNavigate()
{
    SteadyTime now = clock().now();
    while (!m_scriptNavigations.empty() && now - m_scriptNavigations.front() > kScriptNavigationWindow)
        m_scriptNavigations.pop_front();
    if (m_scriptNavigations.size() >= kMaxScriptNavigations) {
        if (!m_navigationLoopLogged)
            logWarning("web", "page " + std::string(addressForLog(m_url)) + " is in a navigation loop (" + std::to_string(kMaxScriptNavigations)
                    + " navigations by its scripts in a row): the view stays on it");
        m_navigationLoopLogged = true;
        return false;
    }
    m_scriptNavigations.push_back(now);
    return true;
}

void WebView::loadURL(const std::string& url) { loadRequest(WebRequest(url)); }

void WebView::loadRequest(const WebRequest& request)
{
    if (auto hop = std::exchange(m_hopAsked, std::nullopt)) {
        // The delegate refused a redirection's hop and sends it again in
        // its own form: the same navigation goes on, held to the same rule.
        const uint64_t id = ++m_loadId; // the hop's own answer ends here
        if (!redirectAllowed(request.url)) {
            logInfo("web", "a redirection of " + std::string(addressForLog(m_openedURL)) + " to "
                    + std::string(addressForLog(request.url)) + " was refused: not a host pages may be sent to");
            failLoad(request.url, "redirected to an address that is not allowed");
            return;
        }
        if (asks(request, WebNavigationType::Other) && id == m_loadId)
            start(request, WebNavigationType::Other, false, *hop);
        return;
    }
    m_scriptNavigations.clear();
    m_navigationLoopLogged = false;
    if (asks(request, WebNavigationType::Other))
        start(request, WebNavigationType::Other, true);
}

void WebView::reload()
{
    if (m_index >= 0 && asks(m_history[size_t(m_index)], WebNavigationType::Reload))
        start(m_history[size_t(m_index)], WebNavigationType::Reload, false);
}

void WebView::goBack()
{
    if (!canGoBack())
        return;
    WebRequest request = m_history[size_t(m_index - 1)];
    if (!asks(request, WebNavigationType::BackForward))
        return;
    --m_index;
    start(request, WebNavigationType::BackForward, false);
}

void WebView::goForward()
{
    if (!canGoForward())
        return;
    WebRequest request = m_history[size_t(m_index + 1)];
    if (!asks(request, WebNavigationType::BackForward))
        return;
    ++m_index;
    start(request, WebNavigationType::BackForward, false);
}

void WebView::stopLoading()
{
    ++m_loadId;
    m_loading = false;
}

void WebView::start(const WebRequest& request, WebNavigationType, bool record, int redirects)
{
    if (redirects == 0)
        m_openedURL = request.url;
    if (record) {
        m_history.resize(size_t(m_index + 1));
        m_history.push_back(request);
        m_index = int(m_history.size()) - 1;
    } else if (redirects > 0 && m_index >= 0) {
        m_history[size_t(m_index)] = request; // a redirection takes its page's place
    }
    m_request = request;
    uint64_t id = ++m_loadId;
    m_loading = true;
    hideLoadFailure();
    if (m_delegate && redirects == 0)
        m_delegate->webViewDidStartLoad(*this);
    const std::string url = request.url;
    if (url == "about:blank") {
        show({}, url);
        return;
    }
    std::weak_ptr<Responder> weak = weak_from_this();
    fetch(request, [weak, id, url, redirects](WebResponse r) {
        auto me = weak.lock();
        if (!me)
            return;
        auto* web = static_cast<WebView*>(me.get());
        if (id != web->m_loadId)
            return; // a newer load replaced this one
        if (!r.location.empty() && redirects < kMaxRedirects) {
            // Each hop is a navigation of its own: the delegate is asked
            // about it, then the redirect rule; fields the first request
            // carried are not carried over.
            WebRequest next(web::resolveURL(r.location, url));
            web->m_hopAsked = redirects + 1;
            bool go = web->asks(next, WebNavigationType::Other);
            web->m_hopAsked.reset();
            if (!go) {
                if (id == web->m_loadId)
                    web->m_loading = false;
                return;
            }
            if (id != web->m_loadId)
                return; // the delegate started another load
            if (!web->redirectAllowed(next.url)) {
                logInfo("web", "a redirection of " + std::string(addressForLog(url)) + " to " + std::string(addressForLog(next.url))
                        + " was refused: not a host pages may be sent to");
                web->failLoad(next.url, "redirected to an address that is not allowed");
                return;
            }
            web->start(next, WebNavigationType::Other, false, redirects + 1);
            return;
        }
        if (!r.ok) {
            web->failLoad(url, r.error.empty() ? "load failed" : r.error);
            return;
        }
        web->show(r.body, url);
    }, Fetched::Page);
}

void WebView::loadHTML(const std::string& html, const std::string& baseURL)
{
    ++m_loadId;
    m_loading = true;
    m_request = WebRequest(baseURL);
    hideLoadFailure();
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

std::string WebView::textForSearch() const
{
    std::string out = title();
    std::string body = text();
    if (!body.empty())
        out += (out.empty() ? "" : "\n") + body;
    return out;
}

std::optional<Point> WebView::pointForText(const std::string& text) const
{
    if (!m_page)
        return std::nullopt;
    auto box = m_page->boxOfText(text);
    if (!box)
        return std::nullopt;
    // The view's bounds are the content's coordinates (their origin is the
    // scroll offset).
    double scale = m_page->scale();
    return Point { box->midX() * scale, box->midY() * scale };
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
