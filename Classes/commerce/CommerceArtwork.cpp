// Pictures of the recharge and payment screens: the Zorbit product icon and
// one badge per payment way ("payment_icon1.png" .. "payment_icon7.png"),
// a coloured rounded square with the way's character.
#include "Classes/shell/Artwork.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextStyle.h"

#include <string>

namespace murrex {

using namespace platform::ui;

namespace {

Image wayBadge(const char* mark, uint32_t colour)
{
    return Image::drawn({ 30, 30 }, [mark, colour](GraphicsContext& g) {
        g.fillRoundedRect(Rect(0, 0, 30, 30), 6, Color::hex(colour));
        TextStyle style;
        style.font = Font::boldSystemFont(17);
        style.color = Color::whiteColor();
        style.alignment = TextAlignment::Center;
        double h = style.font.lineHeight();
        g.drawText(mark, Rect(0, (30 - h) / 2, 30, h + 1), style);
    });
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
    const Way ways[] = { { "支", 0x1296db }, { "银", 0xd7192a }, { "移", 0x0085d0 }, { "联", 0xe60012 }, { "Z", 0xf5a623 },
        { "微", 0x1aad19 }, { "苹", 0x8e8e93 } };
    for (int code = 1; code <= 7; ++code) {
        std::string name = "payment_icon" + std::to_string(code) + ".png";
        const Way way = ways[code - 1];
        if (!art.knowsImage(name))
            art.shape(name, [way] { return wayBadge(way.mark, way.colour); });
    }
}

}
