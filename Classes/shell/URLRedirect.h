// The link actions of the service's web pages: "murrex://..." links (and a
// few other forms) that a page, a banner or a chat bubble hands to the
// application instead of loading them. One decision, in a fixed order of
// rules, says whether the application takes a tapped link over and what it
// does with it; every screen that shows a service page asks it before
// letting its web view follow a tapped link.
//
// The links come from pages on the network, so what they may do is held
// to the application's own screens: a link opens another application or the
// browser only with a web address (never a file, a script or another
// application's scheme carrying whatever the page put into it), and an
// in-app page with the service's header fields opens only a web address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murrex {

class ScreenRouter;

// The action links that equal one whole link text.
enum class InAppLinkAction {
    ui_recharge,      // the list of recharge ways
    ui_openprivilege, // the VIP privileges
    invite,           // the share screen
    ui_dial,          // the dial pad tab
    ui_msg,           // the messages tab
    ui_contact,       // the contacts tab
    ui_dating,        // the discover tab
    ui_setting,       // the more tab
    ui_feedback,      // the feedback form
    ui_selectmoney,   // the personal centre on its balance
    ui_create_msg,    // the new-message composer
    ui_truth,         // a new TrueHeart match
    ui_exchange,      // the exchange centre page
    ui_adwalllist,    // the get-more-Zorbit page
};

// The whole link text of an action ("murrex://ui_recharge"), and back.
std::string_view inAppLinkText(InAppLinkAction action);
std::optional<InAppLinkAction> inAppLinkActionOf(std::string_view link);

// What a link does.
struct InAppLinkDecision {
    enum class Kind {
        Load,          // the page loads it
        Block,         // taken over; nothing happens
        Action,        // one of the action links
        PublicPage,    // the public web page reads title and address from the link (argument: the whole link)
        OpenOutside,   // the browser opens the address (argument)
        CompanionApp,  // another application or its download ("download;scheme;text" in argument)
        ServicePage,   // the in-app page with the service's header fields (argument: the address)
    };
    Kind kind { Kind::Load };
    InAppLinkAction action { InAppLinkAction::ui_recharge };
    std::string argument;
    // The page does not load the link.
    bool takenOver() const { return kind != Kind::Load; }
};

// The decision for a tapped link of a page, in rule order: empty links
// load; "murrex://ui_gotoweb" anywhere opens the public page;
// "murrex://targeturl%7C" anywhere opens what remains outside; links with
// "http://" or "https://" (any case) load; links without "murrex://" (any
// case) are blocked; an action link runs; an "itms-services://?action=
// download-manifest" link goes to the companion applications;
// "murrex://ui_webview?url=" opens the address (unescaped twice) in the
// in-app page; anything else loads.
InAppLinkDecision decideInAppLink(std::string_view link);

// The ad banner's copy of the rules: links of other schemes load, the
// recharge link does nothing in a recharge list (call type 3) and the
// privileges link nothing in the privileges list (call type 1), a
// "murrex://ui_webview" link that does not split in two at "?url=" loads,
// and an unknown "murrex://" link is not loaded.
InAppLinkDecision decideBannerLink(std::string_view link, int callType);

// Carries a decision out through the root (Show operations, the tab
// screen), the companion applications and the platform's outside opener.
void performInAppLink(const InAppLinkDecision& decision, ScreenRouter& router);

// The decision and its action for a tapped link; true when the link was
// taken over (the page must not load it).
bool parseUrlRedirectAndIntercepted(ScreenRouter& router, std::string_view link);

// A web address (http or https, any case) with something after the scheme:
// the only kind a link may open outside or in an in-app page.
bool isWebAddress(std::string_view url);

}
