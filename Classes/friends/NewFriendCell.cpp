// New-friend row.
#include "Classes/friends/NewFriendCell.h"

#include "Classes/friends/FriendList.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/webapi/TimeText.h"

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/MenuController.h"

namespace murrex {

using namespace platform::ui;

namespace {

// Draws a new-friend row and passes its touches on to the list. ShowFriend keeps a copy of the
// record, throws the old views away and builds the time strip, card, mark and buttons;
// UpdateFriendHead and UpdateFriendStatus then fill in what depends on the roster and the status.
// Those two can run again alone, since they work from the stored record. Button taps leave through
// the callbacks, and a long press opens a menu whose choice comes back through performAction to
// onDelete.
const Color kNewFriendGrey = Color::white(0.46);

}

// The roster is kept by reference and must outlive the cell. The card does not exist until
// ShowFriend runs, which is why the other methods test for it.
NewFriendCell::NewFriendCell(FriendList& roster)
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier)
    , m_roster(roster)
{
    setFrame({ 0, 0, 320, kHeight });
    setBackgroundColor(Color::clear());
    contentView()->setBackgroundColor(Color::clear());
    setSelectionStyle(TableViewCellSelectionStyle::None);
    // A long press goes through several states; acting on Began alone opens the menu once per
    // press.
    auto press = make<LongPressGestureRecognizer>([this](GestureRecognizer& recognizer) {
        if (recognizer.state() == GestureState::Began)
            showMenu();
    });
    press->setMinimumPressDuration(0.5);
    press->setAllowableMovement(0);
    addGestureRecognizer(press);
}

ButtonNewFriend* NewFriendCell::button(int tag) const
{
    // Gives null before the first ShowFriend, and also for a tag whose view is not a
    // ButtonNewFriend, such as Divider.
    return m_card ? dynamic_cast<ButtonNewFriend*>(m_card->viewWithTag(tag)) : nullptr;
}

void NewFriendCell::ShowFriend(const NewFriend& row, int index)
{
    _friendInfo = row;
    _row = index;
    // The loop walks a copy of the subview list, because removing a view changes the list itself;
    // the copied references also keep each view alive during its removal.
    for (auto view : std::vector<Ref<View>>(contentView()->subviews()))
        view->removeFromSuperview();
    double width = contentView()->bounds().width();

    auto strip = make<ImageView>(Rect { (width - 100) / 2, 5, 100, 20 });
    strip->setImage(Image::named("bubbleSectionTitleBg.png"));
    strip->setBackgroundColor(Color::black().withAlpha(0.35));
    strip->setCornerRadius(10);
    auto time = make<Label>(Rect { 0, 0, 100, 20 });
    time->setText(friendActivityTimeText(row.tick));
    time->setFont(Font::boldSystemFont(12));
    time->setTextColor(Color::whiteColor());
    time->setTextAlignment(TextAlignment::Center);
    strip->addSubview(time);
    contentView()->addSubview(strip);

    // In a 320-point row the card starts at (320 - 260) / 2 = 30, which puts the status mark at
    // (30 - 16.5) / 2 + 3 = 9.75.
    m_card = make<ImageView>(Rect { (width - 260) / 2, 30, 260, 137.5 });
    m_card->setImage(Image::named("newfriend_bg.png"));
    m_card->setBackgroundColor(Color::whiteColor());
    m_card->setCornerRadius(6);
    m_card->setTag(Card);
    // The buttons are children of this image view, so it has to accept touches for their taps to
    // arrive.
    m_card->setUserInteractionEnabled(true);
    contentView()->addSubview(m_card);

    // The status mark stands beside the card's left edge, outside it: half
    // way between the row's edge and the card, less half the mark's pixel
    // width (33), and 3 points in.
    _confirmedImageView = make<ImageView>(Rect { (m_card->frame().x() - 16.5) / 2 + 3, 40, 16.5, 16.5 });
    contentView()->addSubview(_confirmedImageView);

    _labelConfirm = make<Label>(Rect { 10, 10, 240, 20 });
    _labelConfirm->setText("朋友验证消息");
    _labelConfirm->setFont(Font::systemFont(14));
    _labelConfirm->setTextColor(kNewFriendGrey);
    m_card->addSubview(_labelConfirm);
    auto name = make<Label>(Rect { 67, 40, 180, 25 });
    name->setText(fixedString(row.nickName));
    name->setFont(Font::boldSystemFont(16));
    name->setLineBreakMode(LineBreakMode::TruncateTail);
    m_card->addSubview(name);
    // The line under the name shows a friend's signature with its emoji as
    // pictures, as the friend list does.
    _labelTip = make<CustomLabel>(Rect { 67, 65, 180, 25 });
    _labelTip->setFont(Font::systemFont(14));
    _labelTip->setTextColor(kNewFriendGrey);
    _labelTip->cnv_setUIlabelTextColor(kNewFriendGrey, kNewFriendGrey, Font::systemFont(14));
    _labelTip->setLineBreakMode(LineBreakMode::TruncateTail);
    m_card->addSubview(_labelTip);
    _headImageView = make<ImageView>(Rect { 12, 40, 48, 48 });
    _headImageView->setCornerRadius(4);
    _headImageView->setClipsToBounds(true);
    m_card->addSubview(_headImageView);
    UpdateFriendHead();

    struct Spec {
        int tag;
        double x;
        const char* normal;
        const char* hover;
        const char* title;
    };
    // The message and add buttons share x = 130. They never show together: UpdateFriendStatus
    // shows the first for status 0 and 2, the second for status 1.
    for (Spec spec : { Spec { CallButton, 5, "newfriend_dial_normal.png", "newfriend_dial_hover.png", "免费电话" },
             Spec { MessageButton, 130, "newfriend_sms_normal.png", "newfriend_sms_hover.png", "Murrex消息" },
             Spec { AddButton, 130, "newfriend_add.png", "newfriend_add.png", "添加" } }) {
        auto button = make<ButtonNewFriend>(Rect { spec.x, 100, 120, 40 });
        button->setTag(spec.tag);
        button->SetButtonInfo(spec.normal, spec.hover, spec.title);
        if (spec.tag == AddButton) {
            button->SetArrow("newfriend_arrow.png");
            button->SetRightAlign(true);
        }
        // The tag is copied because spec ends with its loop pass. The callback is looked up at the
        // tap, so the list may set it after the row is built.
        int tag = spec.tag;
        button->addTarget(this, ControlEvent::TouchUpInside, [this, tag](Control&) {
            auto& action = tag == CallButton ? onCall : tag == MessageButton ? onMessage : onAdd;
            if (action)
                action(*this);
        });
        m_card->addSubview(button);
    }
    auto divider = make<ImageView>(Rect { 124, 102, 1, 36 });
    divider->setImage(Image::named("newfriend_bg_line.png"));
    divider->setBackgroundColor(Color::separator());
    divider->setTag(Divider);
    m_card->addSubview(divider);
    // Has to come last: it finds the buttons and the divider by tag and uses them without a null
    // test.
    UpdateFriendStatus();
}

void NewFriendCell::UpdateFriendStatus()
{
    if (!m_card)
        return;
    // Status 0 is a friend, 2 a contact who joined, and other values read as a request. The add
    // button needs exactly 1.
    int32_t status = _friendInfo.status;
    bool friendly = status == 0 || status == 2;
    if (status == 0) {
        _labelConfirm->setText("Murrex好友");
        // The user may be absent from the roster or have no signature; both cases end in the same
        // stock sentence.
        FriendInfo* info = m_roster.FindFriendByPhoneNumber(_friendInfo.userName);
        std::string_view sign = info ? fixedText(info->signature) : std::string_view();
        _labelTip->cnv_setUILabelText(sign.empty() ? std::string_view("这家伙很懒,什么都没留下") : sign, "", true);
    } else if (status == 2) {
        _labelConfirm->setText("通讯录朋友");
        _labelTip->cnv_setUILabelText("刚加入Murrex,和TA打个招呼吧", "", true);
    } else {
        _labelConfirm->setText("朋友验证消息");
        _labelTip->cnv_setUILabelText("对方请求添加你为好友", "", true);
    }
    for (int tag : { CallButton, MessageButton })
        m_card->viewWithTag(tag)->setHidden(!friendly);
    m_card->viewWithTag(Divider)->setHidden(!friendly);
    m_card->viewWithTag(AddButton)->setHidden(status != 1);
    _confirmedImageView->setImage(Image::named(status == 0 ? "newfriend_confirmed.png" : "newfriend_notify.png"));
}

void NewFriendCell::UpdateFriendHead()
{
    if (!_headImageView)
        return;
    // An unknown user hands null to loadHeadImage, the same call the request page makes for the
    // default head.
    _headImageView->setImage(loadHeadImage(m_roster.FindFriendByPhoneNumber(_friendInfo.userName)));
}

void NewFriendCell::setSelected(bool selected, bool animated)
{
    TableViewCell::setSelected(selected, animated);
    if (!m_card)
        return;
    m_card->setImage(Image::named(selected ? "newfriend_bg_sel.png" : "newfriend_bg.png"));
    m_card->setBackgroundColor(selected ? Color::rgb(232, 236, 240) : Color::whiteColor());
    // Ending the selection also resets the touch state of the visible buttons; hidden ones are
    // left alone.
    if (!selected) {
        for (int tag : { AddButton, MessageButton, CallButton }) {
            if (ButtonNewFriend* b = button(tag); b && !b->isHidden())
                b->ResetTouch();
        }
    }
}

void NewFriendCell::touchesBegan(const Touches& touches)
{
    TableViewCell::touchesBegan(touches);
    if (onTouchBegan)
        onTouchBegan(*this);
}

void NewFriendCell::touchesEnded(const Touches& touches)
{
    TableViewCell::touchesEnded(touches);
    if (onTouchEnded)
        onTouchEnded(*this);
}

void NewFriendCell::showMenu()
{
    if (!m_card)
        return;
    auto& menu = MenuController::shared();
    // A menu still open elsewhere is closed first. The cell must then become first responder,
    // since the menu sends its actions there; if that is refused, no menu appears.
    menu.setMenuVisible(false);
    if (!becomeFirstResponder())
        return;
    menu.setMenuItems({ MenuItem { "删除", "menuItem1Action:" } });
    Rect card = m_card->frame();
    // The menu points at a one-point target in the middle of the card's top edge, in contentView
    // coordinates: x 160, y 30 in a 320-point row.
    menu.setTargetRect({ card.midX(), card.y(), 1, 1 }, contentView());
    menu.setMenuVisible(true, true);
}

bool NewFriendCell::canPerformAction(const std::string& action) const
{
    return action == "menuItem1Action:" || action == "menuItem2Action:";
}

void NewFriendCell::performAction(const std::string& action)
{
    if (action != "menuItem1Action:")
        return;
    // The highlight is cleared before onDelete, so the card is back to its plain look whatever the
    // list then does with the row.
    setSelected(false);
    if (onDelete)
        onDelete(*this);
}

}
