// The result card of a shake.
#include "Classes/discover/ShakeCallView.h"

#include "Classes/common/FixedText.h"
#include "Classes/contacts/ContactsList.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

// Drives the card that presents a picked person and cycles through conversation suggestions. The
// creator assigns the subviews, and most methods skip pieces that are null. initUI prepares the
// head animation and goes to step one; showContactsFriendView fills in the person, and showStepTwo
// starts the shake and rewinds the suggestions. From then on each btnClick shows a suggestion and
// moves to step three. m_index holds the next suggestion to show, while m_iphoneNum holds the
// number that callBtn hands to the call action.
ShakeCallView::ShakeCallView(Rect frame)
    : View(frame)
{
}

void ShakeCallView::initUI()
{
    if (!m_animation) {
        // The end points are absolute positions, so the head must have its final frame before
        // initUI runs. A head centred at x 160 swings between 150 and 170.
        Point at = imageHead ? imageHead->center() : center();
        KeyPathAnimation shake;
        shake.keyPath = "position";
        shake.from = Point { at.x - 10, at.y };
        shake.to = Point { at.x + 10, at.y };
        shake.duration = 0.1;
        shake.autoreverses = true;
        shake.repeatCount = 3;
        m_animation = shake;
    }
    setCornerRadius(6);
    setClipsToBounds(true);
    setFrame(Screen::main().bounds());
    if (narBar) {
        narBar->setFrame(Rect(0, 0, Screen::main().bounds().width(), 64));
        TWAppUtils::customizeNavigationBar(*narBar);
    }
    showStepOne();
}

void ShakeCallView::showStepOne()
{
    m_step = 1;
    // The name, number, head and call button are not in this list, so they stay visible in step
    // one.
    for (View* v : std::initializer_list<View*> { clickLabel.get(), clickBtn.get(), textLabel.get(), shareBtn.get() })
        if (v)
            v->setHidden(true);
}

void ShakeCallView::showStepTwo()
{
    m_step = 2;
    setClickLabelText(kNoIdea);
    if (imageHead && m_animation)
        Animator::addAnimation(*imageHead, *m_animation, kShakeKey);
    // Rewinding makes the first tap after this step show the first suggestion.
    m_index = 0;
    for (View* v : std::initializer_list<View*> { clickLabel.get(), clickBtn.get() })
        if (v)
            v->setHidden(false);
    for (View* v : std::initializer_list<View*> { textLabel.get(), shareBtn.get() })
        if (v)
            v->setHidden(true);
}

void ShakeCallView::showStepThree()
{
    m_step = 3;
    for (View* v : std::initializer_list<View*> { clickLabel.get(), clickBtn.get(), textLabel.get(), shareBtn.get() })
        if (v)
            v->setHidden(false);
}

void ShakeCallView::showContactsFriendView(ContactInfo* contact)
{
    if (!contact)
        return;
    // The record is completed before the name, photo and number are read from it, since completing
    // may fill them.
    if (completeContact)
        completeContact(*contact);
    else if (ContactsList* book = ContactsList::shared())
        book->GetContactInfo(*contact);
    if (labelContactName)
        labelContactName->setText(fixedString(contact->name));
    if (imageHead) {
        Image photo = contact->photo ? Image::fromData(*contact->photo) : Image();
        imageHead->setImage(photo ? photo : Image::named("head_murrex_normal.png"));
    }
    // The first number is the one shown and called; a person without numbers clears whatever an
    // earlier person left.
    m_iphoneNum = contact->numbers && !contact->numbers->empty() ? contact->numbers->front() : std::string();
    if (label)
        label->setText(m_iphoneNum);
    if (m_index == 0 && !m_resultArray.empty())
        setClickLabelText(kNoIdea);
}

void ShakeCallView::btnClick()
{
    // Without suggestions the line has nothing to show.
    if (m_resultArray.empty())
        return;
    // The wrap happens here, not after the increment, so a list that was replaced by a shorter one
    // stays in range. With two suggestions the taps show 0, 1, then 2 % 2 = 0 again.
    m_index = m_index % int(m_resultArray.size());
    setClickLabelText(m_resultArray[size_t(m_index)]);
    showStepThree();
    ++m_index;
}

void ShakeCallView::callBtn()
{
    if (callBlock)
        callBlock(m_iphoneNum);
}

void ShakeCallView::sendWeichatBtnClick()
{
    if (sendWeiChatBlock)
        sendWeiChatBlock();
}

void ShakeCallView::setClickLabelText(const std::string& text)
{
    if (!clickLabel)
        return;
    TextAttributes look;
    look.color = Color::rgb(7, 135, 31);
    look.underline = true;
    look.font = clickLabel->font();
    AttributedString underlined(text, look);
    clickLabel->setTextAlignment(TextAlignment::Center);
    clickLabel->setNumberOfLines(3);
    clickLabel->setAttributedText(underlined);
}

}
