// The pay-with-Zorbit confirm sheet.
#include "Classes/commerce/PerchaseWayViewActionSheet.h"

#include "platform/ui/Animator.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

#include <array>

namespace murrex {

using namespace platform::ui;

namespace {

// Builds the confirm sheet from a privilege key and carries the user's answer to the payment
// screen. The constructor looks the key up for the title, adds the buttons and lays out the tips
// and the picture. The sheet is its own button delegate: a click only sets a flag, and the
// dismissal that follows reads it and calls the outer delegate. Cancelling leaves the flag false,
// so nothing is reported.
struct Privilege {
    const char* key;
    const char* title;
    const char* picture;
};

// The size must match the entries: a spare one would have a null key, and comparing a std::string
// with a null pointer is undefined.
const std::array<Privilege, 5> kPrivileges { {
    { "vip", "VIP特权", "gift_1003.png" },
    { "red", "红钻特权", "gift_1000.png" },
    { "yellow", "黄钻特权", "gift_1002.png" },
    { "blue", "蓝钻特权", "gift_1001.png" },
    { "touchuan", "去电显真号", "gift_1007.png" },
} };

// Compares exactly, so "VIP" finds nothing and gives null; the callers turn that into an empty
// text.
const Privilege* privilegeOf(const std::string& key)
{
    for (const auto& privilege : kPrivileges)
        if (key == privilege.key)
            return &privilege;
    return nullptr;
}

}

std::string PerchaseWayViewActionSheet::getActionSheetTitle(const std::string& key)
{
    const Privilege* privilege = privilegeOf(key);
    return privilege ? privilege->title : "";
}

std::string PerchaseWayViewActionSheet::getActionSheetImage(const std::string& key)
{
    const Privilege* privilege = privilegeOf(key);
    return privilege ? privilege->picture : "";
}

PerchaseWayViewActionSheet::PerchaseWayViewActionSheet(const std::string& key, const std::string& tips)
    : ActionSheet(getActionSheetTitle(key), nullptr, "", "", std::vector<std::string> { "确定" })
    , m_key(key)
    , m_tips(tips)
{
    // Added after "确定", so that button keeps index 0, which the click handler takes as the yes.
    setCancelButtonIndex(addButton("取消"));
    setDelegate(this);
    loadCustomElement();
}

void PerchaseWayViewActionSheet::loadCustomElement()
{
    auto content = make<View>(Rect(12, 47, 297, 90));
    content->setBackgroundColor(Color::clear());
    if (!m_tips.empty()) {
        m_tipsLabel = make<Label>();
        m_tipsLabel->setNumberOfLines(0);
        m_tipsLabel->setLineBreakMode(LineBreakMode::WordWrap);
        m_tipsLabel->setFont(Font::systemFont(15));
        m_tipsLabel->setBackgroundColor(Color::clear());
        m_tipsLabel->setTextColor(Color::rgb(16, 109, 221));
        m_tipsLabel->setText(m_tips);
        // The tips get at most 170 x 90 beside the picture and are centred by height: a text 36
        // high starts at (90 - 36) / 2 = 27.
        Size size = m_tipsLabel->sizeThatFits({ 170, 90 });
        size.width = std::min(size.width, 170.0);
        size.height = std::min(size.height, 90.0);
        m_tipsLabel->setFrame(Rect(120, (90 - size.height) / 2, size.width, size.height));
        content->addSubview(m_tipsLabel);
    }
    auto line = make<ImageView>(Rect(0, 2, 297, 2));
    line->setImage(Image::named("giftLine.png"));
    content->addSubview(line);
    // Built for an unknown key too, just without an image, because willPresentActionSheet
    // dereferences it.
    m_imageView = make<ImageView>(Rect(20, 0, 90, 90));
    m_imageView->setBackgroundColor(Color::clear());
    // The picture shows at its own size: the gift pictures are smaller
    // than the room.
    m_imageView->setContentMode(ContentMode::Center);
    std::string picture = getActionSheetImage(m_key);
    if (!picture.empty())
        m_imageView->setImage(Image::named(picture));
    content->addSubview(m_imageView);
    setContentView(content);
}

void PerchaseWayViewActionSheet::actionSheetClickedButtonAtIndex(ActionSheet&, int index)
{
    if (index == 0)
        m_conformPerchase = true;
}

void PerchaseWayViewActionSheet::willPresentActionSheet(ActionSheet&)
{
    KeyPathAnimation pulse;
    pulse.keyPath = "transform.scale";
    pulse.from = 0.9;
    pulse.to = 1.0;
    pulse.duration = 0.25;
    pulse.autoreverses = true;
    pulse.repeatCount = 1;
    pulse.curve = AnimationCurve::EaseInOut;
    Animator::addAnimation(*m_imageView, pulse, "FrameScaleAnimation");
}

// Reports only now and not at the click, so the payment's waiting alert comes up after the sheet
// is gone. The index isn't needed: the flag already holds the answer.
void PerchaseWayViewActionSheet::actionSheetDidDismiss(ActionSheet&, int)
{
    if (m_conformPerchase && delegate_)
        delegate_->userDidConformPerchase();
}

}
