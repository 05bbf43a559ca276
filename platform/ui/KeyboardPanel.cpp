// Drawn to the measures of the phone's portrait keyboard (216 points): four
// rows of keys 39 points high on a 54-point pitch, letter keys 26 points
// wide with 6-point gaps; the digit pads are a 4 by 3 grid of 53-point keys.
#include "platform/ui/KeyboardPanel.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextStyle.h"

#include <array>
#include <string>

namespace murrex::platform::ui {

namespace {

const Color kPanel = Color::rgb(209, 213, 219);
const Color kKey = Color::whiteColor();
const Color kSpecialKey = Color::rgb(172, 179, 188);
const Color kKeyShadow = Color::rgb(136, 138, 142);
const Color kInk = Color::black();

// The title is centred by its line height, not by the height of its glyphs, so titles of one font
// size share a baseline across a row.
void key(GraphicsContext& g, const Rect& r, const Color& face, const std::string& title, double fontSize)
{
    // The shadow is the key's own shape one point lower, painted first, so the face leaves only a
    // thin rim of it showing at the bottom.
    g.fillRoundedRect(r.offset(0, 1), 5, kKeyShadow);
    g.fillRoundedRect(r, 5, face);
    if (title.empty())
        return;
    TextStyle style;
    style.font = Font(fontSize);
    style.color = kInk;
    style.alignment = TextAlignment::Center;
    style.numberOfLines = 1;
    double h = style.font.lineHeight();
    g.drawText(title, Rect(r.x(), r.midY() - h / 2, r.width(), h), style);
}

}

KeyboardPanel::KeyboardPanel()
{
    setBackgroundColor(kPanel);
    setOpaque(true);
}

void KeyboardPanel::setKind(KeyboardType type, ReturnKeyType returnKey)
{
    m_type = type;
    m_return = returnKey;
    setNeedsDisplay();
}

const char* KeyboardPanel::returnTitle(ReturnKeyType returnKey)
{
    switch (returnKey) {
    case ReturnKeyType::Go: return "前往";
    case ReturnKeyType::Join: return "加入";
    case ReturnKeyType::Next: return "下一项";
    case ReturnKeyType::Send: return "发送";
    case ReturnKeyType::Search: return "搜索";
    case ReturnKeyType::Done: return "完成";
    // Default leaves the switch for the title after it, and so would an enumerator added without a
    // case here.
    case ReturnKeyType::Default: break;
    }
    return "换行";
}

void KeyboardPanel::draw(GraphicsContext& g)
{
    switch (m_type) {
    case KeyboardType::NumberPad:
    case KeyboardType::PhonePad:
    case KeyboardType::DecimalPad:
        drawDigits(g);
        break;
    default:
        drawLetters(g);
        break;
    }
}

// Widths scale with the panel from a base of 320 points, while heights, the top inset and the side
// margins of 3 stay fixed. The four rows start at 8, 62, 116 and 170, so the last ends at 209
// whatever the bounds' height.
void KeyboardPanel::drawLetters(GraphicsContext& g)
{
    const double width = bounds().width();
    const double keyW = 26 * width / 320, gap = 6 * width / 320, keyH = 39, pitch = 54, top = 8;
    const std::array<const char*, 3> rows { "qwertyuiop", "asdfghjkl", "zxcvbnm" };
    for (size_t row = 0; row < rows.size(); ++row) {
        std::string letters = rows[row];
        // Each row is centred by its own span. At width 320 ten letters take 10 * 26 + 9 * 6 = 314
        // and start at 3, nine take 282 and start at 19, seven take 218 and start at 51. A row
        // must not be empty, since size() - 1 is unsigned.
        double span = letters.size() * keyW + (letters.size() - 1) * gap;
        double x = (width - span) / 2;
        double y = top + row * pitch;
        for (char c : letters) {
            key(g, Rect(x, y, keyW, keyH), kKey, std::string(1, c), 22);
            x += keyW + gap;
        }
    }
    // Shift and delete beside the third row.
    double y3 = top + 2 * pitch;
    // At width 320 shift covers 3 to 39, which leaves 12 points before the third row's first
    // letter at 51. A longer third row would run into these keys.
    double side = 36 * width / 320;
    key(g, Rect(3, y3, side, keyH), kSpecialKey, "⇧", 18);
    key(g, Rect(width - 3 - side, y3, side, keyH), kSpecialKey, "⌫", 18);
    // The bottom row: digits, language, space, return.
    double y4 = top + 3 * pitch;
    bool url = m_type == KeyboardType::URL, mail = m_type == KeyboardType::EmailAddress;
    key(g, Rect(3, y4, side, keyH), kSpecialKey, "123", 15);
    key(g, Rect(3 + side + gap, y4, side, keyH), kSpecialKey, "🌐", 15);
    double returnW = 74 * width / 320;
    double spaceX = 3 + 2 * (side + gap);
    // Space takes what the other keys leave: at width 320 it starts at 3 + 2 * 42 = 87 and is 320
    // - 3 - 74 - 6 - 87 = 150 wide. For URL and mail input the same stretch is split into two keys
    // of 72 with a gap of 6.
    double spaceW = width - 3 - returnW - gap - spaceX;
    if (url || mail) {
        double small = (spaceW - gap) / 2;
        key(g, Rect(spaceX, y4, small, keyH), kKey, url ? "." : "@", 18);
        key(g, Rect(spaceX + small + gap, y4, small, keyH), kKey, url ? ".com" : "空格", 15);
    } else {
        key(g, Rect(spaceX, y4, spaceW, keyH), kKey, "空格", 15);
    }
    // Any return key but the default is blue with a white title. It is painted here step by step
    // because key() draws its titles in kInk.
    bool prominent = m_return != ReturnKeyType::Default;
    Color face = prominent ? Color::rgb(0, 122, 255) : kSpecialKey;
    g.fillRoundedRect(Rect(width - 3 - returnW, y4 + 1, returnW, keyH), 5, kKeyShadow);
    g.fillRoundedRect(Rect(width - 3 - returnW, y4, returnW, keyH), 5, face);
    TextStyle style;
    style.font = Font(15);
    style.color = prominent ? Color::whiteColor() : kInk;
    style.alignment = TextAlignment::Center;
    style.numberOfLines = 1;
    double h = style.font.lineHeight();
    g.drawText(returnTitle(m_return), Rect(width - 3 - returnW, y4 + keyH / 2 - h / 2, returnW, h), style);
}

void KeyboardPanel::drawDigits(GraphicsContext& g)
{
    const double width = bounds().width(), height = bounds().height();
    // Three columns with two gaps and two margins, four rows with three gaps and two margins, all
    // of 6 points. At 320 by 216 a key is about 98.7 by 46.5, and the last row ends at 210.
    const double keyW = (width - 2 * 6 - 2 * 6) / 3, keyH = (height - 6 - 4 * 6) / 4;
    static const char* digits[] = { "1", "2", "3", "4", "5", "6", "7", "8", "9", "", "0", "⌫" };
    static const char* letters[] = { "", "ABC", "DEF", "GHI", "JKL", "MNO", "PQRS", "TUV", "WXYZ", "", "", "" };
    for (int i = 0; i < 12; ++i) {
        int row = i / 3, col = i % 3;
        Rect r(6 + col * (keyW + 6), 6 + row * (keyH + 6), keyW, keyH);
        std::string title = digits[i];
        // Index 9 is the bottom left cell, whose title depends on the pad. The number pad has none
        // there, so the loop below leaves that cell as bare panel.
        if (i == 9)
            title = m_type == KeyboardType::PhonePad ? "+*#" : m_type == KeyboardType::DecimalPad ? "." : "";
        bool special = i == 9 || i == 11;
        if (special && title.empty())
            continue;
        g.fillRoundedRect(r.offset(0, 1), 5, kKeyShadow);
        g.fillRoundedRect(r, 5, special ? kSpecialKey : kKey);
        TextStyle style;
        style.font = Font(special ? 20 : 26);
        style.color = kInk;
        style.alignment = TextAlignment::Center;
        style.numberOfLines = 1;
        bool withLetters = letters[i][0] != '\0';
        double h = style.font.lineHeight();
        // A digit with letters moves up 6 points to make room, and the letters start 4 points
        // inside the bottom of the digit's line box.
        double y = withLetters ? r.midY() - h / 2 - 6 : r.midY() - h / 2;
        g.drawText(title, Rect(r.x(), y, r.width(), h), style);
        if (withLetters) {
            TextStyle small = style;
            small.font = Font::boldSystemFont(10);
            g.drawText(letters[i], Rect(r.x(), y + h - 4, r.width(), small.font.lineHeight()), small);
        }
    }
}

}
