// The "+" panel's grid and icons.
#include "Classes/chat/input/MultiMediaContentView.h"
#include "Classes/chat/input/ChatInputHooks.h"
#include "Classes/widgets/NewFeatureMark.h"

#include "platform/ui/ImageView.h"

#include <cstdio>

namespace murrex {

using namespace platform::ui;

namespace {

// The platform's text form of a rectangle and back.
std::string rectText(Rect r)
{
    // %g drops trailing zeros, so a cell at 80, 95 of size 80 becomes "{{80, 95}, {80, 80}}". Four
    // such numbers with their punctuation fit well within the buffer.
    char buf[96];
    std::snprintf(buf, sizeof buf, "{{%g, %g}, {%g, %g}}", r.x(), r.y(), r.width(), r.height());
    return buf;
}

Rect rectFromText(const std::string& s)
{
    double x = 0, y = 0, w = 0, h = 0;
    // The pattern has to mirror the one in rectText(). Unless all four numbers are read, the
    // result is an empty rectangle and not a partly filled one.
    if (std::sscanf(s.c_str(), "{{%lf, %lf}, {%lf, %lf}}", &x, &y, &w, &h) != 4)
        return {};
    return { x, y, w, h };
}

const Color kGrey = Color::rgb(110, 110, 110);

}

// The 58-point button is centred in an 80-point icon (11 + 58 + 11), and the title starts right
// below it at 69. The title ends at 89, past the icon's own 80 points but short of the next grid
// row at 95.
MultiMediaContentIconView::MultiMediaContentIconView(Rect frame)
    : View(frame)
{
    m_button = make<Button>(Rect(11, 11, 58, 58));
    addSubview(m_button);
    m_title = make<Label>(Rect(0, 69, frame.width(), 20));
    m_title->setBackgroundColor(Color::clear());
    m_title->setTextColor(kGrey);
    m_title->setTextAlignment(TextAlignment::Center);
    m_title->setFont(Font(12));
    addSubview(m_title);
}

MultiMediaContentView::MultiMediaContentView(Rect frame, MultiMediaPanelOwner* containView, bool)
    : View(frame)
    , m_owner(containView)
{
    // The cells have to exist before the icons are made, because initMultiMediaView() ends by
    // placing the icons in them.
    initArray();
    initMultiMediaView();
}

void MultiMediaContentView::initArray()
{
    // Integer arithmetic gives two rows of four cells. For k = 5 the column is 1 and the row is 1,
    // so the cell starts at 80, 95.
    for (int k = 0; k < 8; ++k)
        m_cells.push_back(rectText(Rect(80 * (k % 4), 95 * (k / 4), 80, 80)));
}

// The frame given here holds only until resetSubViewsframe() moves the icon to the cell for its
// index. The tap handler is a member pointer called on this panel, so each icon shares the same
// wiring.
Ref<MultiMediaContentIconView> MultiMediaContentView::addIcon(int32_t index, const char* image, const char* imageHL, const char* title, void (MultiMediaContentView::*tap)())
{
    auto icon = make<MultiMediaContentIconView>(Rect(0, 0, 80, 80));
    icon->setImage_forState(Image::named(image), ControlState::Normal);
    icon->setImage_forState(Image::named(imageHL), ControlState::Highlighted);
    icon->setTitle(title);
    icon->setIndex(index);
    icon->iconButton()->addTarget(this, ControlEvent::TouchUpInside, [this, tap](Control&) { (this->*tap)(); });
    addSubview(icon);
    return icon;
}

void MultiMediaContentView::initMultiMediaView()
{
    // Added before the icons so that it lies behind them.
    m_background = make<View>(bounds());
    m_background->setBackgroundColor(Color::rgb(243, 244, 246, 0.96));
    m_background->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    addSubview(m_background);
    m_present = addIcon(1, "presentSelect.png", "presentSelectHL.png", "礼物", &MultiMediaContentView::presentIconViewClick);
    m_pickPicture = addIcon(2, "pictureSelect.png", "pictureSelectHL.png", "图片", &MultiMediaContentView::pickPictureIconViewClick);
    m_takePicture = addIcon(3, "takePicture.png", "takePictureHL.png", "拍摄", &MultiMediaContentView::takePictureIconViewClick);
    m_phone = addIcon(4, "phoneSelect.png", "phoneSelectHL.png", "语音电话", &MultiMediaContentView::phoneIconViewClick);
    m_video = addIcon(5, "videoSelect.png", "videoSelectHL.png", "视频电话", &MultiMediaContentView::videoIconViewClick);

    // The new-feature badge on the video icon until it was first used.
    const auto& hooks = chatInputHooks();
    // Without the hook the feature counts as unused, and the badge is shown.
    bool used = hooks.getDictValueForKey && hooks.getDictValueForKey(kVideoFeatureKey);
    if (!used) {
        auto view = makeNewBadge();
        view->setFrame(Rect(50, 0, view->frame().width(), view->frame().height()));
        view->setTag(kBadgeTag);
        m_video->addSubview(view);
    } else if (auto* old = m_video->viewWithTag(kBadgeTag)) {
        old->removeFromSuperview();
    }
    if (auto* badge = m_video->viewWithTag(kBadgeTag))
        badge->setHidden(frame().height() <= 105);
    resetSubViewsframe();
}

void MultiMediaContentView::resetSubViewsframe()
{
    for (auto* icon : { m_present.get(), m_pickPicture.get(), m_takePicture.get(), m_phone.get(), m_video.get() }) {
        // Index 1 maps to cell 0 and index 5 to cell 4, the start of the second row. An index of 0
        // or above 8 has no cell, and that icon keeps its present frame. Call this again after
        // changing an index.
        int32_t cell = icon->index() - 1;
        if (cell >= 0 && size_t(cell) < m_cells.size())
            icon->setFrame(rectFromText(m_cells[size_t(cell)]));
    }
    if (auto* badge = m_video->viewWithTag(kBadgeTag))
        badge->setHidden(frame().height() <= 105);
}

void MultiMediaContentView::presentIconViewClick()
{
    if (m_owner)
        m_owner->presentButtonClick();
}

void MultiMediaContentView::pickPictureIconViewClick()
{
    if (m_owner)
        m_owner->pickPictureClick();
}

void MultiMediaContentView::takePictureIconViewClick()
{
    if (m_owner)
        m_owner->takePictureClick();
}

void MultiMediaContentView::phoneIconViewClick()
{
    if (m_owner)
        m_owner->phoneButtonClick();
}

void MultiMediaContentView::videoIconViewClick()
{
    // The badge goes and the use is recorded before the owner hears of the tap, and even if there
    // is no owner. Panels built later read the same key and leave the badge out.
    if (auto* badge = m_video->viewWithTag(kBadgeTag))
        badge->removeFromSuperview();
    if (chatInputHooks().setDictValue)
        chatInputHooks().setDictValue(kVideoFeatureKey, true);
    if (m_owner)
        m_owner->videoButtonClick();
}

}
