/*
 * Checks the table rows that show the bubbles: where their parts lie, which status text and menu
 * entries they offer, and what their actions ask of the chat screen. A row gets its data and a
 * frame and is laid out, then the test reads the subviews or performs an action. The chat screen
 * is a fake, reached through the global bubbleHooks, that writes each request as a line into its
 * calls, so a comparison covers the order of the requests as well as their content. Times are
 * shown in local time, so tests that read them fix the zone first.
 */
#include "Classes/chat/messages/KXBubbleAudioView.h"
#include "Classes/chat/messages/KXBubbleSystemTipTableViewCell.h"
#include "Classes/chat/messages/KXBubbleTableViewCell.h"
#include "Classes/chat/messages/KXBubbleView.h"
#include "Classes/chat/messages/KXBubbleData_Add.h"
#include "Classes/chat/messages/KXBubblePresentView.h"
#include "Classes/chat/messages/TalkViewWarnMessage.h"
#include "Classes/webapi/Base64.h"
#include "platform/ui/ViewController.h"
#include "Classes/common/FixedText.h"

#include "tests/Classes/chat/messages/FakeChatScreen.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Pasteboard.h"

#include <gtest/gtest.h>

using namespace murrex;
using namespace murrex::test;
using namespace murrex::platform::ui;

namespace {

constexpr int64_t k0905 = 1433639100; // 2015-06-07 09:05 in Asia/Shanghai

// The rows show local time: the tests fix the zone.
bool fixZone() { return platform::setLocalTimeZone("Asia/Shanghai"); }

// Gives each test a fresh fake screen and connects the hooks to it, so the list of calls starts
// out empty.
class Cells : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixZone());
        // The two hooks exclude each other: screen.talk decides, at the moment of the call,
        // whether the fake answers as the talk view or as the SMS detail view.
        bubbleHooks().talkView = [this] { return screen.talk ? static_cast<KXBubbleChatScreen*>(&screen) : nullptr; };
        bubbleHooks().smsDetailView = [this] { return screen.talk ? nullptr : static_cast<KXBubbleChatScreen*>(&screen); };
    }
    // The hooks hold a pointer to this fixture and would dangle once it is destroyed.
    void TearDown() override { bubbleHooks() = BubbleHooks {}; }

    // Makes a row ready to be read. The avatar switch is set before the data, and the frame before
    // the layout, because the positions are only valid after layoutIfNeeded. The 320 width is the
    // base of the numbers in the tests.
    Ref<KXBubbleTableViewCell> cellFor(KXBubbleData::Ref data, bool avatar = true)
    {
        auto cell = make<KXBubbleTableViewCell>();
        cell->_showAvatar = avatar;
        cell->set_data(std::move(data));
        cell->setFrame({ 0, 0, 320, 60 });
        cell->layoutIfNeeded();
        return cell;
    }

    FakeChatScreen screen;
};

// Opens the protected state setter, so a press can be begun and ended without real touches.
class Press : public LongPressGestureRecognizer {
public:
    void force(GestureState s) { setState(s); }
};

}

TEST(BubbleStatusLine, TextByKindStatusAndSide)
{
    ASSERT_TRUE(fixZone());
    // An own message gets the read mark at status 4 in types 2 and 4, while the peer's shows the
    // bare time. Type 1 shows the time on an own message only at status 3, so statuses 4 and 5
    // that mean something for type 2 give nothing there.
    const struct {
        int64_t type, status;
        int32_t side;
        const char* text;
    } cases[] = {
        { 2, 0, 21, "09:05" }, { 2, 1, 1, "" }, { 2, 2, 1, "09:05" }, { 2, 3, 1, "09:05" },
        { 2, 4, 1, "已读 09:05" }, { 2, 4, 21, "09:05" }, { 2, 5, 1, "发送失败" }, { 2, 7, 21, "09:05" }, { 2, 6, 1, "" },
        { 4, 4, 1, "已读 09:05" }, { 4, 0, 21, "09:05" },
        { 1, 0, 21, "09:05" }, { 1, 2, 1, "" }, { 1, 3, 1, "09:05" }, { 1, 4, 1, "" }, { 1, 5, 1, "" }, { 1, 7, 1, "" },
        { 3, 0, 1, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(KXBubbleTableViewCell::statusText(c.type, c.status, c.side, k0905, 0), c.text) << c.type << "/" << c.status << "/" << c.side;
    // A tick of 0 takes the bubble's own.
    EXPECT_EQ(KXBubbleTableViewCell::statusText(2, 0, 21, 0, k0905), "09:05");
}

TEST(BubbleMenu, OfferTable)
{
    using V = std::vector<std::string>;
    // The arguments are status, side, media type and viewing time. Failure is tested first: a
    // failed own message offers only cancel and resend, and the same status on the peer's side
    // offers nothing.
    EXPECT_EQ(KXBubbleTableViewCell::menuOffer(5, 1, "4", "0"), (V { "取消", "重发" }));
    EXPECT_EQ(KXBubbleTableViewCell::menuOffer(5, 21, "4", "0"), V {});
    EXPECT_EQ(KXBubbleTableViewCell::menuOffer(3, 1, "0", "0"), V { "删除" });
    EXPECT_EQ(KXBubbleTableViewCell::menuOffer(0, 21, "1", "0"), V { "删除" });
    // A viewing time marks the text as traceless, and that takes away the copy entry that the same
    // text gets with "0".
    EXPECT_EQ(KXBubbleTableViewCell::menuOffer(3, 1, "4", "15"), V { "删除" });
    EXPECT_EQ(KXBubbleTableViewCell::menuOffer(3, 1, "4", "0"), (V { "复制", "删除" }));
}

TEST_F(Cells, LayoutBySideAvatarAndKind)
{
    auto own = cellFor(KXBubbleData::dataWithText("hello", k0905, 1, talkRecord(1, "me", "you", "hello", 2, 4)));
    Rect bubble = own->_bubbleImage()->frame();
    // The avatar column is 47 wide: 38 for the picture and 9 to the edge. An own bubble ends where
    // it begins, at 273.
    EXPECT_NEAR(bubble.maxX(), 320 - 47, 0.5);
    EXPECT_EQ(own->_avatarImage()->frame(), (Rect { 320 - 47, 0, 38, 38 }));
    EXPECT_EQ(own->_statusLabel()->text(), "已读 09:05");
    EXPECT_EQ(own->_statusLabel()->textAlignment(), TextAlignment::Right);
    // The status of an own message stands to the left of the bubble, aligned right, with a gap of
    // 2.
    EXPECT_NEAR(own->_statusLabel()->frame().maxX(), bubble.x() - 2, 0.5);
    EXPECT_TRUE(own->_msgSendFailedIcon()->isHidden());
    // No avatar image and no own head image: the default head and its tip.
    ASSERT_TRUE(own->_avatarTipLabel());
    EXPECT_EQ(own->_avatarTipLabel()->text(), "求真像");

    auto peer = cellFor(KXBubbleData::dataWithText("hello", k0905, 21, talkRecord(2, "you", "me", "hello", 2, 0)), false);
    EXPECT_EQ(peer->_bubbleImage()->frame().x(), 9);
    EXPECT_FALSE(peer->_avatarImage());
    auto group = cellFor(KXBubbleData::dataWithText("hello", k0905, 21, talkRecord(3, "you", "55", "hello", 4, 0)), false);
    // Without avatars a group row starts at the very edge, where a one-to-one row keeps its margin
    // of 9.
    EXPECT_EQ(group->_bubbleImage()->frame().x(), 0);
    auto groupAvatar = cellFor(KXBubbleData::dataWithText("hello", k0905, 21, talkRecord(4, "you", "55", "hello", 4, 0)));
    // The same 47 wide column as on the own side, now at the left.
    EXPECT_EQ(groupAvatar->_bubbleImage()->frame().x(), 47);
    ASSERT_TRUE(groupAvatar->_nicknameLabel());
    // The name starts at 38, right below an avatar of that height.
    EXPECT_EQ(groupAvatar->_nicknameLabel()->frame(), (Rect { -1, 38, 58, 12 }));
}

TEST_F(Cells, FailedOwnMessageShowsTheIconInPlaceOfTheStatus)
{
    auto cell = cellFor(KXBubbleData::dataWithText("hello", k0905, 1, talkRecord(1, "me", "you", "hello", 2, 5)));
    Rect bubble = cell->_bubbleImage()->frame();
    EXPECT_TRUE(cell->_statusLabel()->isHidden());
    EXPECT_FALSE(cell->_msgSendFailedIcon()->isHidden());
    // The icon's centre lies 30 to the left of the bubble and halfway down it.
    EXPECT_NEAR(cell->_msgSendFailedIcon()->center().x, bubble.x() - 30, 0.01);
    EXPECT_NEAR(cell->_msgSendFailedIcon()->center().y, bubble.height() / 2, 0.01);
    // A change of status swaps icon and label on the existing row, without setting its data again.
    cell->setStatusLabel(3, 1, k0905);
    EXPECT_FALSE(cell->_statusLabel()->isHidden());
    EXPECT_TRUE(cell->_msgSendFailedIcon()->isHidden());
}

TEST_F(Cells, UnreadDotOnlyOnUnplayedPeerVoice)
{
    auto peer = cellFor(KXBubbleData::DataWithAudioFileLength(3000, k0905, 21, talkRecord(1, "you", "me", "Media:1:3000:/v", 2, 0)));
    // The dot needs all three conditions: voice, from the peer and not yet played. The two rows
    // below each break one, with status 7 for played and then with side 1.
    EXPECT_FALSE(peer->_audioUnreadView()->isHidden());
    EXPECT_EQ(peer->_audioUnreadView()->frame().x(), peer->_bubbleImage()->frame().maxX() + 5);
    auto played = cellFor(KXBubbleData::DataWithAudioFileLength(3000, k0905, 21, talkRecord(2, "you", "me", "Media:1:3000:/v", 2, 7)));
    EXPECT_TRUE(played->_audioUnreadView()->isHidden());
    auto own = cellFor(KXBubbleData::DataWithAudioFileLength(3000, k0905, 1, talkRecord(3, "me", "you", "Media:1:3000:/v", 2, 0)));
    EXPECT_TRUE(own->_audioUnreadView()->isHidden());
}

TEST_F(Cells, MenuActionsReachTheChatScreen)
{
    auto failedVoice = cellFor(KXBubbleData::DataWithAudioFileLength(3000, k0905, 1, talkRecord(7, "me", "you", "Media:1:3000:/v.amr", 2, 5)));
    // The path is built as row, then section, but the fake writes section before row, so row 0 of
    // section 3 appears below as "3,0".
    failedVoice->setSectionAndRow(IndexPath::forRow(2, 1));
    // Action 4 is resend, 1 is copy and 2 is delete. A failed message of one's own allows resend
    // but not copy.
    EXPECT_TRUE(failedVoice->canPerformAction("menuItem4Action"));
    EXPECT_FALSE(failedVoice->canPerformAction("menuItem1Action"));
    failedVoice->performAction("menuItem4Action");
    // The record is handed over first and then the voice itself is sent again.
    EXPECT_EQ(screen.calls, (std::vector<std::string> { "transfer 7 Media:1:3000:/v.amr keep", "audio Media:1:3000:/v.amr" }));

    screen.calls.clear();
    auto picture = cellFor(KXBubbleData::dataWithImage(Image::filled({ 50, 50 }, Color::red(), 1), k0905, 21,
        talkRecord(8, "you", "me", "Media:0:10:/p.jpg", 2, 0)));
    picture->setSectionAndRow(IndexPath::forRow(0, 3));
    picture->performAction("menuItem2Action");
    // The picture file goes before the row, while the record that names the file is still there.
    EXPECT_EQ(screen.calls, (std::vector<std::string> { "delete picture Media:0:10:/p.jpg", "delete 3,0,8" }));
    // An own voice message: its files go, as its own.
    screen.calls.clear();
    auto ownVoice = cellFor(KXBubbleData::DataWithAudioFileLength(3000, k0905, 1, talkRecord(10, "me", "you", "Media:1:3000:/v.g729", 2, 3)));
    ownVoice->setSectionAndRow(IndexPath::forRow(1, 2));
    ownVoice->performAction("menuItem2Action");
    EXPECT_EQ(screen.calls, (std::vector<std::string> { "delete audio own Media:1:3000:/v.g729", "delete 2,1,10" }));

    // The bubble's text is "x" and the tagged text is in the record's body. Finding 拨号 on the
    // pasteboard shows that copy takes the body and strips its tags.
    auto service = cellFor(KXBubbleData::dataWithText("x", k0905, 21, talkRecord(9, "80000", "me", "去<ui_dial>拨号</ui_dial>吧", 2, 0)));
    service->performAction("menuItem1Action");
    EXPECT_EQ(Pasteboard::general().string().find('<'), std::string::npos);
    EXPECT_NE(Pasteboard::general().string().find("拨号"), std::string::npos);
}

TEST_F(Cells, VoicePlayControl)
{
    auto a = cellFor(KXBubbleData::DataWithAudioFileLength(3000, k0905, 21, talkRecord(1, "you", "me", "Media:1:3000:/a", 2, 0)));
    auto b = cellFor(KXBubbleData::DataWithAudioFileLength(3000, k0905, 21, talkRecord(2, "you", "me", "Media:1:3000:/b", 2, 0)));
    a->playAudioByMsgId(1);
    a->startAudioPlayAnimation();
    // The fake does not keep track of the playing row by itself. This is how the second row finds
    // the first one to stop it.
    screen.playingCell = a.get();
    b->playAudioByMsgId(2); // stops the first, and its animation
    auto* audioA = static_cast<KXBubbleAudioView*>(a->_customView());
    EXPECT_FALSE(audioA->isAnimating());
    b->playAudioByMsgId(2); // the same one again: stops
    // The old voice is stopped before the new one starts, and a second call with the id already
    // playing only stops it.
    EXPECT_EQ(screen.calls, (std::vector<std::string> { "play 1 Media:1:3000:/a", "stop 1", "play 2 Media:1:3000:/b", "stop 2" }));
}

TEST_F(Cells, LongPressHoldsAPeerTracelessMessageOpen)
{
    // A group message from the peer with a viewing time, the kind of row where a long press opens
    // the content in place of the menu.
    TalkMsg record = talkRecord(11, "you", "55", "secret", 4, 0);
    record.totalTime = 15;
    auto cell = cellFor(KXBubbleData::dataWithWuHenMediaType(1, k0905, 21, record), false);
    auto press = make<Press>();
    press->force(GestureState::Began);
    cell->longPressed(*press);
    press->force(GestureState::Ended);
    cell->longPressed(*press);
    // Scrolling is off exactly while the viewer is open: it is switched off before the viewer
    // appears and on again only after it has closed.
    EXPECT_EQ(screen.calls, (std::vector<std::string> { "scroll off", "viewer 11", "viewer closed", "scroll on" }));
    EXPECT_FALSE(MenuController::shared().isMenuVisible());
}

TEST_F(Cells, SystemTipRowsOnlyDelete)
{
    auto tip = make<KXBubbleSystemTipTableViewCell>();
    tip->set_data(KXBubbleData::DataWithWarnType(0, k0905, 21, talkRecord(20, "you", "me", "", 2, 0)));
    tip->setSectionAndRow(IndexPath::forRow(1, 0));
    tip->setFrame({ 0, 0, 320, 50 });
    tip->layoutIfNeeded();
    EXPECT_EQ(tip->_bubbleImage()->frame().x(), 24);
    // Delete is the one entry here that a warning row answers to; copy is refused although the row
    // shows text.
    EXPECT_TRUE(tip->canPerformAction("menuItem2Action"));
    EXPECT_FALSE(tip->canPerformAction("menuItem1Action"));
    tip->performAction("menuItem2Action");
    EXPECT_EQ(screen.calls, (std::vector<std::string> { "delete 0,1,20" }));
}

TEST(BubbleHeader, DateTextAndFrame)
{
    ASSERT_TRUE(fixZone());
    EXPECT_EQ(KXBubbleHeaderTableViewCell::getSectionTitleByDate(k0905), "2015年06月07日 星期天");
    KXBubbleHeaderTableViewCell header;
    header.setDate(k0905, 0);
    Rect f = header.labelBg()->frame();
    EXPECT_EQ(f.y(), 3);
    EXPECT_EQ(f.height(), 22);
    // The date is centred in a header 320 wide, whatever the width of its text.
    EXPECT_NEAR(f.midX(), 160, 0.01);
    // The label fills its background and is placed in the background's own coordinates, so it
    // starts at 0, 0.
    EXPECT_EQ(header.label()->frame(), (Rect { 0, 0, f.width(), 22 }));
    EXPECT_EQ(KXBubbleHeaderTableViewCell::height(3), 28);
}

TEST(KXBubbleView, MenuChoiceIsPostedForAnObserver)
{
    auto view = make<KXBubbleView>(Rect { 0, 0, 100, 40 });
    // The sheet is built from this record when the press begins, so the record must be set before
    // that. Its failed status brings in the resend entry.
    view->dict = talkRecord(3, "me", "you", "hi", 2, ChatMessageStatusFailed);
    auto press = make<Press>();
    press->force(GestureState::Began);
    view->handleLongPress(*press);
    ASSERT_TRUE(view->sheet());
    std::vector<std::string> titles;
    for (int i = 0; i < view->sheet()->numberOfButtons(); ++i)
        titles.push_back(view->sheet()->buttonTitleAtIndex(i));
    EXPECT_NE(std::find(titles.begin(), titles.end(), "重发"), titles.end());

    int posted = 0;
    platform::ObserverScope scope;
    scope.observe(kBubbleViewMenuNotification, [&](const platform::Notification& n) {
        // The notification carries a shared pointer to the view, so an observer can read the
        // chosen command from it.
        auto* v = n.objectAs<std::shared_ptr<KXBubbleView>>();
        ASSERT_TRUE(v);
        EXPECT_EQ((*v)->menuCommand, 2);
        ++posted;
    });
    // The button is found by its title, because its position depends on which entries the sheet
    // offers.
    int resend = int(std::find(titles.begin(), titles.end(), "重发") - titles.begin());
    view->actionSheetClickedButtonAtIndex(*view->sheet(), resend);
    // Cancel goes through the same callback but must post nothing, so the count below stays at 1.
    view->actionSheetClickedButtonAtIndex(*view->sheet(), view->sheet()->cancelButtonIndex());
    EXPECT_EQ(posted, 1);
    view->sheet()->dismissWithClickedButtonIndex(view->sheet()->cancelButtonIndex(), false);

    // The same view with a message that was read: the next press builds its entries anew, now
    // without resend.
    view->dict = talkRecord(4, "me", "you", "hi", 2, ChatMessageStatusRead);
    view->handleLongPress(*press);
    for (int i = 0; i < view->sheet()->numberOfButtons(); ++i)
        EXPECT_NE(view->sheet()->buttonTitleAtIndex(i), "重发");
    view->sheet()->dismissWithClickedButtonIndex(view->sheet()->cancelButtonIndex(), false);
}

namespace {

// The link handling needs a screen that is a real view controller with a view and that also
// records its calls.
class FakeTalkView : public ViewController, public FakeChatScreen { };

}

TEST(GiftResend, OnlyAWellFormedLinkResendsTheGift)
{
    auto screen = make<FakeTalkView>();
    bubbleHooks().talkView = [&] { return static_cast<KXBubbleChatScreen*>(screen.get()); };
    auto cell = make<KXBubbleSystemTipTableViewCell>();
    auto rose = TalkViewWarnMessage::sharedInstance().getGiftByGiftID(3);
    cell->set_data(KXBubbleData::DataWithGift(rose, k0905, 1, talkRecord(30, "me", "you", "Media:3:3:1", 2, 5)));
    cell->setFrame({ 0, 0, 320, 50 });
    // The shared handler is given only the label and the link, yet it has to name record 30. So
    // the row has to sit in the screen's view before a link is followed.
    screen->view()->addSubview(cell);
    cell->layoutIfNeeded();
    auto* present = dynamic_cast<KXBubblePresentView*>(cell->_customView());
    ASSERT_TRUE(present);
    // The good link comes from the function that writes it into the notice, so both ends of the
    // format are tested together.
    auto link = KXBubblePresentView::giftText(rose, 1, "小红", 5).link;
    auto& builder = KXBubbleData_Add::sharedInstance();
    // Each one breaks a different part: no separator, an empty payload, a wrong prefix before a
    // good payload, a payload that is not base64, and one that decodes to JSON without the gift's
    // fields.
    for (std::string bad : { std::string("transferGift3"), std::string("transferGift3&"), std::string("transferGiftX&") + link.substr(link.find('&') + 1),
             std::string("transferGift3&!!notbase64!!"), std::string("transferGift3&") + base64EncodeString("{\"name\":\"x\"}") })
        builder.attributedLabelShouldFollowLink(*present->label(), bad);
    EXPECT_TRUE(screen->calls.empty());
    builder.attributedLabelShouldFollowLink(*present->label(), link);
    // The two spaces enclose an empty text: the record is passed on without a body and the gift
    // follows on its own.
    EXPECT_EQ(screen->calls, (std::vector<std::string> { "transfer 30  keep", "gift 3" }));
    // This test has no fixture to empty the hooks, and the one set above refers to a local that
    // ends here.
    bubbleHooks() = BubbleHooks {};
}

// A gift notice shows the placeholder while the gift's picture loads and
// the picture once it lands, also after the notice was built.
TEST(GiftNotice, ThePictureReplacesThePlaceholderWhenItLands)
{
    // Two plain colours, so a single pixel tells which picture the button holds.
    const Image placeholder = Image::filled({ 37, 37 }, Color::rgb(255, 0, 0));
    const Image rose = Image::filled({ 37, 37 }, Color::rgb(0, 255, 0));
    std::function<void(const Image&)> later;
    // Stands in for a download: it answers at once with the placeholder and keeps the callback, so
    // the test decides when the real picture lands.
    bubbleHooks().giftImage = [&](const Gift&, std::function<void(const Image&)> show) {
        show(placeholder);
        later = show;
    };
    auto gift = TalkViewWarnMessage::sharedInstance().getGiftByGiftID(3);
    auto notice = KXBubblePresentView::initWithGift({ 0, 0, 260, 26 }, gift, 21, "小明", 0);
    auto* button = dynamic_cast<Button*>(notice->iconView());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->image(ControlState::Normal).pixel(1, 1), placeholder.pixel(1, 1));
    ASSERT_TRUE(later);
    later(rose);
    EXPECT_EQ(button->image(ControlState::Normal).pixel(1, 1), rose.pixel(1, 1));
    // Both button states have to change, or the placeholder would come back while the button is
    // pressed.
    EXPECT_EQ(button->image(ControlState::Highlighted).pixel(1, 1), rose.pixel(1, 1));
    // A download landing after the notice is gone touches nothing.
    notice.reset();
    // There is no value to compare here; the call itself must return without using the view. From
    // here on the button pointer must not be read either.
    later(placeholder);
    bubbleHooks() = BubbleHooks {};
}
