/*
 * Shows one traceless message at a time, with a card for text or voice or a full-size picture,
 * under a clock that counts down. setNewBubbleData picks the layer and starts or resumes the
 * message's countdown with this viewer as its delegate. Each tick updates the clock and the
 * message's cell in the chat. At the end the countdown leaves the container, the viewer closes
 * with the falling animation if it still shows that message, and the message is handed on as read.
 */
#include "Classes/chat/messages/TraceLessView.h"

#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/messages/FallTransition.h"
#include "Classes/chat/messages/KXBubbleData_Add.h"
#include "Classes/chat/messages/KXBubbleTableViewCell.h"
#include "Classes/chat/messages/MessageMediaFiles.h"
#include "Classes/chat/messages/PDAttributedLabel.h"
#include "Classes/chat/messages/TracelessMessages.h"
#include "Classes/common/FixedText.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/TalkWebApiFileManager.h"

#include "platform/foundation/Paths.h"
#include "platform/ui/Image.h"

#include <cmath>

namespace murrex {

using namespace platform::ui;

WuhenClockView::WuhenClockView(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::clear());
    Image face = Image::named("wuhenClock.png");
    // The clock face keeps its picture's own size; the frame's size is used only when the picture
    // is missing.
    auto faceView = make<ImageView>(Rect { 0, 0, face ? face.size().width : frame.width(), face ? face.size().height : frame.height() });
    faceView->setImage(face);
    addSubview(faceView);
    m_timeLabel = make<Label>(bounds());
    m_timeLabel->setBackgroundColor(Color::clear());
    m_timeLabel->setTextAlignment(TextAlignment::Center);
    m_timeLabel->setTextColor(Color::whiteColor());
    m_timeLabel->setFont(Font::systemFont(13));
    addSubview(m_timeLabel);
}

void WuhenClockView::setTimeLength(int32_t seconds)
{
    m_timeLength = seconds;
    m_timeLabel->setText(std::to_string(seconds));
}

namespace {

Ref<ImageView> makeCard(Rect frame)
{
    Image card = Image::named("wuhenBKG.png");
    // The stretch point is the middle, rounded down: a picture 41 wide gets 20. The borders thus
    // keep their shape when the card grows.
    if (card)
        card = card.stretchable(std::trunc(card.size().width / 2), std::trunc(card.size().height / 2));
    auto view = make<ImageView>(frame);
    view->setImage(card);
    view->setUserInteractionEnabled(true);
    Image line = Image::named("wuhenSpeartorLine.png");
    auto separator = make<ImageView>(Rect { 20, 60, frame.width() - 40, line ? line.size().height : 1 });
    separator->setImage(line);
    view->addSubview(separator);
    return view;
}

// The card's heading: the kind's icon and the words the list shows.
void addHeading(ImageView& card, const char* icon)
{
    auto image = make<ImageView>(Rect { 20, 20, 20, 20 });
    image->setImage(Image::named(icon));
    card.addSubview(image);
    auto title = make<Label>(Rect { 46, 20, card.frame().width() - 120, 20 });
    title->setText("[无痕消息]");
    title->setFont(Font::systemFont(15));
    title->setTextColor(Color::rgb(130, 154, 165));
    title->setBackgroundColor(Color::clear());
    card.addSubview(title);
}

}

TraceLessView::TraceLessView(Rect frame)
    : View(frame)
{
    Image pattern = Image::named("wuhenBKGImg.png");
    auto background = make<ImageView>(bounds());
    background->setImage(pattern ? pattern.stretchable(0, 0) : pattern);
    background->setAutoresizingMask(Autoresizing::FlexibleSize);
    addSubview(background);
    // For bounds of 320 by 480 the card is 302 by 374 at 9, 53, and the clock further down lands
    // at 260, 73, 20 in from the card's right and top edges.
    Rect card = bounds().inset(9, 53);
    m_textCard = makeCard(card);
    addHeading(*m_textCard, "wuhenTextIcon.png");
    addSubview(m_textCard);
    m_audioCard = makeCard(card);
    addHeading(*m_audioCard, "wuhenAudioIcon.png");
    m_audioIcon = make<ImageView>(Rect { 0, 0, 64, 64 });
    m_audioIcon->setImage(Image::named("wuhenAudio_1.png"));
    m_audioIcon->setAnimationImages({ Image::named("wuhenAudio_1.png"), Image::named("wuhenAudio_2.png"), Image::named("wuhenAudio_3.png") });
    m_audioIcon->setAnimationDuration(1.0);
    m_audioIcon->setCenter({ card.width() / 2, card.height() / 2 });
    m_audioCard->addSubview(m_audioIcon);
    addSubview(m_audioCard);
    m_pictureArea = make<ScrollView>();
    m_pictureArea->setFrame(bounds());
    m_pictureArea->setAutoresizingMask(Autoresizing::FlexibleSize);
    m_pictureArea->setShowsHorizontalScrollIndicator(false);
    m_pictureArea->setShowsVerticalScrollIndicator(false);
    m_pictureArea->setBackgroundColor(Color::black());
    m_pictureArea->setUserInteractionEnabled(false);
    m_picture = make<ImageView>(bounds());
    m_picture->setContentMode(ContentMode::AspectFit);
    m_pictureArea->addSubview(m_picture);
    addSubview(m_pictureArea);
    m_clock = make<WuhenClockView>(Rect { card.x() + card.width() - 31 - 20, card.y() + 20, 31, 31 });
    addSubview(m_clock);
    m_textCard->setHidden(true);
    m_audioCard->setHidden(true);
    m_pictureArea->setHidden(true);
}

// The delegate is a plain pointer, so a countdown still naming this viewer would call a destroyed
// object at its next tick.
TraceLessView::~TraceLessView()
{
    // Countdowns that name this viewer go on without it.
    for (const auto& object : TraceLessObjectContainer::shareInstance().wuhenObjectList())
        if (object->delegate() == this)
            object->setDelegate(&TracelessMessages::shared());
}

Label* TraceLessView::textLabel() const
{
    // The label is searched for instead of kept, because each text message brings a new one. The
    // type tells it from the heading, which is a plain Label; before the first text message the
    // result is null.
    for (const auto& sub : m_textCard->subviews())
        if (auto* label = dynamic_cast<PDAttributedLabel*>(sub.get()))
            return label;
    return nullptr;
}

bool TraceLessView::showsMessage(const std::string& sender, uint64_t msgId) const
{
    // The bubble stays set after the viewer closes, so the hidden test is needed too. Sender and
    // id are compared together, as the container does in its lookup.
    return !isHidden() && m_bubble && m_bubble->_msgID == msgId && m_bubble->_fromName == sender;
}

void TraceLessView::setNewBubbleData(KXBubbleData::Ref bubble)
{
    // All layers are hidden first and one is shown again below, so nothing of the previous message
    // remains. A kind that matches none of the three leaves just the background and the clock.
    m_textCard->setHidden(true);
    m_audioCard->setHidden(true);
    m_pictureArea->setHidden(true);
    m_bubble = std::move(bubble);
    if (!m_bubble)
        return;
    // A text that does not start with a number, or an empty one, gives 0 seconds.
    int32_t total = int32_t(std::atoi(m_bubble->_messageShowTimeLength.c_str()));
    auto countdown = TracelessMessages::shared().startOrResume(m_bubble->_fromName, m_bubble->_msgID, total, this);
    // The seconds left are taken from the countdown, not from total: a message opened a second
    // time may already have used up part of its time.
    m_clock->setTimeLength(countdown->showTimeLength());
    bringSubviewToFront(m_clock.get());
    const std::string& kind = m_bubble->_mediaType;
    if (kind == BubbleMediaType::Picture) {
        m_pictureArea->setHidden(false);
        m_picture->setImage(getImageByBubbleData(*m_bubble, m_store));
    } else if (kind == BubbleMediaType::Voice) {
        m_audioCard->setHidden(false);
        // The running animation marks a voice message as playing, so setting a bubble again does
        // not restart the sound. touchEndWithAnimation must stop the icon, or the next voice
        // message would stay silent.
        if (!m_audioIcon->isAnimating()) {
            m_audioIcon->startAnimating();
            if (auto& talk = bubbleHooks().talkView)
                if (KXBubbleChatScreen* screen = talk())
                    screen->playAudioWithFilePath(m_bubble->_message, m_bubble->_msgID);
        }
    } else if (kind == BubbleMediaType::Text) {
        m_textCard->setHidden(false);
        // Loops over a copy, because removing a view changes the list being walked.
        for (auto sub : std::vector<Ref<View>>(m_textCard->subviews()))
            if (dynamic_cast<PDAttributedLabel*>(sub.get()))
                sub->removeFromSuperview();
        double width = m_textCard->frame().width() - 40;
        // The label starts with height 0; the builder fills in the text, and the height it leaves
        // is kept when the frame is set again.
        auto label = make<PDAttributedLabel>(Rect { 20, 70, width, 0 });
        label->setTextAlignment(TextAlignment::Center);
        auto& builder = KXBubbleData_Add::sharedInstance();
        builder.creatAttributedLabel(m_bubble->_message, *label, Font::named("STHeitiSC-Light", 16));
        // Centred across the card whatever width the text took.
        Rect frame = label->frame();
        label->setFrame({ 20, 70, width, frame.height() });
        builder.drawImage(*label, true);
        m_textCard->addSubview(label);
    }
}

// Closes the viewer, with the falling tiles if destroy is set. The sound stops first and the
// picture is dropped last, so the fall starts and the delegate is told while the content is still
// in place. The countdown itself is not stopped here.
void TraceLessView::touchEndWithAnimation(bool destroy)
{
    m_audioIcon->stopAnimating();
    if (auto& talk = bubbleHooks().talkView)
        if (KXBubbleChatScreen* screen = talk())
            screen->stopPlayer();
    if (destroy)
        destoryAnimation();
    if (m_delegate && m_bubble)
        m_delegate->flipsideViewDidFinish(*this, *m_bubble);
    m_picture->setImage({});
}

void TraceLessView::destoryAnimation()
{
    if (!m_bubble)
        return;
    const std::string& kind = m_bubble->_mediaType;
    if (kind != BubbleMediaType::Picture && kind != BubbleMediaType::Voice && kind != BubbleMediaType::Text)
        return;
    // A strong reference would form a ring of viewer, falling view and callback. With the weak
    // one, a viewer that goes away during the fall simply makes the callback do nothing.
    std::weak_ptr<View> weak = ref();
    m_fall = FallTransitionView::playOver(*this, [weak] {
        if (auto self = std::static_pointer_cast<TraceLessView>(weak.lock()))
            self->m_fall.reset();
    });
    // The chat screen hides the viewer as it closes: the tiles fall above
    // it, in the chat screen's view.
    if (View* host = superview()) {
        m_fall->removeFromSuperview();
        // The viewer's own frame is in its superview's coordinates, so the tiles stay exactly over
        // the viewer after the move.
        m_fall->setFrame(frame());
        host->addSubview(m_fall);
    }
}

// Finds the picture file behind a bubble and loads it; each failure on the way gives an empty
// image, which the viewer shows as black.
Image TraceLessView::getImageByBubbleData(const KXBubbleData& bubble, DB* store)
{
    std::string body = bubble._message;
    // The stored record's body takes precedence over the bubble's text, which serves only when
    // there is no store or no such record.
    if (store)
        if (auto record = store->GetTalkMsgByMsgid(bubble._fromName, bubble._toName, bubble._msgID))
            body = std::string(fixedText(record->body));
    auto location = mediaLocationOfBody(body);
    if (!location)
        return {};
    std::filesystem::path file;
    if (location->starts_with("http://") || location->starts_with("https://")) {
        // The chat media folder's copy, named by the address.
        file = TalkWebApiFileManager::shareInstance().MakeLocalFilePath(*location);
    } else {
        // A path names a file of this device: only the user's own picture,
        // kept where the app keeps the pictures it takes (at the top of the
        // user's folder). A peer's path never opens a file here.
        if (bubble._type != BubbleSideOwn)
            return {};
        auto files = mediaFilesOfBody(body, true);
        // The file must lie directly in the documents folder: a.jpg there passes, sub/a.jpg does
        // not.
        if (files.empty() || files.front().parent_path() != platform::documentsDir().lexically_normal())
            return {};
        file = files.front();
    }
    std::error_code ec;
    // A remote picture may have no local copy yet. The error code keeps a failing query from
    // throwing and makes it count as no file.
    if (!std::filesystem::is_regular_file(file, ec))
        return {};
    return Image::fromFile(file);
}

void TraceLessView::TraceLessObjectUpdateShowTime(TraceLessObject& object, int32_t timeLength)
{
    // The clock belongs to the message on show, but countdowns of messages viewed earlier may
    // still report here; those update only their cell in the chat.
    if (showsMessage(object.sender(), object.msgID()))
        m_clock->setTimeLength(timeLength);
    if (auto& talk = bubbleHooks().talkView)
        if (KXBubbleChatScreen* screen = talk())
            if (auto* cell = dynamic_cast<KXBubbleTableViewCell*>(screen->GetTableViewCellByMsgID(object.msgID())))
                cell->setBubbleWuhenTimeLength(timeLength);
}

void TraceLessView::TraceLessObjectEndShowTime(TraceLessObject& object)
{
    // Sender and id are copied because removing the object from the container may release its last
    // reference; the object must not be used after that.
    std::string sender = object.sender();
    uint64_t id = object.msgID();
    TraceLessObjectContainer::shareInstance().removeTraceLessObject(&object);
    // The viewer may show another message by now, or be hidden, and must then stay as it is.
    if (showsMessage(sender, id))
        touchEndWithAnimation(true);
    // Destroyed whatever the chat screen shows now.
    TracelessMessages::shared().wuhenMessageHasRead(sender, id);
}

}
