// Pictures of the recharge and payment screens: the Zorbit product icon and
// one badge per payment way ("payment_icon1.png" .. "payment_icon7.png"),
// a coloured rounded square with the way's character; the privilege
// pictures of the confirm sheet and the VIP categories, the price button.
#include "Classes/shell/Artwork.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextStyle.h"

#include <string>
#include <utility>

namespace murrex {

using namespace platform::ui;

namespace {

Image badge(const char* mark, uint32_t colour, double side)
{
    return Image::drawn({ side, side }, [mark, colour, side](GraphicsContext& g) {
        g.fillRoundedRect(Rect(0, 0, side, side), side / 5, Color::hex(colour));
        TextStyle style;
        style.font = Font::boldSystemFont(side * 0.56);
        style.color = Color::whiteColor();
        style.alignment = TextAlignment::Center;
        double h = style.font.lineHeight();
        g.drawText(mark, Rect(0, (side - h) / 2, side, h + 1), style);
    });
}

Image wayBadge(const char* mark, uint32_t colour)
{
    return badge(mark, colour, 30);
}

}

void registerCommerceArtwork(ArtworkTable& art)
{
    if (!art.knowsImage("payment_zorbit_icon.png"))
        art.icon("payment_zorbit_icon.png", "kmymoney", { 50, 50 });
    struct Way {
        const char* mark;
        uint32_t colour;
    };
    // 1 Alipay, 2 UnionPay, 3 mobile card, 4 Unicom card, 5 Zorbit,
    // 6 WeChat Pay, 7 the store.
    const Way ways[] = { { "支", 0x1296db }, { "银", 0xd7192a }, { "移", 0x0085d0 }, { "联", 0xe60012 }, { "Z", 0xc8871d },
        { "微", 0x19a818 }, { "苹", 0x8e8e93 } };
    for (int code = 1; code <= 7; ++code) {
        std::string name = "payment_icon" + std::to_string(code) + ".png";
        const Way way = ways[code - 1];
        if (!art.knowsImage(name))
            art.shape(name, [way] { return wayBadge(way.mark, way.colour); });
    }
    // The privileges: red, blue and yellow diamonds, VIP, number display.
    const std::pair<const char*, Way> privileges[] = { { "gift_1000.png", { "红", 0xe53935 } }, { "gift_1001.png", { "蓝", 0x1e88e5 } },
        { "gift_1002.png", { "黄", 0xc8871e } }, { "gift_1003.png", { "V", 0x8e44ad } }, { "gift_1007.png", { "显", 0x00897b } } };
    for (const auto& [name, way] : privileges)
        if (!art.knowsImage(name))
            art.shape(name, [way] { return badge(way.mark, way.colour, 90); });
    const std::pair<const char*, Way> categories[] = { { "payment_vip_icon.jpg", { "V", 0x8e44ad } },
        { "payment_red_icon.jpg", { "红", 0xe53935 } }, { "payment_yellow_icon.jpg", { "黄", 0xc8871e } },
        { "payment_blue_icon.jpg", { "蓝", 0x1e88e5 } } };
    for (const auto& [name, way] : categories)
        if (!art.knowsImage(name))
            art.shape(name, [way] { return badge(way.mark, way.colour, 50); });
    // The dial pad's balance icon and the wallet's points icon: coins.
    if (!art.knowsImage("dial_zorbit.png"))
        art.keptShape("dial_zorbit.png", [] { return badge("Z", 0x9f6c17, 24); });
    if (!art.knowsImage("zk_profile_gold_icon.png"))
        art.shape("zk_profile_gold_icon.png", [] { return badge("分", 0x9f6c18, 18); });
    // The wallet's privilege rows.
    const std::pair<const char*, Way> diamonds[] = { { "redDioamd_36.png", { "红", 0xdc3733 } },
        { "blueDioamd_36.png", { "蓝", 0x1b79cc } }, { "yellowDioamd_36.png", { "黄", 0x9f6c18 } },
        { "vipDioamd_36.png", { "V", 0x8e44ad } }, { "touchuanDioamd_36.png", { "显", 0x008577 } } };
    for (const auto& [name, way] : diamonds)
        if (!art.knowsImage(name))
            art.shape(name, [way] { return badge(way.mark, way.colour, 18); });
    if (!art.knowsImage("giftLine.png"))
        art.shape("giftLine.png", [] { return ArtworkTable::roundedFill({ 297, 2 }, Color::rgb(222, 223, 224)); });
    if (!art.knowsImage("button_icon_n.png"))
        art.shape("button_icon_n.png", [] { return ArtworkTable::roundedFill({ 16, 30 }, Color::rgb(190, 88, 36), 4); });
    if (!art.knowsImage("button_icon_h.png"))
        art.shape("button_icon_h.png", [] { return ArtworkTable::roundedFill({ 16, 30 }, Color::rgb(224, 96, 32), 4); });
}

}
