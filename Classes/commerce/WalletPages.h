// The addresses of the service's web pages that the wallet side opens: the
// get-more-Zorbit start page and the share page on the mobile host, the
// exchange site, each signed for the account with the web pages' constant
// (shared with the service under "sign.webPage"), and the page stack that
// these pages keep instead of the web view's own history.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

// The toast after a page's link was copied.
inline constexpr const char* kLinkCopiedText = "链接复制成功.现在可以粘贴到qq、米聊等软件并发给朋友了.";

// The mobile host, without its trailing "/".
std::string mobileWebHost();
// The exchange site's host, without its trailing "/".
std::string exchangeSiteHost();
// Pages of the microblog's share site drop two more entries going back.
std::string microblogShareSite();

// md5(account + web-page constant + password).
std::string webPageSignature();

// "<mobile>/index.php?username=..&pwd=..&ver=..&perform=iphone&rel=UNPB&link=8&width=auto"
std::string payHomeStartUrl();
// "<mobile>/share.php?username=..&pwd=..&ver=..&perform=iphone&rel=UNPB&linkid=8&ad==0&adid=0&head_title="
std::string signAndSharePageUrl();
// "<exchange>/index.php?username=..&ver=..&perform=iphone&link=dh&rel=iphone&udid=..&mac=&channel=8&pwd=md5(sig)"
std::string exchangeCenterUrl();

// Case-insensitive search; npos when absent.
size_t findNoCase(std::string_view text, std::string_view what);
// Every occurrence of what, in any case, taken out of text.
std::string removingAll(std::string text, std::string_view what);
// Percent escapes removed (UTF-8); "+" stays.
std::string percentUnescaped(std::string_view text);

// The page history of the service's pages, newest first. A tapped "php?"
// link whose part before "php?" differs from the newest entry's is added.
class WebPageStack {
public:
    WebPageStack() { m_pages.reserve(80); }
    void clear() { m_pages.clear(); }
    void pushFront(std::string url) { m_pages.insert(m_pages.begin(), std::move(url)); }
    // The "php?" rule; true when the link was added.
    bool addLinkTap(const std::string& url);
    bool empty() const { return m_pages.empty(); }
    size_t size() const { return m_pages.size(); }
    const std::string& top() const { return m_pages.front(); }
    void popFront(size_t count = 1);
    // The back button: drops the newest page (and, for a page of the
    // microblog's share site, the two below it) and gives the page to show,
    // or nullopt when the screen should be left instead.
    std::optional<std::string> goBack(std::string_view microblogSite);
    const std::vector<std::string>& pages() const { return m_pages; }

private:
    std::vector<std::string> m_pages;
};

// The title a URL carries in "head_title=" (unescaped), or "" when it
// carries none.
std::string titleFromUrl(std::string_view url);

}
