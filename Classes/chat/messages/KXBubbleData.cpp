// Constructors of the bubble model. Every kind builds its content view and
// insets, sets its media type, and ends in the common initialisation that
// copies the record's identity.
#include "Classes/chat/messages/KXBubbleData.h"

#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/messages/KXBubbleAudioView.h"
#include "Classes/chat/messages/KXBubbleData_Add.h"
#include "Classes/chat/messages/KXBubblePresentView.h"
#include "Classes/chat/messages/KXBubbleWebView.h"
#include "Classes/chat/messages/TalkMsgObject.h"
#include "Classes/common/FixedText.h"
#include "Classes/webapi/PhoneNumber.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Unicode.h"

namespace murrex {

using namespace platform::ui;

namespace {

// Each pair mirrors the other: the second and fourth values trade places between the own and the
// peer side. Change both halves together or the two sides will no longer match.
const EdgeInsets kTextOwn { 11, 10, 14, 15 }, kTextPeer { 11, 15, 14, 10 };
const EdgeInsets kMediaOwn { 7, 8, 9, 15 }, kMediaPeer { 7, 15, 9, 8 };
const EdgeInsets kPresentOwn { 7, 5, 9, 6 }, kPresentPeer { 7, 6, 9, 5 };
const EdgeInsets kWideOwn { 7, 10, 9, 16 }, kWidePeer { 7, 16, 9, 10 };

// Anything that is not BubbleSideOwn gets the peer insets, unknown sides included. The result
// refers to one of the arguments, so it must not outlive them.
const EdgeInsets& pick(int32_t type, const EdgeInsets& own, const EdgeInsets& peer)
{
    return type == BubbleSideOwn ? own : peer;
}

// The body as UTF-8 text, or empty text when the field yields none, so callers need no check of
// their own.
std::string bodyText(const TalkMsg& msg)
{
    return utf8FieldText(fixedText(msg.body)).value_or("");
}

// The image is stretched to exactly this size, so the caller has to work out a size that keeps its
// proportions.
platform::ui::Ref<ImageView> pictureView(const Image& image, Size size)
{
    auto view = make<ImageView>(Rect { 0, 0, size.width, size.height });
    view->setImage(image);
    view->setContentMode(ContentMode::ScaleToFill);
    view->setCornerRadius(5);
    view->setClipsToBounds(true);
    return view;
}

// Starting frame shared by the gift, warning, scene and group tip views.
const Rect kPresentFrame { 0, 0, 260, 26 };

}

bool isFromServiceAccount(const TalkMsg& msg)
{
    return isServiceShortNumber(fixedText(msg.from));
}

// Fits a picture into 100 by 100, then raises each side to at least 38. 200 by 400 becomes 100 by
// 200 and then 50 by 100. The minimum comes last and applies to each side separately, so a long
// strip loses its proportions: 1000 by 100 becomes 100 by 10 and ends as 100 by 38.
Size KXBubbleData::sizeByImageSize(Size s)
{
    double w = s.width, h = s.height;
    if (w > 100) {
        h = h / (w / 100);
        w = 100;
    }
    if (h > 100) {
        w = w / (h / 100);
        h = 100;
    }
    if (w < 38)
        w = 38;
    if (h < 38)
        h = 38;
    return { w, h };
}

Size KXBubbleData::sizeByImage(const Image& image) { return sizeByImageSize(image.size()); }

// Only the width is limited, and the height follows it: 440 by 300 becomes 220 by 150. Narrower
// stickers keep their size, and there is no minimum as there is for pictures.
Size KXBubbleData::chartletSize(Size s)
{
    if (s.width > 220)
        return { 220, s.height / (s.width / 220) };
    return s;
}

// The result is the width at which dataWithText wraps its label, before the label is shrunk to its
// widest line.
double KXBubbleData::maxTextWidth(int32_t type, int64_t msgType)
{
    if (type == BubbleSideOwn)
        return msgType == TalkMsgTypeTalk ? 181 : 212;
    if (type == BubbleSidePeer)
        return 181;
    return 0;
}

// The shared last step of the factories. It does not touch _mediaType, which each factory sets for
// itself, and it overwrites _message, _type and _insets, so a factory that wants another value has
// to assign it after this call.
void KXBubbleData::initWithView(platform::ui::Ref<View> view, int64_t date, int32_t type, EdgeInsets insets, const TalkMsg& msg)
{
    _date = date;
    _view = std::move(view);
    _fromName = utf8FieldText(fixedText(msg.from)).value_or("");
    _toName = utf8FieldText(fixedText(msg.to)).value_or("");
    // Needs _fromName, so it stays below that assignment. Without the hook the nickname is left
    // empty.
    if (bubbleHooks().clusterMemberDisplayName)
        _nickName = bubbleHooks().clusterMemberDisplayName(msg.clusterId, _fromName);
    _msgType = std::to_string(msg.type);
    _message = bodyText(msg);
    _tick = std::to_string(msg.tick);
    _resourceDownloadFailed = "0";
    _messageShowTimeLength = std::to_string(msg.totalTime);
    _type = type;
    _insets = insets;
    _msgID = msg.msgId;
    _status = msg.status;
}

// For other senders the text is left as it is and the result is an empty list, so whatever looks
// like a tag in a user's message makes no link.
std::optional<std::vector<BubbleLinkEntry>> KXBubbleData::checkXiaomishuMessage(std::string& text, const TalkMsg& msg)
{
    // Only the service's own accounts write markup; the sender decides, as
    // the receiver field of a message to the service is the user's own text.
    if (!isFromServiceAccount(msg))
        return std::vector<BubbleLinkEntry> {};
    SecretaryValues values;
    auto entries = readBubbleMarkup(text, values);
    // Kept in the bubble because the click comes much later, when attributedLabelShouldFollowLink
    // hands both values to the link action.
    _murrexPhoneNumber = values.murrexPhoneNumber;
    _skipLink = values.skipLink;
    return entries;
}

// Builds a text bubble in a fixed order: read the service tags, format and fit the label, place
// the emoji pictures, add the invite links, then store the label as the content view. Later steps
// use the text or the layout that earlier ones leave behind.
KXBubbleData::Ref KXBubbleData::dataWithText(const std::string& text, int64_t date, int32_t type, const TalkMsg& msg)
{
    auto data = std::make_shared<KXBubbleData>();
    data->_type = type;
    Font font = Font::named("STHeitiSC-Light", 16);
    std::string shown = text;
    const bool service = isFromServiceAccount(msg);
    // Runs before the label is built because it works on shown itself, and the label has to be
    // made from the result.
    data->_inviteLinkArray = data->checkXiaomishuMessage(shown, msg).value_or(std::vector<BubbleLinkEntry> {});

    // Height 0 is only a start: creatAttributedLabel takes the width as the wrapping limit and
    // sets the fitted size.
    auto label = make<PDAttributedLabel>(Rect { 0, 0, maxTextWidth(type, msg.type), 0 });
    auto& builder = KXBubbleData_Add::sharedInstance();
    builder.creatAttributedLabel(shown, *label, font, std::nullopt, service ? MarkupTrust::ServiceMarkup : MarkupTrust::PlainText);
    // Needs the picture placements of the finished layout, so it follows creatAttributedLabel. It
    // also moves the label's frame.
    builder.drawImage(*label, true);
    // Only peer bubbles get clickable invite links; an own bubble keeps the builder as its
    // delegate.
    if (type == BubbleSidePeer) {
        bool linked = false;
        for (const auto& e : data->_inviteLinkArray) {
            if (e.cmdLink.empty())
                continue;
            // Emoji pictures stand for their codes as one character each: the
            // link goes where its text stands in the shown text.
            const std::string& shownText = label->attributedText()->string();
            size_t at = shownText.find(e.cmdLink);
            // find counts bytes while the label counts UTF-16 units: after "é " the byte offset is
            // 3 but the location is 2. If the text is not found, the location from the markup
            // reader is used.
            size_t location = at == std::string::npos ? e.linkLocation : utf16IndexOfUtf8(shownText, at);
            // The scheme lets attributedLabelShouldFollowLink tell these links from web addresses;
            // it strips the prefix again to get the link type back.
            label->addCustomLink("invite://" + e.linkType, { location, utf16Length(e.cmdLink) });
            linked = true;
        }
        // The builder drew the label before these links existed, so it is drawn again.
        if (linked)
            label->redrawNow();
        // Replaces the shared builder as delegate, so that a click reaches the phone number and
        // skip link kept in this bubble. The bubble holds the label through _view, and the label
        // is handed a bare pointer back.
        label->setDelegate(data.get());
    }
    data->_mediaType = BubbleMediaType::Text;
    data->initWithView(label, date, type, pick(type, kTextOwn, kTextPeer), msg);
    return data;
}

KXBubbleData::Ref KXBubbleData::dataWithImage(const Image& image, int64_t date, int32_t type, const TalkMsg& msg)
{
    auto data = std::make_shared<KXBubbleData>();
    data->_mediaType = BubbleMediaType::Picture;
    data->initWithView(pictureView(image, sizeByImage(image)), date, type, pick(type, kMediaOwn, kMediaPeer), msg);
    return data;
}

// Same view and insets as a picture, but sized by chartletSize, so a sticker can be up to 220 wide
// where a picture stops at 100.
KXBubbleData::Ref KXBubbleData::dataWithChartlet(const Image& image, int64_t date, int32_t type, const TalkMsg& msg)
{
    auto data = std::make_shared<KXBubbleData>();
    data->_mediaType = BubbleMediaType::Sticker;
    data->initWithView(pictureView(image, chartletSize(image.size())), date, type, pick(type, kMediaOwn, kMediaPeer), msg);
    return data;
}

// 80 by 26 is the size for one second; the voice view widens it from there, so 5000 bytes give a
// content view 88 wide.
KXBubbleData::Ref KXBubbleData::DataWithAudioFileLength(int64_t fileLength, int64_t date, int32_t type, const TalkMsg& msg)
{
    auto data = std::make_shared<KXBubbleData>();
    data->_mediaType = BubbleMediaType::Voice;
    data->initWithView(KXBubbleAudioView::initWithFrame({ 0, 0, 80, 26 }, fileLength, type), date, type,
        pick(type, kMediaOwn, kMediaPeer), msg);
    return data;
}

// The name passed to the gift view depends on the record type and the side. It stays empty when
// the matching hook is not set or the record is neither an SMS nor a talk message.
KXBubbleData::Ref KXBubbleData::DataWithGift(const std::optional<Gift>& gift, int64_t date, int32_t type, const TalkMsg& msg)
{
    auto data = std::make_shared<KXBubbleData>();
    std::string name;
    const auto& hooks = bubbleHooks();
    // SMS records look up the receiver on both sides, while talk records look up the other party:
    // the receiver for an own bubble, the sender for a peer's.
    if (msg.type == TalkMsgTypeSMS) {
        if (hooks.getReceiveNameByPeerName)
            name = hooks.getReceiveNameByPeerName(fixedString(msg.to));
    } else if (msg.type == TalkMsgTypeTalk && hooks.FindFriendNameByUsername) {
        if (type == BubbleSideOwn)
            name = hooks.FindFriendNameByUsername(fixedString(msg.to));
        else if (type == BubbleSidePeer)
            name = hooks.FindFriendNameByUsername(fixedString(msg.from));
    }
    data->_mediaType = BubbleMediaType::Gift;
    data->initWithView(KXBubblePresentView::initWithGift(kPresentFrame, gift, type, name, msg.status), date, type,
        pick(type, kPresentOwn, kPresentPeer), msg);
    return data;
}

KXBubbleData::Ref KXBubbleData::DataWithWarnType(int32_t kind, int64_t date, int32_t type, const TalkMsg& msg)
{
    auto data = std::make_shared<KXBubbleData>();
    // Only kind 4 shows the record's own text; the other kinds are given none. The sender decides
    // whether tags in that text count as markup.
    std::string text = kind == 4 ? bodyText(msg) : std::string {};
    MarkupTrust trust = isFromServiceAccount(msg) ? MarkupTrust::ServiceMarkup : MarkupTrust::PlainText;
    data->_mediaType = BubbleMediaType::Warning;
    data->initWithView(KXBubblePresentView::initWithWarnType(kPresentFrame, kind, text, trust), date, type,
        pick(type, kPresentOwn, kPresentPeer), msg);
    return data;
}

KXBubbleData::Ref KXBubbleData::DataWithSceneID(int32_t sceneId, int64_t date, int32_t type, const TalkMsg& msg)
{
    (void)sceneId;
    auto data = std::make_shared<KXBubbleData>();
    data->_mediaType = BubbleMediaType::SceneTip;
    data->initWithView(KXBubblePresentView::initWithSceneMessage(kPresentFrame, bodyText(msg)), date, type,
        pick(type, kPresentOwn, kPresentPeer), msg);
    return data;
}

// The assignment to _message has to stay after initWithView, which would otherwise put the
// record's body back.
KXBubbleData::Ref KXBubbleData::DataWithClusterTip(int64_t date, int32_t type, const TalkMsg& msg)
{
    auto data = std::make_shared<KXBubbleData>();
    data->_mediaType = BubbleMediaType::GroupTip;
    // A stored tip reads "+ClusterTip+:<text>": the row's view takes the
    // whole body and reads the text out of it as it reads a scene tip's.
    data->initWithView(KXBubblePresentView::initWithSceneMessage(kPresentFrame, bodyText(msg)), date, type,
        pick(type, kPresentOwn, kPresentPeer), msg);
    // The bubble marks itself as a group tip; the caller's record keeps its text.
    data->_message = "cluster";
    return data;
}

// The size comes from the caller and is used as it is; nothing is measured here. Missing HTML is
// loaded as an empty page.
KXBubbleData::Ref KXBubbleData::dataWithHtmlMessage(const std::optional<std::string>& html, int64_t date, int32_t type,
    const TalkMsg& msg, bool isReloadHtml, Size webViewSize)
{
    auto data = std::make_shared<KXBubbleData>();
    data->_mediaType = BubbleMediaType::Html;
    data->initWithView(KXBubbleWebView::initWithFrame({ 0, 0, webViewSize.width, webViewSize.height }, html.value_or(""),
                           msg.msgId, isReloadHtml),
        date, type, pick(type, kWideOwn, kWidePeer), msg);
    return data;
}

// The view is a placeholder whatever the kind; kinds 1, 2 and 3 only record whether text, a
// picture or a voice message stands behind it. Any other kind leaves _mediaType empty.
KXBubbleData::Ref KXBubbleData::dataWithWuHenMediaType(int64_t kind, int64_t date, int32_t type, const TalkMsg& msg)
{
    auto data = std::make_shared<KXBubbleData>();
    if (kind == 1)
        data->_mediaType = BubbleMediaType::Text;
    else if (kind == 2)
        data->_mediaType = BubbleMediaType::Picture;
    else if (kind == 3)
        data->_mediaType = BubbleMediaType::Voice;
    data->initWithView(KXBubblePresentView::initWithTraceless({ 0, 0, 181, 30 }, type, msg.status, kind, msg.totalTime), date,
        type, pick(type, kWideOwn, kWidePeer), msg);
    return data;
}

// For a view the caller has built. _mediaType stays empty, so a caller that depends on it must set
// it on the result.
KXBubbleData::Ref KXBubbleData::dataWithView(platform::ui::Ref<View> view, int64_t date, int32_t type, EdgeInsets insets, const TalkMsg& msg)
{
    auto data = std::make_shared<KXBubbleData>();
    data->initWithView(std::move(view), date, type, insets, msg);
    return data;
}

// Clicks on a peer's text bubble arrive here. A tel: link is consumed and false returned, even
// when no call hook is set, while invite links run their action and return true like the rest.
bool KXBubbleData::attributedLabelShouldFollowLink(PDAttributedLabel& label, const std::string& link)
{
    (void)label;
    if (link.starts_with("tel:")) {
        if (bubbleHooks().VOIPMakeCall)
            bubbleHooks().VOIPMakeCall(link.substr(4));
        return false;
    }
    auto colon = link.find(':');
    // A link without a colon gets an empty scheme and leaves at the next test, so the substr below
    // always has a real colon position.
    std::string scheme = colon == std::string::npos ? std::string {} : link.substr(0, colon);
    if (scheme != "invite")
        return true; // a web address: the label hands http(s) to the system
    std::string name = link.substr(colon + 1);
    for (size_t at = name.find("//"); at != std::string::npos; at = name.find("//"))
        name.erase(at, 2);
    SecretaryValues values;
    values.murrexPhoneNumber = _murrexPhoneNumber;
    values.skipLink = _skipLink;
    performBubbleLinkAction(name, values, true);
    return true;
}

}
