/*
 * Builds the rows of a profile card: each constructor creates its labels, fields and pictures at
 * fixed places, and layoutSubviews later adjusts what depends on the system version or the final
 * size. Small helpers supply the common label, separator and white background. The first row also
 * handles touches itself, posting a notice for its picture and calling a callback for phone
 * binding. Captions that are the same for every card are set here, while the values are left for
 * the user of the row to fill.
 */
#include "Classes/profile/NameCardCells.h"

#include "Classes/widgets/MurrexBaseCell.h"
#include "Classes/widgets/SystemVersion.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Touch.h"

namespace murrex {

using namespace platform::ui;

namespace {

const Color kCaptionGrey = Color::white(118 / 255.0);
const Color kPlaceholderGrey = Color::white(117 / 255.0);

// The clear background lets whatever lies behind the row show through; a label that needs its own
// colour sets it afterwards, as the strip over the picture does.
Ref<Label> label(Rect frame, double size, Color color)
{
    auto l = make<Label>(frame);
    l->setFont(Font::systemFont(size));
    l->setTextColor(color);
    l->setBackgroundColor(Color::clear());
    return l;
}

Ref<View> line(Rect frame)
{
    auto v = make<View>(frame);
    v->setBackgroundColor(Color::separator());
    // A separator takes no touches, so a tap on it goes on to what lies beneath.
    v->setUserInteractionEnabled(false);
    return v;
}

// Half a point is a single pixel on a double-density screen.
double hairline() { return isIOS7OrLater() ? 0.5 : 1.0; }

// Before system 7 a white view behind the row's content; none from 7 on.
Ref<View> whiteBackgroundBefore7(TableViewCell& cell)
{
    // The callers keep this null, and layoutWhiteBackground skips it, so the rows need no version
    // check of their own.
    if (isIOS7OrLater())
        return nullptr;
    auto white = make<View>(Rect {});
    white->setBackgroundColor(Color::whiteColor());
    // Index 0 puts it behind the content, so it may be called after the labels have been added.
    // Its frame is empty until the first layout.
    cell.contentView()->insertSubview(white, 0);
    return white;
}

void layoutWhiteBackground(TableViewCell& cell, View* white)
{
    if (white)
        white->setFrame({ 0, 0, Screen::main().bounds().width(), cell.contentView()->bounds().height() });
}

}

NameCardCell1::NameCardCell1()
    : TableViewCell(TableViewCellStyle::Default, kIdentifier)
{
    View& content = *contentView();
    m_myPicture = make<ImageView>(Rect { 17, 15, 80, 80 });
    m_myPicture->setAccessibilityLabel("头像");
    m_myPicture->setContentMode(ContentMode::AspectFill);
    m_myPicture->setClipsToBounds(true);
    content.addSubview(m_myPicture);
    // Covers the bottom 18 points of the picture, y 77 to 95, and is added after it so that it
    // lies on top. It stays within the picture's frame, so a tap on it counts as a tap on the
    // picture.
    m_labelEditHead = label({ 17, 77, 80, 18 }, 11, Color::whiteColor());
    m_labelEditHead->setText("编辑头像");
    m_labelEditHead->setTextAlignment(TextAlignment::Center);
    m_labelEditHead->setBackgroundColor(Color::black().withAlpha(0.45));
    content.addSubview(m_labelEditHead);
    m_labelID = label({ 112, 16, 200, 20 }, 16, Color::black());
    m_labelID->setFont(Font::boldSystemFont(16));
    content.addSubview(m_labelID);
    auto caption = label({ 112, 40, 62, 18 }, 13, kCaptionGrey);
    caption->setText("Murrex号:");
    content.addSubview(caption);
    m_labelnum = label({ 172, 40, 80, 18 }, 13, kCaptionGrey);
    content.addSubview(m_labelnum);
    m_labelBind = label({ 240, 40, 70, 18 }, 12, kPlaceholderGrey);
    content.addSubview(m_labelBind);
    m_textField = make<TextField>(Rect { 112, 64, 192, 30 });
    m_textField->setFont(Font::systemFont(15));
    m_textField->setBorderStyle(TextBorderStyle::RoundedRect);
    m_textField->setReturnKeyType(ReturnKeyType::Done);
    m_textField->setPlaceholderColor(kPlaceholderGrey);
    content.addSubview(m_textField);
    m_line = line({ 0, 0, 320, 1 });
    m_line2 = line({ 105, 15, 1, 80 });
    m_line2->setHidden(true);
    m_line3 = line({ 0, kHeight - 1, 320, 1 });
    content.addSubview(m_line);
    content.addSubview(m_line2);
    content.addSubview(m_line3);
    setSelectionStyle(TableViewCellSelectionStyle::None);
}

// The lines are created one point thick and thinned here. Only the thickness changes: the upright
// line keeps its height and gets the hairline as its width, the other two the reverse.
void NameCardCell1::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    double h = hairline();
    Rect f = m_line->frame();
    m_line->setFrame({ f.x(), f.y(), f.width(), h });
    f = m_line3->frame();
    m_line3->setFrame({ f.x(), f.y(), f.width(), h });
    f = m_line2->frame();
    m_line2->setFrame({ f.x(), f.y(), h, f.height() });
}

void NameCardCell1::touchBeganAt(Point point)
{
    // The point arrives in the row's coordinates but the frames belong to the content view, so its
    // origin is taken off first: with the content 10 points in, a touch at x 30 is tested as 20.
    Point inContent = { point.x - contentView()->frame().x(), point.y - contentView()->frame().y() };
    if (m_myPicture->frame().contains(inContent)) {
        // The row goes with the notice: only the card that holds it answers.
        platform::NotificationCenter::defaultCenter().post(kPictureTapped, static_cast<View*>(this));
        return;
    }
    if (m_labelID->frame().contains(inContent) || m_labelBind->frame().contains(inContent)) {
        // Binding is offered only when isPhoneBound is set and says no. Without that callback the
        // state is unknown and the tap does nothing.
        if (isPhoneBound && !isPhoneBound() && onShowBindView)
            onShowBindView();
    }
}

void NameCardCell1::touchesBegan(const Touches& touches)
{
    // Only the first touch is looked at, and the base class gets the touches in either case, so
    // the row's ordinary handling goes on.
    if (!touches.empty())
        touchBeganAt(touches.front()->locationIn(this));
    TableViewCell::touchesBegan(touches);
}

NameCardCell2::NameCardCell2()
    : TableViewCell(TableViewCellStyle::Default, kIdentifier)
{
    m_labelTip = label({ 15, 10, 60, 24 }, 15, kCaptionGrey);
    m_labelTip->setTextAlignment(TextAlignment::Right);
    contentView()->addSubview(m_labelTip);
    m_labelDetail = label({ 90, 10, 200, 24 }, 15, Color::black());
    m_labelDetail->setLineBreakMode(LineBreakMode::TruncateTail);
    contentView()->addSubview(m_labelDetail);
    // Comes after the labels, which is fine because the helper inserts the view at the back.
    m_bgWhiteView = whiteBackgroundBefore7(*this);
}

void NameCardCell2::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    layoutWhiteBackground(*this, m_bgWhiteView.get());
}

NameCardCell4::NameCardCell4()
    : TableViewCell(TableViewCellStyle::Default, kIdentifier)
{
    m_labelTip = label({ 15, 9, 60, 24 }, 15, kCaptionGrey);
    m_labelTip->setTextAlignment(TextAlignment::Right);
    m_labelTip->setText("昵称");
    contentView()->addSubview(m_labelTip);
    m_textField = make<TextField>(Rect { 90, 9, 210, 24 });
    m_textField->setFont(Font::systemFont(15));
    m_textField->setPlaceholder("请填写昵称");
    m_textField->setPlaceholderColor(kPlaceholderGrey);
    contentView()->addSubview(m_textField);
    m_bgWhiteView = whiteBackgroundBefore7(*this);
}

void NameCardCell4::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    layoutWhiteBackground(*this, m_bgWhiteView.get());
}

// A bare row with no content of its own beyond the background.
NameCardCell5::NameCardCell5()
    : TableViewCell(TableViewCellStyle::Default, kIdentifier)
{
    m_bgWhiteView = whiteBackgroundBefore7(*this);
}

void NameCardCell5::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    layoutWhiteBackground(*this, m_bgWhiteView.get());
}

NameCardCell6::NameCardCell6()
    : TableViewCell(TableViewCellStyle::Default, kIdentifier)
{
    m_lableKey = label({ 15, 10, 60, 24 }, 15, kCaptionGrey);
    m_lableKey->setTextAlignment(TextAlignment::Right);
    m_lableKey->setText("个人相册");
    contentView()->addSubview(m_lableKey);
    // The placeholder and the first picture both start at x 90 and overlap, so whoever shows
    // pictures has to hide this label.
    m_lableValue = label({ 90, 10, 200, 24 }, 15, kPlaceholderGrey);
    m_lableValue->setText("还没有照片");
    contentView()->addSubview(m_lableValue);
    for (int i = 0; i < kPictures; ++i) {
        // Each picture starts 64 points after the one before, leaving a gap of 4: the first spans
        // 90 to 150 and the second starts at 154. They stay hidden until there is something to
        // show.
        m_images[i] = make<ImageView>(Rect { 90.0 + 64 * i, 7, 60, 60 });
        m_images[i]->setContentMode(ContentMode::AspectFill);
        m_images[i]->setClipsToBounds(true);
        m_images[i]->setHidden(true);
        contentView()->addSubview(m_images[i]);
    }
}

}
