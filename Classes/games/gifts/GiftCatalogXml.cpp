// The gift replies' readers.
#include "Classes/games/gifts/GiftCatalogXml.h"


#include "platform/foundation/XmlParser.h"

#include <charconv>

namespace murrex::games {

using platform::PlistValue;

namespace {

// Turns a gift-list XML reply into a catalogue and converts catalogues to and from property lists.
// BSInitParser fills m_serverDic element by element, remembering the class of the previous element
// to tell whether a run goes on, and getAllServerArray hands out a copy of the result. The archive
// and unarchive functions use the same keys in both directions. Reading back checks the type of
// each value and skips what does not fit, so a damaged archive yields a smaller catalogue instead
// of an error.
int64_t integerOf(const std::string& text)
{
    // from_chars leaves the value alone when it fails, so the 0 is the fallback: "12abc" gives 12,
    // while "", " 5", "+5" and a number too large for int64_t give 0.
    int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

const std::string* attribute(const platform::XmlParser::Attributes& attributes, const char* name)
{
    auto it = attributes.find(name);
    return it == attributes.end() ? nullptr : &it->second;
}

}

const std::vector<Gift>& GiftCatalogue::giftsOfClass(const std::string& className) const
{
    // A shared empty list lets an unknown class return a reference that stays valid after the
    // call.
    static const std::vector<Gift> none;
    auto it = gifts.find(className);
    return it == gifts.end() ? none : it->second;
}

// Four keys; the count is not archived.
PlistValue archiveGift(const Gift& gift)
{
    PlistValue::Dictionary d;
    d["_giftID"] = gift._giftID;
    // An unset name or image is left out, so it reads back as unset and not as an empty string.
    if (gift._giftImageName)
        d["_giftImageName"] = *gift._giftImageName;
    if (gift._giftName)
        d["_giftName"] = *gift._giftName;
    d["_giftPrice"] = gift._giftPrice;
    return d;
}

std::optional<Gift> unarchiveGift(const PlistValue& archive)
{
    if (!archive.dictionary())
        return std::nullopt;
    // A key that is missing or of the wrong type keeps the default of Gift, so even an empty
    // dictionary reads as a gift.
    Gift gift;
    if (auto* id = archive.find("_giftID"); id && id->integer())
        gift._giftID = *id->integer();
    if (auto* price = archive.find("_giftPrice"); price && price->integer())
        gift._giftPrice = *price->integer();
    if (auto* image = archive.find("_giftImageName"); image && image->string())
        gift._giftImageName = *image->string();
    if (auto* name = archive.find("_giftName"); name && name->string())
        gift._giftName = *name->string();
    return gift;
}

// The classes sit in a dictionary of their own, so a class named like one of
// the bookkeeping keys cannot overwrite it.
PlistValue archiveGiftCatalogue(const GiftCatalogue& catalogue)
{
    // Repeated names are copied as they stand, which keeps the order and number of runs across a
    // round trip.
    PlistValue::Array keyPath(catalogue.keyPath.begin(), catalogue.keyPath.end());
    PlistValue::Dictionary classes;
    for (const auto& [name, gifts] : catalogue.gifts) {
        PlistValue::Array list;
        for (const Gift& gift : gifts)
            list.push_back(archiveGift(gift));
        classes[name] = std::move(list);
    }
    PlistValue::Dictionary root;
    root["keyPath"] = std::move(keyPath);
    if (catalogue.updateTime)
        root["updateTime"] = PlistValue::Date::fromWallTime(*catalogue.updateTime);
    root["classes"] = std::move(classes);
    return root;
}

GiftCatalogue unarchiveGiftCatalogue(const PlistValue& archive)
{
    GiftCatalogue catalogue;
    if (!archive.dictionary())
        return catalogue;
    if (auto* keyPath = archive.find("keyPath"); keyPath && keyPath->array())
        for (const PlistValue& name : *keyPath->array())
            if (name.string())
                catalogue.keyPath.push_back(*name.string());
    if (auto* time = archive.find("updateTime"); time && time->date())
        catalogue.updateTime = time->date()->wallTime();
    if (auto* classes = archive.find("classes"); classes && classes->dictionary())
        for (const auto& [name, list] : *classes->dictionary()) {
            if (!list.array())
                continue;
            // The entry is made before its items are checked, so a class whose list is empty still
            // comes back as a known class.
            auto& gifts = catalogue.gifts[name];
            for (const PlistValue& item : *list.array())
                if (auto gift = unarchiveGift(item))
                    gifts.push_back(std::move(*gift));
        }
    return catalogue;
}

void NewGiftXmlParser::BSInitParser(std::string_view reply)
{
    // Starting afresh keeps the gifts and the last class of an earlier reply out of this one.
    m_serverDic = GiftCatalogue {};
    m_serverDic.updateTime = platform::wallNow();
    m_previousClass.reset();

    platform::XmlParser parser;
    parser.onStartElement = [this](const std::string& name, const platform::XmlParser::Attributes& attributes) {
        if (name != "gift")
            return;
        const std::string* id = attribute(attributes, "id");
        const std::string* money = attribute(attributes, "money");
        const std::string* image = attribute(attributes, "image");
        const std::string* className = attribute(attributes, "class");
        const std::string* title = attribute(attributes, "name");
        // Only presence counts: an element lacking one of the five is skipped, but an empty value
        // passes.
        if (id && money && image && className && title) {
            Gift gift;
            gift._giftID = integerOf(*id);
            gift._giftName = *title;
            gift._giftPrice = integerOf(*money);
            gift._giftImageName = *image;
            // A run continues only where it has a list: a skipped element
            // before the first complete one of its class starts no run.
            auto run = m_serverDic.gifts.find(*className);
            // Classes arriving as A, A, B, A give keyPath A, B, A, and the list of A ends up
            // holding only the last gift.
            if (m_previousClass && *m_previousClass == *className && run != m_serverDic.gifts.end()) {
                run->second.push_back(std::move(gift));
            } else {
                m_serverDic.gifts[*className] = { std::move(gift) };
                m_serverDic.keyPath.push_back(*className);
            }
        }
        // Skipped elements count here too: an incomplete B between two A gifts ends the first run
        // of A, and so does an element without a class.
        if (className)
            m_previousClass = *className;
        else
            m_previousClass.reset();
    };
    parser.parse(reply);
}

GiftCatalogue NewGiftXmlParser::getAllServerArray() const
{
    // The time stamp is set even when no gift was read; returning a new catalogue drops it, so
    // empty() holds for the caller.
    if (m_serverDic.keyPath.empty())
        return {};
    return m_serverDic;
}

}
