// One gallery image in a row of the online gallery: a button showing the
// thumbnail through the URL image cache, with a strip along its bottom
// that tells the image's state (selected, free to download, or its price
// in Zorbit). It downloads the full image and asks the service for the
// full-image address, which for a priced image is the purchase; when a
// full image has arrived it tells the row cell holding it.
#pragma once

#include "Classes/settings/WaterflowData.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/AsyncHttpRequest.h"

#include "platform/foundation/UserHandle.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace murrex {

class ScreenRouter;

// The view a picture button sits in that chooses a picture once its full
// image is in the image cache (the background cell of a row).
class FullImageChooser {
public:
    virtual ~FullImageChooser() = default;
    // ACCOUNT: the one whose download brought the image, which keeps it.
    virtual void fullImageChosen(const std::shared_ptr<WaterflowData>& record, const platform::UserHandle& account) = 0;
};

// The kind of the logged change that buys a priced background; its subject
// is "background:" and the image's id, its argument the id ("id").
inline constexpr const char* kBackgroundPurchaseChange = "background-purchase";

class AsyncImageViewOfMurrex final : public platform::ui::Button {
public:
    static constexpr int kSelectedTag = 100;
    static constexpr int kDownloadTag = 101;
    static constexpr int kPriceTag = 102;
    // ACCOUNT: the one that asked (and paid), whose gallery the address is.
    using LargeImageUrlHandler = std::function<void(int imageId, const std::string& largeImageUrl, const platform::UserHandle& account)>;

    explicit AsyncImageViewOfMurrex(platform::ui::Rect frame);
    ~AsyncImageViewOfMurrex() override;
    const char* className() const override { return "AsyncImageViewOfMurrex"; }

    // The record is shared with the gallery's list: a change made here
    // (downloaded) is the list's change.
    void setInternalData(std::shared_ptr<WaterflowData> record);
    WaterflowData* waterFlowData() const { return m_record.get(); }
    // Where the alerts' recharge road goes (the root).
    void setRouter(ScreenRouter* router) { m_router = router; }

    void loadImage(const std::string& address);
    // Stops the thumbnail or free full-image download; a purchase already
    // sent runs on (the service charges for it whatever the cell shows).
    void cancelDownload();
    // Asks for the full-image address of the record shown now, which for a
    // priced image is its purchase. The answer is credited to that record
    // even when the button has since been given another, and to the account
    // signed in now: once another one has signed in, the full image goes
    // into nobody's cache.
    void uploadImageIDToGetLargeUrl(LargeImageUrlHandler completion);
    void downloadImage(const std::string& address, bool showImage);
    void setImageViewByWaterFlowData();
    // What a purchase's answer keeps for ACCOUNT, with or without a gallery
    // and whether or not ACCOUNT is still the one in use: its stored list's
    // record of IMAGEID bought (its address, no price). The full image's
    // address, "" when the service did not sell it.
    static std::string keepBoughtBackground(const std::string& reply, const std::string& imageId, const platform::UserHandle& account);
    // What the service's answer to a purchase says: sold (or bought before:
    // the service charges an image once per account, so a purchase sent
    // again is the same purchase), refused (too little Zorbit, no such
    // image), or not known (no answer).
    static ChangeOutcome purchaseOutcome(const std::optional<std::string>& reply);
    // Sends again ACCOUNT's purchase waiting in its log (at its sign-in).
    static void resendPurchase(const platform::UserHandle& account, const LoggedChange& entry);
    // The service's answer to the full-image request ACCOUNT made for `bought`.
    void handleLargeImageResponseString(const std::string& reply, const std::shared_ptr<WaterflowData>& bought,
        const platform::UserHandle& account);

    platform::ui::ImageView* selectedImageIcon() const { return m_selected.get(); }
    platform::ui::ImageView* downLoadImageIcon() const { return m_download.get(); }
    platform::ui::ImageView* showPriceImageIcon() const { return m_price.get(); }
    bool requestRunning() const { return m_request != nullptr || !m_purchases.empty(); }

private:
    void buildImageView();
    void addPriceViewWithPrice(int price, platform::ui::ImageView& strip);
    void showThumbnail(const platform::ui::Image& image);
    void fullImageArrived(const std::shared_ptr<WaterflowData>& record, const platform::UserHandle& account);
    // The full image of `record` into ACCOUNT's cache; `purchase` downloads
    // are kept apart from the cell's own so that reuse never stops them.
    void downloadFullImage(const std::string& address, std::shared_ptr<WaterflowData> record, bool purchase,
        const platform::UserHandle& account);
    std::shared_ptr<AsyncHttpRequest> startPurchaseRequest(std::shared_ptr<AsyncHttpRequest> request,
        std::function<void(const platform::HttpReply&)> done);

    std::shared_ptr<WaterflowData> m_record;
    ScreenRouter* m_router { nullptr };
    LargeImageUrlHandler handleLargeImageUrl;
    std::shared_ptr<AsyncHttpRequest> m_request;
    std::vector<std::shared_ptr<AsyncHttpRequest>> m_purchases;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    platform::ui::Ref<platform::ui::ImageView> m_selected;
    platform::ui::Ref<platform::ui::ImageView> m_download;
    platform::ui::Ref<platform::ui::ImageView> m_price;
};

}
