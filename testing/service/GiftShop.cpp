// The gift catalogue of the stand-in service.
#include "testing/service/GiftShop.h"

#include "testing/service/ServiceReplies.h"
#include "testing/service/TinyPng.h"

#include "platform/foundation/Base64.h"

#include <nlohmann/json.hpp>

namespace murrex::testing {

// The list is built on the first call and lives until the program ends, so the pointers find()
// returns stay valid. Ids have to stay unique, as find() stops at the first match.
const std::vector<ShopGift>& GiftShop::gifts()
{
    // The first eight keep the names the demo accounts' received gifts
    // have always had.
    static const std::vector<ShopGift> all {
        { 1, "热门", "玫瑰", 10, 0xE0245E },
        { 2, "热门", "蛋糕", 20, 0xF5A623 },
        { 3, "热门", "钻戒", 520, 0x4A90E2 },
        { 4, "热门", "跑车", 1000, 0xD0021B },
        { 5, "甜蜜", "棒棒糖", 2, 0xBD10E0 },
        { 6, "甜蜜", "香吻", 5, 0xFF6F91 },
        { 7, "甜蜜", "啤酒", 8, 0xF8E71C },
        { 8, "甜蜜", "爱心", 1, 0xFF3B30 },
        { 9, "特权", "红钻", 300, 0xC62828 },
        { 10, "特权", "蓝钻", 500, 0x1565C0 },
        { 11, "特权", "黄钻", 100, 0xF9A825 },
        { 12, "特权", "VIP会员", 200, 0x6A1B9A },
    };
    return all;
}

const ShopGift* GiftShop::find(int64_t id)
{
    for (const ShopGift& gift : gifts())
        if (gift.id == id)
            return &gift;
    return nullptr;
}

// Accepts a base with or without its final slash: "base/" and "base" both give
// "base/sns/gift_image.php?id=3" for id 3. One slash is removed, not several.
std::string GiftShop::pictureAddress(const std::string& baseAddress, int64_t id)
{
    std::string base = baseAddress;
    if (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + "/sns/gift_image.php?id=" + std::to_string(id);
}

std::optional<std::string> GiftShop::picture(int64_t id)
{
    const ShopGift* gift = find(id);
    if (!gift)
        return std::nullopt;
    return badgePng(200, gift->colour);
}

// The elements follow the order of the table, so gifts of one class have to stand together there.
std::string GiftShop::catalogueElements(const std::string& baseAddress)
{
    std::string inner;
    for (const ShopGift& gift : gifts())
        inner += element("gift", { { "id", std::to_string(gift.id) }, { "money", std::to_string(gift.price) },
            { "image", pictureAddress(baseAddress, gift.id) }, { "class", gift.className }, { "name", gift.name } });
    return inner;
}

// The price is written as a JSON string, not a number. Base64 keeps the colons of the JSON and of
// the picture address out of the colon-separated message: gift 1 with n 3 starts "Media:3:1:".
std::string GiftShop::messageText(int n, const ShopGift& gift, const std::string& baseAddress)
{
    nlohmann::json details = { { "name", gift.name }, { "money", std::to_string(gift.price) },
        { "image", pictureAddress(baseAddress, gift.id) } };
    return "Media:" + std::to_string(n) + ":" + std::to_string(gift.id) + ":" + platform::base64Encode(details.dump(4));
}

}
