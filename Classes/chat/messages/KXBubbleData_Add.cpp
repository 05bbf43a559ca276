/*
 * Turns message text into formatted labels with emoji pictures and links, and handles clicks on
 * those links. The markup forms share one path: emoji codes become image tags, the parser makes an
 * attributed string and a list of pictures from them, and the label takes both. Picture views are
 * not part of that; drawImage adds them afterwards from the label's finished layout. A single
 * shared instance holds the emoji table and the last load address, and it is the delegate of the
 * labels it builds until a caller sets another.
 */
#include "Classes/chat/messages/KXBubbleData_Add.h"

#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/messages/TWGIFImageView.h"
#include "Classes/chat/messages/TalkViewWarnMessage.h"
#include "Classes/common/Gift.h"
#include "Classes/webapi/Base64.h"

#include "platform/device/Application.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Regex.h"
#include "platform/ui/Image.h"
#include "platform/ui/Unicode.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace murrex {

using namespace platform::ui;
using platform::Regex;

namespace {

// The first case-insensitive occurrence, as a UTF-16 range.
std::optional<TextRange> rangeIgnoringCase(const std::string& text, const std::string& word)
{
    // std::search finds an empty word at the very start, which would give a keyword range of
    // length zero.
    if (word.empty())
        return std::nullopt;
    auto it = std::search(text.begin(), text.end(), word.begin(), word.end(),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
    if (it == text.end())
        return std::nullopt;
    size_t at = size_t(it - text.begin());
    // Attributed strings count UTF-16 units, not bytes: for "ab" in "é Ab" the match starts at
    // byte 3, and the range is location 2, length 2. The match has as many bytes as the word, so
    // its end needs no search.
    size_t from = utf16IndexOfUtf8(text, at);
    return TextRange { from, utf16IndexOfUtf8(text, at + word.size()) - from };
}

// Call it before colouring a keyword, since it covers the full length and would paint over the
// narrower range.
void setWhole(AttributedString& s, const TextAttributes& a)
{
    s.addAttributes({ 0, s.length() }, a);
}

// Case matters, and only the part after the last dot counts: a name ending in .PNG, or one without
// a dot, is treated as not PNG.
bool isPng(const std::string& fileName)
{
    auto dot = fileName.rfind('.');
    return dot != std::string::npos && fileName.substr(dot + 1) == "png";
}

// A file that cannot be read, or holds no dictionary, leaves the table as it was. Entries whose
// value has no string form are skipped, and a code already present gets the newer name.
void loadPlist(std::map<std::string, std::string>& table, const std::filesystem::path& file)
{
    auto plist = platform::readPropertyListFile(file);
    if (!plist || !plist->dictionary())
        return;
    for (const auto& [code, value] : *plist->dictionary()) {
        if (auto name = value.toString())
            table[code] = *name;
    }
}

}

// Built on first use and kept until the program ends, so labels can go on using it as their
// delegate.
KXBubbleData_Add& KXBubbleData_Add::sharedInstance()
{
    static KXBubbleData_Add instance;
    return instance;
}

// Runs once, so the resource directory must be set before the first sharedInstance call; later
// additions go through addEmojiTable. QQEmoji.plist is read second and wins where both files name
// the same code.
KXBubbleData_Add::KXBubbleData_Add()
{
    auto dir = Image::resourceDirectory();
    if (!dir.empty()) {
        loadPlist(m_emojiDict, dir / "emoji.plist");
        loadPlist(m_emojiDict, dir / "QQEmoji.plist");
    }
}

void KXBubbleData_Add::addEmojiTable(const std::map<std::string, std::string>& table)
{
    for (const auto& [code, name] : table)
        m_emojiDict[code] = name;
}

// Replaces known codes of the form [/name] with img tags for the markup parser; unknown codes stay
// as text. isOffset picks the larger sizes, 23 and 25 instead of 17 and 19, for labels whose
// pictures drawImage then insets.
std::string KXBubbleData_Add::transformString(const std::string& text, bool isOffset) const
{
    static const Regex emojiCode = *Regex::compile(R"(\[/[\w\u4e00-\u9fa5]+\])");
    if (m_emojiDict.empty() || text.find("[/") == std::string::npos)
        return text;
    std::string out = text;
    for (const auto& m : emojiCode.allMatches(text)) {
        std::string code(m.group(text));
        auto it = m_emojiDict.find(code);
        if (it == m_emojiDict.end())
            continue;
        // Match positions belong to text, and out changes length with each replacement, so the
        // code is searched for again. With the same code twice, the first pass replaces the first
        // one and the second pass finds the remaining one.
        size_t at = out.find(code);
        if (at == std::string::npos)
            continue;
        int side = isPng(it->second) ? (isOffset ? 23 : 17) : (isOffset ? 25 : 19);
        std::string tag = "<img src='" + it->second + "' width='" + std::to_string(side) + "' height='" + std::to_string(side) + "'>";
        out.replace(at, code.size(), tag);
    }
    return out;
}

// The current frame width is the wrapping limit, and the fitted width then replaces it: a 212-wide
// label with one 90-wide line ends up 90 wide. A label reused for longer text needs its full width
// restored first.
void KXBubbleData_Add::sizeToFit(PDAttributedLabel& label)
{
    // The widest line and the height from one layout, which the label's
    // pictures are placed by and its text drawn from.
    Rect f = label.frame();
    const Size fitted = label.fittedSize(f.width());
    label.setFrame({ f.x(), f.y(), fitted.width, fitted.height });
}

void KXBubbleData_Add::creatAttributedLabel(const std::string& text, PDAttributedLabel& label, const Font& font,
    std::optional<Color> textColor, MarkupTrust trust)
{
    label.setNeedsDisplay();
    // Plain text is escaped before transformString adds its img tags. In the other order the emoji
    // tags would be escaped too and appear as text.
    const std::string shown = trust == MarkupTrust::PlainText ? escapedString(text) : text;
    MarkupParser parser;
    if (textColor)
        parser.color = *textColor;
    AttributedString s = parser.attrStringFromMarkup(std::string(kFontPrefix) + transformString(shown, true), true);
    TextAttributes a;
    a.font = font;
    if (textColor)
        a.color = *textColor;
    // Applied after parsing, so the given font covers the full string, whatever the parser chose.
    // The colour is set only when the caller passed one.
    setWhole(s, a);
    // The 80000 link goes where the number stands in the shown text.
    std::optional<TextRange> serviceNumber;
    if (text.find("80000") != std::string::npos) {
        const std::string& plain = s.string();
        // Searched in the parsed string because escapes, tags and pictures shift positions against
        // text. Only the first occurrence becomes a link; 5 is the length of the number.
        if (auto at = plain.find("80000"); at != std::string::npos)
            serviceNumber = TextRange { utf16IndexOfUtf8(plain, at), 5 };
    }
    label.setTextAlignment(TextAlignment::Left);
    label.setLineBreakMode(LineBreakMode::CharWrap);
    // The string is moved into the label, so anything read from it, such as the range above, has
    // to be taken before this line.
    label.setAttString(std::move(s), parser.images);
    label.setBackgroundColor(Color::clear());
    label.setDelegate(this);
    if (serviceNumber)
        label.addCustomLink("tel:80000", *serviceNumber);
    // Automatic link detection is on only when the check of the original text answers no. The
    // 80000 link is added separately and does not depend on it.
    label.detectLinks(!TalkViewWarnMessage::sharedInstance().messageIsContainForbitHttpUrl(text));
    label.setUnderlineLinks(true);
    // The links' look changes no size: styled before the label is fitted,
    // the one layout that fits it also places its pictures and draws it.
    label.styleLinks();
    sizeToFit(label);
    label.redrawNow();
}

// Highlights the first match of the keyword without making it a link. The label keeps the frame
// the caller gave it, since nothing is fitted here.
void KXBubbleData_Add::creatAttributedLabel(const std::string& text, std::optional<Color> color, const std::string& keyWord,
    std::optional<Color> keywordColor, PDAttributedLabel& label, const Font& font)
{
    label.setNeedsDisplay();
    // The modern form: plain text, no markup and no pictures.
    AttributedString s(text);
    TextAttributes a;
    a.font = font;
    if (color)
        a.color = *color;
    setWhole(s, a);
    // The range was measured in text, which is shown unchanged here, so it fits the attributed
    // string directly. No match, or no keyword colour, leaves the text in one colour.
    if (auto range = rangeIgnoringCase(text, keyWord); range && keywordColor) {
        TextAttributes k;
        k.color = *keywordColor;
        s.addAttributes(*range, k);
    }
    label.setTextAlignment(TextAlignment::Left);
    label.setLineBreakMode(LineBreakMode::WordWrap);
    label.setAttString(std::move(s), {});
    label.setBackgroundColor(Color::clear());
    label.setDelegate(this);
    label.setUnderlineLinks(false);
    label.setLinkColor(Color::darkGray());
    label.redrawNow();
}

void KXBubbleData_Add::creatAttributedLabel(const std::string& text, std::optional<Color> color, const std::string& keyWord,
    std::optional<Color> keywordColor, PDAttributedLabel& label, const Font& font, bool autoGrowing, const std::string& keyWordEG)
{
    label.setNeedsDisplay();
    std::optional<TextRange> range = rangeIgnoringCase(text, keyWord);
    MarkupParser parser;
    if (color)
        parser.color = *color;
    if (keywordColor)
        parser.strokeColor = *keywordColor;
    AttributedString s = parser.attrStringFromMarkup(transformString(escapedString(text), false), false);
    TextAttributes a;
    a.font = font;
    if (color)
        a.color = *color;
    setWhole(s, a);
    if (range && keywordColor) {
        TextAttributes k;
        k.color = *keywordColor;
        s.addAttributes(*range, k);
    }
    label.setTextAlignment(TextAlignment::Left);
    label.setLineBreakMode(LineBreakMode::WordWrap);
    label.setAttString(std::move(s), parser.images);
    label.setBackgroundColor(Color::clear());
    label.setDelegate(this);
    // Without autoGrowing the caller's frame stays, and the text has to fit into it.
    if (autoGrowing)
        sizeToFit(label);
    if (range) {
        // keyWordEG is the link's address, not shown text: a click passes it to
        // attributedLabelShouldFollowLink.
        label.addCustomLink(keyWordEG, *range);
        if (keywordColor)
            label.setLinkColor(*keywordColor);
    }
    label.setUnderlineLinks(true);
    label.redrawNow();
}

// Tip texts get links only from the service's own markup. Plain text is escaped, gets its emoji
// and is fitted, but the markup reader never sees it.
void KXBubbleData_Add::creatTipsMessageLabel(const std::string& text, std::optional<Color> color,
    std::optional<Color> keywordColor, PDAttributedLabel& label, const Font& font, MarkupTrust trust)
{
    label.setNeedsDisplay();
    const std::string shown = trust == MarkupTrust::PlainText ? escapedString(text) : text;
    MarkupParser parser;
    if (color)
        parser.color = *color;
    if (keywordColor)
        parser.strokeColor = *keywordColor;
    AttributedString s = parser.attrStringFromMarkup(transformString(shown, false), false);
    TextAttributes a;
    a.font = font;
    if (color)
        a.color = *color;
    setWhole(s, a);
    label.setTextAlignment(TextAlignment::Left);
    label.setLineBreakMode(LineBreakMode::WordWrap);
    label.setAttString(std::move(s), parser.images);
    label.setBackgroundColor(Color::clear());
    sizeToFit(label);
    label.setUnderlineLinks(true);
    if (trust == MarkupTrust::ServiceMarkup) {
        // The reader takes its text by reference, and the caller's string must stay as it is. Only
        // the entries and the load address are used from this pass.
        std::string copy = text;
        SecretaryValues values;
        auto entries = readTipsMarkup(copy, values);
        if (values.loadUrl) {
            // Stored twice: the label keeps its own address, while the shared field holds that of
            // the latest tip and serves labels that have none.
            m_loadUrl = values.loadUrl;
            label.setLoadUrl(values.loadUrl);
        }
        bool linked = false;
        for (const auto& e : entries) {
            if (e.cmdLink.empty())
                continue;
            label.addCustomLink(e.linkType, { e.linkLocation, utf16Length(e.cmdLink) });
            linked = true;
        }
        // A tip without links keeps whatever delegate it had.
        if (linked)
            label.setDelegate(this);
    }
    label.redrawNow();
}

// Hands the caller's own string to the reader, where creatTipsMessageLabel uses a copy. A load
// address found here replaces the shared one; if there is none, the earlier one stays.
std::vector<BubbleLinkEntry> KXBubbleData_Add::checkTagsMessage(std::string& text)
{
    SecretaryValues values;
    auto entries = readTipsMarkup(text, values);
    if (values.loadUrl)
        m_loadUrl = values.loadUrl;
    return entries;
}

// Puts the picture's centre 0.38 of the font size above the baseline, with y growing downwards.
// For baseline 20, size 16 and height 21, the centre is at 13.92 and y becomes 3.42. x and the
// size do not change.
Rect KXBubbleData_Add::inlinePictureFrame(Rect picture, double baseline, double fontSize)
{
    picture.origin.y = baseline - 0.38 * fontSize - picture.height() / 2;
    return picture;
}

// Call it once per built label, after the text is set and fitted. Each call adds new picture views
// and moves the label up again.
void KXBubbleData_Add::drawImage(PDAttributedLabel& label, bool isOffset)
{
    const auto& placements = label._imageInfoArr();
    for (size_t i = 0; i < placements.size(); ++i) {
        const InlineImagePlacement& placement = placements[i];
        auto view = TWGIFImageView::initWithGiFName(placement.fileName);
        // A picture that cannot be loaded is skipped; its space in the text remains.
        if (!view)
            continue;
        Rect r = placement.V;
        const bool png = isPng(placement.fileName);
        if (isOffset)
            r = png ? r.inset(1, 1) : r.inset(0.5, 0.5);
        // The label's font is the fallback. The font at the picture's own character is preferred,
        // so the picture lines up with the text around it; this relies on both lists having the
        // same order.
        double size = label.font().size();
        if (label.attributedText() && i < label._images().size())
            if (auto font = label.attributedText()->attributesAt(label._images()[i].location).font)
                size = font->size();
        // The baseline is the bottom of the placement before the inset; taking it from r would
        // move the picture by the inset.
        view->setFrame(KXBubbleData_Add::inlinePictureFrame(r, placement.V.maxY(), size));
        label.addSubview(view);
        label.bringSubviewToFront(view.get());
    }
    // The shift depends on the placements, so it happens even when no picture view could be made.
    if (!label._imageInfoArr().empty()) {
        Rect f = label.frame();
        label.setFrame(f.offset(0, -4));
    }
}

// Web addresses return true at once and are opened by the label. Every other link ends in
// performBubbleLinkAction and returns false, including the calls, speak, return and gift links
// already acted on above it.
bool KXBubbleData_Add::attributedLabelShouldFollowLink(PDAttributedLabel& label, const std::string& link)
{
    // Null when no hook is set or no chat screen is open, which is why both screen actions test
    // it.
    KXBubbleChatScreen* talk = bubbleHooks().talkView ? bubbleHooks().talkView() : nullptr;
    if (link.starts_with("tel:")) {
        if (bubbleHooks().VOIPMakeCall)
            bubbleHooks().VOIPMakeCall(link.substr(4));
    } else if (link == "LetSpeak") {
        if (talk)
            talk->LetSpeak();
    } else if (link == "InReturn") {
        if (talk)
            talk->inReturnPresent();
    } else if (link.starts_with("transferGift")) {
        resendGift(label, link);
    } else if (link.starts_with("http://") || link.starts_with("https://")) {
        return true; // the label opens web addresses
    }
    SecretaryValues values;
    // The label's own address comes first, because the shared one may belong to a tip built later.
    values.loadUrl = label.loadUrl() ? label.loadUrl() : m_loadUrl;
    performBubbleLinkAction(link, values, false);
    return false;
}

// Expects transferGift, a decimal gift id, one ampersand and then base64 JSON with name, money and
// image. In transferGift12&... the id is 12. A link that departs from this form is dropped without
// any message.
void KXBubbleData_Add::resendGift(PDAttributedLabel& label, const std::string& link)
{
    auto amp = link.find('&');
    if (amp == std::string::npos || link.find('&', amp + 1) != std::string::npos || amp + 1 == link.size())
        return;
    std::string idText = link.substr(std::string("transferGift").size(), amp - std::string("transferGift").size());
    if (idText.empty() || !std::all_of(idText.begin(), idText.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return;
    auto json = base64DecodeString(link.substr(amp + 1));
    if (!json)
        return;
    // With exceptions switched off, bad JSON gives a discarded value, which the is_object test
    // below turns away.
    auto object = nlohmann::json::parse(*json, nullptr, false);
    if (!object.is_object() || object.size() != 3)
        return;
    // Yields a value only for a JSON string, so a price written as a number counts as missing and
    // ends the resend.
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = object.find(key);
        if (it == object.end() || !it->is_string())
            return std::nullopt;
        return it->get<std::string>();
    };
    auto name = text("name"), money = text("money"), image = text("image");
    if (!name || !money || !image)
        return;
    Gift gift;
    // The digit check does not limit the length, and money is not checked for digits at all; stoll
    // throws on overflow or when no number can be read, and the gift is dropped.
    try {
        gift._giftID = std::stoll(idText);
        gift._giftPrice = money->empty() ? 0 : std::stoll(*money);
    } catch (...) {
        return;
    }
    gift._giftName = *name;
    gift._giftImageName = *image;
    // Only the label's direct superview is asked. If it is not a gift host, the click sends
    // nothing.
    if (auto* present = dynamic_cast<BubbleGiftHost*>(label.superview()))
        present->transferGift(gift);
}

}
