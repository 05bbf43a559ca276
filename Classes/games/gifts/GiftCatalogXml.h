// The readers of the service's gift replies: the catalogue of
// sns/gift_list.php (gifts grouped in class runs), its archived form in the
// cache file, and the Zorbit balance of a wallet reply. (The received-gift
// list of sns/mygifts.php is read by the web-API client.)
#pragma once

#include "Classes/common/Gift.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/PlistValue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex::games {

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

}
