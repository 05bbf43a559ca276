/*
 * Builds the content view of a gift, warning, tip, scene or traceless bubble. Each init function
 * makes the view, picks an icon and a text, and lets the shared KXBubbleData_Add lay the text out
 * in the label, because the label's height is known only after that. The view then grows if the
 * label is taller, and icon and label are centred last, against the final height. Clicks go the
 * other way: the gift button and the label's resend link climb to the enclosing tip cell, which
 * knows the message and its screen. Most rows never change once built; only the traceless
 * countdown does.
 */
#include "Classes/chat/messages/KXBubblePresentView.h"

#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/messages/KXBubbleData_Add.h"
#include "Classes/chat/messages/KXBubbleSystemTipTableViewCell.h"
#include "Classes/chat/messages/TalkViewWarnMessage.h"
#include "Classes/webapi/Base64.h"

#include "platform/ui/ViewController.h"

#include <nlohmann/json.hpp>

namespace murrex {

using namespace platform::ui;

namespace {

// Puts the values into the "%@" marks from left to right: fill("%@ to %@", {"A", "B"}) gives "A to
// B". Values without a mark left are dropped, and marks without a value stay in the text.
std::string fill(std::string format, std::initializer_list<std::string> values)
{
    for (const auto& v : values) {
        auto at = format.find("%@");
        if (at == std::string::npos)
            break;
        format.replace(at, 2, v);
    }
    return format;
}

// A null name gives an image view without a picture. It keeps its frame, so the label beside it
// starts at the same place either way.
Ref<ImageView> iconImage(const char* name, Rect frame)
{
    auto icon = make<ImageView>(frame);
    if (name)
        icon->setImage(Image::named(name));
    icon->setContentMode(ContentMode::AspectFit);
    return icon;
}

}

Color KXBubblePresentView::getKeywordColorByKeyword(const std::string& keyword)
{
    // Light enough to read on the tip's dark grey (4.5:1).
    if (keyword == "重发")
        return Color::rgb(255, 201, 201);
    if (keyword == "回赠" || keyword == "和TA玩下大冒险游戏")
        return Color::rgb(255, 205, 154);
    return Color::black();
}

// Moves only the vertical centres. It uses the view's current height, so it must run after the
// last change of the frame.
void KXBubblePresentView::centreVertically()
{
    double mid = bounds().height() / 2;
    if (m_icon)
        m_icon->setCenter({ m_icon->center().x, mid });
    if (m_label)
        m_label->setCenter({ m_label->center().x, mid });
}

// Shared by the gift, warning and scene forms. The label starts with height 0 and takes the width
// left beside the icon: an icon 37 wide in a view 200 wide puts it at 47 with width 153. An empty
// keyword and link leave a plain text.
void KXBubblePresentView::layoutIconAndLabel(Ref<View> icon, const std::string& text, const std::string& keyword, const std::string& link)
{
    m_icon = icon;
    addSubview(icon);
    double iconWidth = icon->frame().width();
    m_label = make<PDAttributedLabel>(Rect { iconWidth + 10, 0, bounds().width() - iconWidth - 10, 0 });
    KXBubbleData_Add::sharedInstance().creatAttributedLabel(text, Color::whiteColor(), keyword, getKeywordColorByKeyword(keyword),
        *m_label, Font::boldSystemFont(14), true, link);
    addSubview(m_label);
    // The view only grows here. A label lower than the given frame leaves the frame as the caller
    // set it.
    if (m_label->frame().height() > bounds().height()) {
        Rect f = frame();
        setFrame({ f.x(), f.y(), f.width(), m_label->frame().height() });
    }
    centreVertically();
}

// Needs no view, so the wording can be had without building a bubble. Bubble type 1 is a gift sent
// and 21 a gift received; any other type gives three empty strings.
KXBubblePresentView::GiftText KXBubblePresentView::giftText(const std::optional<Gift>& gift, int32_t bubbleType,
    const std::string& peerName, int64_t status)
{
    GiftText out;
    // A gift the catalogue does not know is a plain row: no name, picture
    // or link of the sender's choosing.
    if (!gift && (bubbleType == 1 || bubbleType == 21)) {
        out.message = bubbleType == 21 ? kUnreadableGiftReceived : kUnreadableGiftSent;
        return out;
    }
    // A known gift may still lack a name; the general word then stands in its place.
    std::string giftName = gift && gift->_giftName ? *gift->_giftName : "礼物";
    std::optional<std::string> message, keyword, link;
    auto& table = TalkViewWarnMessage::sharedInstance();
    if (bubbleType == 1) {
        if (status == 1) {
            out.message = "礼物正在发送...";
        } else if (status == 2 || status == 3 || status == 4) {
            // The sent template takes the gift name first and the peer second, the received one
            // below the reverse, so a template's marks must keep that order. The key word and link
            // found here are not passed on: a sent gift shows plain text.
            table.GetWarnMessageAndKeywordByWarnType(ChatWarningKindGiftSent, message, keyword, link);
            out.message = fill(message.value_or(""), { giftName, peerName });
        } else {
            // Every status other than 1 to 4 lands here, 0 included. The key word must occur in
            // the message exactly as written, since it is found by its text to be coloured and
            // linked.
            out.message = "礼物发送失败. 重发";
            out.keyword = "重发";
            nlohmann::json payload = {
                { "name", gift && gift->_giftName ? *gift->_giftName : "" },
                { "money", std::to_string(gift ? gift->_giftPrice : 0) },
                { "image", gift && gift->_giftImageName ? *gift->_giftImageName : "" },
            };
            // For gift id 12 the link is "transferGift12&" followed by the Base64 of the JSON.
            // Base64 has no "&", so the first one always ends the id, and quotes or Chinese
            // characters of the name stay out of the link.
            out.link = "transferGift" + std::to_string(gift ? gift->_giftID : 0) + "&" + base64EncodeString(payload.dump());
        }
    } else if (bubbleType == 21) {
        table.GetWarnMessageAndKeywordByWarnType(ChatWarningKindGiftReceived, message, keyword, link);
        out.message = fill(message.value_or(""), { peerName, giftName });
        out.keyword = keyword.value_or("");
        out.link = link.value_or("");
    }
    return out;
}

Ref<KXBubblePresentView> KXBubblePresentView::initWithGift(Rect frame, const std::optional<Gift>& gift, int32_t bubbleType,
    const std::string& name, int64_t status)
{
    auto view = make<KXBubblePresentView>(frame);
    view->setBackgroundColor(Color::clear());
    view->m_gift = gift;
    auto button = make<Button>(ButtonType::Custom);
    button->setFrame(Rect { 0, 0, 43, 43 }.inset(3, 3));
    // The picture callback holds the button weakly: it may be kept by the hook and called after
    // the bubble has gone, and then does nothing.
    std::weak_ptr<View> weakButton = button;
    auto show = [weakButton](const Image& picture) {
        if (auto b = std::static_pointer_cast<Button>(weakButton.lock())) {
            b->setImage(picture, ControlState::Normal);
            b->setImage(picture, ControlState::Highlighted);
        }
    };
    // The hook, when set, has precedence over the picture named in the gift. With no gift the
    // button stays empty but still takes its room.
    if (gift && bubbleHooks().giftImage)
        bubbleHooks().giftImage(*gift, show);
    else if (gift && gift->_giftImageName)
        show(Image::named(*gift->_giftImageName));
    // The view owns the button and the button owns this action, so a strong reference here would
    // form a cycle and neither would be freed.
    std::weak_ptr<View> weak = view;
    button->addAction(ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto v = std::static_pointer_cast<KXBubblePresentView>(weak.lock()))
            v->giftButtonClick();
    });
    GiftText text = giftText(gift, bubbleType, name, status);
    view->layoutIconAndLabel(button, text.message, text.keyword, text.link);
    return view;
}

Ref<KXBubblePresentView> KXBubblePresentView::initWithWarnType(Rect frame, int32_t kind, const std::string& msg, MarkupTrust trust)
{
    auto view = make<KXBubblePresentView>(frame);
    view->setBackgroundColor(Color::clear());
    // Kinds other than 0, 1 and 4 get no picture.
    const char* iconName = kind == 0 ? "systemWarnIcon.png" : (kind == 1 || kind == 4) ? "SystemWarnImage.png" : nullptr;
    auto icon = iconImage(iconName, Rect { 0, 0, 36, 36 }.inset(6, 6));
    if (kind == ChatWarningKindTipsText) {
        // "Tips:<base64>": exactly one colon, the second part decoded.
        std::string text;
        // "Tips:aGk=" gives "hi". A message with no colon, with two or more, or with undecodable
        // Base64 gives an empty text, and the bubble shows its icon alone.
        auto colon = msg.find(':');
        if (colon != std::string::npos && msg.find(':', colon + 1) == std::string::npos)
            text = base64DecodeString(msg.substr(colon + 1)).value_or("");
        view->m_icon = icon;
        view->addSubview(icon);
        double iconWidth = icon->frame().width();
        view->m_label = make<PDAttributedLabel>(Rect { iconWidth + 10, 0, frame.width() - iconWidth - 10, 0 });
        // Its tags become links only in a text of the service's own.
        KXBubbleData_Add::sharedInstance().creatTipsMessageLabel(text, Color::whiteColor(), getKeywordColorByKeyword(""),
            *view->m_label, Font::boldSystemFont(14), trust);
        // The pictures are placed over the inline images of the laid-out text, so this must follow
        // the call that builds the label.
        KXBubbleData_Add::sharedInstance().drawImage(*view->m_label, false);
        view->addSubview(view->m_label);
        if (view->m_label->frame().height() > frame.height())
            view->setFrame({ frame.x(), frame.y(), frame.width(), view->m_label->frame().height() });
        view->centreVertically();
        return view;
    }
    std::optional<std::string> message, keyword, link;
    // Only these two kinds have a text to look up here; for the rest the three strings stay empty.
    // `msg` is read for the tips kind alone.
    if (kind == 0 || kind == 1)
        TalkViewWarnMessage::sharedInstance().GetWarnMessageAndKeywordByWarnType(kind, message, keyword, link);
    view->layoutIconAndLabel(icon, message.value_or(""), keyword.value_or(""), link.value_or(""));
    return view;
}

// Unlike the form with a message, this one asks the table for every kind and uses a larger icon
// frame.
Ref<KXBubblePresentView> KXBubblePresentView::initWithWarnType(Rect frame, int32_t kind)
{
    auto view = make<KXBubblePresentView>(frame);
    view->setBackgroundColor(Color::clear());
    const char* iconName = kind == 0 ? "systemWarnIcon.png" : kind == 1 ? "SystemWarnImage.png" : nullptr;
    std::optional<std::string> message, keyword, link;
    TalkViewWarnMessage::sharedInstance().GetWarnMessageAndKeywordByWarnType(kind, message, keyword, link);
    view->layoutIconAndLabel(iconImage(iconName, Rect { 0, 0, 43, 43 }.inset(3, 3)), message.value_or(""), keyword.value_or(""),
        link.value_or(""));
    return view;
}

Ref<KXBubblePresentView> KXBubblePresentView::initWithSceneMessage(Rect frame, const std::string& message)
{
    auto view = make<KXBubblePresentView>(frame);
    // The hook may turn the start message into the tip to show; without a hook the message is
    // shown as it came.
    std::string text = bubbleHooks().sceneTipByStartTipMessage ? bubbleHooks().sceneTipByStartTipMessage(message) : message;
    view->layoutIconAndLabel(iconImage("SystemWarnImage.png", Rect { 0, 0, 43, 43 }.inset(3, 3)), text, "", "");
    KXBubbleData_Add::sharedInstance().drawImage(*view->m_label, true);
    return view;
}

// Status 4 or 7 marks a destroyed message and wins over the media type. An unknown media type
// gives an empty name, which the caller takes as no picture.
std::string KXBubblePresentView::tracelessIcon(int64_t status, int64_t mediaType)
{
    if (status == 4 || status == 7)
        return "wuhenDestoryIcon.png";
    switch (mediaType) {
    case 1: return "wuhenTextIcon.png";
    case 2: return "wuhenImageIcon.png";
    case 3: return "wuhenAudioIcon.png";
    default: return {};
    }
}

// Type 1 is the sender's side, 21 the receiver's; other types give an empty text. Media type 3 is
// voice and asks to hold to listen, every other one to hold to view.
std::string KXBubblePresentView::tracelessText(int32_t bubbleType, int64_t status, int64_t mediaType)
{
    const bool gone = status == 4 || status == 7;
    if (bubbleType == 1)
        return gone ? "对方已销毁" : "您发送的无痕消息将在对方查看后自动销毁";
    if (bubbleType == 21) {
        if (gone)
            return "已销毁";
        return mediaType == 3 ? "按住收听     " : "按住查看     ";
    }
    return {};
}

Ref<KXBubblePresentView> KXBubblePresentView::initWithTraceless(Rect frame, int32_t bubbleType, int64_t status,
    int64_t mediaType, int64_t showTimeLength)
{
    (void)showTimeLength;
    auto view = make<KXBubblePresentView>(frame);
    view->m_mediaType = mediaType;
    view->m_status = status;
    std::string iconName = tracelessIcon(status, mediaType);
    auto icon = make<ImageView>();
    // The icon takes the picture's own size, so the label's left edge depends on which picture was
    // chosen.
    if (!iconName.empty()) {
        icon->setImage(Image::named(iconName));
        Size s = icon->image().size();
        icon->setFrame({ 0, 0, s.width, s.height });
    }
    view->m_icon = icon;
    view->addSubview(icon);
    double iconWidth = icon->frame().width();
    view->m_label = make<PDAttributedLabel>(Rect { iconWidth + 5, 0, frame.width() - iconWidth - 5, 0 });
    KXBubbleData_Add::sharedInstance().creatAttributedLabel(tracelessText(bubbleType, status, mediaType), *view->m_label,
        Font::named("STHeitiSC-Light", 16));
    view->addSubview(view->m_label);
    Rect f = view->frame();
    Rect lf = view->m_label->frame();
    // The height can only grow and the width only shrink. With an icon 20 wide and a label 100
    // wide, a frame of 200 becomes 125; a text that fills the frame leaves it at 200.
    if (lf.height() > f.height())
        f.size.height = lf.height();
    if (lf.width() + iconWidth + 5 < f.width())
        f.size.width = lf.width() + iconWidth + 5;
    view->setFrame(f);
    view->centreVertically();
    // The label's frame is read again because centring has just moved it. The countdown is set
    // from that new top and from the shrunken width: in a view 125 wide it starts at 100 and ends
    // 5 before the edge.
    lf = view->m_label->frame();
    view->m_countdown = make<Label>(Rect { f.width() - 25, lf.y() - 2, 20, 20 });
    view->m_countdown->setTextColor(Color::black());
    view->m_countdown->setTextAlignment(TextAlignment::Center);
    view->m_countdown->setFont(Font::systemFont(16));
    view->m_countdown->setBackgroundColor(Color::clear());
    view->m_countdown->setHidden(true);
    view->addSubview(view->m_countdown);
    return view;
}

// Does nothing on the other forms, which have no countdown. Zero is shown as "0"; only a negative
// value hides the label.
void KXBubblePresentView::setWuhenTimeLength(int32_t seconds)
{
    if (!m_countdown)
        return;
    if (seconds < 0 || (m_mediaType == 3 && m_status == 7)) {
        m_countdown->setHidden(true);
        return;
    }
    m_countdown->setText(std::to_string(seconds));
    m_countdown->setHidden(false);
}

// Called through BubbleGiftHost for the label's resend link. If the view does not stand in a tip
// cell, the cast gives null and the click is dropped.
void KXBubblePresentView::transferGift(const Gift& gift)
{
    // The cell holding the bubble: two levels up (content area, cell).
    View* up = superview() ? superview()->superview() : nullptr;
    if (auto* cell = dynamic_cast<KXBubbleSystemTipTableViewCell*>(up))
        cell->transferGiftObj(gift);
}

void KXBubblePresentView::giftButtonClick()
{
    if (!m_gift)
        return;
    // Clicks are ignored without a chat screen and while an animation is running, so a second tap
    // cannot start another on top.
    KXBubbleChatScreen* talk = bubbleHooks().talkView ? bubbleHooks().talkView() : nullptr;
    if (!talk || talk->giftAnimationIsDoing())
        return;
    View* up = superview() ? superview()->superview() : nullptr;
    auto* cell = dynamic_cast<KXBubbleSystemTipTableViewCell*>(up);
    // The cell must belong to the very screen the hook returned; a bubble shown by another
    // controller does not start the animation there.
    if (!cell || !cell->_data || dynamic_cast<KXBubbleChatScreen*>(cell->viewController()) != talk)
        return;
    if (cell->_data->_type == 1)
        talk->showGiftAnimation(*m_gift, 1);
    else if (cell->_data->_type == 21)
        talk->showGiftAnimation(*m_gift, 2);
}

}
