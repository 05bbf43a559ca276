// The ad banner: its kept reply, its fetch, its page and its placement.
#include "Classes/settings/CustomBannerAD.h"

#include "Classes/shell/URLRedirect.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/WebApiCommerce.h"
#include "Classes/webapi/XmlReply.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/Animator.h"

namespace murrex {

using namespace platform::ui;

Ref<CustomBannerAD> CustomBannerAD::initWithFrame(Point origin, const std::string& slot, int callType, ScreenRouter* router)
{
    // The slot, call type and router are set before initWebView(), which reads the slot for the
    // kept reply and the fetch. That work cannot move into the constructor, since the fetch needs
    // a weak reference to an object that is already shared.
    auto banner = make<CustomBannerAD>();
    banner->setFrame(Rect(origin.x, origin.y, kWidth, kHeight));
    banner->_bannerID = slot;
    banner->_callType = callType;
    banner->m_router = router;
    banner->initWebView();
    return banner;
}

Ref<CustomBannerAD> CustomBannerAD::initWithBannerID(const std::string& slot, int callType, ScreenRouter* router)
{
    auto banner = make<CustomBannerAD>();
    banner->setFrame(Rect(0, 0, kWidth, kHeight));
    banner->_bannerID = slot;
    banner->_callType = callType;
    banner->m_router = router;
    // Repeats only the web view setup of initWebView(): the kept page is not loaded, no fetch
    // starts and the alpha is not set to 0.
    banner->WebView::setDelegate(banner.get());
    banner->setBackgroundColor(Color::clear());
    banner->setScrollEnabled(false);
    return banner;
}

CustomBannerAD::CustomBannerAD() = default;

CustomBannerAD::~CustomBannerAD()
{
    // The banner is its own web view's delegate, so it is detached before the load is stopped;
    // otherwise a callback could reach an object being destroyed.
    WebView::setDelegate(nullptr);
    stopLoading();
    _delegate = nullptr;
}

void CustomBannerAD::setOwnedDelegate(std::unique_ptr<CustomBannerDelegate> delegate)
{
    // Callbacks go through _delegate; m_ownedDelegate only keeps the object alive. Setting another
    // one destroys the previous owned delegate.
    m_ownedDelegate = std::move(delegate);
    _delegate = m_ownedDelegate.get();
}

void CustomBannerAD::initWebView()
{
    setBackgroundColor(Color::clear());
    setOpaque(false);
    setScrollEnabled(false);
    WebView::setDelegate(this);
    setAlpha(0); // until placed
    // The kept page is requested before the fetch starts, which sets m_pageRequested, so a "not
    // modified" reply later leaves that page alone. Both stamp and body must be there, hence more
    // than one element.
    std::vector<std::string> kept = storedReply(_bannerID);
    if (kept.size() > 1)
        refreshWebUI(kept[1]);
    refreshBanner();
}

void CustomBannerAD::forceReloadBannerAD()
{
    // Clearing the flag is what lets webViewDidFinishLoad() report a finished page to the delegate
    // again.
    m_webLoadFirst = false;
    refreshBanner();
}

void CustomBannerAD::refreshBanner()
{
    ++m_fetches;
    // The fetch holds the banner weakly, so a banner released meanwhile is not kept alive by it.
    // The slot is copied so that the worker does not read a member the main thread may change.
    std::weak_ptr<Responder> weak = weak_from_this();
    std::string slot = _bannerID;
    // The kept reply and its stamp are the signed-in account's: a reply
    // that comes after another account's folder came into use is dropped.
    std::vector<std::string> kept = storedReply(slot);
    std::string lastModified = kept.empty() ? std::string() : kept[0];
    // Account and credentials are captured now, on the calling thread, so a change of account
    // during the fetch does not alter whom the reply belongs to.
    platform::DispatchQueue::global().async([weak, slot, lastModified, account = platform::UserHandle::current(), credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        std::optional<ConditionalReply> reply = fetchBannerAds(std::atoi(slot.c_str()), lastModified);
        platform::runOnMain([weak, reply, account] {
            auto me = std::static_pointer_cast<CustomBannerAD>(weak.lock());
            if (!me)
                return;
            ++me->m_fetchesHandled;
            // No reply at all is a failure and hides the banner; a "not modified" reply does
            // arrive, as two empty texts, and goes on below.
            if (!reply) {
                if (me->_delegate)
                    me->_delegate->CustombannerHide();
                return;
            }
            me->getBannerDataSeccees({ reply->lastModified, reply->body }, account);
        });
    });
}

std::vector<std::string> CustomBannerAD::storedReply(const std::string& slot)
{
    std::vector<std::string> out;
    auto array = platform::UserDefaults::account().array(slot);
    if (!array)
        return out;
    // Stops at the first value that is not text instead of skipping it, so positions never shift:
    // a stamp followed by a number gives one element, which callers testing for more than one
    // treat as no kept page.
    for (auto& value : *array) {
        if (!value.string())
            break;
        out.push_back(*value.string());
    }
    return out;
}

void CustomBannerAD::getBannerDataSeccees(const std::vector<std::string>& pair, const platform::UserHandle& account)
{
    // The reply is the asking account's: kept for it alone, and shown only
    // while it is signed in.
    const bool stillSignedIn = account.inUse();
    // Both texts must be empty to mean "not modified"; a body that comes without a stamp is still
    // kept and shown.
    if (pair.size() < 2 || (pair[0].empty() && pair[1].empty())) {
        if (!stillSignedIn)
            return;
        // Not modified: the kept page stays, or shows now if this banner has
        // not shown it yet (a banner made for a slot starts empty).
        if (!m_pageRequested) {
            std::vector<std::string> kept = storedReply(_bannerID);
            if (kept.size() > 1)
                webDidLoad(kept[1]);
        }
        return;
    }
    // Stored through the account's own handle, not the current defaults, so the reply lands with
    // the account that asked even if another is now in use.
    account.setDefault(_bannerID, platform::PlistValue::Array { platform::PlistValue(pair[0]), platform::PlistValue(pair[1]) });
    if (stillSignedIn)
        webDidLoad(pair[1]);
}

void CustomBannerAD::refreshWebUI(const std::string& body)
{
    if (!body.empty())
        webDidLoad(body);
}

std::string CustomBannerAD::adPageAddress(const std::string& body) { return xmlAttributeValueKeepingEquals(body, "webad", "href"); }

void CustomBannerAD::webDidLoad(const std::string& body)
{
    // A body that names no page loads nothing and leaves m_pageRequested false, so a later "not
    // modified" reply may still try the kept page.
    std::string address = adPageAddress(body);
    if (!address.empty()) {
        m_pageRequested = true;
        loadURL(address);
    }
}

bool CustomBannerAD::shouldStartLoad(WebView&, const std::string& url, WebNavigationType type)
{
    // Loads the banner starts itself, such as the ad page, must pass; only taps are checked
    // against the link actions.
    if (type != WebNavigationType::LinkClicked)
        return true;
    InAppLinkDecision decision = decideBannerLink(url, _callType);
    ScreenRouter* router = m_router;
    // Without a router a link that was taken over performs nothing, yet it is still kept from
    // loading in the banner.
    if (decision.takenOver() && router)
        performInAppLink(decision, *router);
    return !decision.takenOver();
}

void CustomBannerAD::webViewDidFinishLoad(WebView&)
{
    // Returning before the flag is set means that a delegate attached later still hears of the
    // next finished page.
    if (m_webLoadFirst || !_delegate)
        return;
    // Set before the call, so a page finishing during the callback is not reported twice. The
    // reference taken next keeps the banner alive if the delegate takes it down meanwhile.
    m_webLoadFirst = true;
    auto keep = std::static_pointer_cast<CustomBannerAD>(shared_from_this());
    _delegate->CustomBannerDidLoad(*this);
}

void CustomBannerAD::webViewDidFailLoad(WebView& view, const std::string& error)
{
    if (_delegate)
        _delegate->CustomBannerLoadWebViewFailWithError(view, error);
}

Ref<View> CustomBannerAD::bannerView() { return ref(); }

void CustomBannerAD::takeDown()
{
    // Both delegates are cut before the banner leaves its superview, so nobody is called back
    // during the removal. The removal comes last because the superview may hold the last
    // reference.
    WebView::setDelegate(nullptr);
    stopLoading();
    _delegate = nullptr;
    m_ownedDelegate.reset();
    removeFromSuperview();
}

void CustomBannerAD::CustomBannerShowInView(View* view, View* table, int position, bool animation)
{
    if (!view)
        return;
    auto self = std::static_pointer_cast<CustomBannerAD>(shared_from_this());
    view->addSubview(self);
    view->bringSubviewToFront(this);
    // The closure owns a reference, so the banner survives until a fade that starts only after the
    // table's animation.
    auto fadeIn = [self] { Animator::animate(0.15, [self] { self->setAlpha(1); }); };
    switch (position) {
    case 1: {
        if (!table)
            return fadeIn();
        // A table at y 44 with height 416 goes to y 94 with height 366, so its bottom edge stays
        // at 460. When animated, the banner fades in only after the table has made room; otherwise
        // it shows at once.
        Rect frame = table->frame();
        Rect moved { frame.x(), frame.y() + kHeight, frame.width(), frame.height() - kHeight };
        if (animation) {
            auto tableRef = std::static_pointer_cast<View>(table->shared_from_this());
            Animator::animate(0.25, [tableRef, moved] { tableRef->setFrame(moved); }, [fadeIn](bool) { fadeIn(); });
        } else {
            table->setFrame(moved);
            setAlpha(1);
        }
        return;
    }
    case 2:
        return fadeIn();
    case 3: {
        if (!table)
            return fadeIn();
        // The old height serves both frames: with a table at y 0 and 416 high, the banner goes to
        // y 366 and the table shrinks to 366, so the two meet.
        Rect frame = table->frame();
        setFrame(Rect(0, frame.height() - kHeight, kWidth, kHeight));
        table->setFrame(Rect(frame.x(), frame.y(), frame.width(), frame.height() - kHeight));
        return fadeIn();
    }
    default:
        return;
    }
}

}
