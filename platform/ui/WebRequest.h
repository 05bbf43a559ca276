// What a web view and its page say about loads: the request of one load,
// the kind of navigation that asked for it, the response a fetcher gives,
// and the fetcher itself. The request's header lookups are in WebView.cpp.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace murrex::platform::ui {

enum class WebNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, Other };

// One page load: the address, the method ("GET", or "POST" for a form that
// asks for it, with its urlencoded body) and the header fields a screen
// adds (a service page's sign-in fields). Pictures, style sheets and
// scripts of the page are fetched without them.
struct WebRequest {
    std::string url;
    std::string method { "GET" };
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    WebRequest() = default;
    WebRequest(std::string address) : url(std::move(address)) { }
    // The value of a header field (names compare in any case), or null.
    const std::string* header(std::string_view name) const;
    // Sets a header field, replacing every earlier one of that name.
    void setHeader(std::string_view name, std::string value);
};

struct WebResponse {
    bool ok { false };
    long status { 0 };
    std::string body;
    std::string error;
    // A redirection not followed by the fetcher (every page's): the
    // address it names, which the view asks about as a navigation of its
    // own, so that neither a page nor its header fields go to a host nobody
    // agreed to.
    std::string location;
    // The reply's media type ("text/html", no parameters), and whether it
    // asked not to be kept ("Cache-Control: no-store").
    std::string mimeType;
    bool noStore { false };
    // The reply's header fields (those a cache reads at least).
    std::vector<std::pair<std::string, std::string>> headers;
    // The address that gave the answer, when the fetcher followed
    // redirections to it (a page's picture moved within the service's
    // hosts); empty: the address asked. A cache keeps an answer only under
    // the address that gave it.
    std::string url;
};

using WebFetcher = std::function<void(const WebRequest& request, std::function<void(WebResponse)> done)>;

}
