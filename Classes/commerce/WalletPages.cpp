// Addresses and history of the wallet side's web pages.
#include "Classes/commerce/WalletPages.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/UserAgent.h"

#include "platform/device/DeviceIdentifier.h"
#include "platform/net/UrlEscape.h"

#include <algorithm>
#include <cctype>

namespace murrex {

namespace {

std::string host(std::string_view key, std::string_view fallback)
{
    std::string base = serviceConfigString(key, fallback);
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

std::string escaped(std::string_view text)
{
    return platform::escapeQueryValue(text);
}

}

std::string mobileWebHost() { return host("host.mobile", "http://m.murrex.com"); }
std::string exchangeSiteHost() { return host("host.exchange", "http://dh.murrex.com"); }
std::string microblogShareSite() { return host("host.microblogShare", "http://share.t.murrex.com"); }

std::string webPageSignature()
{
    AccountCredentials c = currentCredentials();
    // The three parts are joined in this order with no separator. The constant is looked up on
    // each call, so a changed configuration value shows in the next address.
    return md5HexString(c.account + serviceConfigString("sign.webPage", "w3bp4g#9x") + c.password);
}

std::string payHomeStartUrl()
{
    return mobileWebHost() + "/index.php?username=" + escaped(currentCredentials().account) + "&pwd=" + webPageSignature()
        + "&ver=" + escaped(appVersionString()) + "&perform=iphone&rel=UNPB&link=8&width=auto";
}

std::string signAndSharePageUrl()
{
    return mobileWebHost() + "/share.php?username=" + escaped(currentCredentials().account) + "&pwd=" + webPageSignature()
        + "&ver=" + escaped(appVersionString()) + "&perform=iphone&rel=UNPB&linkid=8&ad==0&adid=0&head_title=";
}

std::string exchangeCenterUrl()
{
    // Unlike the pages on the mobile host, this one sends the digest of the signature's hex text,
    // not the signature itself.
    return exchangeSiteHost() + "/index.php?username=" + escaped(currentCredentials().account) + "&ver=" + escaped(appVersionString())
        + "&perform=iphone&link=dh&rel=iphone&udid=" + escaped(platform::deviceIdentifier()) + "&mac=&channel=8&pwd="
        + md5HexString(webPageSignature());
}

size_t findNoCase(std::string_view text, std::string_view what)
{
    // The casts keep bytes above 127, as in UTF-8 text, from reaching tolower as negative values,
    // which is undefined.
    auto it = std::search(text.begin(), text.end(), what.begin(), what.end(),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
    return it == text.end() ? std::string_view::npos : size_t(it - text.begin());
}

std::string removingAll(std::string text, std::string_view what)
{
    // Each search starts again at the beginning, so a match that forms across a removal goes too:
    // taking "ab" out of "aabb" leaves "ab", then nothing.
    for (size_t at = findNoCase(text, what); at != std::string::npos; at = findNoCase(text, what))
        text.erase(at, what.size());
    return text;
}

std::string percentUnescaped(std::string_view text)
{
    return platform::unescapeQueryValue(text, false);
}

bool WebPageStack::addLinkTap(const std::string& url)
{
    size_t at = findNoCase(url, "php?");
    if (at == std::string::npos || m_pages.empty())
        return false;
    const std::string& newest = m_pages.front();
    if (newest.size() >= at && newest.compare(0, at, url, 0, at) == 0)
        return false;
    pushFront(url);
    return true;
}

void WebPageStack::popFront(size_t count)
{
    m_pages.erase(m_pages.begin(), m_pages.begin() + std::ptrdiff_t(std::min(count, m_pages.size())));
}

std::optional<std::string> WebPageStack::goBack(std::string_view microblogSite)
{
    if (m_pages.size() < 2)
        return std::nullopt;
    // Decided before popFront, which would put another page in front.
    bool microblog = m_pages.front().find(microblogSite) != std::string::npos;
    popFront();
    if (microblog) {
        if (m_pages.size() < 2)
            return std::nullopt;
        // From share, B, A, home the result is home. From share, B, A nothing remains, and the
        // check below gives nullopt.
        popFront(2);
    }
    if (m_pages.empty())
        return std::nullopt;
    return m_pages.front();
}

std::string titleFromUrl(std::string_view url)
{
    if (url.size() <= 6)
        return {};
    size_t at = findNoCase(url, "head_title=");
    if (at == std::string_view::npos)
        return {};
    // 11 is the length of "head_title=".
    std::string_view rest = url.substr(at + 11);
    // Cut before unescaping, so an escaped "&" stays in the title: "A%26B&x=1" gives "A&B".
    // Without a "&" the whole rest is taken.
    rest = rest.substr(0, rest.find('&'));
    return percentUnescaped(rest);
}

}
