// One product of the service's product lists: the ten texts of a "product"
// element, and the form in which the product cache keeps it (each text
// under its archive key, "self.productId" ...).
#pragma once

#include "platform/foundation/PlistValue.h"

#include <map>
#include <optional>
#include <string>

namespace murrex {

struct PurchaseEntity {
    std::string productId;    // "proid": the service's product id
    std::string appId;        // "appid": the store's identifier of the same product
    std::string title;        // "title"
    std::string titleColor;   // "titlecolor": hex colour text
    std::string activit;      // "activit": promotion text after the name
    std::string activitColor; // "activitcolor"
    std::string icon;         // "ico": icon address
    std::string describe;     // "describe"
    std::string price;        // "price": yuan as text
    std::string payModes;     // "paymodes": pay-mode digits with commas, or "appstore"

    // From an element's attributes; an absent attribute leaves its field empty.
    static PurchaseEntity initWithDic(const std::map<std::string, std::string>& attributes);
    static PurchaseEntity initWithDic(const platform::PlistValue::Dictionary& attributes);

    // The archive form, and back (nullopt for anything but a dictionary).
    platform::PlistValue encode() const;
    static std::optional<PurchaseEntity> decode(const platform::PlistValue& value);

    bool operator==(const PurchaseEntity&) const = default;
};

}
