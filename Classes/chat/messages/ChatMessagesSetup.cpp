/*
 * Turns a text with emoji codes into a label's attributed text and lays picture views over the
 * places kept for the emojis. buildEmojiLabel escapes and transforms the text through the shared
 * KXBubbleData_Add, parses the markup, colours the keyword, then measures the result to place the
 * pictures. installChatMessageHooks sets the artwork resolver and hands buildEmojiLabel to the
 * widgets.
 */
#include "Classes/chat/messages/ChatMessagesSetup.h"

#include "Classes/chat/messages/KXBubbleData_Add.h"
#include "Classes/widgets/WidgetHooks.h"

#include "platform/ui/Label.h"
#include "platform/ui/Text.h"
#include "platform/ui/Unicode.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

void buildEmojiLabel(const std::string& text, const Color& textColor, const std::string& keyword, const Color& keywordColor,
    Label& label, const Font& font)
{
    MarkupParser parser;
    parser.color = textColor;
    auto& builder = KXBubbleData_Add::sharedInstance();
    // Escaping comes before the transformation; the other way round it would also escape the
    // markup put in for the emojis.
    AttributedString s = parser.attrStringFromMarkup(builder.transformString(KXBubbleData_Add::escapedString(text), false), false);
    TextAttributes whole;
    whole.font = font;
    whole.color = textColor;
    s.addAttributes({ 0, s.length() }, whole);
    if (!keyword.empty()) {
        auto it = std::search(text.begin(), text.end(), keyword.begin(), keyword.end(),
            [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
        // Positions hold only while no emoji picture stands before the word.
        if (it != text.end() && (parser.images.empty() || parser.images.front().location > size_t(it - text.begin()))) {
            // The search counts UTF-8 bytes, attributes count UTF-16 units: "abc" in "你好abc" is
            // found at byte 6 but coloured from 2.
            size_t from = utf16IndexOfUtf8(text, size_t(it - text.begin()));
            TextAttributes key;
            key.color = keywordColor;
            s.addAttributes({ from, utf16Length(keyword) }, key);
        }
    }
    label.setAttributedText(s);
    if (parser.images.empty())
        return;
    TextStyle style = label.style();
    Size measured = text::measure(s, style, label.bounds().size);
    // Centres the text vertically: 20 high in a 40 high label starts at 10, and text taller than
    // the label starts at 0.
    double top = std::max(0.0, (label.bounds().height() - measured.height) / 2);
    auto boxes = text::runDelegateBoxes(s, style, label.bounds().width());
    // Boxes and images pair up by index, so a picture that fails to load is skipped without
    // shifting the later ones.
    for (size_t i = 0; i < boxes.size() && i < parser.images.size(); ++i) {
        auto view = TWGIFImageView::initWithGiFName(parser.images[i].fileName);
        if (!view)
            continue;
        Rect box = boxes[i].offset(0, top);
        view->setFrame(KXBubbleData_Add::inlinePictureFrame(box, box.maxY(), font.size()));
        label.addSubview(view);
    }
}

void installChatMessageHooks(TWGIFImageView::ArtworkResolver artwork)
{
    TWGIFImageView::setArtworkResolver(std::move(artwork));
    widgetHooks().buildEmojiText = buildEmojiLabel;
}

}
