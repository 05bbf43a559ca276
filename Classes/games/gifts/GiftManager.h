// The gift catalogue: the service's gifts grouped by class, cached in
// Documents/giftFolerName/giftList.dat, refreshed from sns/gift_list.php, and
// the gift pictures out of the image cache.
//
// One manager lives for the whole run (sharedInstance). The gift pages ask
// for the cached catalogue at once and start a refresh; a successful reply
// replaces the file and the memory copy, then posts
// "GiftListRefreshSuccessNotification" on the main run loop.
#pragma once

#include "Classes/common/Gift.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/PlistValue.h"
#include "platform/ui/Image.h"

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

inline constexpr const char* kGiftListRefreshSuccessNotification = "GiftListRefreshSuccessNotification";
// The folder and file of the cached catalogue (the folder's name is spelled
// as the service's other clients spell it).
inline constexpr const char* kGiftFolderName = "giftFolerName";
inline constexpr const char* kGiftListFileName = "giftList.dat";
// What the first request (and one after an empty or same-day cache) sends
// as last_time.
inline constexpr const char* kGiftListFirstLastTime = "2013-12-22 10:59:56";
// The picture shown while a gift's own is not cached.
inline constexpr const char* kGiftPlaceholderImage = "title_gift.png";

// The catalogue as read from one reply: the class names in the order their
// runs started ("keyPath", a name may repeat), when the reply was read
// ("updateTime"), and each class's gifts in reply order.
struct GiftCatalogue {
    std::vector<std::string> keyPath;
    std::optional<platform::WallTime> updateTime;
    std::map<std::string, std::vector<Gift>> gifts;

    bool empty() const { return keyPath.empty() && !updateTime && gifts.empty(); }
    // The gifts of one class (empty for an unknown class).
    const std::vector<Gift>& giftsOfClass(const std::string& className) const;
    bool operator==(const GiftCatalogue&) const = default;
};

// The archived form of a catalogue (the cache file's property list) and back.
// A value that is not a catalogue reads as an empty one; a gift read back
// has count 0.
platform::PlistValue archiveGiftCatalogue(const GiftCatalogue& catalogue);
GiftCatalogue unarchiveGiftCatalogue(const platform::PlistValue& archive);
platform::PlistValue archiveGift(const Gift& gift);
std::optional<Gift> unarchiveGift(const platform::PlistValue& archive);

// Reader of the catalogue reply: one record per "gift" element that carries
// id, money, image, class and name. Gifts of one class are expected to come
// together; a class that comes back after another starts a new list that
// replaces its earlier gifts (and is named twice in keyPath).
class NewGiftXmlParser {
public:
    // Reads a whole reply into a fresh catalogue stamped with now.
    void BSInitParser(std::string_view reply);
    // The catalogue read, or an empty one when no class was read.
    GiftCatalogue getAllServerArray() const;

    const std::optional<std::string>& m_giftClass() const { return m_previousClass; }

private:
    GiftCatalogue m_serverDic;
    std::optional<std::string> m_previousClass;
};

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
    // A reply's bytes: replaces the file and the memory copy, then posts the
    // refresh notification (also for an empty catalogue).
    void giftSuccess(std::string_view data);

    // The cached picture of a gift, or a null image; never downloads.
    platform::ui::Image getGiftImageMayBeNullByGift(const Gift& gift);
    // As above, else the "title_gift" picture; never null.
    platform::ui::Image getGiftImageMustNotNullByGift(const Gift& gift);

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
};

}
