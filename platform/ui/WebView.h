// Shows web pages as a browser does: HTML and CSS laid out and drawn
// (litehtml over our cairo + pango path), page scripts run (Duktape) with a
// small DOM, pictures and style sheets fetched with the page. Pages come
// through a fetcher (libcurl on a worker thread by default; tests and the
// service stand-in install their own). Before any navigation (a load, a
// tapped link, a submitted form, a script's location change, each hop of a
// redirection) the delegate is asked, so a screen can intercept its own
// schemes ("murrex://...", "objc:...") and load nothing. A screen talks to its page only through the
// delegate and evaluateJavaScript.
//
// Bad pages stay inside the page: a script error or a script past its time
// budget is cut off with a log line, pages and pictures past their size
// budgets are cut or left out, broken HTML is read as a browser reads it.
#pragma once

#include "platform/ui/ScrollView.h"
#include "platform/ui/WebRequest.h"

#include "platform/foundation/Clock.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace murrex::platform::ui {

namespace web {
class WebPage;
struct ScriptAccount;
}

class WebViewDelegate : public ScrollViewDelegate {
public:
    // Asked before every page load; false keeps the view where it is. The
    // request form is asked first and passes to the address form unless a
    // screen wants to see the whole request (its header fields, its method).
    virtual bool shouldStartLoadWithRequest(WebView& view, const WebRequest& request, WebNavigationType type)
    {
        return shouldStartLoad(view, request.url, type);
    }
    virtual bool shouldStartLoad(WebView&, const std::string& url, WebNavigationType type) { (void)url; (void)type; return true; }
    virtual void webViewDidStartLoad(WebView&) { }
    virtual void webViewDidFinishLoad(WebView&) { }
    virtual void webViewDidFailLoad(WebView&, const std::string& error) { (void)error; }
};

class WebView : public ScrollView {
public:
    WebView();
    explicit WebView(Rect frame);
    ~WebView() override;
    const char* className() const override { return "WebView"; }

    // The fetcher every web view uses; nullptr restores libcurl. `done` may
    // be called on any thread: the result is handed to the main loop.
    static void setFetcher(WebFetcher fetcher);
    // The fetcher of what a page names for itself (its pictures, style
    // sheets and scripts), as against the pages a screen loads or a link
    // leads to; nullptr: they come through the page fetcher. The
    // application installs one that keeps to its service's own hosts.
    static void setResourceFetcher(WebFetcher fetcher);
    static bool hasResourceFetcher();
    // Where a page's redirection may lead. Every hop of a redirection is a
    // navigation of its own: the delegate is asked about it, then this
    // rule, given the address the page was opened on (the chain's first)
    // and the hop's; a hop it refuses fails the load and nothing is fetched
    // there. The application holds them to the page's own host and its
    // service's hosts; unset, the delegate alone decides.
    using RedirectRule = std::function<bool(const std::string& opened, const std::string& target)>;
    static void setRedirectRule(RedirectRule rule);
    static bool hasRedirectRule();
    // What a view shows in its page's place when a page cannot be loaded
    // (the network failed, the address answered an error or nothing, a
    // redirection was refused): the words in the middle of the view, until
    // the next load. The application gives its own wording; empty (unset),
    // a failed load leaves the view as it was.
    static void setLoadFailureText(std::string text);
    static bool hasLoadFailureText();
    // The clock the script time budgets of every page are measured on;
    // nullptr restores the machine's steady clock. A test sets one of its
    // own, so that a budget does not depend on the machine's load.
    static void setScriptClock(const Clock* clock);

    void setDelegate(WebViewDelegate* d) { m_delegate = d; ScrollView::setDelegate(d); }
    void loadURL(const std::string& url);
    // Loads a request as a new page (the delegate is asked first, as for
    // any load); back, forward and reload send it again as it was. A
    // delegate that refuses a redirection's hop and loads it again in its
    // own form (its header fields added) from within its answer continues
    // that redirection: one navigation, its hops counted on towards the
    // cap, the redirecting address not kept in the history.
    void loadRequest(const WebRequest& request);
    void loadHTML(const std::string& html, const std::string& baseURL = {});
    void reload();
    void stopLoading();
    bool canGoBack() const { return m_index > 0; }
    bool canGoForward() const { return m_index + 1 < int(m_history.size()); }
    void goBack();
    void goForward();
    bool isLoading() const { return m_loading; }

    const std::string& currentURL() const { return m_url; }
    // The request of the page shown or loading (its address, method, header
    // fields).
    const WebRequest& currentRequest() const { return m_request; }
    // The page's title ("document.title").
    std::string title() const;
    // The page's text as shown, and its links (resolved against the page).
    std::string text() const;
    std::vector<std::string> links() const;
    // Follows a link as a tap on it would: the delegate decides first.
    // Returns false when the delegate kept it.
    bool followLink(const std::string& url);

    // Runs a script in the page and gives its value as text ("" for
    // undefined, null and errors); a script on a view with no page yet runs
    // in an empty one. A DOM change lays the page out and redraws it.
    std::string evaluateJavaScript(const std::string& script);
    // Pages wider than the view (a viewport meta width, wide content) are
    // drawn shrunk to the view's width.
    void setScalesPageToFit(bool on);
    bool scalesPageToFit() const { return m_scalesPageToFit; }
    // How long one entry into a page's scripts may run before it is cut off.
    void setScriptTimeBudget(std::chrono::milliseconds budget);
    // The page shown (tests and the benchmark look inside).
    web::WebPage* page() const { return m_page.get(); }
    // The words shown in a page's place after a failed load; empty while a
    // page shows or loads.
    std::string loadFailureShown() const;

    void layoutSubviews() override;
    void draw(GraphicsContext& context) override;
    void touchesEnded(const Touches& touches) override;
    // The title and the page's text.
    std::string textForSearch() const override;
    std::optional<Point> pointForText(const std::string& text) const override;

private:
    bool asks(const WebRequest& request, WebNavigationType type);
    bool redirectAllowed(const std::string& url) const;
    void start(const WebRequest& request, WebNavigationType type, bool record, int redirects = 0);
    void show(const std::string& html, const std::string& url);
    void failLoad(const std::string& url, const std::string& error);
    void hideLoadFailure();
    std::shared_ptr<web::WebPage> makePage(const std::string& url);
    void pageNavigation(const WebRequest& request, WebNavigationType type);
    bool scriptMayNavigate();
    void pageFinished(web::WebPage& page);
    enum class Fetched : uint8_t { Page, Resource };
    static void fetch(const WebRequest& request, std::function<void(WebResponse)> done, Fetched kind);

    WebViewDelegate* m_delegate { nullptr };
    std::string m_url;
    WebRequest m_request;
    std::shared_ptr<web::WebPage> m_page;
    Ref<Label> m_failureLabel;
    bool m_scalesPageToFit { false };
    std::chrono::milliseconds m_scriptBudget { 1000 };
    // The script time the view's pages have used: each page the view shows
    // next takes it over, until a person's tap starts afresh.
    std::shared_ptr<web::ScriptAccount> m_scriptAccount;
    std::vector<WebRequest> m_history;
    int m_index { -1 };
    bool m_loading { false };
    uint64_t m_loadId { 0 };
    // The address the load under way was opened on (a redirection's hops
    // are held to it), and while the delegate is asked about a hop, the
    // hop's number: a load the delegate starts then takes the hop's place.
    std::string m_openedURL;
    std::optional<int> m_hopAsked;
    static constexpr int kMaxRedirects = 5;
    std::shared_ptr<bool> m_alive;
    static constexpr size_t kMaxScriptNavigations = 10;
    static constexpr std::chrono::seconds kScriptNavigationWindow { 10 };
    std::deque<SteadyTime> m_scriptNavigations;
    bool m_navigationLoopLogged { false };
};

}
