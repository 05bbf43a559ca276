// The bubble text builder: turns a message text into a laid-out attributed
// label. Emoji codes become inline pictures, the light markup becomes
// style, "80000", telephone numbers and web addresses become links, and
// tips texts get a coloured, linked key word or the links of their tags.
// One shared instance (made by the root controller), main thread only; it
// is also the link delegate of most labels it builds.
#pragma once

#include "Classes/chat/messages/PDAttributedLabel.h"
#include "Classes/chat/messages/SecretaryMarkup.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

#include <map>
#include <optional>
#include <string>

namespace murrex {

// Who wrote a text: a peer's text is shown as written, never read as
// markup; texts of the service's own accounts and of the app keep theirs.
enum class MarkupTrust { PlainText, ServiceMarkup };

struct Gift;

// The view around a gift bubble's label: the label's "transferGift" link
// hands it the gift to send again.
class BubbleGiftHost {
public:
    virtual ~BubbleGiftHost() = default;
    virtual void transferGift(const Gift& gift) = 0;
};

class KXBubbleData_Add : public PDAttributedLabelDelegate {
public:
    // The shared instance; made (with the emoji tables of the resources
    // folder) on first use.
    static KXBubbleData_Add& sharedInstance();

    // Code ("[/name]") → picture file name.
    const std::map<std::string, std::string>& _emojiDict() const { return m_emojiDict; }
    void set_emojiDict(std::map<std::string, std::string> table) { m_emojiDict = std::move(table); }
    // Adds entries over the present ones (a later table wins).
    void addEmojiTable(const std::map<std::string, std::string>& table);
    const std::optional<std::string>& loadUrl() const { return m_loadUrl; }
    void setLoadUrl(std::optional<std::string> url) { m_loadUrl = std::move(url); }

    std::string transformString(const std::string& text, bool isOffset) const;

    // The message label: emoji with offset sizes, the font prefix, the
    // 80000 link, detected links; sized to fit.
    void creatAttributedLabel(const std::string& text, PDAttributedLabel& label, const platform::ui::Font& font,
        std::optional<platform::ui::Color> textColor = std::nullopt, MarkupTrust trust = MarkupTrust::PlainText);
    // A coloured key word, no links, not resized.
    void creatAttributedLabel(const std::string& text, std::optional<platform::ui::Color> color, const std::string& keyWord,
        std::optional<platform::ui::Color> keywordColor, PDAttributedLabel& label, const platform::ui::Font& font);
    // A coloured key word linked to keyWordEG.
    void creatAttributedLabel(const std::string& text, std::optional<platform::ui::Color> color, const std::string& keyWord,
        std::optional<platform::ui::Color> keywordColor, PDAttributedLabel& label, const platform::ui::Font& font,
        bool autoGrowing, const std::string& keyWordEG);
    // A tips text; with ServiceMarkup its tags become links.
    void creatTipsMessageLabel(const std::string& text, std::optional<platform::ui::Color> color,
        std::optional<platform::ui::Color> keywordColor, PDAttributedLabel& label, const platform::ui::Font& font,
        MarkupTrust trust = MarkupTrust::ServiceMarkup);
    // Lays picture views over the label's inline images.
    void drawImage(PDAttributedLabel& label, bool isOffset);
    // Where a picture set into a line of text stands: as a character does,
    // its middle level with the middle of the ideographs beside it (0.38 of
    // their size above the line's baseline), its foot a little below the
    // baseline. `picture` keeps its size and left edge.
    static platform::ui::Rect inlinePictureFrame(platform::ui::Rect picture, double baseline, double fontSize);

    static std::string escapedString(const std::string& text) { return MarkupParser::escapeMarkup(text); }
    std::vector<BubbleLinkEntry> checkTagsMessage(std::string& text);

    bool attributedLabelShouldFollowLink(PDAttributedLabel& label, const std::string& link) override;

    static constexpr const char* kFontPrefix = "<font color='black' strokeColor='gray' face='Palatino-Roman'>";

private:
    KXBubbleData_Add();
    void sizeToFit(PDAttributedLabel& label);
    void resendGift(PDAttributedLabel& label, const std::string& link);

    std::map<std::string, std::string> m_emojiDict;
    std::optional<std::string> m_loadUrl;
};

}
