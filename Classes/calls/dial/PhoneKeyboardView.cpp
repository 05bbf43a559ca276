// Keys drawn in a centred 3 x 4 grid, press tracking and the key's effects.
#include "Classes/calls/dial/PhoneKeyboardView.h"

#include "Classes/calls/dial/DialHooks.h"
#include "Classes/calls/dial/DialNotificationNames.h"

#include "platform/device/SystemSounds.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextStyle.h"
#include "platform/ui/Touch.h"

#include <cstring>

namespace murrex {

using namespace platform::ui;

namespace {

// Indexed by the key's place in the grid, not by its digit: place 9 is "*" with 1210, place 10 is
// "0" with 1200.
const uint32_t kTones[12] = { 1201, 1202, 1203, 1204, 1205, 1206, 1207, 1208, 1209, 1210, 1200, 1211 };

}

PhoneKeyboardView::PhoneKeyboardView(Rect frame)
    : View(frame)
{
    static const char* const texts[12] = { "1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#" };
    // Runs parallel to the texts, but "*" and "#" have numbered images: place 9 loads
    // "th_n_11bg.png" and, while pressed, "th_n_11sbg.png".
    static const char* const images[12] = { "1", "2", "3", "4", "5", "6", "7", "8", "9", "11", "0", "12" };
    for (int i = 0; i < 12; ++i) {
        std::string up = std::string("th_n_") + images[i] + "bg.png";
        std::string down = std::string("th_n_") + images[i] + "sbg.png";
        InitKeyButton(i, up.c_str(), down.c_str(), texts[i]);
    }
    m_indexHitButton = -1;
    setBackgroundColor(Color::clear());
    // Gives the keys their places at once, so that hit tests work before the first layout.
    placeKeys(frame.size.width, frame.size.height);
}

void PhoneKeyboardView::InitKeyButton(int index, const char* normal, const char* hover, const char* text)
{
    if (index < 0 || index >= 12)
        return;
    kbutton_info& key = _key_buttons[size_t(index)];
    // One byte less than the array is copied, so its last byte stays zero and the text is
    // terminated; longer texts are cut to 11 characters.
    std::strncpy(key.text, text ? text : "", sizeof key.text - 1);
    key.normal = normal ? normal : "";
    key.hover = hover ? hover : "";
}

// Centres a block of 270 by 216 points, three columns of 90 and four rows of 54. In a 320 by 216
// view the left margin is 25, so index 5 (column 2, row 1) starts at x 205, y 54. In a smaller
// view the margins turn negative and the outer keys reach past the edge.
void PhoneKeyboardView::placeKeys(double width, double height)
{
    for (int i = 0; i < 12; ++i)
        _key_buttons[size_t(i)].rect = Rect((width - 270) / 2 + (i % 3) * 90, (height - 216) / 2 + (i / 3) * 54, 90, 54);
}

void PhoneKeyboardView::layoutSubviews()
{
    View::layoutSubviews();
    placeKeys(bounds().size.width, bounds().size.height);
}

int PhoneKeyboardView::HitTestButton(Point point) const
{
    for (int i = 0; i < 12; ++i)
        if (_key_buttons[size_t(i)].rect.contains(point))
            return i;
    return -1;
}

void PhoneKeyboardView::draw(GraphicsContext& context)
{
    View::draw(context);
    // Drawing and the text rectangles below both read the stored key places, so these are brought
    // up to the present bounds first.
    placeKeys(bounds().size.width, bounds().size.height);
    std::vector<TextRun> keys = drawnText();
    for (int i = 0; i < 12; ++i) {
        const kbutton_info& key = _key_buttons[size_t(i)];
        Image image = Image::named(i == m_indexHitButton ? key.hover : key.normal);
        if (image)
            context.drawImage(image, key.rect);
        context.drawText(keys[size_t(i)].text, keys[size_t(i)].rect, keys[size_t(i)].style);
    }
}

std::vector<TextRun> PhoneKeyboardView::drawnText() const
{
    TextStyle style;
    style.font = Font::systemFont(27);
    style.color = Color::whiteColor();
    style.alignment = TextAlignment::Center;
    std::vector<TextRun> keys;
    for (const kbutton_info& key : _key_buttons) {
        Rect text = key.rect;
        // A 36 point high box is centred on the key: in a 54 point row it starts 9 points down.
        text.origin.y += (text.size.height - 36) / 2;
        text.size.height = 36;
        keys.push_back({ key.text, style, text });
    }
    return keys;
}

void PhoneKeyboardView::touchesBegan(const Touches& touches)
{
    if (touches.empty())
        return;
    // Only the first touch counts. A touch between or outside the keys gives -1, which also clears
    // an earlier highlight.
    int hit = HitTestButton(touches.front()->locationIn(this));
    if (hit != m_indexHitButton) {
        m_indexHitButton = hit;
        setNeedsDisplay();
    }
}

// A press counts only when it ends on the key where it began. Moves are not followed, so sliding
// off and back again still counts, while lifting over another key does nothing.
void PhoneKeyboardView::touchesEnded(const Touches& touches)
{
    if (!touches.empty()) {
        int hit = HitTestButton(touches.front()->locationIn(this));
        if (hit == m_indexHitButton && hit != -1)
            OnKeyDial(hit);
    }
    // Cleared even when no touch is passed in, otherwise the key would stay drawn as pressed.
    m_indexHitButton = -1;
    setNeedsDisplay();
}

// Can be called without a touch, hence its own range check. The tone and the notification go out
// in every call mode; only the DTMF depends on the mode and on an installed hook.
void PhoneKeyboardView::OnKeyDial(int index)
{
    if (index < 0 || index >= 12)
        return;
    platform::SystemSounds::shared().play(kTones[index]);
    // Only the first character of the key's text is sent, so a longer text would change what is
    // drawn but not what is dialled.
    const char key = _key_buttons[size_t(index)].text[0];
    platform::NotificationCenter::defaultCenter().post(kDialSmallKeyPad, std::string(1, key));
    if (_callMode == kDirectCallMode && dialHooks().sendDtmf)
        dialHooks().sendDtmf(key);
}

}
