/*
 * Builds one chat row and turns touches on it into calls on the chat screen. Data enters through
 * setDataInternal, which builds at once, or through set_data, which waits for layoutSubviews; both
 * reach setupInternalData, where the bubble gets its frame before the unread icon and the status
 * label are placed from it. Playing, picture viewing, deleting and resending are left to the
 * screen that chatScreen finds. Apart from the bubble, the content view and the row's long press,
 * the views are recreated on a pass, so changes made to them directly last until the next layout.
 */
#include "Classes/chat/messages/KXBubbleTableViewCell.h"

#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/messages/KXBubbleAudioView.h"
#include "Classes/chat/messages/KXBubblePresentView.h"
#include "Classes/root/LocalNotification.h"
#include "Classes/webapi/PhoneNumber.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Log.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewController.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace murrex {

using namespace platform::ui;

namespace {

// The caps sit at the middle of the image, so the corners keep their shape while the centre
// stretches. extraTop moves the stretched line down: a 45 by 41 image with extraTop 7 gets caps of
// 22 and 27.
Image stretchedBubble(const char* name, double extraTop)
{
    Image image = Image::named(name);
    Size s = image.size();
    return image.stretchable(std::floor(s.width / 2), std::floor(s.height / 2) + extraTop);
}

}

Color bubbleStatusTextColor() { return Color::rgb(75, 95, 104); }

// The tick is taken as whole seconds. Hour and minute are padded to two digits, so five past nine
// gives "09:05"; the day is not part of the text.
std::string bubbleTimeText(int64_t tick)
{
    auto local = platform::dateComponents(platform::WallTime(std::chrono::seconds(tick)));
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", local.hour, local.minute);
    return text;
}

KXBubbleTableViewCell::KXBubbleTableViewCell(std::string reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    // The row shows presses by highlighting its bubble, so the table's own selection look is
    // turned off.
    setSelectionStyle(TableViewCellSelectionStyle::None);
    setBackgroundColor(Color::clear());
}

// Builds the bubble at once but neither the long press nor the percent overlay; those come with
// layoutSubviews, and until then setAnimationAndPercent has nothing to show.
void KXBubbleTableViewCell::setDataInternal(KXBubbleData::Ref data)
{
    _data = std::move(data);
    setupInternalData();
}

void KXBubbleTableViewCell::setSectionAndRow(const IndexPath& path)
{
    section = uint64_t(path.section);
    row = uint64_t(path.row);
}

// The taller of bubble and avatar counts, plus 12 below. Content 20 high with insets of 8 and 8
// makes 36: with an avatar the row is 38 + 12 = 50, and for kind "4", whose avatar carries a 12
// high nickname, 50 + 12 = 62. The content view must have its final size before this is asked.
double KXBubbleTableViewCell::heightForBubble(const KXBubbleData& data, bool showAvatar)
{
    Rect f = data._view ? data._view->frame() : Rect {};
    double bubble = f.height() + data._insets.top + data._insets.bottom;
    double avatar = showAvatar ? (data._msgType == "4" ? 38 + 12 : 38) : 0;
    return std::max(bubble, avatar) + 12;
}

// The nearest view controller above the row decides. If it is not a chat screen the result is null
// and the hooks are not tried, so callers have to check for null.
KXBubbleChatScreen* KXBubbleTableViewCell::chatScreen() const
{
    for (View* v = superview(); v; v = v->superview()) {
        if (auto* controller = dynamic_cast<ViewController*>(v->nextResponder()))
            return dynamic_cast<KXBubbleChatScreen*>(controller);
    }
    // Rows shown outside a screen reach the live chat screen of their kind.
    if (!_data)
        return nullptr;
    // Kind "1" goes to the SMS screen and every other kind to the talk screen; a hook that is not
    // set gives null.
    const auto& hooks = bubbleHooks();
    if (_data->_msgType == "1")
        return hooks.smsDetailView ? hooks.smsDetailView() : nullptr;
    return hooks.talkView ? hooks.talkView() : nullptr;
}

// The order matters: setupInternalData has to place the bubble before rebuildOverlay centres the
// percent view on it.
void KXBubbleTableViewCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    setupInternalData();
    // One long press for the row.
    if (!m_longPress) {
        // Made once, since layout runs many times on the same row and a second recognizer would
        // answer the same press again.
        m_longPress = make<LongPressGestureRecognizer>([this](GestureRecognizer& r) { longPressed(r); });
        // With no movement allowed, a finger that drifts before the half second is over fails the
        // press, which leaves the drag to scrolling.
        m_longPress->setAllowableMovement(0);
        m_longPress->setMinimumPressDuration(0.5);
        m_longPress->setDelegate(this);
        addGestureRecognizer(m_longPress);
    }
    rebuildOverlay();
    setBackgroundColor(Color::clear());
}

// The overlay starts hidden and without a number, so a layout during an upload clears the
// percentage until the next setAnimationAndPercent. It is added last, to lie above the bubble.
void KXBubbleTableViewCell::rebuildOverlay()
{
    if (m_percentView)
        m_percentView->removeFromSuperview();
    m_percentView = make<View>(Rect { 0, 0, 60, 50 });
    m_percentView->setBackgroundColor(Color::clear());
    if (m_bubble)
        m_percentView->setCenter(m_bubble->center());
    m_percentLabel = make<Label>(Rect { 0, 25, 60, 20 });
    m_percentLabel->setTextColor(Color::whiteColor());
    m_percentLabel->setTextAlignment(TextAlignment::Center);
    m_percentLabel->setBackgroundColor(Color::clear());
    m_percentLabel->setFont(Font::systemFont(12));
    m_indicator = make<ActivityIndicatorView>(ActivityIndicatorView::Style::White);
    m_indicator->setFrame({ 15, 0, 30, 30 });
    m_indicator->startAnimating();
    m_percentView->addSubview(m_indicator);
    m_percentView->addSubview(m_percentLabel);
    m_percentView->setHidden(true);
    addSubview(m_percentView);
}

// Without data or a content view the row is left as it was. The method runs on every layout, so
// each step must either replace its old view or reuse it.
void KXBubbleTableViewCell::setupInternalData()
{
    if (!_data || !_data->_view)
        return;
    const double W = bounds().width();
    Rect content = _data->_view->frame();
    const double w = content.width(), h = content.height();
    const EdgeInsets in = _data->_insets;
    const int32_t side = _data->_type;

    if (!m_bubble) {
        m_bubble = make<Button>(ButtonType::Custom);
        // The button serves as a picture with a highlighted state. With interaction off, touches
        // reach the row's own handlers, which test the bubble's frame themselves.
        m_bubble->setUserInteractionEnabled(false);
        contentView()->insertSubview(m_bubble, 0);
    }
    // Peer bubbles start at the left edge, own ones end at the right. In a row 320 wide, own
    // content of 100 with side insets 15 and 10 starts at 320 - 100 - 25 = 195; with an avatar
    // that becomes 148, and the bubble ends at 273, where the avatar begins.
    double x = side == BubbleSidePeer ? 0 : W - w - in.left - in.right;
    const double y = 0;
    if (_showAvatar) {
        buildAvatar();
        // 47 is the avatar's 38 plus its margin of 9 from the edge.
        x += side == BubbleSidePeer ? 47 : -47;
    } else if (_data->_msgType == "2" || _data->_msgType == "1") {
        x += side == BubbleSidePeer ? 9 : -9;
    }

    // A reused row still holds the previous message's view, which would show together with the new
    // one. When the view is the same it stays in place.
    if (m_customView && m_customView.get() != _data->_view.get())
        m_customView->removeFromSuperview();
    m_customView = _data->_view;
    // The view belongs to the data and only its origin changes here. Its size is written back as
    // read, so repeated layouts and heightForBubble keep seeing the same measures.
    m_customView->setFrame({ x + in.left, y + in.top, w, h });
    contentView()->addSubview(m_customView);

    if (side == BubbleSidePeer) {
        m_bubble->setBackgroundImage(stretchedBubble("bubble_buddy_N.png", 7), ControlState::Normal);
        m_bubble->setBackgroundImage(stretchedBubble("bubblePressed_someElse.png", 7), ControlState::Highlighted);
    } else {
        m_bubble->setBackgroundImage(stretchedBubble("bubble_self_N.png", 7), ControlState::Normal);
        m_bubble->setBackgroundImage(stretchedBubble("bubblePressed_mine.png", 7), ControlState::Highlighted);
    }
    Rect bubble { x, y, w + in.left + in.right, h + in.top + in.bottom };
    m_bubble->setFrame(bubble);

    addAudioUnreadIconByBubbleImageFrame(bubble);
    // A tick of 0 makes statusText fall back to the message's own time.
    addStatusLabel(_data->_status, side, 0);
}

void KXBubbleTableViewCell::buildAvatar()
{
    // Removed before the kind is known, so that a row reused from a group message does not keep
    // the old name.
    if (m_nickname) {
        m_nickname->removeFromSuperview();
        m_nickname = nullptr;
    }
    if (m_avatar)
        m_avatar->removeFromSuperview();
    m_avatar = make<Button>(ButtonType::Custom);
    m_avatar->setFrame({ 0, 0, 38, 38 });
    // The picture is chosen in steps: the message's own, then for own messages the one from the
    // hook, then the default head. The tip label is added only when an own message reaches the
    // default, and its member is cleared first so that _avatarTipLabel gives null otherwise.
    Image image = _data->_avatar;
    if (image.isNull() && bubbleHooks().ownHeadImage && _data->_type == BubbleSideOwn)
        image = bubbleHooks().ownHeadImage();
    m_avatarTip = nullptr;
    if (image.isNull() && _data->_type == BubbleSideOwn) {
        image = Image::named("head_murrex_normal");
        m_avatarTip = make<Label>(Rect { 0, 38 - 10, 38, 10 });
        m_avatarTip->setText("求真像");
        m_avatarTip->setFont(Font::systemFont(8));
        m_avatarTip->setTextAlignment(TextAlignment::Center);
        m_avatarTip->setBackgroundColor(Color::clear());
        m_avatar->addSubview(m_avatarTip);
    }
    // A peer whose head has not come (yet) shows the default head, not an
    // empty frame.
    if (image.isNull())
        image = Image::named("head_murrex_normal");
    m_avatar->setBackgroundImage(image, ControlState::Normal);
    m_avatar->setBackgroundImage(image, ControlState::Highlighted);
    m_avatar->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { avatarImageClick(); });
    auto press = make<LongPressGestureRecognizer>([this](GestureRecognizer&) { avatarImageLongPress(); });
    press->setMinimumPressDuration(0.5);
    m_avatar->addGestureRecognizer(press);
    m_avatar->setCornerRadius(4);
    m_avatar->setClipsToBounds(true);
    m_avatar->setBorderWidth(1);
    m_avatar->setBorderColor(Color::rgb(0, 0, 0, 0.2));
    const double W = bounds().width();
    m_avatar->setFrame(_data->_type == BubbleSidePeer ? Rect { 9, 0, 38, 38 } : Rect { W - 47, 0, 38, 38 });
    addSubview(m_avatar);
    if (_data->_msgType == "4") {
        Rect a = m_avatar->frame();
        // 58 is the avatar's 38 plus 10 on both sides, which centres the name under the picture.
        // The height of 12 is the same 12 that heightForBubble adds for this kind.
        m_nickname = make<Label>(Rect { a.x() - 10, a.y() + 38, 58, 12 });
        m_nickname->setBackgroundColor(Color::clear());
        m_nickname->setTextColor(bubbleStatusTextColor());
        m_nickname->setTextAlignment(TextAlignment::Center);
        m_nickname->setFont(Font::boldSystemFont(10));
        m_nickname->setText(_data->_nickName);
        addSubview(m_nickname);
    }
}

// The icon stands 5 to the right of the bubble. It shows for a peer's message that is voice or has
// a positive show time, as long as the status is neither 4 nor 7; a peer's voice message with
// status 3 shows it, the same message with status 4 does not.
void KXBubbleTableViewCell::addAudioUnreadIconByBubbleImageFrame(Rect bubble)
{
    if (m_unread)
        m_unread->removeFromSuperview();
    m_unread = make<ImageView>(Image::named("audioUnreadIcon.png"));
    Size s = m_unread->image().size();
    m_unread->setFrame({ bubble.x() + bubble.width() + 5, bubble.y(), s.width, s.height });
    const bool voice = _data->_mediaType == BubbleMediaType::Voice;
    const bool traceless = std::atoi(_data->_messageShowTimeLength.c_str()) > 0;
    const bool unread = _data->_status != 4 && _data->_status != 7;
    m_unread->setHidden(!(_data->_type == BubbleSidePeer && (voice || traceless) && unread));
    contentView()->addSubview(m_unread);
}

// A tick of 0 means the fallback is used. A talk message of 14:05 with status 4 reads "已读 14:05"
// on the own side and "14:05" on the peer's. SMS shows a time for status 0 and 3 alone, and
// combinations not listed give an empty text.
std::string KXBubbleTableViewCell::statusText(int64_t msgType, int64_t status, int32_t side, int64_t tick, int64_t fallbackTick)
{
    const std::string time = bubbleTimeText(tick == 0 ? fallbackTick : tick);
    if (msgType == TalkMsgTypeSMS) {
        return status == 0 || status == 3 ? time : std::string {};
    }
    if (msgType != TalkMsgTypeTalk && msgType != TalkMsgTypeCluster)
        return {};
    switch (status) {
    case 0:
    case 2:
    case 3:
    case 7:
        return time;
    case 4:
        return side == BubbleSideOwn ? "已读 " + time : time;
    case 5:
        return "发送失败";
    default:
        return {};
    }
}

// Creates and places the label and the failure button, then lets setStatusLabel fill them and
// decide which one is seen. The bubble must already have its frame.
void KXBubbleTableViewCell::addStatusLabel(int64_t status, int32_t type, int64_t tick)
{
    if (m_status)
        m_status->removeFromSuperview();
    if (m_failedIcon)
        m_failedIcon->removeFromSuperview();
    m_status = make<Label>(Rect { 0, 0, 80, 40 });
    m_status->setBackgroundColor(Color::clear());
    m_status->setFont(Font::systemFont(12));
    m_failedIcon = make<Button>(ButtonType::Custom);
    // The button is far larger than the 4 by 15 mark inside it, which gives the finger a 60 by 40
    // area to hit.
    m_failedIcon->setFrame({ 0, 0, 60, 40 });
    m_failedIcon->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { msgSendFailedIconClick(); });
    auto mark = make<ImageView>(Rect { 0, 0, 4, 15 });
    mark->setImage(Image::named("msgSendFailed.png"));
    mark->setCenter({ 30 + 15, 20 });
    m_failedIcon->addSubview(mark);

    Rect b = m_bubble ? m_bubble->frame() : Rect {};
    // The bubble's top is at 0, so half its height is its vertical centre in the row.
    const double cy = b.height() / 2;
    if (type == BubbleSideOwn) {
        m_status->setTextAlignment(TextAlignment::Right);
        // Leaves a gap of 2 beside the bubble: for a bubble starting at 148 the centre is 106, and
        // the 80 wide label runs from 66 to 146.
        m_status->setCenter({ b.x() - 80 / 2.0 - 2, cy });
        m_failedIcon->setCenter({ b.x() - 60 / 2.0, cy });
    } else {
        m_status->setTextAlignment(TextAlignment::Left);
        m_status->setCenter({ b.x() + b.width() + 80 / 2.0 + 2, cy });
        m_failedIcon->setHidden(true);
    }
    contentView()->addSubview(m_status);
    contentView()->addSubview(m_failedIcon);
    setStatusLabel(status, type, tick);
}

// Changes the views but not _data. The next layout fills the label again from _data->_status, so a
// caller who wants the new status to last must store it there too.
void KXBubbleTableViewCell::setStatusLabel(int64_t status, int32_t type, int64_t tick)
{
    if (!_data || !m_status)
        return;
    int64_t msgType = std::atoll(_data->_msgType.c_str());
    m_status->setText(statusText(msgType, status, type, tick, std::atoll(_data->_tick.c_str())));
    m_status->setTextColor(bubbleStatusTextColor());
    if (msgType == 1 || msgType == 2 || msgType == 4) {
        // For these kinds, icon and text exclude each other: an own failed message shows the icon
        // in place of the label.
        const bool failedOwn = status == 5 && type == BubbleSideOwn;
        m_failedIcon->setHidden(!failedOwn);
        m_status->setHidden(failedOwn);
    }
}

// Does nothing before the first layout. The label is created together with the view, so the one
// check covers both.
void KXBubbleTableViewCell::setAnimationAndPercent(int32_t percent)
{
    if (!m_percentView)
        return;
    m_percentView->setHidden(false);
    m_percentLabel->setText(std::to_string(percent) + "%");
}

void KXBubbleTableViewCell::stopAnimation()
{
    if (m_percentView)
        m_percentView->setHidden(true);
}

// Only voice content is a KXBubbleAudioView; for other content, or none, the cast gives null and
// the call has no effect.
void KXBubbleTableViewCell::startAudioPlayAnimation()
{
    if (auto* audio = dynamic_cast<KXBubbleAudioView*>(m_customView.get()))
        audio->startAnimation();
}

void KXBubbleTableViewCell::stopAudioPlayAnimation()
{
    if (auto* audio = dynamic_cast<KXBubbleAudioView*>(m_customView.get()))
        audio->stopAnimation();
}

void KXBubbleTableViewCell::SetAudioUnreadIconHide()
{
    if (m_unread)
        m_unread->setHidden(true);
}

void KXBubbleTableViewCell::setBubbleImageNormal()
{
    if (m_bubble)
        m_bubble->setHighlighted(false);
}

// Stops the animation unless the talk screen is playing this very message, so refreshing a row
// does not silence the look of a running playback.
void KXBubbleTableViewCell::setBubbleAudioNormal()
{
    auto* audio = dynamic_cast<KXBubbleAudioView*>(m_customView.get());
    if (!audio || !_data)
        return;
    KXBubbleChatScreen* talk = bubbleHooks().talkView ? bubbleHooks().talkView() : nullptr;
    if (talk && talk->playerIsPlaying() && talk->playerMsgID() == _data->_msgID)
        return;
    audio->stopAnimation();
}

void KXBubbleTableViewCell::setBubbleWuhenTimeLength(int32_t seconds)
{
    if (auto* present = dynamic_cast<KXBubblePresentView*>(m_customView.get()))
        present->setWuhenTimeLength(seconds);
}

// Works as a switch. With message 7 playing, a call for 7 stops it; a call for 9 stops 7, calms
// the row of 7 and starts 9. If 7 is the player's message but not running, it is started again.
void KXBubbleTableViewCell::playAudioByMsgId(uint64_t msgID)
{
    if (!dynamic_cast<KXBubbleAudioView*>(m_customView.get()) || !_data)
        return;
    KXBubbleChatScreen* screen = chatScreen();
    if (!screen)
        return;
    if (screen->playerMsgID() == msgID) {
        if (screen->playerIsPlaying()) {
            screen->stopPlayer();
            stopAudioPlayAnimation();
            return;
        }
    } else if (screen->playerIsPlaying()) {
        // Read before the stop, because the player need not remember its message afterwards.
        uint64_t playing = screen->playerMsgID();
        screen->stopPlayer();
        // The other message may have no bubble row at the moment; the cast then gives null and
        // there is no animation to stop.
        if (auto* other = dynamic_cast<KXBubbleTableViewCell*>(screen->GetTableViewCellByMsgID(playing)))
            other->stopAudioPlayAnimation();
    }
    screen->playAudioWithFilePath(_data->_message, msgID);
}

// touchesEnded takes this entry on screens that are not talk views; the playing rules are the
// same.
void KXBubbleTableViewCell::playAudioByMsgId_SMS(uint64_t msgID) { playAudioByMsgId(msgID); }

// The order of the tests decides. Failure comes first, so an own failed picture offers cancel and
// resend, not delete, and a peer's message with status 5 offers nothing. A text with show time
// "10" can be deleted but not copied.
std::vector<std::string> KXBubbleTableViewCell::menuOffer(int64_t status, int32_t side, const std::string& mediaType, const std::string& showTime)
{
    if (status == 5)
        return side == BubbleSideOwn ? std::vector<std::string> { "取消", "重发" } : std::vector<std::string> {};
    if (mediaType == BubbleMediaType::Picture || mediaType == BubbleMediaType::Voice)
        return { "删除" };
    if (std::atoi(showTime.c_str()) > 0)
        return { "删除" };
    return { "复制", "删除" };
}

// Installs the four items whatever the message is; canPerformAction then filters them for this
// row, which is why the row must become first responder first.
void KXBubbleTableViewCell::showMenu()
{
    if (!becomeFirstResponder())
        return;
    if (m_bubble)
        m_bubble->setHighlighted(true);
    auto& menu = MenuController::shared();
    menu.setMenuVisible(false);
    menu.setMenuItems({ { "复制", kBubbleMenuCopy }, { "删除", kBubbleMenuDelete }, { "取消", kBubbleMenuCancel }, { "重发", kBubbleMenuResend } });
    Rect target;
    if (auto* table = dynamic_cast<TableView*>(superview()); table && m_bubble) {
        // Turns the top of the visible area into the row's coordinates. For a row starting at 500
        // in a table scrolled to 560 this gives 60, and the menu points there; for a row fully in
        // view the value is not positive and the menu points at the bubble's top.
        Point top = table->convertPoint(table->contentOffset(), this);
        // The bubble's top scrolled out of sight: point at its first visible line.
        target = Rect { m_bubble->bounds().width() / 2, top.y > 5 ? top.y : 0, 0, 0 };
    }
    menu.setTargetRect(target, m_bubble.get());
    menu.setMenuVisible(true, true);
}

bool KXBubbleTableViewCell::canPerformAction(const std::string& action) const
{
    if (!_data)
        return false;
    // These titles are compared with the ones menuOffer returns, so the wording must match exactly
    // there and in showMenu, or an item disappears from the menu.
    static const std::pair<const char*, const char*> titles[] = {
        { kBubbleMenuCopy, "复制" }, { kBubbleMenuDelete, "删除" }, { kBubbleMenuCancel, "取消" }, { kBubbleMenuResend, "重发" },
    };
    for (const auto& [name, title] : titles) {
        if (action == name) {
            auto offer = menuOffer(_data->_status, _data->_type, _data->_mediaType, _data->_messageShowTimeLength);
            return std::find(offer.begin(), offer.end(), title) != offer.end();
        }
    }
    // Actions other than the four are refused, which keeps standard edit items out of the menu.
    return false;
}

void KXBubbleTableViewCell::performAction(const std::string& action)
{
    if (!_data)
        return;
    // Runs for whichever action was picked. Cancel has no branch below, so clearing the highlight
    // is its whole effect.
    setBubbleImageNormal();
    KXBubbleChatScreen* screen = chatScreen();
    KXBubbleData& d = *_data;
    if (action == kBubbleMenuCopy) {
        // A copy, so that whatever is done to the text for a service number leaves the stored
        // message as it is.
        std::string text = d._message;
        if (isServiceShortNumber(d._fromName))
            LocalNotification::getMishuNewMessage(text);
        Pasteboard::general().setString(text);
    } else if (action == kBubbleMenuDelete) {
        if (!screen)
            return;
        // Voice and picture messages have media to delete as well; that goes first, while the
        // record that names it still stands.
        if (d._mediaType == BubbleMediaType::Voice)
            screen->deleteAudioByMessage(d._message, d._type == BubbleSideOwn);
        else if (d._mediaType == BubbleMediaType::Picture)
            screen->deletePictureByMessage(d._message, d._type == BubbleSideOwn);
        screen->deleteCellBySection(section, row, d._msgID);
    } else if (action == kBubbleMenuResend) {
        // Checked again because the status can change while the menu is open; a message that no
        // longer has status 5 must not be sent twice.
        if (!screen || d._type != BubbleSideOwn || d._status != 5)
            return;
        // The body is copied first: the next step removes the failed record.
        const std::string body = d._message;
        // Text is handled by a single call with true as its last argument. Voice and pictures pass
        // false, and a second call then sends the media.
        if (d._mediaType == BubbleMediaType::Text) {
            screen->transferMessageBySection(section, row, d._msgID, body, true);
        } else if (d._mediaType == BubbleMediaType::Voice) {
            screen->transferMessageBySection(section, row, d._msgID, body, false);
            screen->transferAudioMessage(body);
        } else if (d._mediaType == BubbleMediaType::Picture) {
            screen->transferMessageBySection(section, row, d._msgID, body, false);
            screen->transferPictureMessage(body);
        }
    }
}

// Own messages with a show time do not count, so a long press on them opens the edit menu.
bool KXBubbleTableViewCell::isPeerTraceless() const
{
    return _data && _data->_type == BubbleSidePeer && std::atoi(_data->_messageShowTimeLength.c_str()) > 0;
}

void KXBubbleTableViewCell::setScrollEnabled(bool on)
{
    if (KXBubbleChatScreen* screen = chatScreen())
        screen->setTableScrollEnabled(on);
}

// Rows outside the view are not reached. Works only while the row sits directly in the table.
void KXBubbleTableViewCell::unhighlightVisibleRows()
{
    auto* table = dynamic_cast<TableView*>(superview());
    if (!table)
        return;
    for (TableViewCell* cell : table->visibleCells()) {
        if (auto* bubble = dynamic_cast<KXBubbleTableViewCell*>(cell))
            bubble->setBubbleImageNormal();
    }
}

// Flips the state, so it relies on its callers' order: touchesBegan clears the visible rows and
// then flips this one on, and touchesEnded flips it off.
void KXBubbleTableViewCell::bubbleImageClick()
{
    if (m_bubble)
        m_bubble->setHighlighted(!m_bubble->isHighlighted());
}

void KXBubbleTableViewCell::touchesBegan(const Touches& touches)
{
    // A long press switches scrolling off, and its Cancelled branch does not switch it on again,
    // so the touch handlers do.
    setScrollEnabled(true);
    unhighlightVisibleRows();
    if (!touches.empty() && m_bubble && m_bubble->frame().contains(touches.front()->locationIn(this)))
        bubbleImageClick();
}

void KXBubbleTableViewCell::touchesMoved(const Touches& touches)
{
    (void)touches;
    setScrollEnabled(true);
}

void KXBubbleTableViewCell::touchesEnded(const Touches& touches)
{
    setScrollEnabled(true);
    if (touches.empty() || !m_bubble || !_data || !m_bubble->frame().contains(touches.front()->locationIn(this)))
        return;
    bubbleImageClick();
    if (std::atoi(_data->_messageShowTimeLength.c_str()) > 0)
        return; // traceless messages open only while held
    KXBubbleChatScreen* screen = chatScreen();
    if (!screen)
        return;
    // Pictures and voice react to a tap; for other media it ends with the highlight going off.
    if (_data->_mediaType == BubbleMediaType::Picture) {
        screen->endEditing();
        screen->scanTalkPictures(_data->_msgID);
    } else if (_data->_mediaType == BubbleMediaType::Voice) {
        if (screen->isTalkView())
            playAudioByMsgId(_data->_msgID);
        else
            playAudioByMsgId_SMS(_data->_msgID);
    }
}

// Began opens either the traceless viewer or the edit menu. The viewer lives as long as the finger
// is down and is closed by Ended or Cancelled, while the menu stays after the finger lifts.
void KXBubbleTableViewCell::longPressed(GestureRecognizer& recognizer)
{
    KXBubbleChatScreen* screen = chatScreen();
    switch (recognizer.state()) {
    case GestureState::Began: {
        Point p = recognizer.locationIn(this);
        if (!m_bubble || !m_bubble->frame().contains(p)) {
            setBubbleImageNormal();
            return;
        }
        // Keeps the table still under the held finger. A press outside the bubble has already
        // returned, so it leaves scrolling alone.
        if (screen)
            screen->setTableScrollEnabled(false);
        if (isPeerTraceless()) {
            if (screen && screen->isTalkView()) {
                screen->endEditing();
                screen->clickWuHenBubble(*_data);
            }
        } else {
            showMenu();
        }
        break;
    }
    case GestureState::Ended:
        if (isPeerTraceless() && screen && screen->isTalkView())
            screen->closeTracelessViewer();
        setScrollEnabled(true);
        break;
    case GestureState::Cancelled:
        setBubbleImageNormal();
        // Unlike Ended, this closes the viewer without asking whether the message is traceless.
        if (screen && screen->isTalkView())
            screen->closeTracelessViewer();
        break;
    default:
        break;
    }
}

// Asks the talk hook directly instead of chatScreen, so without a live talk screen a tap on the
// avatar does nothing.
void KXBubbleTableViewCell::avatarImageClick()
{
    KXBubbleChatScreen* talk = bubbleHooks().talkView ? bubbleHooks().talkView() : nullptr;
    if (talk && _data)
        talk->onShowFriendInfo(_data->_fromName);
}

void KXBubbleTableViewCell::avatarImageLongPress()
{
    KXBubbleChatScreen* talk = bubbleHooks().talkView ? bubbleHooks().talkView() : nullptr;
    // Passes the nickname, where the tap above passes _fromName.
    if (talk && _data)
        talk->onAvatarLongPress(_data->_nickName);
}

}
