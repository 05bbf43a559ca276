// The help panel's picture and text, built whole when the panel is made.
#include "Classes/calls/dial/DialHelpView.h"

#include "Classes/widgets/SystemVersion.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace murrex {

using namespace platform::ui;

const char* const DialHelpView::kText = "                             请选择\n直拨: 1Zorbit/每分钟，网速快时选用。在家一般用直拨，拨号快接通率高。\n\n"
                                        "回拨: 1.5Zorbit/每分钟，网速慢直拨声音断续时选用。出门一般用回拨,通话质量好且省流量。";

DialHelpView::DialHelpView(Rect frame)
    : View(frame)
{
    setTag(kTag);
    setBackgroundColor(Color::clear());
    // Built whole at once: the panel is shown the moment its sheet is, and
    // what a view adds to itself while it is being drawn shows only on the
    // next redraw.
    const bool modern = isIOS7OrLater();
    auto picture = make<ImageView>(Rect(0, 0, frame.width(), frame.height()));
    picture->setBackgroundColor(Color::clear());
    picture->setImage(Image::named(modern ? "dial_help_1.png" : "dial_help.png"));
    picture->setAutoresizingMask(Autoresizing::FlexibleSize);
    addSubview(picture);
    auto label = make<Label>(Rect(20, 2, frame.width() - 40, frame.height() - 20));
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::WordWrap);
    label->setFont(Font::systemFont(14));
    label->setBackgroundColor(Color::clear());
    label->setTextColor(modern ? Color::rgb(9, 108, 229) : Color::whiteColor());
    label->setText(kText);
    addSubview(label);
}

}
