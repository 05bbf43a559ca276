// The product record and its archive form.
#include "Classes/commerce/PurchaseEntity.h"

#include <array>

namespace murrex {

namespace {

// Converts a product between the service's attributes, the cached archive form and the struct, all
// driven by one table of fields. Both initWithDic overloads look texts up by attribute name, while
// encode and decode use the archive keys, so the two forms cannot stand in for each other. A row
// added to the table is picked up by all four loops.
struct Field {
    const char* attribute;
    const char* archiveKey;
    std::string PurchaseEntity::*member;
};

// The size must equal the number of rows: spare elements would hold null names, which the lookups
// cannot take. Renaming an archive key makes that field of an existing cache decode as empty.
const std::array<Field, 10> kFields { {
    { "proid", "self.productId", &PurchaseEntity::productId },
    { "appid", "self.appId", &PurchaseEntity::appId },
    { "title", "self.title", &PurchaseEntity::title },
    { "titlecolor", "self.titleColor", &PurchaseEntity::titleColor },
    { "activit", "self.activit", &PurchaseEntity::activit },
    { "activitcolor", "self.activitColor", &PurchaseEntity::activitColor },
    { "ico", "self.icon", &PurchaseEntity::icon },
    { "describe", "self.describe", &PurchaseEntity::describe },
    { "price", "self.price", &PurchaseEntity::price },
    { "paymodes", "self.payModes", &PurchaseEntity::payModes },
} };

}

PurchaseEntity PurchaseEntity::initWithDic(const std::map<std::string, std::string>& attributes)
{
    PurchaseEntity entity;
    for (const auto& field : kFields)
        if (auto it = attributes.find(field.attribute); it != attributes.end())
            entity.*field.member = it->second;
    return entity;
}

// A value that is not a string is treated like an absent one.
PurchaseEntity PurchaseEntity::initWithDic(const platform::PlistValue::Dictionary& attributes)
{
    PurchaseEntity entity;
    for (const auto& field : kFields)
        if (auto it = attributes.find(field.attribute); it != attributes.end() && it->second.string())
            entity.*field.member = *it->second.string();
    return entity;
}

platform::PlistValue PurchaseEntity::encode() const
{
    platform::PlistValue::Dictionary dictionary;
    for (const auto& field : kFields)
        dictionary[field.archiveKey] = this->*field.member;
    return dictionary;
}

// A missing or non-string key only leaves its field empty; it does not reject the product.
std::optional<PurchaseEntity> PurchaseEntity::decode(const platform::PlistValue& value)
{
    const auto* dictionary = value.dictionary();
    if (!dictionary)
        return std::nullopt;
    PurchaseEntity entity;
    for (const auto& field : kFields)
        if (auto it = dictionary->find(field.archiveKey); it != dictionary->end() && it->second.string())
            entity.*field.member = *it->second.string();
    return entity;
}

}
