#include "Classes/widgets/NewFeatureMark.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

void markNewSheetEntry(ActionSheet& sheet, const std::string& title)
{
    for (int i = 0; i < sheet.numberOfButtons(); ++i) {
        Button* button = sheet.buttonTitleAtIndex(i) == title ? sheet.buttonAtIndex(i) : nullptr;
        if (!button)
            continue;
        Image mark = Image::named("newIcon.png");
        const double titleRight = (button->bounds().width() + button->titleLabel()->sizeThatFits({ 0, 0 }).width) / 2;
        auto badge = make<ImageView>(Rect(std::max(180.0, titleRight + 4), 12, mark.size().width, mark.size().height));
        badge->setImage(mark);
        badge->setAccessibilityLabel("NEW");
        button->addSubview(badge);
    }
}

}
