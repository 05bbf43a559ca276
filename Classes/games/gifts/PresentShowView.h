// The sheet that asks before something is paid for with Zorbit: a gift
// about to be given, or a chat background about to be taken (and a
// membership variant nothing opens). An action sheet whose title is blank
// lines, which leave room for a 297 x 192 content area: a title, a line,
// the item's picture with a short pulse, and the price sentence. What a
// button does is the opener's business (delegate or onClick).
#pragma once

#include "Classes/common/Gift.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <string>
#include <vector>

namespace murrex::games {

// A priced background of the online gallery, as the sheet needs it.
struct PresentShowBackground {
    std::string thumbImageUrl;
    std::string imagePrice; // Zorbit, as text
};

class PresentShowView final : public platform::ui::ActionSheet {
public:
    static platform::ui::Rect contentFrame() { return { 12, 0, 297, 192 }; }
    static constexpr const char* kGiftTitle = "\n\n\n\n\n\n\n\n";
    static constexpr const char* kMemberTitle = "\n\n\n\n\n\n\n\n\n\n\n";
    static constexpr const char* kPulseKey = "FrameScaleAnimation";

    // One button per title in order, then "取消" (its index is the number of
    // titles). The gift sheet's tag is the gift's id.
    PresentShowView(const Gift* gift, platform::ui::ActionSheetDelegate* delegate, const std::vector<std::string>& titles);
    PresentShowView(const PresentShowBackground& background, platform::ui::ActionSheetDelegate* delegate,
        const std::vector<std::string>& titles);
    // The red and blue diamond privileges.
    PresentShowView(platform::ui::ActionSheetDelegate* delegate, const std::vector<std::string>& titles);
    const char* className() const override { return "PresentShowView"; }

    void addGiftViewByGift(const Gift& gift);
    void addWaterData(const PresentShowBackground& background);
    void addMemberRedAndBlueView();
    static void presentAnimationWithView(platform::ui::View& view);

    // The price sentence of a gift (by its exact name).
    static std::string priceSentence(const Gift& gift);

    platform::ui::View* content() const { return m_content.get(); }
    platform::ui::ImageView* picture() const { return m_picture.get(); }
    platform::ui::Label* priceLabel() const { return m_price.get(); }

private:
    void addTitles(const std::vector<std::string>& titles);
    platform::ui::Ref<platform::ui::View> makeContent();
    platform::ui::Ref<platform::ui::Label> addTitleLabel(const std::string& text, double fontSize, const platform::ui::Color& color);
    platform::ui::Ref<platform::ui::Label> addMeasuredLabel(const std::string& text, double fontSize, platform::ui::Point origin,
        const platform::ui::Color& color);
    // The price sentence right of the picture, centred on it.
    void addPriceBesidePicture(const std::string& text, const platform::ui::Color& color);

    platform::ui::Ref<platform::ui::View> m_content;
    platform::ui::Ref<platform::ui::ImageView> m_picture;
    platform::ui::Ref<platform::ui::Label> m_price;
};

}
