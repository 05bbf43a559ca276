// The small parts the sign-in screens share: the white input box behind a
// field, a field's clear button, the blue action button, grey text and
// links.
#pragma once

#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Keyboard.h"

#include <string>

namespace murrex {

class ButtonEx;
class NavigationBar2;

namespace AccountViews {

// White, a light-grey border 0.5 wide, corner radius 4.
platform::ui::Ref<platform::ui::View> whiteBox(platform::ui::Rect frame);
// A borderless white field on such a box.
platform::ui::Ref<platform::ui::TextField> inputField(platform::ui::Rect frame, const std::string& placeholder,
    platform::ui::KeyboardType keyboard, double fontSize);
// "del_text_n.png" / "del_text_h.png", hidden at first.
platform::ui::Ref<ButtonEx> clearButton(platform::ui::Rect frame);
// Blank images while the field is not edited; the button still clears.
void setClearImages(platform::ui::Button& button, bool blank);
// "ttttt_n.png" / "ttttt_h.png" behind a white title.
platform::ui::Ref<platform::ui::Button> blueButton(platform::ui::Rect frame, const std::string& title);
// The screen's own 64-point bar at the top of its view, showing its
// navigation item, for screens on the root's view stack (whose navigation
// bar stays hidden).
platform::ui::Ref<NavigationBar2> ownBar(platform::ui::ViewController& screen);
// A button background stretched with its caps at half its size (whole
// points, so no seam shows).
platform::ui::Image stretchedAtHalf(const platform::ui::Image& image);
// Grey RGB(79, 79, 79) text.
platform::ui::Ref<platform::ui::Label> greyLabel(platform::ui::Rect frame, const std::string& text, double fontSize);
// A plain blue link, orange while pressed.
platform::ui::Ref<platform::ui::Button> link(platform::ui::Rect frame, const std::string& title);

}

}
