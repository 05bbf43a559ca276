/*
 * Shows a ready-made content view on a stretched background as one table row, and the date row
 * that heads a section. The row does not build its content: the data object brings the view, and
 * setupInternalData places it, both when data is set and at each layout. The section, row and
 * message id kept in the cell name the message to the chat screen when it is deleted or its gift
 * is sent again, so they must be set again whenever the cell is reused. Touches and long presses
 * share two states, the background's highlight and the table's scrolling.
 */
#include "Classes/chat/messages/KXBubbleSystemTipTableViewCell.h"

#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/messages/KXBubbleTableViewCell.h"

#include "platform/foundation/Calendar.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Text.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewController.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace murrex {

using namespace platform::ui;

KXBubbleSystemTipTableViewCell::KXBubbleSystemTipTableViewCell(std::string reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    setSelectionStyle(TableViewCellSelectionStyle::None);
    setBackgroundColor(Color::clear());
    m_longPress = make<LongPressGestureRecognizer>([this](GestureRecognizer& r) { longPressed(r); });
    // With no movement allowed, a finger that starts to scroll within the half second does not
    // open the menu.
    m_longPress->setAllowableMovement(0);
    m_longPress->setMinimumPressDuration(0.5);
    m_longPress->setDelegate(this);
    addGestureRecognizer(m_longPress);
}

void KXBubbleSystemTipTableViewCell::setDataInternal(KXBubbleData::Ref data)
{
    _data = std::move(data);
    setupInternalData();
}

void KXBubbleSystemTipTableViewCell::setSectionAndRow(const IndexPath& path)
{
    section = uint64_t(path.section);
    row = uint64_t(path.row);
}

// Must agree with the frames set in setupInternalData. A view 40 high with insets of 5 and 5 gives
// a background of 50 and a row of 60; the last 10 are the gap to the next row.
double KXBubbleSystemTipTableViewCell::heightForBubble(const KXBubbleData& data)
{
    Rect f = data._view ? data._view->frame() : Rect {};
    return f.height() + data._insets.top + data._insets.bottom + 10;
}

void KXBubbleSystemTipTableViewCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    setupInternalData();
}

// May run any number of times: the background is made once, and the content view is merely placed
// again. Only the size of the content's frame is read, since its origin is overwritten here.
void KXBubbleSystemTipTableViewCell::setupInternalData()
{
    if (!_data || !_data->_view)
        return;
    if (!m_bubble) {
        m_bubble = make<Button>(ButtonType::Custom);
        // The background serves as a picture only. It takes no touches, so they reach the cell,
        // and it lies at index 0, behind the content.
        m_bubble->setUserInteractionEnabled(false);
        contentView()->insertSubview(m_bubble, 0);
    }
    Rect content = _data->_view->frame();
    const EdgeInsets in = _data->_insets;
    const double x = 24, y = 0;
    // A reused cell still holds the view of its former message, which has to go before the new one
    // is added.
    if (m_customView && m_customView.get() != _data->_view.get())
        m_customView->removeFromSuperview();
    m_customView = _data->_view;
    m_customView->setFrame({ x + in.left, y + in.top, content.width(), content.height() });
    contentView()->addSubview(m_customView);
    if (_data->_type == BubbleSidePeer || _data->_type == BubbleSideOwn) {
        Image image = Image::named("SystemTipsBKG.png");
        Size s = image.size();
        // The caps are half the picture, rounded down: a width of 41 gives 20, so only the middle
        // is stretched and the corners keep their shape.
        image = image.stretchable(std::floor(s.width / 2), std::floor(s.height / 2));
        m_bubble->setBackgroundImage(image, ControlState::Normal);
        m_bubble->setBackgroundImage(image, ControlState::Highlighted);
    }
    m_bubble->setFrame({ x, y, content.width() + in.left + in.right, content.height() + in.top + in.bottom });
}

// Climbs until a view's next responder is a controller. It gives null while the cell is in no view
// tree.
ViewController* KXBubbleSystemTipTableViewCell::viewController() const
{
    for (View* v = superview(); v; v = v->superview()) {
        if (auto* controller = dynamic_cast<ViewController*>(v->nextResponder()))
            return controller;
    }
    return nullptr;
}

// Chooses the screen by message type, and gives null for other types or an unset hook. Callers
// must test for null.
KXBubbleChatScreen* KXBubbleSystemTipTableViewCell::screenOfMessage() const
{
    if (!_data)
        return nullptr;
    const auto& hooks = bubbleHooks();
    if (_data->_msgType == "2")
        return hooks.talkView ? hooks.talkView() : nullptr;
    if (_data->_msgType == "1")
        return hooks.smsDetailView ? hooks.smsDetailView() : nullptr;
    return nullptr;
}

// Runs only inside a chat screen that reports itself as the talk view. The old message is named by
// its position and id first, and the new gift is sent after that.
void KXBubbleSystemTipTableViewCell::transferGiftObj(const Gift& gift)
{
    auto* talk = dynamic_cast<KXBubbleChatScreen*>(viewController());
    if (!talk || !talk->isTalkView() || !_data)
        return;
    talk->transferMessageBySection(section, row, _data->_msgID, "", false);
    talk->transferPresentWithGift(gift);
}

// Flips the highlight, so a second touch on the same bubble clears it.
void KXBubbleSystemTipTableViewCell::bubbleImageClick()
{
    if (m_bubble)
        m_bubble->setHighlighted(!m_bubble->isHighlighted());
}

void KXBubbleSystemTipTableViewCell::setBubbleImageNormal()
{
    if (m_bubble)
        m_bubble->setHighlighted(false);
}

void KXBubbleSystemTipTableViewCell::touchesBegan(const Touches& touches)
{
    // A long press turns scrolling off; the touch handlers turn it on again, so the table does not
    // depend on the gesture's end alone.
    if (KXBubbleChatScreen* screen = screenOfMessage())
        screen->setTableScrollEnabled(true);
    // Clears the highlight of the visible message bubbles. This works only while the cell is a
    // direct child of the table.
    if (auto* table = dynamic_cast<TableView*>(superview())) {
        for (TableViewCell* cell : table->visibleCells()) {
            if (auto* bubble = dynamic_cast<KXBubbleTableViewCell*>(cell))
                bubble->setBubbleImageNormal();
        }
    }
    if (!touches.empty() && m_bubble && m_bubble->frame().contains(touches.front()->locationIn(this)))
        bubbleImageClick();
}

void KXBubbleSystemTipTableViewCell::touchesMoved(const Touches&)
{
    if (KXBubbleChatScreen* screen = screenOfMessage())
        screen->setTableScrollEnabled(true);
}

void KXBubbleSystemTipTableViewCell::touchesEnded(const Touches&)
{
    if (KXBubbleChatScreen* screen = screenOfMessage())
        screen->setTableScrollEnabled(true);
}

void KXBubbleSystemTipTableViewCell::longPressed(GestureRecognizer& recognizer)
{
    KXBubbleChatScreen* screen = screenOfMessage();
    if (recognizer.state() == GestureState::Began) {
        // A press beside the bubble opens no menu and leaves scrolling alone.
        if (!m_bubble || !m_bubble->frame().contains(recognizer.locationIn(this))) {
            setBubbleImageNormal();
            return;
        }
        // Holds the table still under the finger until the press ends. Group tips get this too,
        // but no menu.
        if (screen)
            screen->setTableScrollEnabled(false);
        if (_data && _data->_mediaType != BubbleMediaType::GroupTip)
            showMenu();
    } else if (recognizer.state() == GestureState::Ended) {
        if (screen)
            screen->setTableScrollEnabled(true);
    }
}

void KXBubbleSystemTipTableViewCell::showMenu()
{
    // The menu acts through the first responder, so without that role it is not shown and the
    // bubble is not highlighted.
    if (!becomeFirstResponder())
        return;
    if (m_bubble)
        m_bubble->setHighlighted(true);
    auto& menu = MenuController::shared();
    menu.setMenuVisible(false);
    menu.setMenuItems({ { "复制", kBubbleMenuCopy }, { "删除", kBubbleMenuDelete }, { "取消", kBubbleMenuCancel }, { "重发", kBubbleMenuResend } });
    Rect target;
    if (auto* table = dynamic_cast<TableView*>(superview()); table && m_bubble) {
        // Brings the top of the visible table area into the cell's coordinates. With the table
        // scrolled to 300, a cell at 200 gets 100, so the menu points at the part still in view; a
        // cell at 400 gets -100 and uses 0, its own top.
        Point top = table->convertPoint(table->contentOffset(), this);
        target = Rect { m_bubble->bounds().width() / 2, top.y > 5 ? top.y : 0, 0, 0 };
    }
    menu.setTargetRect(target, m_bubble.get());
    menu.setMenuVisible(true, true);
}

// Of the items set in showMenu only delete is accepted, and performAction acts on that one alone.
// Another item needs a change in both.
bool KXBubbleSystemTipTableViewCell::canPerformAction(const std::string& action) const
{
    return action == kBubbleMenuDelete;
}

void KXBubbleSystemTipTableViewCell::performAction(const std::string& action)
{
    if (action != kBubbleMenuDelete || !_data)
        return;
    setBubbleImageNormal();
    // Group rows delete through the group chat as bubble rows do.
    const auto& hooks = bubbleHooks();
    // Type "4" also goes to the talk view here, which screenOfMessage does not do, so that
    // function cannot replace this choice.
    KXBubbleChatScreen* screen = nullptr;
    if (_data->_msgType == "2" || _data->_msgType == "4")
        screen = hooks.talkView ? hooks.talkView() : nullptr;
    else if (_data->_msgType == "1")
        screen = hooks.smsDetailView ? hooks.smsDetailView() : nullptr;
    if (screen)
        screen->deleteCellBySection(section, row, _data->_msgID);
}

KXBubbleHeaderTableViewCell::KXBubbleHeaderTableViewCell(std::string reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    setBackgroundColor(Color::clear());
}

// `date` is in seconds. The table starts with Sunday and weekdays count from 1, so the index is
// shifted: 1 gives (1 + 6) % 7 = 0, Sunday, and 7 gives 6, Saturday.
std::string KXBubbleHeaderTableViewCell::getSectionTitleByDate(int64_t date)
{
    static const char* const weekdays[] = { "星期天", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六" };
    auto local = platform::dateComponents(platform::WallTime(std::chrono::seconds(date)));
    char text[64];
    std::snprintf(text, sizeof text, "%04d年%02d月%02d日 %s", local.year, local.month, local.day,
        weekdays[(local.weekday + 6) % 7]);
    return text;
}

void KXBubbleHeaderTableViewCell::setDate(int64_t date, uint64_t section)
{
    (void)section;
    std::string title = getSectionTitleByDate(date);
    // The 10 is room around the text. On a screen 320 wide a title of 90 gives a width of 100 and
    // a left edge of 110.
    double width = text::measure(title, Font::systemFont(12)).width + 10;
    double x = (Screen::main().bounds().width() - width) / 2;
    Rect frame { x, 3, width, 22 };
    // A reused header keeps its two views and gets only a new text and new frames; building them
    // again would stack a second label over the first.
    if (m_label) {
        m_label->setText(title);
        m_labelBg->setFrame(frame);
        m_label->setFrame({ 0, 0, width, 22 });
        return;
    }
    setSelectionStyle(TableViewCellSelectionStyle::None);
    m_labelBg = make<ImageView>(frame);
    m_label = make<Label>(Rect { 0, 0, width, 22 });
    m_label->setFont(Font::systemFont(12));
    m_label->setTextAlignment(TextAlignment::Center);
    m_label->setTextColor(bubbleStatusTextColor());
    m_label->setBackgroundColor(Color::clear());
    m_label->setText(title);
    // The label lies inside the background view, so its frame starts at 0, 0 and moves with the
    // background.
    m_labelBg->addSubview(m_label);
    contentView()->addSubview(m_labelBg);
    setBackgroundView(nullptr);
    setBackgroundColor(Color::clear());
}

// A touch on a date row also clears the highlighted bubbles, then goes on to the base class for
// its usual handling.
void KXBubbleHeaderTableViewCell::touchesBegan(const Touches& touches)
{
    if (auto* table = dynamic_cast<TableView*>(superview())) {
        for (TableViewCell* cell : table->visibleCells()) {
            if (auto* bubble = dynamic_cast<KXBubbleTableViewCell*>(cell))
                bubble->setBubbleImageNormal();
        }
    }
    TableViewCell::touchesBegan(touches);
}

}
