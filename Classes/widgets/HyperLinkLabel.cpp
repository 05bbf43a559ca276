// Drawn by hand (flush right, underline stopping 4 points short) because
// the link look predates attributed labels; tags 4 and 5 are plain words.
#include "Classes/widgets/HyperLinkLabel.h"

#include "Classes/widgets/WidgetHooks.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Text.h"

namespace murrex {

using namespace platform::ui;

void HyperLinkLabel::draw(GraphicsContext& context)
{
    const double w = bounds().width();
    const double h = bounds().height();
    // The font has to change before the text is measured, or the position and size would fit the
    // old one.
    if (tag() == 4)
        setFont(Font::boldSystemFont(14));
    const Size size = text::measure(text(), font());
    TextStyle style;
    style.font = font();
    style.color = textColor();
    style.numberOfLines = 1;
    // Flush right: a 60-point text in a 100-point label starts at 40, and its underline runs from
    // 40 to 96.
    const double x = w - size.width;
    const double y = (h - size.height) / 2;
    context.drawText(text(), Rect(x, y, size.width + 1, size.height), style);
    if (tag() != 4 && tag() != 5)
        context.drawLine({ x, y + size.height }, { x + size.width - 4, y + size.height }, textColor(), 1);
}

void HyperLinkLabel::touchesBegan(const Touches&)
{
    performTagAction();
}

// Hooks are optional, so each is tested before its call and an unset one is skipped; the
// notifications are posted regardless. A tag outside 1 to 7 does nothing here, though draw still
// underlines it.
void HyperLinkLabel::performTagAction()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    auto& hooks = widgetHooks();
    switch (tag()) {
    case 1:
    case 2:
        center.post("INVITEMSGfrt", tag());
        break;
    case 3:
        if (hooks.showFriendRecommendView)
            hooks.showFriendRecommendView(0);
        break;
    case 4:
        center.post("FAEDHHE");
        break;
    case 5:
        center.post("nfJFjkej");
        if (hooks.showStatementView)
            hooks.showStatementView();
        break;
    case 6:
        if (hooks.showPayView)
            hooks.showPayView();
        break;
    case 7:
        // The keypad is put away before the help page is asked for.
        if (hooks.hideTalkKeypad)
            hooks.hideTalkKeypad();
        if (hooks.showSystemHelpView)
            hooks.showSystemHelpView();
        break;
    default:
        break;
    }
}

}
