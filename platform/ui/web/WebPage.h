// One loaded page: its document tree, its layout (litehtml through our
// container), its scripts, and the pictures, style sheets and scripts it
// fetches. The web view owns one page at a time and draws it; everything a
// page wants of the outside (fetches, navigations, a redraw, the end of
// loading) goes through WebPageHost.
//
// Coordinates: the page is laid out in CSS px at its layout width (the
// viewport meta width; "device-width" is the view's; a page without a
// viewport tag gets a desktop's 980 px) and drawn scaled to the view when
// "scale pages to fit" is on and the page is wider than the view.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/WebRequest.h"
#include "platform/ui/web/WebContainer.h"
#include "platform/ui/web/WebDom.h"
#include "platform/ui/web/WebScript.h"

#include "platform/foundation/ScopedTimer.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _cairo cairo_t;

namespace murrex::platform::ui::web {

struct WebPageHost {
    // Fetches one of the page's resources; done runs on the main thread.
    std::function<void(const std::string& url, std::function<void(WebResponse)> done)> fetch;
    // A navigation the page asks for: a tapped link, a submitted form (a
    // POST with its body when the form asks for one), a script's location
    // change. The address is resolved against the page.
    std::function<void(const WebRequest& request, WebNavigationType type)> navigate;
    // The page looks different now (a DOM change, a picture arrived).
    std::function<void()> changed;
    // Scripts have run and every resource asked for so far has arrived.
    std::function<void()> finished;
};

// What every element looks like before the page's own styles.
extern const char* const kUserAgentStyles;

// Resolves href against base the way a browser does. Addresses with a
// scheme stay as they are; a relative one needs a base with a scheme.
std::string resolveURL(std::string_view href, std::string_view base);

// What a web view's pages have used of their script time: the pages one
// view shows in turn share it, so a page that loads itself again takes over
// the time its former self used.
struct ScriptAccount {
    Duration debt {};
    std::chrono::steady_clock::time_point lastCharge {};
};

class WebPage final : public std::enable_shared_from_this<WebPage>, private WebResources, private ScriptHost {
public:
    static constexpr size_t kMaxPictureBytes = 4 * 1024 * 1024;
    static constexpr int64_t kMaxPicturePixels = 4096 * 4096;
    static constexpr int64_t kMaxPagePicturePixels = 24 * 1024 * 1024;
    static constexpr size_t kMaxStyleSheetBytes = 1024 * 1024;
    static constexpr size_t kMaxScriptBytes = 1024 * 1024;
    static constexpr size_t kMaxResources = 300;
    // The page's own scripts may use a quarter of the main thread's time,
    // a second of it at once; past that they are stopped.
    static constexpr double kScriptShare = 0.25;
    static constexpr std::chrono::milliseconds kScriptBurst { 1000 };
    static constexpr size_t kMaxTimers = 10000;

    WebPage(WebPageHost host, std::string url);
    ~WebPage() override;
    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;

    // Reads the page, asks for its style sheets and pictures and runs its
    // scripts in order (fetching those with a src first).
    void load(std::string_view html);
    void setTimeBudget(std::chrono::milliseconds budget) { m_script.setTimeBudget(budget); }
    // Charges the page's script time to an account shared with other pages
    // (before load); by default the page has one of its own.
    void setScriptAccount(std::shared_ptr<ScriptAccount> account) { m_account = std::move(account); }

    const std::string& url() const { return m_url; }
    std::string title() const { return m_dom.title(); }
    DomDocument& dom() { return m_dom; }
    bool isFinished() const { return m_finished; }
    int scriptErrors() const { return m_script.errorCount(); }
    size_t scriptAllocationsRefused() const { return m_script.refusedAllocations(); }
    // The page used more than its share of script time: nothing of its
    // scripts runs any more (the page stays as it was drawn).
    bool scriptsStopped() const { return m_script.isStopped(); }
    // The page's text as shown and its links, resolved.
    std::string text() const;
    std::vector<std::string> links() const;

    // The view's size in points and whether pages wider than it are shrunk.
    void setViewport(Size view, bool scalesToFit);
    void setScrollOffset(Point offset) { m_scroll = offset; }
    // Lays the page out again when it changed; cheap when it did not.
    void layout();
    // In the view's points (the scale applied).
    Size contentSize();
    double scale();
    void draw(cairo_t* cr, const Rect& visible);

    std::string evaluate(std::string_view script);
    // A tap at a point of the content (view points): handlers, then the
    // link or form under it. Returns true when anything took the tap.
    bool tap(Point point);

    // Layout facts in CSS px, for scripts and tests.
    std::optional<Rect> boxOf(uint32_t node) override;
    double pageHeight() override;
    double pageWidth() override;
    // The element under a point of the content (view points), if any.
    DomNode* nodeAt(Point point);
    // The box (CSS px) of the innermost shown element whose text holds
    // `text`: where a person reading the page finds it.
    std::optional<Rect> boxOfText(std::string_view text);

    // Words measured and cached by the layout so far.
    size_t cachedWords() const { return m_container.cachedWords(); }

private:
    enum class Kind { Picture, StyleSheet, Script };

    // WebResources
    std::string resolve(std::string_view src, std::string_view base) const override;
    const Image* image(const std::string& url) override;
    const std::string* styleSheet(const std::string& url) override;
    void setBaseURL(std::string_view url) override;
    void setCaption(std::string_view) override { }
    Size viewport() const override;

    // ScriptHost
    DomDocument& document() override { return m_dom; }
    Point scrollOffset() const override { return { m_scroll.x / m_scale, m_scroll.y / m_scale }; }
    std::string pageURL() const override { return m_url; }
    void navigate(std::string url) override { m_pendingNavigation = std::move(url); }
    int startTimer(double milliseconds, bool repeats) override;
    void stopTimer(int id) override;

    void fetch(const std::string& url, Kind kind);
    void arrived(const std::string& url, Kind kind, WebResponse response);
    void runScripts();
    void afterScript();
    void evaluatePage(std::string_view script);
    // Runs the page's own script work under its share of script time;
    // false when the page's scripts are (or now are) stopped.
    bool charged(const std::function<void()>& work);
    void stopScripts();
    void maybeFinish();
    void follow(const DomNode& node);
    void submit(const DomNode& form, const DomNode* submitter);
    int layoutWidth() const;
    // The width a viewport tag asks for (0: the view's); none without a tag.
    std::optional<int> viewportWidth() const;
    void build(const DomDocument::StyleOverrides* fixes);
    DomDocument::StyleOverrides lostMargins() const;
    const litehtml::element::ptr* elementOf(uint32_t node);
    std::string linkTarget(std::string_view href) const;

    WebPageHost m_host;
    std::string m_url;
    std::string m_baseURL;
    DomDocument m_dom;
    WebContainer m_container;
    litehtml::context m_context;
    litehtml::document::ptr m_doc;
    WebScript m_script;

    uint64_t m_docVersion { 0 };
    bool m_resourcesChanged { false };
    int m_renderedWidth { -1 };
    bool m_fixedMargins { false };
    double m_scale { 1 };
    Size m_view { 320, 480 };
    bool m_scalesToFit { false };
    Point m_scroll;
    std::unordered_map<uint32_t, litehtml::element::ptr> m_elements;
    bool m_elementsMapped { false };

    struct Resource {
        bool arrived { false };
        std::optional<Image> picture;
        std::string text;
    };
    std::map<std::string, Resource> m_resources;
    int m_pending { 0 };
    int64_t m_picturePixels { 0 };
    bool m_resourceBudgetLogged { false };

    std::vector<uint32_t> m_scripts;
    size_t m_nextScript { 0 };
    bool m_scriptsDone { false };
    bool m_finished { false };
    std::optional<std::string> m_pendingNavigation;
    static constexpr int kMaxJavaScriptDepth = 8;
    int m_javascriptDepth { 0 };

    std::map<int, ScopedTimer> m_timers;
    int m_nextTimer { 1 };
    bool m_timerBudgetLogged { false };
    std::shared_ptr<ScriptAccount> m_account { std::make_shared<ScriptAccount>() };
};

}
