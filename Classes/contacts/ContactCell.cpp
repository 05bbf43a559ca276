/*
 * Builds the rows of the contact list: a contact, the same contact as a search hit, the invite
 * row, and a separate cell with an invite button. One ContactCell can be filled again for another
 * row, so customContactCell first removes or hides what an earlier use left and then shows what
 * the new row needs. Views added for a single use carry tags by which they are found again; the
 * search label is made once and kept.
 */
#include "Classes/contacts/ContactCell.h"

#include "Classes/contacts/ContactsLayout.h"

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace murrex {

using namespace platform::ui;

namespace {

Ref<View> stretchedBackground(const Rect& frame, const char* name, double left, double top)
{
    auto view = make<ImageView>(frame);
    view->setImage(Image::named(name).stretchable(left, top));
    return view;
}

}

// Lays out the views every row shares. The picture and the telephone label start hidden.
ContactCell::ContactCell()
    : TableViewCell(TableViewCellStyle::Default, "ContactCell")
{
    setFrame({ 0, 0, kContactsScreenWidth, kHeight });
    contentView()->setFrame({ 0, 0, kContactsScreenWidth, kHeight });
    m_image = make<ImageView>(Rect { 10, 8, 30, 30 });
    m_image->setHidden(true);
    contentView()->addSubview(m_image);
    m_labelName = make<Label>(Rect { 15, 0, 240, kHeight });
    m_labelName->setFont(Font::systemFont(17));
    m_labelName->setTextColor(Color::black());
    m_labelName->setBackgroundColor(Color::clear());
    contentView()->addSubview(m_labelName);
    m_labelTel = make<Label>(Rect { 170, 0, 120, kHeight });
    m_labelTel->setFont(Font::systemFont(14));
    m_labelTel->setTextColor(Color::white(0.41));
    m_labelTel->setHidden(true);
    contentView()->addSubview(m_labelTel);
}

void ContactCell::setSelectedBackground()
{
    // Takes the content view's current frame, so a new background is made on each call.
    setSelectedBackgroundView(stretchedBackground(contentView()->frame(), "cell_bg.png", 5, 50));
}

void ContactCell::customContactCell(const ContactRow& row, bool isSearch, const std::string& searchKey, std::function<void()> onCall)
{
    // The two invite tags are those showInviteFriends sets; without this step its icon and text
    // would stay on a contact row.
    for (int tag : { 1000, kInviteLabelTag, kInviteIconTag }) {
        if (View* stale = contentView()->viewWithTag(tag))
            stale->removeFromSuperview();
    }
    m_row = row;
    if (!isSearch) {
        // m_customName is set when the search label is made, so a cell that has shown no search
        // hit has nothing to hide.
        if (m_customName && m_searchLabel)
            m_searchLabel->setHidden(true);
        m_labelName->setHidden(false);
        m_labelName->setText(row.name);
    } else {
        m_labelName->setHidden(true);
        m_labelTel->setHidden(true);
        // Created on the first search hit and reused later, with only its frame and text renewed.
        if (!m_customName) {
            m_customName = true;
            m_searchLabel = make<MurRexLabel>(m_labelName->frame());
            m_searchLabel->setTag(kSearchLabelTag);
            m_searchLabel->setBackgroundColor(Color::clear());
            Font bold = Font::boldSystemFont(16);
            m_searchLabel->setFont(bold);
            m_searchLabel->cnv_setUIlabelTextColor(Color::black(), Color::rgb(27, 128, 0), bold);
            contentView()->addSubview(m_searchLabel);
        } else {
            m_searchLabel->setFrame(m_labelName->frame());
        }
        m_searchLabel->setHidden(false);
        m_searchLabel->cnv_setUILabelText(row.name, searchKey);
    }
    // The old button may sit in the content view (search) or in the accessory place (list), so
    // both are cleared before a new one is made.
    if (m_callButton)
        m_callButton->removeFromSuperview();
    setAccessoryView(nullptr);
    if (row.isFriend()) {
        m_callButton = make<Button>(Rect { 0, 17, 38, 13 });
        m_callButton->setTag(kCallButtonTag);
        m_callButton->setBackgroundImage(Image::named("contact_logo_n.png"));
        // onCall is captured by copy, because the parameter is gone by the time the button is
        // pressed.
        m_callButton->addTarget(this, ControlEvent::TouchUpInside, [onCall](Control&) {
            if (onCall)
                onCall();
        });
        m_customDial = true;
        // A search hit has its button placed at a fixed position in the content view, a list row
        // has it as the accessory view.
        if (isSearch) {
            m_callButton->setFrame({ 270, 17, 38, 13 });
            contentView()->addSubview(m_callButton);
        } else {
            setAccessoryView(m_callButton);
        }
    } else if (m_customDial && m_callButton) {
        // The row is no friend's: dropping the pointer keeps the next fill from handling a button
        // that was already removed.
        m_callButton->setHidden(true);
        m_callButton = nullptr;
    }
    setSelectedBackground();
    contentView()->setBackgroundColor(Color::clear());
    setBackgroundColor(Color::whiteColor());
}

// Turns the cell into the invite row. Each call adds a new icon and label, and customContactCell
// takes them away by tag when the cell next shows a contact.
void ContactCell::showInviteFriends()
{
    m_labelName->setText("");
    auto icon = make<ImageView>(Rect { 10, 10, 23, 24 });
    icon->setImage(Image::named("share_icon.png"));
    icon->setTag(kInviteIconTag);
    contentView()->addSubview(icon);
    auto label = make<Label>();
    label->setBackgroundColor(Color::clear());
    label->setFont(Font::systemFont(18));
    label->setText("邀请好友");
    label->setTag(kInviteLabelTag);
    // Needs the font and text set above; the measured size then centres the label in a height of
    // 44. The icon ends at 33, so the text starts at 35, and a label 20 high sits at y = 12.
    label->sizeToFit();
    Size size = label->frame().size;
    label->setFrame({ icon->frame().maxX() + 2, (44 - size.height) / 2, size.width, size.height });
    contentView()->addSubview(label);
    setSelectedBackground();
    setBackgroundColor(Color::whiteColor());
}

ContactCell1::ContactCell1()
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier)
{
    setFrame({ 0, 0, kContactsScreenWidth, kHeight });
    contentView()->setFrame({ 0, 0, kContactsScreenWidth, kHeight });
    setSelectionStyle(TableViewCellSelectionStyle::None);
    m_invite = make<ButtonEx>(Rect { 10, 10, kContactsScreenWidth - 20, 44 });
    const std::pair<const char*, unsigned> backgrounds[] = { { "setting_n.png", ControlState::Normal }, { "setting_h.png", ControlState::Highlighted } };
    for (auto [name, state] : backgrounds) {
        Image image = Image::named(name);
        Size size = image.size();
        // The caps are half the image's size, cut to whole numbers: a width of 45 gives a left cap
        // of 22.
        m_invite->setBackgroundImage(image.stretchable(static_cast<int>(size.width / 2), static_cast<int>(size.height / 2)), state);
    }
    m_invite->setTitle("邀请联系人加入Murrex");
    m_invite->setTitleColor(Color::rgb(0, 115, 157));
    // onInvite is read at the moment of the press, so it may be set or changed after construction;
    // while it is empty a press does nothing.
    m_invite->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) {
        if (onInvite)
            onInvite();
    });
    contentView()->addSubview(m_invite);
}

}
