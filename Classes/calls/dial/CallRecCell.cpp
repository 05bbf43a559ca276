// Filling a call-record line from its record.
#include "Classes/calls/dial/CallRecCell.h"

#include "Classes/common/FixedText.h"
#include "Classes/contacts/ContactsList.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/TimeText.h"

#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace murrex {

using namespace platform::ui;

namespace {

// The remark wins over the friend's own name. The result is empty when both fields are, and
// callers that need a text must provide for that.
std::string friendName(const FriendInfo& info)
{
    std::string remark = fixedString(info.remarkName);
    return remark.empty() ? fixedString(info.showName) : remark;
}

}

// Builds the views once; UpdateCell later only refills them. The frames set here matter to the
// later arithmetic: the name label's 180 width and left edge of 15 decide where the group count
// goes.
CallRecCell::CallRecCell(DB* store)
    : OpenCell("_CallRecCell_")
    , m_store(store)
{
    m_labelName = make<Label>(Rect(15, 4, 180, 22));
    m_labelName->setFont(Font::boldSystemFont(16));
    m_labelDetail = make<Label>(Rect(15, 26, 150, 16));
    m_labelDetail->setFont(Font::systemFont(13));
    m_labelTime = make<Label>(Rect(190, 14, 90, 18));
    m_labelTime->setFont(Font::systemFont(13));
    m_labelTime->setTextAlignment(TextAlignment::Right);
    m_imageDir = make<ImageView>(Rect(0, 0, 0, 0));
    m_imgFlag = make<ImageView>(Rect(0, 0, 10, 10));
    for (auto& label : { m_labelName, m_labelDetail, m_labelTime })
        label->setBackgroundColor(Color::clear());
    contentView()->addSubview(m_labelName);
    contentView()->addSubview(m_labelDetail);
    contentView()->addSubview(m_labelTime);
    contentView()->addSubview(m_imageDir);
    contentView()->addSubview(m_imgFlag);
}

// Shrinks the detail label to its text and puts the mark right behind it. The detail text has to
// be set before this call, as it is measured here. A text 52 wide gives a label 52 wide and a mark
// at x = 15 + 52 + 4 = 71, y = 26 + 2 = 28. The width is capped at 200, so a longer text puts the
// mark at 219.
void CallRecCell::placeMark(const char* name)
{
    m_flagName = name;
    Size text = text::measure(m_labelDetail->text(), m_labelDetail->font());
    Rect detail = m_labelDetail->frame();
    detail.size.width = std::min(text.width, 200.0);
    m_labelDetail->setFrame(detail);
    m_imgFlag->setImage(Image::named(name));
    m_imgFlag->setFrame(Rect(detail.origin.x + detail.size.width + 4, detail.origin.y + 2, 10, 10));
}

// Measures the name label's text, so the name has to be set first. A new label is added on each
// call; UpdateCell removes the former one by its tag.
void CallRecCell::addGroupCountLabel(int count)
{
    Rect name = m_labelName->frame();
    Size text = text::measure(m_labelName->text(), Font::boldSystemFont(16));
    // A name 60 wide fits the 180 label and puts the count at 15 + 60 + 12 = 87. A name wider than
    // 180 is cut by the label, so the count goes just past its edge, at 15 + 180 + 3 = 198.
    double x = text.width <= name.size.width ? name.origin.x + text.width + 12 : name.origin.x + name.size.width + 3;
    auto label = make<Label>(Rect(x, name.origin.y, 40, name.size.height));
    label->setTag(kGroupCountTag);
    label->setBackgroundColor(Color::clear());
    label->setFont(Font::systemFont(15));
    label->setTextColor(Color::hex(0x6a6a6a));
    label->setText("(" + std::to_string(count) + ")");
    contentView()->addSubview(label);
}

// Keeps the pointer, not a copy, for GetRec(): the record has to stay in place as long as the cell
// may be asked for it.
void CallRecCell::UpdateCell(const CallRec* record)
{
    m_rec = record;
    // A reused cell may still carry the count of its last record. The loop runs until no view with
    // the tag is left.
    while (View* old = contentView()->viewWithTag(kGroupCountTag))
        old->removeFromSuperview();
    if (!record)
        return;
    const CallRec& rec = *record;
    // Without a store the count is 1, and since a count is shown from 2 on, no label appears.
    int count = m_store ? int(m_store->GetCallRecordsByGroupID(rec.groupID).size()) : 1;

    m_imageDir->setImage({});
    if (rec.dir == 0 || rec.dir == 1)
        m_labelName->setTextColor(Color::black());
    else if (rec.dir == 2)
        m_labelName->setTextColor(Color::rgb(187, 25, 25));
    // Cleared first because not every path below places a mark: an incoming call of type 1 or 2
    // from an ordinary number has none, and would otherwise keep that of the cell's last record.
    m_imgFlag->setImage({});
    m_flagName.clear();
    // The detail label keeps its width until a mark sizes it.
    m_labelDetail->setFrame(Rect(15, 26, 150, 16));

    const std::string called = fixedString(rec.calledInfo);
    auto& directory = dialDirectory();
    FriendInfo* user = nullptr;
    // Direction 1 gets the outgoing mark, 0 and 2 the incoming one; another value gets none. Call
    // it after the detail text is set, because placeMark measures that text.
    auto userMark = [&] {
        if (rec.dir == 1)
            placeMark("murrex_phone_flag");
        else if (rec.dir == 0 || rec.dir == 2)
            placeMark("murrex_phone_flag_in");
    };

    // Types 0 and 3 are looked up among the friends. The order of the tests matters: a video call
    // is named as such even for a stranger, and a stranger is told apart before markInteger1 is
    // looked at.
    if (rec.callType == 0 || rec.callType == 3) {
        user = directory.findFriendByPhoneNumber ? directory.findFriendByPhoneNumber(called) : nullptr;
        if (user) {
            m_labelName->setText(friendName(*user));
            if (rec.callType == 3)
                m_labelDetail->setText("视频电话");
            else if (user->stranger)
                m_labelDetail->setText("语音电话");
            else if (user->markInteger1)
                m_labelDetail->setText("有缘电话");
            else
                m_labelDetail->setText("免费电话");
        } else {
            m_labelName->setText(called);
            m_labelDetail->setText("语音电话");
        }
        if (count >= 2)
            addGroupCountLabel(count);
        userMark();
    } else if (rec.callType == 1 || rec.callType == 2) {
        if (called == kServiceAssistantNumber) {
            m_labelName->setText(kServiceAssistantName);
            m_labelDetail->setText("免费电话");
            if (count >= 2)
                addGroupCountLabel(count);
            userMark();
        } else {
            // The address book's name comes first, then the friend's, and if both are empty the
            // number itself is shown.
            std::string name = directory.contactName ? directory.contactName(called) : std::string();
            if (name.empty()) {
                user = directory.findFriendByPhoneNumber ? directory.findFriendByPhoneNumber(called) : nullptr;
                if (user)
                    name = friendName(*user);
            }
            m_labelName->setText(name.empty() ? called : name);
            if (count >= 2)
                addGroupCountLabel(count);
            // Set before placeMark below, which sizes the label to this text. Without an
            // attribution hook the text is empty and the mark moves up to x = 15 + 0 + 4 = 19.
            m_labelDetail->setText(directory.attribution ? directory.attribution(called) : std::string());
            if (rec.dir == 1)
                placeMark("bd_j_chu");
        }
    }
    m_labelDetail->setTextColor(Color::hex(0x6a6a6a));
    m_labelTime->setTextColor(Color::rgb(39, 116, 212));
    m_labelTime->setText(callRecordTimeText(rec.tick));
}

}
