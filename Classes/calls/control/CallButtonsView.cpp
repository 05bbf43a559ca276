/*
 * Builds the button grid of a running call, the icon-and-title button, and the two-button panel
 * for an ended call. In the grid, Show() has to run first, because it computes the cells and
 * creates the six buttons that setCallMode() then moves, shows or hides. Taps come back through
 * the touched-view delegate call, are told apart by the button's address and go on to the grid's
 * own delegate. The panel either acts on a tap at once or stores the button's tag, closes the call
 * screen and acts when told that the screen has gone.
 */
#include "Classes/calls/control/CallButtonsView.h"

#include "Classes/calls/control/CallScreenRules.h"
#include "Classes/shell/MurrexNewIconOperate.h"
#include "Classes/widgets/NewFeatureMark.h"

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

#include <cmath>

namespace murrex::calls {

using namespace platform::ui;

namespace {

// Both picture tables run in cell order: top left, top right, bottom left, bottom right. Show()
// fills m_cells in the same order, so one index picks the frame and its two pictures.
const char* const kCellNormal[4] = { "new_call_btn_topleft_normal.png", "new_call_btn_topright_normal.png",
    "new_call_btn_bottomleft_normal.png", "new_call_btn_bottomright_normal.png" };
const char* const kCellHoverImages[4] = { "new_call_btn_topleft_hover.png", "new_call_btn_topright_hover.png",
    "new_call_btn_bottomleft_hover.png", "new_call_btn_bottomright_hover.png" };

}

CallButtonsView::CallButtonsView(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::clear());
}

// The index must be 0 to 3, as it goes unchecked into m_cells and both picture tables. m_cells
// must already be filled, or the button gets an empty frame. The out pointers may be null; only
// the video button passes them, because its icon is changed later by setCallMode().
Ref<TouchedImageView> CallButtonsView::button(int cellIndex, const char* title, const char* icon, Ref<ImageView>* iconOut,
    Ref<Label>* labelOut)
{
    auto view = make<TouchedImageView>(m_cells[size_t(cellIndex)]);
    view->setDelegate(this);
    view->setImage(Image::named(kCellNormal[cellIndex]));
    view->setHighlightedImage(Image::named(kCellHoverImages[cellIndex]));
    view->setUserInteractionEnabled(true);
    auto iconView = make<ImageView>(Rect(35, 12.5, 26, 21));
    iconView->setImage(Image::named(icon));
    view->addSubview(iconView);
    auto label = make<Label>(Rect(75, 0, 60, 46));
    label->setText(title);
    label->setFont(Font::boldSystemFont(18));
    label->setBackgroundColor(Color::clear());
    label->setTextColor(Color::whiteColor());
    label->setHighlightedTextColor(Color::whiteColor());
    view->addSubview(label);
    addSubview(view);
    if (iconOut)
        *iconOut = iconView;
    if (labelOut)
        *labelOut = label;
    return view;
}

void CallButtonsView::Show()
{
    // The 282 is two cells of 141. In a grid 320 wide, x0 is 19, so the columns start at 19 and
    // 160 and the rows at 5 and 51.
    const double x0 = (bounds().width() - 282) / 2;
    m_cells = { Rect(x0, 5, 141, 46), Rect(x0 + 141, 5, 141, 46), Rect(x0, 51, 141, 46), Rect(x0 + 141, 51, 141, 46) };
    m_video = button(0, "视频", "new_call_icon_video_normal.png", &m_iconVideo, &m_labelVideo);
    m_video->setImage(Image::named("new_call_btn_topRight_normal.png"));
    // A video tap that reaches a delegate sets this entry, so a later Show() that finds it set
    // adds no badge.
    if (!MurrexNewIconOperate::sharedMurrexNewIconOperate().getDictValueForKey("speakViewVideo")) {
        auto badge = makeNewBadge();
        badge->setFrame(Rect(100, 0, badge->frame().width(), badge->frame().height()));
        badge->setTag(101);
        m_video->addSubview(badge);
    }
    // The gift and add-friend buttons share cell 0 with the video button for now. They must stay
    // hidden until setCallMode() gives them a cell of their own, or they would cover it.
    m_gift = button(0, "礼物", "trueHeart_gift.png");
    m_gift->setHidden(true);
    m_keypad = button(1, "键盘", "new_call_icon_keyboard_normal.png");
    m_speaker = button(2, "免提", "new_call_icon_speaker_normal.png");
    m_mic = button(3, "静音", "new_call_icon_mute_normal.png");
    m_addFriend = button(0, "好友", "true_heart_addfriend.png");
    m_addFriend->setHidden(true);
}

// The background pictures belong to the cell, not to the button, so a move has to change both. The
// speaker, for example, sits in cell 2 in a free call but in cell 3 in a TrueHeart call.
void CallButtonsView::place(TouchedImageView& view, int cellIndex)
{
    view.setFrame(m_cells[size_t(cellIndex)]);
    view.setImage(Image::named(kCellNormal[cellIndex]));
    view.setHighlightedImage(Image::named(kCellHoverImages[cellIndex]));
}

void CallButtonsView::setCallMode(int mode)
{
    m_callMode = mode;
    // The video button stands for all six, which Show() creates together. Before that only the
    // mode is recorded, and Show() does not apply it, so the mode has to be set again afterwards.
    if (!m_video)
        return;
    // Every layout must name each of the six buttons exactly once, four in cell order and two
    // hidden. That way nothing of the previous mode's visibility is left over, and no pointer in
    // the loops below is null.
    struct Layout {
        TouchedImageView* cells[4];
        TouchedImageView* hidden[2];
    };
    Layout layout;
    switch (mode) {
    case CallModeP2PIn:
    case CallModeP2POut:
        layout = { { m_gift.get(), m_video.get(), m_speaker.get(), m_mic.get() }, { m_keypad.get(), m_addFriend.get() } };
        break;
    case CallModeTrueHeart:
        layout = { { m_addFriend.get(), m_video.get(), m_gift.get(), m_speaker.get() }, { m_keypad.get(), m_mic.get() } };
        break;
    default:
        layout = { { m_video.get(), m_keypad.get(), m_speaker.get(), m_mic.get() }, { m_gift.get(), m_addFriend.get() } };
        break;
    }
    for (int i = 0; i < 4; ++i) {
        layout.cells[i]->setHidden(false);
        place(*layout.cells[i], i);
    }
    for (auto* view : layout.hidden)
        view->setHidden(true);
    if (mode == CallModeCallback || mode == CallModeDirect)
        m_iconVideo->setImage(Image::named("new_call_icon_video_disable.png"));
}

// Leaves the layout alone. For the two free-call modes it reports a speaker click as if the user
// had tapped, so each call with such a mode runs the delegate's speaker handler once more.
void CallButtonsView::setP2PCallButtons(int mode)
{
    m_callMode = mode;
    if ((mode == CallModeP2PIn || mode == CallModeP2POut) && m_delegate)
        m_delegate->onSpeakerButtonClick(*this);
}

void CallButtonsView::onTouchedImageViewTouched(TouchedImageView& view)
{
    if (!m_delegate)
        return;
    if (&view == m_speaker.get())
        m_delegate->onSpeakerButtonClick(*this);
    else if (&view == m_mic.get())
        m_delegate->onMuteButtonClick(*this);
    else if (&view == m_keypad.get())
        m_delegate->onKeyboardButtonClick(*this);
    else if (&view == m_video.get()) {
        MurrexNewIconOperate::sharedMurrexNewIconOperate().setDictValue(true, "speakViewVideo");
        m_delegate->onVideoButtonClick(*this);
    } else if (&view == m_gift.get())
        m_delegate->onGiftButtonClick(*this);
    else if (&view == m_addFriend.get())
        m_delegate->onAddFriendButtonClick(*this);
}

CallButton::CallButton(Rect frame)
    : Button(frame)
{
    m_icon = make<ImageView>(Rect(25, 14, 26, 21));
    addSubview(m_icon);
    m_title = make<Label>(Rect(62, 10, 80, 30));
    m_title->setFont(Font::boldSystemFont(18));
    m_title->setBackgroundColor(Color::clear());
    m_title->setTextColor(Color::whiteColor());
    m_title->setHighlightedTextColor(Color::clear());
    m_title->setTextAlignment(TextAlignment::Left);
    addSubview(m_title);
}

// Takes the gap from the current frames, so a second run keeps it. With an icon at 35 that is 18
// wide and a title at 62, the gap is 9; in a button 141 wide, a text measuring 70 gives left =
// (141 - 97) / 2 = 22 and puts the title at 49.
void CallButton::centreContent()
{
    Rect icon = m_icon->frame();
    Rect title = m_title->frame();
    const double space = title.x() - icon.maxX();
    // Rounded up so that a fractional text width does not leave the label slightly too narrow for
    // its title.
    const double textWidth = std::ceil(m_title->sizeThatFits(Size(bounds().width(), title.height())).width);
    const double left = std::round((bounds().width() - (icon.width() + space + textWidth)) / 2);
    m_icon->setFrame(Rect(left, icon.y(), icon.width(), icon.height()));
    m_title->setFrame(Rect(left + icon.width() + space, title.y(), textWidth, title.height()));
}

CallButtonsSelectView::CallButtonsSelectView(Rect frame, std::string callNumber)
    : View(frame)
    , m_callNumber(std::move(callNumber))
{
    const double w = frame.width(), h = frame.height();
    m_zorbit = make<CallButton>(Rect(19, 0, 141, h));
    m_zorbit->setTag(100);
    m_zorbit->iconImageView()->setImage(Image::named("gd_i2_2t22.png"));
    // The smaller icon frame must be set before centreContent(), which measures from it.
    m_zorbit->iconImageView()->setFrame(Rect(35, 17, 18, 18));
    m_zorbit->iconTitle()->setText("充Zorbit");
    // The title is longer than the message button's: the pair is centred
    // rather than left where the icon's place would put it.
    m_zorbit->centreContent();
    m_zorbit->setBackgroundImage(Image::named("getZorbetIcon.png"));
    m_zorbit->setBackgroundImage(Image::named("getZorbetIconHL.png"), ControlState::Highlighted);
    m_zorbit->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { tapped(100); });
    addSubview(m_zorbit);
    // This is the centre of the left button, half a button left of the panel's middle; the other
    // centre lies 141 further right, so the two meet in the middle. A width of 320 gives 89.5 and
    // 230.5, hence left edges at 19 and 160.
    const double c = double(float(w / 2)) - 141.0 / 2;
    m_zorbit->setCenter(Point(c, m_zorbit->center().y));
    m_sms = make<CallButton>(Rect(160, 0, 141, h));
    m_sms->setTag(101);
    m_sms->iconImageView()->setImage(Image::named("callButtonSmsIcon.png"));
    m_sms->iconTitle()->setText("发消息");
    m_sms->centreContent();
    m_sms->setBackgroundImage(Image::named("sendSMSIcon.png"));
    m_sms->setBackgroundImage(Image::named("sendSMSIconHL.png"), ControlState::Highlighted);
    m_sms->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { tapped(101); });
    addSubview(m_sms);
    m_sms->setCenter(Point(c + 141, m_sms->center().y));
}

// The tags 100 and 101 must match those given in the constructor and tested in
// autoCallViewControllerDismissed(). A TrueHeart tap neither stores a tag nor closes the screen.
void CallButtonsSelectView::tapped(int tag)
{
    if (m_trueHeart) {
        if (tag == 100 && onJuBao)
            onJuBao();
        if (tag == 101 && addFriend)
            addFriend();
        return;
    }
    // Stored before closing, so that the choice is already there if closing leads straight to
    // autoCallViewControllerDismissed().
    m_selectedTag = tag;
    if (fireCloseTimer)
        fireCloseTimer();
}

// With no choice made the tag is still 0 and nothing runs. The number is read only now, so the
// last setCallNumber() before this point counts.
void CallButtonsSelectView::autoCallViewControllerDismissed()
{
    if (m_selectedTag == 100 && openRecharge)
        openRecharge();
    else if (m_selectedTag == 101 && openConversation)
        openConversation(m_callNumber);
}

}
