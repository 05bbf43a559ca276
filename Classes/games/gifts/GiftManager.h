// The gift catalogue: the service's gifts grouped by class, cached in
// Documents/giftFolerName/giftList.dat, refreshed from sns/gift_list.php, and
// the gift pictures out of the image cache.
//
// One manager lives for the whole run (sharedInstance). The gift pages ask
// for the cached catalogue at once and start a refresh; a successful reply
// replaces the file and the memory copy, then posts
// "GiftListRefreshSuccessNotification" on the main run loop.
#pragma once

#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/common/Gift.h"
#include "Classes/games/gifts/GiftCatalogXml.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {
class CommRequestSEL;
}

namespace murrex::games {

inline constexpr const char* kGiftListRefreshSuccessNotification = kGiftCatalogueRefreshedNotification;
// The folder and file of the cached catalogue (the folder's name is spelled
// as the service's other clients spell it).
inline constexpr const char* kGiftFolderName = "giftFolerName";
inline constexpr const char* kGiftListFileName = "giftList.dat";
// What the first request (and one after an empty or same-day cache) sends
// as last_time.
inline constexpr const char* kGiftListFirstLastTime = "2013-12-22 10:59:56";
// The picture shown while a gift's own is not cached.
inline constexpr const char* kGiftPlaceholderImage = "title_gift.png";

class GiftManager {
public:
    static GiftManager& sharedInstance();
    ~GiftManager();
    GiftManager(const GiftManager&) = delete;
    GiftManager& operator=(const GiftManager&) = delete;

    // The live catalogue: read from the cache file on first call (a missing
    // or unreadable file gives an empty one), afterwards only replaced by
    // successful replies. Main thread.
    const GiftCatalogue& getAllGift();
    // The class names for display: keyPath without empty names and without
    // one literally called "updateTime".
    std::vector<std::string> getAllGiftKeyArray();
    // False when the catalogue was read today (out left alone); else true
    // with the catalogue's read time (possibly none) in out.
    bool isNeedUpdateCache(std::optional<platform::WallTime>& out);
    // The last_time the next refresh sends.
    std::string lastTimeForRequest();
    // The refresh address (account, pwd, last_time, network, platform, ver).
    std::string giftListRequestUrl();
    // Starts one refresh; returns at once. A failure changes nothing.
    void getAllGiftRequest();
    // A reply's bytes: a catalogue with gifts replaces the file and the
    // memory copy, then posts the refresh notification, and true is
    // returned; a reply of gift elements alone is one. A reply that refuses
    // (a retVal other than 0) or holds no gift changes nothing and returns
    // false.
    // ACCOUNT is the one that asked: nothing is kept once another one
    // signed in.
    bool giftSuccess(std::string_view data, const platform::UserHandle& account);
    // Starts a refresh for a gift id the catalogue lacks, at most once a
    // minute.
    void refreshForUnknownGift();

    // The cached picture of a gift, or a null image; never downloads.
    platform::ui::Image getGiftImageMayBeNullByGift(const Gift& gift);
    // As above, else the "title_gift" picture; never null.
    platform::ui::Image getGiftImageMustNotNullByGift(const Gift& gift);

    // Shows a gift's picture in a view, fitted whole (AspectFit): the cached
    // one, or "title_gift" at its own size in the middle while the picture
    // at the gift's address comes (addresses that failed before are tried
    // again).
    void loadGiftImage(const platform::ui::Ref<platform::ui::ImageView>& view, const Gift& gift);

    // The gift with this id anywhere in the catalogue.
    std::optional<Gift> giftWithID(int64_t giftID);

    static std::filesystem::path cacheFilePath();
    // Forgets the memory copy so the next getAllGift() reads the file again
    // (a new account's data root, tests).
    void resetForNewDataRoot();

private:
    GiftManager();

    std::mutex m_cacheMutex;
    std::optional<GiftCatalogue> m_cacheGiftDic;
    NewGiftXmlParser m_giftParser;
    std::unique_ptr<CommRequestSEL> m_requestSEL;
    std::optional<platform::SteadyTime> m_lastUnknownRefresh;
};

}
