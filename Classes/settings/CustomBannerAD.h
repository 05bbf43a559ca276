// The 320 by 50 point ad banner of a slot: a web view that shows the page
// the service names for its slot. The last reply of each slot is kept in
// the user defaults under the slot id ([Last-Modified, body]), so a new
// banner of that slot shows it at once; each banner then asks
// "mini/ad_list.php" on a worker thread with If-Modified-Since, and a new
// reply replaces the kept one and its page. Taps on the page's links go
// through the banner's copy of the link actions. The screen that carries
// the banner is its delegate: it hears of the first finished page and
// places the banner (above a table, in place, or along a table's bottom).
#pragma once

#include "Classes/shell/ScreenContext.h"
#include "Classes/widgets/AdBanner.h"

#include "platform/foundation/UserHandle.h"
#include "platform/ui/WebView.h"

#include <memory>
#include <string>
#include <vector>

namespace murrex {

class CustomBannerAD;

class CustomBannerDelegate {
public:
    virtual ~CustomBannerDelegate() = default;
    // The first page has finished loading (once until forceReloadBannerAD).
    virtual void CustomBannerDidLoad(CustomBannerAD& banner) { (void)banner; }
    // The fetch gave nothing usable.
    virtual void CustombannerHide() { }
    virtual void CustomBannerLoadWebViewFailWithError(platform::ui::WebView& view, const std::string& error) { (void)view; (void)error; }
};

// The slots and the kind of screen that carries each.
namespace BannerSlotId {
inline constexpr const char* kRecharge = "1003";     // call type 3
inline constexpr const char* kVip = "1004";          // call type 1
inline constexpr const char* kSceneList = "1005";    // call type 5
inline constexpr const char* kScenePeople = "1006";  // call type 4 (scene people), 5 (ranking)
inline constexpr const char* kGoldRecharge = "1008"; // call type 3
inline constexpr const char* kDial = "1011";         // call type 7
inline constexpr const char* kFriends = "1012";      // call type 6
}

class CustomBannerAD : public platform::ui::WebView, public platform::ui::WebViewDelegate, public AdBanner {
public:
    static constexpr double kWidth = 320;
    static constexpr double kHeight = 50;

    // A banner at the origin (size forced to 320 by 50) that shows the kept
    // reply of its slot and starts a fetch.
    static platform::ui::Ref<CustomBannerAD> initWithFrame(platform::ui::Point origin, const std::string& slot, int callType,
        ScreenRouter* router);
    // A banner at (0, 0) that shows and fetches nothing until
    // forceReloadBannerAD.
    static platform::ui::Ref<CustomBannerAD> initWithBannerID(const std::string& slot, int callType, ScreenRouter* router);

    CustomBannerAD();
    ~CustomBannerAD() override;
    const char* className() const override { return "CustomBannerAD"; }

    void initWebView();
    // Fetches again; the next finished page is reported again.
    void forceReloadBannerAD() override;
    void refreshBanner();
    void refreshWebUI(const std::string& body);
    // Loads the page the reply's "webad" element names, without header
    // fields.
    void webDidLoad(const std::string& body);
    // A fetched pair on the main thread: two empty texts (not modified)
    // change nothing; another pair is kept and shown.
    // ACCOUNT is the one the reply was asked for.
    void getBannerDataSeccees(const std::vector<std::string>& pair, const platform::UserHandle& account);
    // Places the banner in the view: 1 above the table (which moves down by
    // 50 points and gets 50 shorter), 2 in place, 3 along the table's
    // bottom; other positions leave it added but transparent.
    void CustomBannerShowInView(platform::ui::View* view, platform::ui::View* table, int position, bool animation) override;
    platform::ui::Ref<platform::ui::View> bannerView() override;
    // Stops loading, forgets the delegate and leaves its superview.
    void takeDown() override;

    CustomBannerDelegate* bannerDelegate() const { return _delegate; }
    void setBannerDelegate(CustomBannerDelegate* delegate) { _delegate = delegate; }
    // The banner keeps a delegate of its own (a hook's callback).
    void setOwnedDelegate(std::unique_ptr<CustomBannerDelegate> delegate);
    const std::string& bannerID() const { return _bannerID; }
    void setBannerID(std::string slot) { _bannerID = std::move(slot); }
    int callType() const { return _callType; }
    void setCallType(int callType) { _callType = callType; }
    bool webLoadFirst() const { return m_webLoadFirst; }
    // Fetches started so far, and those whose outcome was handled (tests).
    int fetchCount() const { return m_fetches; }
    int fetchesHandled() const { return m_fetchesHandled; }

    bool shouldStartLoad(platform::ui::WebView&, const std::string& url, platform::ui::WebNavigationType type) override;
    void webViewDidFinishLoad(platform::ui::WebView&) override;
    void webViewDidFailLoad(platform::ui::WebView&, const std::string& error) override;

    // The address of the ad page in a reply body ("webad" element's href).
    static std::string adPageAddress(const std::string& body);
    // The kept [Last-Modified, body] of a slot, if any.
    static std::vector<std::string> storedReply(const std::string& slot);

private:
    void threadGetBannerData();

    bool m_webLoadFirst { false };
    // Whether this banner has asked for an ad page yet.
    bool m_pageRequested { false };
    int _callType { 0 };
    CustomBannerDelegate* _delegate { nullptr };
    std::unique_ptr<CustomBannerDelegate> m_ownedDelegate;
    std::string _bannerID;
    ScreenRouter* m_router { nullptr };
    int m_fetches { 0 };
    int m_fetchesHandled { 0 };
};

}
