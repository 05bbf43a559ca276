#include "Classes/settings/AsyncImageViewOfMurrex.h"

#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/storage/FullyLoaded.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/ServiceHosts.h"
#include "Classes/webapi/UserAgent.h"
#include "Classes/webapi/XmlReply.h"
#include "Classes/widgets/QHProgressHUD.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"

#include <optional>

namespace murrex {

using namespace platform::ui;

namespace {

// A purchase left in a log by an earlier run or a signed-out account is
// sent again at its account's sign-in, with no gallery to tell.
const bool g_purchaseSender = [] {
    registerLoggedChangeKind(kBackgroundPurchaseChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        AsyncImageViewOfMurrex::resendPurchase(account, entry);
    });
    return true;
}();

// Off the main thread: the cached picture of an address (memory, then its
// file); back on the main thread the result.
void lookUpCached(const std::string& address, std::weak_ptr<bool> alive, std::function<void(const Image&)> done)
{
    platform::DispatchQueue::global().async([address, alive, done = std::move(done)] {
        Image image = FullyLoaded::sharedFullyLoaded().imageForURL(address);
        platform::runOnMain([alive, done, image] {
            if (alive.lock())
                done(image);
        });
    });
}

// The download of an address into its file of the URL image cache; none
// for an address that names no cache file.
std::optional<platform::HttpRequest> cacheDownload(const std::string& address)
{
    std::filesystem::path destination = FullyLoaded::sharedFullyLoaded().pathForImageURL(address);
    if (destination.empty())
        return std::nullopt;
    platform::HttpRequest request = serviceMediaRequest(address);
    request.downloadPath = destination;
    return request;
}

}

AsyncImageViewOfMurrex::AsyncImageViewOfMurrex(Rect frame)
    : Button(frame)
{
}

AsyncImageViewOfMurrex::~AsyncImageViewOfMurrex()
{
    cancelDownload();
    // The gallery is gone: nothing is left to credit the answers to.
    for (auto& request : m_purchases)
        request->cancel();
}

void AsyncImageViewOfMurrex::setInternalData(std::shared_ptr<WaterflowData> record)
{
    m_record = std::move(record);
    if (m_record)
        loadImage(m_record->thumbImageUrl);
}

void AsyncImageViewOfMurrex::showThumbnail(const Image& image)
{
    setBackgroundImage(image, ControlState::Normal);
    setBackgroundImage(image, ControlState::Highlighted);
    setImageViewByWaterFlowData();
}

void AsyncImageViewOfMurrex::loadImage(const std::string& address)
{
    setBackgroundImage(Image(), ControlState::Normal);
    setBackgroundImage(Image(), ControlState::Highlighted);
    std::weak_ptr<bool> alive = m_alive;
    lookUpCached(address, alive, [this, address](const Image& image) {
        // A record given since then owns the button now.
        if (!m_record || m_record->thumbImageUrl != address)
            return;
        if (!image.isNull())
            showThumbnail(image);
        else
            downloadImage(address, true);
    });
}

void AsyncImageViewOfMurrex::cancelDownload()
{
    if (m_request)
        m_request->cancel();
    m_request.reset();
}

void AsyncImageViewOfMurrex::downloadImage(const std::string& address, bool showImage)
{
    // The cache is the folder of the account signed in now, which places
    // the file if it still is when the download ends.
    const platform::UserHandle account = platform::UserHandle::current();
    if (!showImage) {
        downloadFullImage(address, m_record, false, account);
        return;
    }
    cancelDownload();
    std::optional<platform::HttpRequest> request = cacheDownload(address);
    if (!request)
        return;
    m_request = AsyncHttpRequest::createDownload(std::move(*request), account, "a gallery thumbnail");
    std::weak_ptr<bool> alive = m_alive;
    m_request->start([this, alive, address](const platform::HttpReply& reply) {
        if (!alive.lock())
            return;
        m_request.reset();
        if (!reply.ok())
            return;
        lookUpCached(address, alive, [this, address](const Image& image) {
            if (m_record && m_record->thumbImageUrl == address && !image.isNull())
                showThumbnail(image);
        });
    });
}

std::shared_ptr<AsyncHttpRequest> AsyncImageViewOfMurrex::startPurchaseRequest(std::shared_ptr<AsyncHttpRequest> started,
    std::function<void(const platform::HttpReply&)> done)
{
    m_purchases.push_back(started);
    std::weak_ptr<bool> alive = m_alive;
    std::weak_ptr<AsyncHttpRequest> self = started;
    started->start([this, alive, self, done = std::move(done)](const platform::HttpReply& reply) {
        if (!alive.lock())
            return;
        std::erase(m_purchases, self.lock());
        done(reply);
    });
    return started;
}

void AsyncImageViewOfMurrex::downloadFullImage(const std::string& address, std::shared_ptr<WaterflowData> record, bool purchase,
    const platform::UserHandle& account)
{
    if (!record)
        return;
    std::optional<platform::HttpRequest> request = cacheDownload(address);
    if (!request)
        return;
    std::weak_ptr<bool> alive = m_alive;
    auto arrived = [this, alive, address, record, account](const platform::HttpReply& reply) {
        if (!reply.ok())
            return;
        lookUpCached(address, alive, [this, record, account](const Image& image) {
            if (image.isNull())
                return;
            record->downloaded = true;
            fullImageArrived(record, account);
        });
    };
    if (purchase) {
        startPurchaseRequest(AsyncHttpRequest::createDownload(std::move(*request), account, "a bought background's picture"),
            std::move(arrived));
        return;
    }
    cancelDownload();
    m_request = AsyncHttpRequest::createDownload(std::move(*request), account, "a gallery picture");
    m_request->start([this, alive, arrived](const platform::HttpReply& reply) {
        if (!alive.lock())
            return;
        m_request.reset();
        arrived(reply);
    });
}

void AsyncImageViewOfMurrex::fullImageArrived(const std::shared_ptr<WaterflowData>& record, const platform::UserHandle& account)
{
    for (View* up = superview(); up; up = up->superview()) {
        if (auto* chooser = dynamic_cast<FullImageChooser*>(up)) {
            chooser->fullImageChosen(record, account);
            return;
        }
    }
}

void AsyncImageViewOfMurrex::buildImageView()
{
    const Rect strip(0, bounds().height() - 25, 100, 25);
    auto makeStrip = [&](const char* image, int tag) {
        auto view = make<ImageView>(strip);
        view->setImage(Image::named(image));
        view->setTag(tag);
        view->setUserInteractionEnabled(false);
        return view;
    };
    if (!m_selected)
        m_selected = makeStrip("thumbImageSelect.png", kSelectedTag);
    if (!m_download) {
        m_download = makeStrip("customBKGDowload.png", kDownloadTag);
        auto icon = make<ImageView>(Rect(42, 6, 16, 16));
        icon->setImage(Image::named("customBKGDowloadIcon.png"));
        m_download->addSubview(icon);
    }
    if (!m_price)
        m_price = makeStrip("customBKGDowload.png", kPriceTag);
    for (auto* view : { m_selected.get(), m_download.get(), m_price.get() })
        if (!view->superview())
            addSubview(view->ref());
    addPriceViewWithPrice(m_record ? m_record->price() : 0, *m_price);
}

void AsyncImageViewOfMurrex::addPriceViewWithPrice(int price, ImageView& strip)
{
    for (auto& child : std::vector<Ref<View>>(strip.subviews()))
        if (dynamic_cast<Label*>(child.get()) || dynamic_cast<ImageView*>(child.get()))
            child->removeFromSuperview();
    const double w = strip.bounds().width(), h = strip.bounds().height();
    const double offset = price < 10 ? 6 : price < 100 ? 3 : 0;
    auto label = make<Label>(Rect(w / 2 + offset, 2, w / 2, h));
    label->setText(std::to_string(price));
    label->setTextColor(Color::black());
    label->setFont(Font::systemFont(12));
    label->setTextAlignment(TextAlignment::Left);
    label->setBackgroundColor(Color::clear());
    auto coin = make<ImageView>(Rect(2 * offset + 25, 4, 19, 19));
    coin->setImage(Image::named("gd_i2_2t22.png"));
    strip.addSubview(label);
    strip.addSubview(coin);
}

void AsyncImageViewOfMurrex::setImageViewByWaterFlowData()
{
    buildImageView();
    const bool selected = m_record && m_record->selected;
    const bool downloaded = m_record && m_record->downloaded;
    const int price = m_record ? m_record->price() : 0;
    m_selected->setHidden(!selected);
    m_download->setHidden(selected || downloaded || price > 0);
    m_price->setHidden(selected || downloaded || price <= 0);
}

void AsyncImageViewOfMurrex::uploadImageIDToGetLargeUrl(LargeImageUrlHandler completion)
{
    handleLargeImageUrl = std::move(completion);
    if (!m_record)
        return;
    // The bought record is held from here on: the cell may be given
    // another one before the answer comes. The purchase waits in the
    // asking account's log until the service answers and runs to its end
    // whether or not the gallery is still there: the service charges for it
    // whatever the cell shows, so the bought picture is kept for the
    // account that paid, and only the cell's redraw goes with the gallery
    // (or with the account, once another one is in use).
    std::shared_ptr<WaterflowData> bought = m_record;
    std::weak_ptr<bool> alive = m_alive;
    const int imageId = std::atoi(bought->imageId.c_str());
    runLoggedChange(kBackgroundPurchaseChange, std::string("background:") + bought->imageId, { { "id", bought->imageId } },
        [url = largeImageRequestUrl(imageId)] { return httpGetSync(url); }, purchaseOutcome,
        [this, alive, bought](const std::optional<std::string>& reply, ChangeOutcome outcome, const platform::UserHandle& account) {
            const std::string large = outcome == ChangeOutcome::Unknown ? std::string() : keepBoughtBackground(*reply, bought->imageId, account);
            if (!account.inUse())
                return;
            if (alive.lock()) {
                if (outcome == ChangeOutcome::Unknown)
                    // Not refused: the purchase goes out again at the
                    // account's next sign-in.
                    QHProgressHUD::shareInstance().showFailWithMessage(kChangeWaitingText);
                else
                    handleLargeImageResponseString(*reply, bought, account);
                return;
            }
            // Nobody shows it now: the picture goes into the cache of the
            // account that paid, for the gallery's next showing.
            if (large.empty())
                return;
            if (std::optional<platform::HttpRequest> request = cacheDownload(large))
                AsyncHttpRequest::createDownload(std::move(*request), account, "a bought background's picture")->start([](const platform::HttpReply&) { });
        });
}

ChangeOutcome AsyncImageViewOfMurrex::purchaseOutcome(const std::optional<std::string>& reply)
{
    if (!reply || reply->find("<retVal>") == std::string::npos)
        return ChangeOutcome::Unknown;
    const std::string retVal = xmlTag(*reply, "retVal");
    return std::atoi(retVal.c_str()) == 0 && !xmlTag(*reply, "large").empty() ? ChangeOutcome::Taken : ChangeOutcome::Refused;
}

void AsyncImageViewOfMurrex::resendPurchase(const platform::UserHandle& account, const LoggedChange& entry)
{
    auto id = entry.arguments.find("id");
    const std::string imageId = id == entry.arguments.end() ? std::string() : id->second;
    // The same request as the user's: the service sells an image to an
    // account once, so an answer lost before is no second charge.
    sendLoggedChange(account, entry, [url = largeImageRequestUrl(std::atoi(imageId.c_str()))] { return httpGetSync(url); }, purchaseOutcome,
        [imageId](const std::optional<std::string>& reply, ChangeOutcome outcome, const platform::UserHandle& account) {
            if (outcome == ChangeOutcome::Taken)
                (void)keepBoughtBackground(*reply, imageId, account);
        });
}

std::string AsyncImageViewOfMurrex::keepBoughtBackground(const std::string& reply, const std::string& imageId, const platform::UserHandle& account)
{
    const std::string retVal = xmlTag(reply, "retVal");
    const std::string large = xmlTag(reply, "large");
    if ((!retVal.empty() && std::atoi(retVal.c_str()) != 0) || large.empty())
        return {};
    // The account's stored list shows the picture bought: its full image's
    // address and no price.
    (void)keepBoughtInOwnList(account, imageId, large);
    return large;
}

void AsyncImageViewOfMurrex::handleLargeImageResponseString(const std::string& reply, const std::shared_ptr<WaterflowData>& bought,
    const platform::UserHandle& account)
{
    const std::string retVal = xmlTag(reply, "retVal");
    const std::string msg = xmlTag(reply, "msg");
    const std::string large = xmlTag(reply, "large");
    const int ret = retVal.empty() ? 0 : std::atoi(retVal.c_str());
    if (ret == 203) {
        auto alert = make<AlertView>("Murrex提示", msg.empty() ? std::string("Zorbit已不多,请充值Zorbit") : msg, nullptr, "确定");
        ScreenRouter* router = m_router;
        alert->onClick = [router](int) {
            if (router)
                router->show("showNewRechargeWay", {});
        };
        alert->show();
        return;
    }
    if (ret != 0) {
        auto alert = make<AlertView>("Murrex提示", msg, nullptr, "取消");
        alert->show();
        return;
    }
    if (large.empty() || !bought)
        return;
    if (handleLargeImageUrl)
        handleLargeImageUrl(std::atoi(bought->imageId.c_str()), large, account);
    // The picture goes into the image cache of the account that bought it,
    // which is the folder in use only while that account is signed in.
    (void)account.write("a bought background's picture", [&] {
        downloadFullImage(large, bought, true, account);
        return true;
    });
}

}
