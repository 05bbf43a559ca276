// The shared reader of the service's product lists (PurchaseEntity.h):
// turns a reply into an array of attribute dictionaries of one element name
// ("product" or "privilege", at any depth), keeps the last good array in a
// property-list file of the payment cache folder with the reply's time
// stamp under a user-default key, and tells its delegate. It also names the
// product icons' cache files, reads them, downloads icons and reads the
// lists' hex colours.
//
// A manager lives for one refresh on a list screen's worker thread; every
// bad reply ends quietly and changes nothing, so the screen keeps showing
// its last array file.
#pragma once

#include "Classes/webapi/HttpSync.h"

#include "platform/foundation/PlistValue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

class PaymentResourceManagerDelegate {
public:
    virtual ~PaymentResourceManagerDelegate() = default;
    // A reply was read (whether or not its array file could be written).
    virtual void PaymentResourceManagerXMLparserDidFinish() = 0;
    // A "morepay" element switched the more-ways footer on.
    virtual void PaymentResourceManagerShowMoreButton() { }
    // A "button" element names the more-ways button's title and link.
    virtual void PaymentResourceManagerShowNewButtonTitle(const std::string& title, const std::string& link)
    {
        (void)title;
        (void)link;
    }
};

class PaymentResourceManager {
public:
    static constexpr const char* kShowMoreButtonKey = "PAYMENT_MAIN_VIEW_SHOW_MORE_BUTTON";

    // ACCOUNT: whose lists and stamps these are, the account that asked
    // (its handle taken when the request was made). They are kept through
    // it, so nothing is kept once another account signed in; a list and
    // its stamp are always kept together.
    explicit PaymentResourceManager(platform::UserHandle account, PaymentResourceManagerDelegate* delegate = nullptr)
        : m_account(std::move(account))
        , m_delegate(delegate)
    {
    }

    // Reads a reply of httpGetIfModified (Last-Modified and body) and
    // keeps its elements named parserKey as the array file arrayFile,
    // storing the time stamp under timeKey once the file is written. True
    // when the delegate was told.
    bool processXMLwithDataArray(const std::optional<ConditionalReply>& reply, const std::string& parserKey,
        const std::string& timeKey, const std::string& arrayFile);

    void setDelegate(PaymentResourceManagerDelegate* delegate) { m_delegate = delegate; }
    const std::string& _parserKey() const { return m_parserKey; }
    const platform::PlistValue::Array& _storeArray() const { return m_storeArray; }

    // The folder "PaymentMainHome_UNPB" under Documents, made when missing.
    static std::filesystem::path getPayMentMainHomePath();
    // name + "_unpb"; nullopt for no name.
    static std::optional<std::string> getTimeCache(const char* name);
    // The icon cache name of an address, made from the whole address
    // ("icon-" and its MD5 in hex), so that "icon.php?name=zorbit_300" and
    // "icon.php?name=zorbit_680" keep their own pictures; nullopt for no
    // address.
    static std::optional<std::string> getimageNameFromUrl(const std::string& url);
    // Icons live in "Icons" inside the payment cache folder; the pictures
    // the folder itself kept under names cut from an address's last part
    // are dropped when "Icons" is first made.
    static platform::ui::Image getImageFromLocalCacheWithUrl(const std::string& url);
    // Keeps downloaded icon bytes under the address's cache name, in the
    // folder of ACCOUNT (whose screen asked for them) while it is in use.
    static bool storeImageForUrl(const std::string& url, const std::string& bytes, const platform::UserHandle& account);
    // One blocking GET (30 s); the body when the status is 200 and it is
    // not empty.
    static std::optional<std::string> downLoadImagesElement(const std::string& url);
    // "#FF8000", "0xff8000", " ff8000 "; black for anything else.
    static platform::ui::Color hexStringToColor(const std::string& text);
    // A product's text colour from the service for a white row: black when
    // none is given, and one too light to read on white (under 4.5:1, as
    // an orange) darkened in its own hue until it reads.
    static platform::ui::Color rowTextColor(const std::string& text);
    // Removes a file of ACCOUNT's payment cache folder (the name stays
    // inside it).
    static bool deleteFileWithPath(const std::string& name, const platform::UserHandle& account);
    // Writes a property list file into ACCOUNT's payment cache folder (the
    // name stays inside it).
    static bool writeHomeFile(const std::string& name, const platform::PlistValue& value, const platform::UserHandle& account);

    // The array file of a list, as written (empty when absent or unreadable).
    static platform::PlistValue::Array readArrayFile(const std::string& arrayFile);

private:
    platform::UserHandle m_account;
    PaymentResourceManagerDelegate* m_delegate { nullptr };
    std::string m_parserKey;
    platform::PlistValue::Array m_storeArray;
};

}
