// The link actions' rules and how each is carried out.
#include "Classes/shell/URLRedirect.h"

#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/shell/OpenURLSchemesManager.h"

#include "platform/device/Application.h"
#include "platform/foundation/Log.h"
#include "platform/net/UrlEscape.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace murrex {

namespace {

// This text and kTargetUrl are searched for with a case-sensitive find, while kScheme is compared
// with lowered text, so kScheme itself must stay lower-case.
constexpr std::string_view kGotoWeb = "murrex://ui_gotoweb";
constexpr std::string_view kTargetUrl = "murrex://targeturl%7C";
constexpr std::string_view kScheme = "murrex://";
constexpr std::string_view kDownloadManifest = "itms-services://?action=download-manifest";
constexpr std::string_view kServicePage = "murrex://ui_webview";

// Both lookups scan this table, one by action and one by text. A new action therefore needs a row
// here, a larger array size and a case in performInAppLink.
constexpr std::array<std::pair<InAppLinkAction, std::string_view>, 14> kActionLinks { {
    { InAppLinkAction::ui_recharge, "murrex://ui_recharge" },
    { InAppLinkAction::ui_openprivilege, "murrex://ui_openprivilege" },
    { InAppLinkAction::invite, "murrex://invite" },
    { InAppLinkAction::ui_dial, "murrex://ui_dial" },
    { InAppLinkAction::ui_msg, "murrex://ui_msg" },
    { InAppLinkAction::ui_contact, "murrex://ui_contact" },
    { InAppLinkAction::ui_dating, "murrex://ui_dating" },
    { InAppLinkAction::ui_setting, "murrex://ui_setting" },
    { InAppLinkAction::ui_feedback, "murrex://ui_feedback" },
    { InAppLinkAction::ui_selectmoney, "murrex://ui_selectmoney" },
    { InAppLinkAction::ui_create_msg, "murrex://ui_create_msg" },
    { InAppLinkAction::ui_truth, "murrex://ui_truth" },
    { InAppLinkAction::ui_exchange, "murrex://ui_exchange" },
    { InAppLinkAction::ui_adwalllist, "murrex://ui_adwalllist" },
} };

std::string lowered(std::string_view text)
{
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for the negative values a
    // plain char can hold in non-ASCII text.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Only the text is lowered, so part must be given in lower case or it can never match.
bool containsAnyCase(std::string_view text, std::string_view part) { return lowered(text).find(part) != std::string::npos; }

std::string removedAll(std::string_view text, std::string_view part)
{
    std::string out(text);
    // The search resumes at the place of the cut and does not look back, so a match formed across
    // a cut stays: removing "ab" from "aabb" leaves "ab". The part must not be empty, or the loop
    // would not advance.
    for (size_t at = out.find(part); at != std::string::npos; at = out.find(part, at))
        out.erase(at, part.size());
    return out;
}

// "a?url=b" -> { "a", "b" }; every occurrence cuts.
std::vector<std::string> splitAt(std::string_view text, std::string_view separator)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        size_t at = text.find(separator, from);
        // The piece after the last separator is added too, so the result holds one part more than
        // there are separators and is never empty.
        parts.emplace_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos)
            return parts;
        from = at + separator.size();
    }
}

InAppLinkDecision decision(InAppLinkDecision::Kind kind, std::string argument = {})
{
    InAppLinkDecision d;
    d.kind = kind;
    d.argument = std::move(argument);
    return d;
}

// The refusal is a Block, so the page does not load the link either. The log gets at most the
// first 200 characters, since a page decides how long its link is.
InAppLinkDecision refused(std::string_view link, const char* why)
{
    platform::logInfo("links", std::string("link not followed (") + why + "): " + std::string(link.substr(0, 200)));
    return decision(InAppLinkDecision::Kind::Block);
}

// Page and Banner share decide() and part at four points: links without the scheme, the two links
// of the banner's own list, a service page link that does not split in two, and the final
// fallback.
enum class Table { Page, Banner };

// The first rule that matches returns, so moving a rule changes the outcome for links that fit
// several. The call type is read for banners only.
InAppLinkDecision decide(std::string_view link, Table table, int callType)
{
    using Kind = InAppLinkDecision::Kind;
    if (link.empty())
        return decision(Kind::Load);
    if (link.find(kGotoWeb) != std::string_view::npos)
        return decision(Kind::PublicPage, std::string(link));
    if (link.find(kTargetUrl) != std::string_view::npos) {
        // Only the marker is cut out, so text in front of it stays and is judged as part of the
        // address.
        std::string rest = removedAll(link, kTargetUrl);
        if (rest.empty())
            return decision(Kind::Block);
        if (!isWebAddress(rest))
            return refused(link, "only web addresses open outside");
        return decision(Kind::OpenOutside, rest);
    }
    // The test covers the whole link, so a service page link with a plain address in its query
    // loads here. Only an escaped one, such as "http%3A%2F%2F", gets as far as the kServicePage
    // rule.
    if (containsAnyCase(link, "http://") || containsAnyCase(link, "https://"))
        return decision(Kind::Load);
    if (!containsAnyCase(link, kScheme))
        return decision(table == Table::Banner ? Kind::Load : Kind::Block);
    if (auto action = inAppLinkActionOf(link)) {
        if (table == Table::Banner && ((*action == InAppLinkAction::ui_recharge && callType == 3)
                                          || (*action == InAppLinkAction::ui_openprivilege && callType == 1)))
            return decision(Kind::Block); // the list the banner sits in
        InAppLinkDecision d = decision(Kind::Action);
        d.action = *action;
        return d;
    }
    if (link.starts_with(kDownloadManifest))
        return decision(Kind::CompanionApp, std::string(link));
    if (link.starts_with(kServicePage)) {
        std::vector<std::string> parts = splitAt(link, "?url=");
        // Exactly one "?url=" gives two parts; none gives one and a second gives three.
        if (parts.size() != 2)
            return decision(table == Table::Banner ? Kind::Load : Kind::Block);
        // An address escaped twice needs both passes: "%253A" becomes "%3A" and then ":". The
        // check comes after them, so it judges the same text that the screen receives.
        std::string address = platform::unescapeQueryValue(platform::unescapeQueryValue(parts[1], false), false);
        if (!isWebAddress(address))
            return refused(link, "the in-app page opens web addresses only");
        return decision(Kind::ServicePage, address);
    }
    return decision(table == Table::Banner ? Kind::Block : Kind::Load);
}

}

std::string_view inAppLinkText(InAppLinkAction action)
{
    for (auto& [a, text] : kActionLinks)
        if (a == action)
            return text;
    return {};
}

std::optional<InAppLinkAction> inAppLinkActionOf(std::string_view link)
{
    for (auto& [action, text] : kActionLinks)
        if (text == link)
            return action;
    return std::nullopt;
}

bool isWebAddress(std::string_view url)
{
    std::string lower = lowered(url.substr(0, 8));
    size_t scheme = lower.starts_with("http://") ? 7 : lower.starts_with("https://") ? 8 : 0;
    if (scheme == 0 || url.size() <= scheme)
        return false;
    // No blank or control character anywhere: such a text is no address.
    return std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

InAppLinkDecision decideInAppLink(std::string_view link) { return decide(link, Table::Page, 0); }

InAppLinkDecision decideBannerLink(std::string_view link, int callType) { return decide(link, Table::Banner, callType); }

// The first switch finishes each kind except Action, which breaks out to the second. The action
// field may only be read for that kind, as in other decisions it holds its initial ui_recharge.
void performInAppLink(const InAppLinkDecision& d, ScreenRouter& router)
{
    using Kind = InAppLinkDecision::Kind;
    switch (d.kind) {
    case Kind::Load:
    case Kind::Block:
        return;
    case Kind::PublicPage:
        router.show("showPublicWebView:", { d.argument });
        return;
    case Kind::OpenOutside:
        platform::Application::shared().openExternalURL(d.argument);
        return;
    case Kind::CompanionApp:
        OpenURLSchemesManager::sharedInstance().openUrl(d.argument);
        return;
    case Kind::ServicePage:
        router.show("showCustomWebViewWithUrl:", { d.argument });
        return;
    case Kind::Action:
        break;
    }
    switch (d.action) {
    case InAppLinkAction::ui_recharge: router.show("showNewRechargeWay", {}); break;
    case InAppLinkAction::ui_openprivilege: router.show("ShowEnableVipView", {}); break;
    case InAppLinkAction::invite: router.show("ShowSignAndShareView:", { std::string("2") }); break;
    // The five tab links differ only in the index given to showMainTab, from 0 for the dial pad to
    // 4 for the more tab.
    case InAppLinkAction::ui_dial: router.showMainTab(0); break;
    case InAppLinkAction::ui_msg: router.showMainTab(1); break;
    case InAppLinkAction::ui_contact: router.showMainTab(2); break;
    case InAppLinkAction::ui_dating: router.showMainTab(3); break;
    case InAppLinkAction::ui_setting: router.showMainTab(4); break;
    case InAppLinkAction::ui_feedback: router.show("ShowFeedBackView", {}); break;
    case InAppLinkAction::ui_selectmoney: router.show("ShowQueryPointsView", {}); break;
    case InAppLinkAction::ui_create_msg: router.show("ShowMurrexCreateMessageView", {}); break;
    case InAppLinkAction::ui_truth: router.show("ShowTrueHeart:", {}); break;
    case InAppLinkAction::ui_exchange: router.show("ShowExchangeCenterView", {}); break;
    case InAppLinkAction::ui_adwalllist: router.show("ShowPayView", {}); break;
    }
}

// The link is carried out before the result is returned, so call this once per tap. It uses the
// page's rules; a banner needs decideBannerLink followed by performInAppLink.
bool parseUrlRedirectAndIntercepted(ScreenRouter& router, std::string_view link)
{
    InAppLinkDecision d = decideInAppLink(link);
    performInAppLink(d, router);
    return d.takenOver();
}

}
