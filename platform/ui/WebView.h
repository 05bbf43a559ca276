// Shows a web page's text and links. Pages come through a fetcher (libcurl
// on a worker thread by default; tests and the service stand-in install
// their own). Before following any link the delegate is asked, so a screen
// can intercept its own schemes ("murrex://...") and load nothing.
#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/ScrollView.h"

#include <functional>
#include <string>
#include <vector>

namespace murrex::platform::ui {

enum class WebNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, Other };

class WebViewDelegate : public ScrollViewDelegate {
public:
    virtual bool shouldStartLoad(WebView&, const std::string& url, WebNavigationType type) { (void)url; (void)type; return true; }
    virtual void webViewDidStartLoad(WebView&) { }
    virtual void webViewDidFinishLoad(WebView&) { }
    virtual void webViewDidFailLoad(WebView&, const std::string& error) { (void)error; }
};

struct WebResponse {
    bool ok { false };
    long status { 0 };
    std::string body;
    std::string error;
};

using WebFetcher = std::function<void(const std::string& url, std::function<void(WebResponse)> done)>;

class WebView : public ScrollView {
public:
    WebView();
    explicit WebView(Rect frame);
    ~WebView() override;
    const char* className() const override { return "WebView"; }

    // The fetcher every web view uses; nullptr restores libcurl. `done` may
    // be called on any thread: the result is handed to the main loop.
    static void setFetcher(WebFetcher fetcher);

    void setDelegate(WebViewDelegate* d) { m_delegate = d; ScrollView::setDelegate(d); }
    void loadURL(const std::string& url);
    void loadHTML(const std::string& html, const std::string& baseURL = {});
    void reload();
    void stopLoading();
    bool canGoBack() const { return m_index > 0; }
    bool canGoForward() const { return m_index + 1 < int(m_history.size()); }
    void goBack();
    void goForward();
    bool isLoading() const { return m_loading; }

    const std::string& currentURL() const { return m_url; }
    const std::string& title() const { return m_title; }
    // The page's text as shown, and its links (resolved against the page).
    const std::string& text() const { return m_content.string(); }
    const std::vector<std::string>& links() const { return m_links; }
    // Follows a link as a tap on it would: the delegate decides first.
    // Returns false when the delegate kept it.
    bool followLink(const std::string& url);

    void layoutSubviews() override;
    void draw(GraphicsContext& context) override;
    void touchesEnded(const Touches& touches) override;
    std::string textForSearch() const override { return m_title; }

private:
    void start(const std::string& url, WebNavigationType type, bool record);
    void show(const std::string& html, const std::string& url);
    std::string resolve(const std::string& href) const;

    WebViewDelegate* m_delegate { nullptr };
    std::string m_url;
    std::string m_title;
    AttributedString m_content;
    std::vector<std::string> m_links;
    std::vector<std::string> m_history;
    int m_index { -1 };
    bool m_loading { false };
    uint64_t m_loadId { 0 };
    std::shared_ptr<bool> m_alive;
};

}
