// The stand-in service's gift catalogue: gifts in three classes with their
// prices and generated pictures, the catalogue reply of sns/gift_list.php,
// and the texts a gift travels as to its receiver ("Media:3:" in the chat
// message, "Media:4:" in the command that the call screens show).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace murrex::testing {

struct ShopGift {
    int64_t id;
    const char* className;
    const char* name;
    int64_t price; // Zorbit
    uint32_t colour;
};

class GiftShop {
public:
    static const std::vector<ShopGift>& gifts();
    static const ShopGift* find(int64_t id);
    // The picture's address under the service's base address.
    static std::string pictureAddress(const std::string& baseAddress, int64_t id);
    // A PNG of the gift (nullopt for an unknown id).
    static std::optional<std::string> picture(int64_t id);
    // The "gift" elements of the catalogue, class after class.
    static std::string catalogueElements(const std::string& baseAddress);
    // "Media:<n>:<id>:<Base64 of {name, money, image}>".
    static std::string messageText(int n, const ShopGift& gift, const std::string& baseAddress);
};

}
