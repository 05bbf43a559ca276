// The charm and tyrant strip.
#include "Classes/widgets/CharmTyrantView.h"

namespace murrex {

using namespace platform::ui;

namespace {

// Shows two values side by side, each above its caption, with a hairline between them and another
// along the bottom. The constructor builds the views and settles the caption sizes, setCharm fits
// the value labels to new texts and asks for a layout, and layoutSubviews centres each pair in its
// half. Layout moves the labels without resizing them, so their sizes have to be settled before it
// runs.
const Color kHairline = Color::rgb(219, 219, 216);

// A caption keeps the size it has in the label's default font (17), then
// shows in 13.
Ref<Label> caption(double x, double half, const char* text)
{
    auto label = make<Label>(Rect(x, 0, half, 0));
    label->setBackgroundColor(Color::clear());
    label->setText(text);
    label->setFont(Font::systemFont(17));
    label->sizeToFit();
    Rect sized = label->frame();
    // The saved frame is wider than the text at 13, so centring keeps the text in the middle of
    // it.
    label->setTextAlignment(TextAlignment::Center);
    label->setFont(Font::systemFont(13));
    label->setTextColor(Color::rgb(107, 107, 107));
    label->setFrame(sized);
    return label;
}

Ref<Label> value(double x, double half)
{
    auto label = make<Label>(Rect(x, 0, half, 0));
    label->setBackgroundColor(Color::clear());
    label->setTextAlignment(TextAlignment::Center);
    label->setFont(Font::systemFont(15));
    return label;
}

void placeAt(View& view, double x, double y)
{
    Rect frame = view.frame();
    view.setFrame(Rect(x, y, frame.width(), frame.height()));
}

}

CharmTyrantView::CharmTyrantView(Rect frame)
    : View(frame)
{
    double w = frame.width();
    double h = frame.height();
    double half = w / 2;
    setBackgroundColor(Color::clear());
    // The content view and both lines take their frames from the initial size; layoutSubviews
    // places only the four labels.
    _contentView = make<View>(Rect(0, 0, w, h));
    _contentView->setBackgroundColor(Color::whiteColor());
    addSubview(_contentView);
    _bottomView = make<View>(Rect(0, h - 0.5, w, 0.5));
    _bottomView->setBackgroundColor(kHairline);
    _lineView = make<View>(Rect(half, 9, 0.5, 26));
    _lineView->setBackgroundColor(kHairline);
    _charmValueLabel = value(0, half);
    _charmDescLabel = caption(0, half, "魅力值");
    _tyrantValueLabel = value(half, half);
    _tyrantDescLabel = caption(half, half, "土豪值");
    for (Ref<View> view : std::initializer_list<Ref<View>> { _bottomView, _lineView, _charmValueLabel, _charmDescLabel, _tyrantValueLabel,
             _tyrantDescLabel })
        _contentView->addSubview(view);
}

namespace {

void sizeToText(Label& label, const std::string& text)
{
    label.setText(text);
    label.sizeToFit();
    // An empty value takes no room: the caption alone is centred.
    if (text.empty())
        label.setFrame(Rect(label.frame().minX(), label.frame().minY(), 0, 0));
}

}

void CharmTyrantView::setCharm(const std::string& charm, const std::string& tyrant)
{
    sizeToText(*_charmValueLabel, charm);
    sizeToText(*_tyrantValueLabel, tyrant);
    // New texts change the label sizes, so the centred positions have to be worked out again.
    setNeedsLayout();
}

void CharmTyrantView::layoutSubviews()
{
    View::layoutSubviews();
    double w = bounds().width();
    double h = bounds().height();
    double half = w / 2;
    double total = _charmValueLabel->frame().height() + _charmDescLabel->frame().height();
    // In a strip 44 high, a value of 18 over a caption of 20 starts at 3; with an empty value the
    // total is 20 and the caption starts at 12.
    double top = (h - total) / 2;
    placeAt(*_charmValueLabel, (half - _charmValueLabel->frame().width()) / 2, top);
    // The caption's y comes from the value's new frame, so the value has to be placed first.
    placeAt(*_charmDescLabel, (half - _charmDescLabel->frame().width()) / 2, _charmValueLabel->frame().maxY());
    // At a width of 320 each half is 160, so a value 60 wide goes to x 50 on the left and 210 on
    // the right.
    placeAt(*_tyrantValueLabel, (half - _tyrantValueLabel->frame().width()) / 2 + half, top);
    placeAt(*_tyrantDescLabel, (half - _tyrantDescLabel->frame().width()) / 2 + half, _tyrantValueLabel->frame().maxY());
}

}
