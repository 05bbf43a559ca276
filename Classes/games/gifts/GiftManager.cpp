// The gift catalogue: reply reader, cache file and refresh.
#include "Classes/games/gifts/GiftManager.h"

#include "Classes/discover/RemoteImageLoader.h"
#include "Classes/storage/FilePathManager.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/CommRequestSEL.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/UserAgent.h"
#include "Classes/webapi/XmlReply.h"
#include "Classes/widgets/UtilityDate.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserHandle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"

namespace murrex::games {

GiftManager& GiftManager::sharedInstance()
{
    // Never released: the catalogue lives as long as the run.
    static GiftManager* manager = new GiftManager;
    return *manager;
}

GiftManager::GiftManager()
    : m_requestSEL(std::make_unique<CommRequestSEL>())
{
    // An error page is no catalogue.
    m_requestSEL->setSuccessStatusOnly(true);
}

GiftManager::~GiftManager() = default;

std::filesystem::path GiftManager::cacheFilePath()
{
    return platform::documentsDir() / kGiftFolderName / kGiftListFileName;
}

const GiftCatalogue& GiftManager::getAllGift()
{
    std::lock_guard lock(m_cacheMutex);
    if (!m_cacheGiftDic) {
        GiftCatalogue catalogue;
        if (auto archive = platform::readPropertyListFile(cacheFilePath()))
            catalogue = unarchiveGiftCatalogue(*archive);
        m_cacheGiftDic = std::move(catalogue);
    }
    return *m_cacheGiftDic;
}

std::vector<std::string> GiftManager::getAllGiftKeyArray()
{
    std::vector<std::string> names;
    for (const std::string& name : getAllGift().keyPath)
        if (!name.empty() && name != "updateTime")
            names.push_back(name);
    return names;
}

bool GiftManager::isNeedUpdateCache(std::optional<platform::WallTime>& out)
{
    const auto& updateTime = getAllGift().updateTime;
    // isSomeDay answers whether the two fall on different days.
    if (updateTime && !UtilityDate::isSomeDay(updateTime, platform::wallNow()))
        return false;
    out = updateTime;
    return true;
}

std::string GiftManager::lastTimeForRequest()
{
    std::optional<platform::WallTime> readTime;
    isNeedUpdateCache(readTime);
    return readTime ? UtilityDate::dateTONSString(readTime) : std::string(kGiftListFirstLastTime);
}

std::string GiftManager::giftListRequestUrl()
{
    const AccountCredentials credentials = currentCredentials();
    RequestUrl url(HostKind::Application, "sns/gift_list.php");
    url.param("username", credentials.account)
        .param("pwd", signDoubleDigest(SignFamily::Gifts, credentials))
        .param("last_time", lastTimeForRequest())
        .param("network", "wifi")
        .param("platform", "ios")
        .param("ver", platformVersionTag());
    return url.str();
}

void GiftManager::getAllGiftRequest()
{
    // The catalogue and its "last_time" are the asking account's: a reply
    // that comes after another account's folder came into use is dropped.
    m_requestSEL->sendRequestSEL(giftListRequestUrl(), [this, account = platform::UserHandle::current()](const std::string& data) {
        giftSuccess(data, account);
    }, {});
}

bool GiftManager::giftSuccess(std::string_view data, const platform::UserHandle& account)
{
    // The catalogue reply is its gift elements; a reply that carries a
    // result code says by it whether it succeeded. Only a reply that holds
    // gifts and no failure replaces the catalogue the app has: the gift
    // pages and gift rows never lose it to a refusal, an error page or an
    // empty answer.
    int32_t codeEnd = -1;
    std::string retVal = xmlTagValue(data, "<retVal>", "</retVal>", 0, &codeEnd);
    if (codeEnd >= 0 && retVal != "0") {
        platform::logWarning("gifts", "the gift catalogue was refused (retVal \"" + retVal + "\"); the cached one stays");
        return false;
    }
    m_giftParser.BSInitParser(data);
    GiftCatalogue catalogue = m_giftParser.getAllServerArray();
    if (catalogue.gifts.empty()) {
        platform::logWarning("gifts", "the gift catalogue reply held no gift; the cached one stays");
        return false;
    }

    const bool kept = account.write("the gift catalogue", [&] {
        FilePathManager::createPathInDocumentDirectory(kGiftFolderName);
        if (!account.writePropertyList(std::filesystem::path(kGiftFolderName) / kGiftListFileName, archiveGiftCatalogue(catalogue)))
            platform::logWarning("gifts", "the gift catalogue could not be written to its cache file");
        std::lock_guard lock(m_cacheMutex);
        // Not loaded yet: the next getAllGift() reads the new file.
        if (m_cacheGiftDic)
            *m_cacheGiftDic = std::move(catalogue);
        return true;
    });
    if (!kept)
        return false;
    platform::runOnMain([] { platform::NotificationCenter::defaultCenter().post(kGiftListRefreshSuccessNotification); });
    return true;
}

void GiftManager::refreshForUnknownGift()
{
    // A gift row names an id the catalogue lacks: the catalogue may be
    // older than the gift. Asked at most once a minute.
    platform::SteadyTime now = platform::steadyNow();
    if (m_lastUnknownRefresh && now - *m_lastUnknownRefresh < std::chrono::minutes(1))
        return;
    m_lastUnknownRefresh = now;
    getAllGiftRequest();
}

platform::ui::Image GiftManager::getGiftImageMayBeNullByGift(const Gift& gift)
{
    if (!gift._giftImageName || gift._giftImageName->empty())
        return {};
    return RemoteImageLoader::shared().cached(*gift._giftImageName);
}

platform::ui::Image GiftManager::getGiftImageMustNotNullByGift(const Gift& gift)
{
    platform::ui::Image image = getGiftImageMayBeNullByGift(gift);
    return image ? image : platform::ui::Image::named(kGiftPlaceholderImage);
}

std::optional<Gift> GiftManager::giftWithID(int64_t giftID)
{
    for (const auto& [name, gifts] : getAllGift().gifts)
        for (const Gift& gift : gifts)
            if (gift._giftID == giftID)
                return gift;
    return std::nullopt;
}

void GiftManager::resetForNewDataRoot()
{
    std::lock_guard lock(m_cacheMutex);
    m_cacheGiftDic.reset();
}

void GiftManager::loadGiftImage(const platform::ui::Ref<platform::ui::ImageView>& view, const Gift& gift)
{
    using platform::ui::ContentMode;
    if (!view)
        return;
    // The gift mark is a small icon: blown up to the picture's size it
    // would blur, so it stands at its own size in the middle (shrunk only
    // in a view smaller than itself) until the picture comes.
    platform::ui::Image placeholder = platform::ui::Image::named(kGiftPlaceholderImage);
    const platform::ui::Size box = view->bounds().size;
    const bool fits = placeholder.size().width <= box.width && placeholder.size().height <= box.height;
    view->setContentMode(fits ? ContentMode::Center : ContentMode::AspectFit);
    if (!gift._giftImageName || gift._giftImageName->empty()) {
        view->setImage(placeholder);
        return;
    }
    // The picture, cached or fetched now, fits the view whole.
    std::weak_ptr<platform::ui::ImageView> weak = view;
    RemoteImageLoader::shared().load(view, *gift._giftImageName, placeholder, [weak](const platform::ui::Image&, bool) {
        if (auto shown = weak.lock())
            shown->setContentMode(ContentMode::AspectFit);
    });
}

}
