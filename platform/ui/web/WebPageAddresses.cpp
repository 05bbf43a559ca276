// Addresses on a page: resolving a link against the page or its <base> the
// way a browser does, the base itself, the addresses a page may fetch from
// (the web only), and the bytes of a "data:" address.
#include "platform/ui/web/WebPage.h"
#include "platform/ui/web/WebPageParts.h"

#include "platform/foundation/Base64.h"
#include "platform/net/UrlEscape.h"

#include <cctype>

namespace murrex::platform::ui::web {

namespace {

// Takes everything before the first colon as a candidate scheme. It must be letters, digits, "+",
// "-" or "." and start with a letter: "mailto:x" passes, while "/a:b" fails on the slash and
// "1a:b" on its first character.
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

// "/a/b/../c/./d" -> "/a/c/d"
std::string normalizedPath(std::string_view path)
{
    // These are views into path, so the caller's string must outlive the call.
    std::vector<std::string_view> parts;
    size_t from = 0;
    bool trailing = false;
    // "<=" and not "<": for "/a/" the last round starts at from == 3 == size, sees an empty part
    // and so sets trailing; otherwise the final slash would be lost.
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        std::string_view part = path.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from);
        // Only the value from the last part survives the loop: "/a/b/.." gives "/a/", but "/a/b"
        // gets no slash.
        trailing = part == "." || part == ".." || (slash == std::string_view::npos && part.empty());
        if (part == "..") {
            // A ".." above the root is dropped: "/../a" becomes "/a".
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

}

std::string_view trimmedURL(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

std::string percentDecoded(std::string_view s) { return unescapeQueryValue(s, false); }

// The bytes of a "data:" address (base64 or percent-encoded).
std::string dataURLBytes(std::string_view url)
{
    size_t comma = url.find(',');
    if (comma == std::string_view::npos)
        return {};
    // Callers must have checked the "data:" prefix, whose length is the 5 here; the comma can then
    // not lie before it. In "data:,hi" the comma is at 5 and meta is empty.
    std::string_view meta = url.substr(5, comma - 5);
    std::string_view payload = url.substr(comma + 1);
    if (!meta.ends_with(";base64"))
        return percentDecoded(payload);
    std::string compact;
    for (char c : payload)
        if (!std::isspace(static_cast<unsigned char>(c)))
            compact += c;
    // Bad base64 gives an empty string, the same answer as an address without a comma.
    return base64Decode(compact).value_or(std::string());
}

std::string resolveURL(std::string_view href, std::string_view base)
{
    href = trimmedURL(href);
    if (hasScheme(href))
        return std::string(href);
    if (!hasScheme(base))
        return href.empty() ? std::string() : std::string(href);
    size_t schemeEnd = base.find(':');
    std::string_view scheme = base.substr(0, schemeEnd + 1); // "http:"
    // A base such as "about:blank" has no host or path to join to, so href goes back as it came.
    bool hierarchical = base.substr(schemeEnd + 1).starts_with("//");
    if (!hierarchical)
        return std::string(href);
    size_t hostStart = schemeEnd + 3;
    size_t pathStart = base.find_first_of("/?#", hostStart);
    std::string_view origin = base.substr(0, pathStart);
    std::string_view rest = pathStart == std::string_view::npos ? std::string_view() : base.substr(pathStart);
    size_t queryAt = rest.find_first_of("?#");
    // Either empty or starting with "/", because rest begins at a "/", "?" or "#". The default
    // below therefore makes sure that rfind('/') further down finds a slash.
    std::string_view path = rest.substr(0, queryAt);
    if (path.empty())
        path = "/";
    // An empty address means the base itself, query kept and fragment dropped. This has to come
    // before the href[0] tests.
    if (href.empty())
        return std::string(base.substr(0, base.find('#')));
    if (href.starts_with("//"))
        return std::string(scheme) + std::string(href);
    if (href[0] == '#')
        return std::string(base.substr(0, base.find('#'))) + std::string(href);
    if (href[0] == '?')
        return std::string(origin) + std::string(path) + std::string(href);
    // The query and fragment are split off first, so that dots and slashes inside them are not
    // normalized: the tail of "../c?u=/x/../y" stays whole.
    size_t tail = href.find_first_of("?#");
    std::string_view hrefPath = href.substr(0, tail);
    std::string_view hrefTail = tail == std::string_view::npos ? std::string_view() : href.substr(tail);
    std::string joined;
    // A path without a leading slash replaces the base's last segment: "c" against "/a/b" joins to
    // "/a/c".
    if (hrefPath.starts_with("/"))
        joined = hrefPath;
    else
        joined = std::string(path.substr(0, path.rfind('/') + 1)) + std::string(hrefPath);
    return std::string(origin) + normalizedPath(joined) + std::string(hrefTail);
}

// Unlike resolve(), this lets every scheme through: the result is for the host to navigate to, not
// for the page to fetch.
std::string WebPage::linkTarget(std::string_view href) const { return resolveURL(href, m_baseURL.empty() ? m_url : m_baseURL); }

// An empty result means "do not fetch". A base passed in wins over the page's <base>, which wins
// over the page's own address.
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
    // Resolved against the page's address and not the current base, so repeated calls do not build
    // on each other. A result outside the web leaves the earlier base in place.
    std::string resolved = resolveURL(url, m_url);
    if (isWeb(resolved))
        m_baseURL = resolved;
}

}
