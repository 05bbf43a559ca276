// The call-mode strip and the decision between calling at once and asking.
#include "Classes/calls/dial/OpenCell.h"

#include "Classes/common/ContactInfo.h"
#include "Classes/shell/GlobalSettings.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace murrex {

using namespace platform::ui;

namespace {

constexpr const char* kStripImage = "dial_list_item_child_call_img";
// The third and fourth places continue the 80 point steps of the first two buttons.
const Rect kSlot3 { 160, 50, 80, 40 };
const Rect kSlot4 { 240, 50, 80, 40 };
// Zero width at the end of the strip takes the fourth button away when a mode needs only three.
const Rect kSlotGone { 320, 50, 0, 40 };

}

void OpenCellCallButton::layoutSubviews()
{
    // The base layout runs first, so that the frames set below replace the ones it gives to image
    // and title.
    Button::layoutSubviews();
    Rect box = bounds();
    Image image = imageView()->image();
    Size imageSize = image ? image.size() : Size { 0, 0 };
    Size titleSize = titleLabel()->sizeThatFits({ 0, 0 });
    // Image and title are centred as one block: in a 40 point box with an 18 point image and a 16
    // point title, top is 3 and the title starts at 21. When the block is taller than the box, top
    // stays 0 and the title gives way at the bottom, not the image at the top.
    double top = std::max(0.0, (box.height() - imageSize.height - titleSize.height) / 2);
    imageView()->setFrame(Rect((box.width() - imageSize.width) / 2, top, imageSize.width, imageSize.height));
    titleLabel()->setFrame(Rect(0, top + imageSize.height, box.width(), titleSize.height));
    titleLabel()->setTextAlignment(TextAlignment::Center);
}

OpenCell::OpenCell(std::string reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    awakeFromNib();
}

void OpenCell::awakeFromNib()
{
    isOpen = false;
    const Color highlight(0.8667, 0.8667, 0.8667, 0.6);
    Image image = Image::named(kStripImage);
    // Without the image the size is zero, which makes the insets below zero too.
    Size imageSize = image ? image.size() : Size { 0, 0 };
    for (int i = 0; i < 4; ++i) {
        auto button = make<OpenCellCallButton>();
        // The last two get their places from the mode decision; until then
        // they wait in the strip, out of sight like the rest of it.
        button->setFrame(Rect(80.0 * i, 50, 80, 40));
        button->setBackgroundColor(Color::clear());
        button->setBackgroundImage(createImageWithColor(highlight), ControlState::Highlighted);
        button->setImage(image, ControlState::Normal);
        button->titleLabel()->setFont(Font::systemFont(14));
        button->setTitleColor(Color(0.3255, 0.3255, 0.3255, 1), ControlState::Normal);
        button->openCellcallType = DialCallNone;
        // The button keeps this action, so the action holds a plain pointer; a Ref here would make
        // the button own itself.
        OpenCellCallButton* raw = button.get();
        button->addTarget(this, ControlEvent::TouchUpInside, [this, raw](Control&) { btnClick(*raw); });
        // The title sits under the image.
        button->setTitleEdgeInsets(EdgeInsets(imageSize.height, -imageSize.width, 0, 0));
        button->setImageEdgeInsets(EdgeInsets(-imageSize.height, imageSize.width, 0, 0));
        contentView()->addSubview(button);
        m_buttons[i] = button;
    }
    setClipsToBounds(true);
}

Image OpenCell::createImageWithColor(const Color& color)
{
    return Image::filled({ 1, 1 }, color);
}

// Passes on the number kept by the last initSelectCellBtnTitle, as the buttons carry only the call
// type. A row used again for another number has to go through that method first.
void OpenCell::btnClick(OpenCellCallButton& button)
{
    if (delegate)
        delegate->btnClick(button, m_strNum);
}

void OpenCell::setButton(int index, const char* title, int type, std::optional<Rect> frame)
{
    OpenCellCallButton& button = *m_buttons[index];
    button.setTitle(title, ControlState::Normal);
    button.openCellcallType = type;
    // Without a frame the button stays where it was put last. That suits buttons 0 and 1, which
    // keep their places from awakeFromNib, while 2 and 3 are given a place each time.
    if (frame)
        button.setFrame(*frame);
}

// Decides in a fixed order, where the first match wins: empty number, review account, stranger or
// marked user, then the call mode from the settings.
bool OpenCell::initSelectCellBtnTitle(const std::string& number, int& callType)
{
    setAccessoryView(nullptr);
    callType = DialCallNone;
    m_strNum = number;
    // With no number there is nothing to call: callType stays DialCallNone and the buttons stay as
    // they were.
    if (number.empty())
        return true;

    auto& directory = dialDirectory();
    if (signedInIsReviewAccount()) {
        bool user = directory.findFriendByPhoneNumber && directory.findFriendByPhoneNumber(number);
        callType = user ? DialCallFree : DialCallDirect;
        return false;
    }

    FriendInfo* user = dialFindUser(number);
    if (user && (user->stranger || user->markInteger1)) {
        // A stranger, or a user who hides the number, is called free unless
        // the address book knows the number anyway.
        std::string name = fixedString(user->username);
        // The address book is asked by the user's username, not by the number passed in. Without
        // the hook the user counts as not in the book and is called free.
        if (!directory.contactByNumber || !directory.contactByNumber(name)) {
            callType = DialCallFree;
            return false;
        }
    }
    // A stranger whom the address book knows gets here as well and counts as known.
    const bool known = user != nullptr;

    int32_t preference;
    {
        // The lock covers only the check and the copy; the buttons are set from the copy after it
        // is released.
        std::lock_guard lock(globalSettingsMutex());
        if (g_settings.callMode > 3)
            g_settings.callMode = 1; // in memory only
        preference = g_settings.callMode;
    }
    // Mode 0 calls at once and mode 1 asks. Modes 2 and 3 call an unknown number at once, direct
    // or by call back, and ask only for a known user, who can also be called free.
    switch (preference) {
    case 0:
        callType = DialCallAuto;
        return false;
    case 1:
        if (known) {
            setButton(0, "免费", DialCallFree);
            setButton(1, "直拨", DialCallDirect);
            setButton(2, "回拨", DialCallBack, kSlot3);
        } else {
            setButton(0, "直拨", DialCallDirect);
            setButton(1, "回拨", DialCallBack);
            setButton(2, "自动", DialCallAuto, kSlot3);
        }
        setButton(3, "手机呼出", DialCallSystem, kSlot4);
        return true;
    case 2:
    case 3:
        if (!known) {
            callType = preference == 2 ? DialCallDirect : DialCallBack;
            return false;
        }
        setButton(0, "免费", DialCallFree);
        if (preference == 2)
            setButton(1, "直拨", DialCallDirect);
        else
            setButton(1, "回拨", DialCallBack);
        setButton(2, "手机呼出", DialCallSystem, kSlot3);
        // The row may still carry four buttons from an earlier decision in mode 1, so the fourth
        // is emptied and moved away.
        setButton(3, "", DialCallNone, kSlotGone);
        return true;
    // Values above 3 have become 1 by now, so only a negative one could come here; callType is
    // then still DialCallNone.
    default:
        return false;
    }
}

}
