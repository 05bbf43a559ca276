// The content of gift, warning, tip and traceless bubbles: an icon on the
// left and a label on the right, centred vertically; the label may carry one
// coloured, linked key word. A traceless bubble adds a countdown at its
// right edge, the only thing that changes after construction.
#pragma once

#include "Classes/chat/messages/KXBubbleData_Add.h"
#include "Classes/chat/messages/PDAttributedLabel.h"
#include "Classes/common/Gift.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

#include <optional>
#include <string>

namespace murrex {

class KXBubblePresentView : public platform::ui::View, public BubbleGiftHost {
public:
    using View::View;
    const char* className() const override { return "KXBubblePresentView"; }

    static platform::ui::Ref<KXBubblePresentView> initWithGift(platform::ui::Rect frame, const std::optional<Gift>& gift,
        int32_t bubbleType, const std::string& name, int64_t status);
    // A tips text (kind 4) reads its tags only as the service's own.
    static platform::ui::Ref<KXBubblePresentView> initWithWarnType(platform::ui::Rect frame, int32_t kind, const std::string& msg,
        MarkupTrust trust = MarkupTrust::PlainText);
    static platform::ui::Ref<KXBubblePresentView> initWithWarnType(platform::ui::Rect frame, int32_t kind);
    static platform::ui::Ref<KXBubblePresentView> initWithSceneMessage(platform::ui::Rect frame, const std::string& message);
    static platform::ui::Ref<KXBubblePresentView> initWithTraceless(platform::ui::Rect frame, int32_t bubbleType,
        int64_t status, int64_t mediaType, int64_t showTimeLength);

    // The countdown: negative hides it; a played voice message never shows it.
    void setWuhenTimeLength(int32_t seconds);
    void transferGift(const Gift& gift) override;
    void giftButtonClick();
    static platform::ui::Color getKeywordColorByKeyword(const std::string& keyword);

    const std::optional<Gift>& presentGift() const { return m_gift; }
    PDAttributedLabel* label() const { return m_label.get(); }
    platform::ui::Label* wuhenTimeLengthLabel() const { return m_countdown.get(); }
    platform::ui::View* iconView() const { return m_icon.get(); }
    int64_t wuhenMessageMediaType() const { return m_mediaType; }
    int64_t wuhwnMessageMediaStatus() const { return m_status; }

    // The texts the forms show (tests read them without a view).
    static std::string tracelessText(int32_t bubbleType, int64_t status, int64_t mediaType);
    static std::string tracelessIcon(int64_t status, int64_t mediaType);
    // The rows of a gift whose id the gift catalogue does not know.
    static constexpr const char* kUnreadableGiftReceived = "收到一个无法识别的礼物";
    static constexpr const char* kUnreadableGiftSent = "送出一个无法识别的礼物";
    // The text, key word and link of a gift bubble; a gift the catalogue
    // does not know (none) reads as an unreadable gift.
    struct GiftText {
        std::string message, keyword, link;
    };
    static GiftText giftText(const std::optional<Gift>& gift, int32_t bubbleType, const std::string& peerName, int64_t status);

private:
    void layoutIconAndLabel(platform::ui::Ref<platform::ui::View> icon, const std::string& text, const std::string& keyword,
        const std::string& link);
    void centreVertically();

    platform::ui::Ref<platform::ui::View> m_icon;
    platform::ui::Ref<PDAttributedLabel> m_label;
    platform::ui::Ref<platform::ui::Label> m_countdown;
    std::optional<Gift> m_gift;
    int64_t m_mediaType { 0 };
    int64_t m_status { 0 };
};

}
