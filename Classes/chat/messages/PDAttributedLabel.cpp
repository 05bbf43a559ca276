/*
 * Turns an attributed text into a label with tappable links and known picture positions.
 * setAttString replaces the text and drops the link and placement state; addCustomLink and
 * detectLinks then append ranges to m_links, styleLinks writes them into the text as attributes,
 * and placeImages lays the text out to record the boxes. redrawNow runs those last two steps at
 * once, while draw repeats only the placement when the bounds differ from m_placedFor. Custom
 * links must be added before detectLinks, because a detected range that overlaps a stored one is
 * dropped.
 */
#include "Classes/chat/messages/PDAttributedLabel.h"

#include "platform/device/Application.h"
#include "platform/foundation/Regex.h"
#include "platform/ui/Text.h"
#include "platform/ui/Unicode.h"

#include <algorithm>
#include <limits>

namespace murrex {

using namespace platform::ui;
using platform::Regex;

PDAttributedLabel::PDAttributedLabel() : PDAttributedLabel(Rect {}) { }

PDAttributedLabel::PDAttributedLabel(Rect frame) : Label(frame)
{
    setNumberOfLines(0);
    // Taps go through followLink, so the delegate is asked before anything is opened.
    onLinkTapped = [this](const std::string& link) { followLink(link); };
}

void PDAttributedLabel::setAttString(AttributedString text, std::vector<InlineImageEntry> images)
{
    m_images = std::move(images);
    // The stored ranges count into the old text, so the links and the styling progress must go
    // with it. The size of -1 by -1 set below matches no real bounds, which makes the next draw
    // place the new pictures.
    m_links.clear();
    m_styledLinks = 0;
    m_styledLook.reset();
    m_imageInfoArr.clear();
    m_placedFor = { -1, -1 };
    setAttributedText(std::move(text));
}

void PDAttributedLabel::addCustomLink(const std::string& url, TextRange range)
{
    // A range that is empty or runs past the text is ignored without notice, so the text has to be
    // set first.
    if (!attributedText() || range.length == 0 || range.end() > attributedText()->length())
        return;
    m_links.emplace_back(url, range);
}

void PDAttributedLabel::detectLinks(bool webLinks)
{
    if (!attributedText())
        return;
    // Numbers of 5 to 15 digits standing alone (service numbers, phones).
    static const Regex phone = *Regex::compile(R"((?<!\d)\+?\d[\d\-]{3,16}\d(?!\d))");
    static const Regex web = *Regex::compile(R"((?:https?://|www\.)[A-Za-z0-9\-._~:/?#\[\]@!$&'()*+,;=%]+)", Regex::CaseInsensitive);
    const std::string& s = attributedText()->string();
    auto add = [&](const Regex::Match& m, std::string url) {
        // Matches are measured in UTF-8 bytes, link ranges in UTF-16 units: after one three-byte
        // Chinese character, a match at byte 3 starts at index 1.
        size_t from = utf16IndexOfUtf8(s, m.range().offset);
        size_t to = utf16IndexOfUtf8(s, m.range().offset + m.range().length);
        for (const auto& [_, r] : m_links) {
            // Both ranges are half-open, so links that merely touch do not count as overlapping.
            if (from < r.end() && r.location < to)
                return; // a custom link already covers it
        }
        m_links.emplace_back(std::move(url), TextRange { from, to - from });
    };
    // The patterns cost a regex step per character: run them only on texts
    // that can hold a match.
    size_t run = 0, longest = 0;
    for (char c : s) {
        // A hyphen keeps the count without raising it, so "12-34" gives a run of 4 and still
        // reaches the phone pattern, which accepts its five characters.
        run = (c >= '0' && c <= '9') ? run + 1 : (c == '-' ? run : 0);
        longest = std::max(longest, run);
    }
    // `word` in lower case, found in any case (ASCII letters only: the
    // words are ASCII).
    auto holds = [&](std::string_view word) {
        return std::search(s.begin(), s.end(), word.begin(), word.end(), [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
        }) != s.end();
    };
    webLinks = webLinks && (holds("http") || holds("www."));
    if (webLinks) {
        for (auto m : web.allMatches(s)) {
            // Closing punctuation belongs to the sentence, not the address.
            std::string text(m.group(s));
            while (!text.empty() && std::string_view(".,;:!?)'").find(text.back()) != std::string_view::npos) {
                text.pop_back();
                // The match shrinks along with the string, since add takes the link's range from
                // the match.
                m.groups[0].length -= 1;
            }
            add(m, text.starts_with("www.") || text.starts_with("WWW.") ? "http://" + text : text);
        }
    }
    for (const auto& m : longest >= 4 ? phone.allMatches(s) : std::vector<Regex::Match> {}) {
        std::string digits;
        for (char c : m.group(s)) {
            if (c != '-')
                digits.push_back(c);
        }
        add(m, "tel:" + digits);
    }
}

void PDAttributedLabel::styleLinks()
{
    // The links styled on the text where they are: a text without links is
    // left as it was set, its layout kept.
    const std::pair<Color, bool> look { m_linkColor, m_underlineLinks };
    // A changed colour or underline setting, or a look cleared by setAttString, starts again from
    // the first link. Otherwise only new ones are styled: with 3 done and 2 added, the loop runs
    // over indexes 3 and 4.
    if (m_styledLook != look)
        m_styledLinks = 0;
    for (size_t i = m_styledLinks; i < m_links.size(); ++i) {
        const auto& [url, range] = m_links[i];
        TextAttributes a;
        a.link = url;
        a.color = m_linkColor;
        if (m_underlineLinks)
            a.underline = true;
        addTextAttributes(range, a);
    }
    m_styledLinks = m_links.size();
    m_styledLook = look;
}

void PDAttributedLabel::redrawNow()
{
    // Styling comes first because it changes the text that placeImages lays out.
    styleLinks();
    placeImages();
    setNeedsDisplay();
}

void PDAttributedLabel::followLink(const std::string& link)
{
    // Without a delegate the link is followed. A "tel:" link reaches the delegate too, but goes no
    // further than this method.
    bool follow = m_delegate ? m_delegate->attributedLabelShouldFollowLink(*this, link) : true;
    if (!follow)
        return;
    if (link.starts_with("http://") || link.starts_with("https://"))
        platform::Application::shared().openExternalURL(link);
}

TextStyle PDAttributedLabel::layoutStyle() const
{
    TextStyle s = style();
    // Measuring and picture placement share this style, so their line breaks agree and no line
    // limit cuts the text.
    s.numberOfLines = 0;
    return s;
}

Size PDAttributedLabel::sizeThatFits(Size size) const
{
    if (!attributedText() || attributedText()->length() == 0)
        return {};
    // A width of zero or less means unlimited; the height passed in is ignored. The result is
    // rounded up, so 100.2 by 17.5 becomes 101 by 18.
    double width = size.width > 0 ? size.width : std::numeric_limits<double>::max();
    Size measured = text::measure(*attributedText(), layoutStyle(), { width, 0 });
    return { std::ceil(measured.width), std::ceil(measured.height) };
}

Size PDAttributedLabel::fittedSize(double width) const
{
    if (!attributedText() || attributedText()->length() == 0)
        return {};
    return text::measureFitted(*attributedText(), layoutStyle(), width > 0 ? width : std::numeric_limits<double>::max());
}

void PDAttributedLabel::placeImages()
{
    // Noted before the early return, so a size counts as handled even when there is nothing to
    // place.
    m_placedFor = bounds().size;
    m_imageInfoArr.clear();
    if (m_images.empty() || !attributedText())
        return;
    const double width = bounds().width();
    const double H = bounds().height();
    std::vector<Rect> boxes = text::runDelegateBoxes(*attributedText(), layoutStyle(), width);
    Size measured = text::measure(*attributedText(), layoutStyle(), { width, 0 });
    // The label centres its text vertically.
    const double top = std::max(0.0, (H - measured.height) / 2);
    // Boxes and entries are paired by index, so the entries must stand in the order of their
    // placeholders in the text.
    for (size_t i = 0; i < boxes.size() && i < m_images.size(); ++i) {
        Rect V = boxes[i].offset(0, top);
        if (V.maxY() > H + 0.5)
            break; // cut off below the label: no record, nor for the rest
        // Flips the y axis: in a label 100 high with text 60 high, top is 20, and a box at y 10
        // with height 24 gets V.y 30 and R.y 100 - 30 - 24 = 46.
        Rect R { V.x(), H - V.y() - V.height(), V.width(), V.height() };
        m_imageInfoArr.push_back({ m_images[i].fileName, R, V });
    }
}

void PDAttributedLabel::draw(GraphicsContext& context)
{
    if (!m_images.empty() && bounds().size != m_placedFor)
        placeImages();
    Label::draw(context);
}

}
