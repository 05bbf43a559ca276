/*
 * Builds a badge, a picture with a word laid over it, and hangs a new one on each button of a
 * sheet whose title matches exactly. It does not look for a badge from an earlier call, so mark a
 * title once per sheet.
 */
#include "Classes/widgets/NewFeatureMark.h"

#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

Ref<ImageView> makeNewBadge()
{
    Image ground = Image::named("newIcon.png");
    // Without the picture the badge falls back to 28 by 14, so the word still has a frame to show
    // in.
    const Size size = ground ? ground.size() : Size { 28, 14 };
    auto badge = make<ImageView>(Rect(0, 0, size.width, size.height));
    badge->setImage(ground);
    badge->setAccessibilityLabel("NEW");
    auto word = make<Label>(Rect(0, 0, size.width, size.height));
    word->setText("NEW");
    word->setFont(Font::boldSystemFont(9));
    word->setTextColor(Color::black());
    word->setBackgroundColor(Color::clear());
    word->setTextAlignment(TextAlignment::Center);
    badge->addSubview(word);
    return badge;
}

void markNewSheetEntry(ActionSheet& sheet, const std::string& title)
{
    for (int i = 0; i < sheet.numberOfButtons(); ++i) {
        Button* button = sheet.buttonTitleAtIndex(i) == title ? sheet.buttonAtIndex(i) : nullptr;
        if (!button)
            continue;
        // Right edge of the centred title. In a button 300 wide, a 40-point title ends at 170 and
        // the badge stays at 180; a 100-point title ends at 200 and moves it to 204.
        const double titleRight = (button->bounds().width() + button->titleLabel()->sizeThatFits({ 0, 0 }).width) / 2;
        auto badge = makeNewBadge();
        badge->setFrame(Rect(std::max(180.0, titleRight + 4), 12, badge->frame().width(), badge->frame().height()));
        button->addSubview(badge);
    }
}

}
