// One present tile (80 x 107 points, its owner gives the frame): the gift's
// picture and name on a rounded button, and under it a strip with a coin and
// the price. The owner tags the button and attaches the tap. PresentViewPanel
// is a page of such tiles for the chat's built-in gifts.
#pragma once

#include "Classes/common/Gift.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <cstdint>
#include <functional>

namespace murrex::games {

class PresenButtontView final : public platform::ui::View {
public:
    static constexpr double kTileWidth = 80;
    static constexpr double kTileHeight = 107;

    // An empty frame and a clear background; the content is built at once.
    explicit PresenButtontView(const Gift& gift);
    const char* className() const override { return "PresenButtontView"; }

    void addImageViewWithGift(const Gift& gift);
    // The tile's frame, then the button and the price strip moved to x =
    // the left inset (each keeps its y and size). The other insets are
    // not used.
    void setFrame(const platform::ui::Rect& frame, const platform::ui::EdgeInsets& inset);
    using View::setFrame;

    platform::ui::Button* button() const { return m_button.get(); }
    void setButton(platform::ui::Ref<platform::ui::Button> button) { m_button = std::move(button); }
    platform::ui::ImageView* giftPrice() const { return m_giftPrice.get(); }
    platform::ui::ImageView* picture() const { return m_picture.get(); }
    platform::ui::Label* nameLabel() const { return m_name.get(); }
    platform::ui::ImageView* coin() const { return m_coin.get(); }
    platform::ui::Label* priceLabel() const { return m_price.get(); }

private:
    platform::ui::Ref<platform::ui::Button> m_button;
    platform::ui::Ref<platform::ui::ImageView> m_giftPrice;
    platform::ui::Ref<platform::ui::ImageView> m_picture;
    platform::ui::Ref<platform::ui::Label> m_name;
    platform::ui::Ref<platform::ui::ImageView> m_coin;
    platform::ui::Ref<platform::ui::Label> m_price;
};

// Taps of the present buttons: the tapped button, whose tag is the gift id.
using PresentButtonTarget = std::function<void(platform::ui::Button&)>;

// A page of the built-in gifts, two rows of four, starting at gift
// currentPage x currentPagePresentCount. Gifts 1000 and 1001 keep their
// place hidden; 1002, 1003, 1005 and 1006 hide while the show-me flag is 0.
class PresentViewPanel final : public platform::ui::View {
public:
    explicit PresentViewPanel(const platform::ui::Rect& frame = {});
    PresentViewPanel(const platform::ui::Rect& frame, int32_t currentPage, int32_t pageCount);
    const char* className() const override { return "PresentViewPanel"; }

    void addPresent(PresentButtonTarget target);

    int32_t currentPage() const { return m_currentPage; }
    int32_t currentPagePresentCount() const { return m_currentPagePresentCount; }
    // The root's show-me flag; nothing set reads as 0.
    std::function<int32_t()> showMe;

private:
    int32_t m_currentPage { 0 };
    int32_t m_currentPagePresentCount { 0 };
};

}
