// Each look keeps its own button list and segment so that a notification
// for one look leaves controls of the other looks alone.
#include "Classes/widgets/CustomSegmentControl.h"

#include "platform/ui/Image.h"

namespace murrex {

using namespace platform::ui;

namespace {

// Image names for one look, indexed by segment. The created pairs dress new buttons by control
// state; a chosen pair redraws both segments after a switch.
struct LookImages {
    const char* createdNormal[2];
    const char* createdHighlighted[2];
    // Chosen segment 0: images of segments 0 and 1; chosen 1 likewise.
    const char* chosen0[2];
    const char* chosen1[2];
};

// The rows are indexed by CustomSegmentType, so their order must match the enum. The message row
// is created with both halves in the normal image, which neither of its chosen pairs can express.
const LookImages kLooks[3] = {
    { { "bg_tab_left_press.png", "bg_tab_right_nor.png" }, { "bg_tab_left_press.png", "bg_tab_right_nor.png" },
        { "bg_tab_left_press.png", "bg_tab_right_nor.png" }, { "bg_tab_left_nor.png", "bg_tab_right_press.png" } },
    { { "messageNormal_left.png", "messageNormal_right.png" }, { "messageLight_left.png", "messageLight_right.png" },
        { "messageLight_left.png", "messageNormal_right.png" }, { "messageNormal_left.png", "messageLight_right.png" } },
    { { "bg_center_left_press.png", "bg_center_right_nor.png" }, { "bg_center_left_press.png", "bg_center_right_nor.png" },
        { "bg_center_left_press.png", "bg_center_right_nor.png" }, { "bg_center_left_nor.png", "bg_center_right_press.png" } },
};

// Unknown types fall back to the contact look, the same choice as the default branches of
// currentFor and buttonsFor, so images, buttons and number stay in step.
int lookIndex(int type) { return type >= 0 && type <= 2 ? type : 0; }

}

CustomSegmentControl::CustomSegmentControl(Rect frame)
    : View(frame)
{
    observe();
}

CustomSegmentControl::CustomSegmentControl(Rect frame, std::vector<std::string> items, int type)
    : View(frame)
    , m_itemArray(std::move(items))
    , m_customSegmentType(type)
{
    observe();
    currentFor(type) = 0;
    auto& list = buttonsFor(type);
    const LookImages& look = kLooks[lookIndex(type)];
    // A button takes half the frame whatever the item count: in a frame 200 points wide the two
    // segments start at 0 and 100.
    const double w = frame.width() / 2;
    for (size_t i = 0; i < m_itemArray.size(); ++i) {
        auto button = make<Button>(Rect(double(i) * w, 0, w, frame.height()), ButtonType::Custom);
        button->setTag(int(i));
        // The tag is captured by value because the loop has moved on by the time of a tap.
        button->addTarget(this, ControlEvent::TouchUpInside, [this, tag = int(i)](Control&) { buttonClick(tag); });
        if (i < 2) {
            button->setImage(Image::named(look.createdNormal[i]), ControlState::Normal);
            button->setImage(Image::named(look.createdHighlighted[i]), ControlState::Highlighted);
        }
        addSubview(button);
        list.push_back(button);
    }
}

CustomSegmentControl::~CustomSegmentControl() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

// A control listens for all three looks, not just its own. The handlers hold a bare this, so the
// destructor has to remove them.
void CustomSegmentControl::observe()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, kContactNotification, [this](const platform::Notification& n) { notificationChange(CustomSegmentContact, n); });
    center.addObserver(this, kMessageNotification, [this](const platform::Notification& n) { notificationChange(CustomSegmentMessage, n); });
    center.addObserver(this, kCenterNotification, [this](const platform::Notification& n) { notificationChange(CustomSegmentCenter, n); });
}

int& CustomSegmentControl::currentFor(int type)
{
    switch (type) {
    case CustomSegmentMessage:
        return m_currentButtonTag_message;
    case CustomSegmentCenter:
        return m_currentButtonTag_center;
    default:
        return m_currentButtonTag_contact;
    }
}

std::vector<Ref<Button>>& CustomSegmentControl::buttonsFor(int type)
{
    switch (type) {
    case CustomSegmentMessage:
        return m_buttonArray_message;
    case CustomSegmentCenter:
        return m_buttonArray_center;
    default:
        return m_buttonArray_contact;
    }
}

// The casts let the const getters reuse the one type switch; nothing is written through them.
int CustomSegmentControl::currentSegment() const { return const_cast<CustomSegmentControl*>(this)->currentFor(m_customSegmentType); }

const std::vector<Ref<Button>>& CustomSegmentControl::buttons() const
{
    return const_cast<CustomSegmentControl*>(this)->buttonsFor(m_customSegmentType);
}

void CustomSegmentControl::buttonClick(int tag) { changeCustomStyleWithButtonTag(tag); }

void CustomSegmentControl::changeCustomStyleWithButtonTag(int tag)
{
    if (tag != 0 && tag != 1)
        return;
    // The question comes before the number changes, so a refused tap leaves both the number and
    // the images as they were.
    if (m_customSegmentType == CustomSegmentMessage) {
        if (!m_delegate || !m_delegate->answersCanClick() || !m_delegate->cliclButtonCanClick(*this, tag))
            return;
    }
    int& current = currentFor(m_customSegmentType);
    if (current == tag)
        return;
    // Stored before the delegate is told, so a delegate that reads currentSegment() gets the new
    // value. The images follow once its call returns.
    current = tag;
    if (m_delegate && m_delegate->answersClickButtonTag()) {
        m_delegate->CustomSegmentControl_clickButtonTag(*this, tag);
        changeButtonImage(tag);
    }
}

void CustomSegmentControl::changeButtonImage(int tag) { setImages(m_customSegmentType, tag); }

void CustomSegmentControl::setImages(int type, int tag)
{
    if (tag != 0 && tag != 1)
        return;
    const LookImages& look = kLooks[lookIndex(type)];
    const char* const* names = tag == 0 ? look.chosen0 : look.chosen1;
    auto& list = buttonsFor(type);
    // Both states get the same image, so after a switch a press alone changes nothing on screen.
    // For a look this control was not built with, the list is empty and the loop does nothing.
    for (size_t i = 0; i < 2 && i < list.size(); ++i) {
        list[i]->setImage(Image::named(names[i]), ControlState::Normal);
        list[i]->setImage(Image::named(names[i]), ControlState::Highlighted);
    }
}

// The type is the look of the notification, not of this control: a number for another look lands
// in that look's own field and finds no buttons to redraw. The object may be an int or an int64_t;
// other objects are ignored.
void CustomSegmentControl::notificationChange(int type, const platform::Notification& n)
{
    int segment = 0;
    if (const int* v = n.objectAs<int>())
        segment = *v;
    else if (const int64_t* w = n.objectAs<int64_t>())
        segment = int(*w);
    else
        return;
    currentFor(type) = segment;
    setImages(type, segment);
}

}
