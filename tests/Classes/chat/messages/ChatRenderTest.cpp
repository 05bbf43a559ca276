// Draws a chat of every bubble kind, as the chat screen lays it out: a date
// header, text with emoji and links, a service-account text, pictures,
// stickers, voice, gifts, warnings, tips, a traceless message. The picture
// goes to $MURREX_CHAT_SCREENSHOT when set (to look at).
#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/messages/ChatMessagesScreens.h"
#include "Classes/shell/Artwork.h"
#include "Classes/chat/messages/KXBubbleData.h"
#include "Classes/chat/messages/KXBubbleData_Add.h"
#include "Classes/chat/messages/KXBubbleSystemTipTableViewCell.h"
#include "Classes/chat/messages/KXBubbleTableViewCell.h"
#include "Classes/chat/messages/TWGIFImageView.h"
#include "Classes/chat/messages/TalkViewWarnMessage.h"
#include "Classes/common/FixedText.h"
#include "Classes/webapi/Base64.h"

#include "tests/Classes/chat/messages/FakeChatScreen.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace murrex;
using namespace murrex::test;
using namespace murrex::platform::ui;

namespace {

// Every bubble and the date header get this same date, while the ticks inside the talk records
// climb from it up to kTick + 500.
constexpr int64_t kTick = 1433639100;

// Data source and delegate in one. Row 0 is the date header and row n shows bubbles[n - 1], so
// both row methods need the same offset and the same split of media types.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<KXBubbleData::Ref> bubbles;
    // One more than the bubbles, for the header: the 13 bubbles of the test give 14 rows, and an
    // empty vector still gives one.
    int numberOfRows(TableView&, int) override { return int(bubbles.size()) + 1; }
    Ref<TableViewCell> cellForRow(TableView&, IndexPath path) override
    {
        if (path.row == 0) {
            auto header = make<KXBubbleHeaderTableViewCell>();
            header->setDate(kTick, 0);
            return header;
        }
        auto& data = bubbles[size_t(path.row - 1)];
        const std::string& kind = data->_mediaType;
        // These four media types are drawn by the tip cell. The list has to stay equal to the one
        // in heightForRow, or a bubble would be drawn by one cell class in a height measured by
        // the other.
        if (kind == "5" || kind == "6" || kind == "7" || kind == "10") {
            auto cell = make<KXBubbleSystemTipTableViewCell>();
            cell->set_data(data);
            cell->setSectionAndRow(path);
            return cell;
        }
        auto cell = make<KXBubbleTableViewCell>();
        cell->_showAvatar = true;
        cell->set_data(data);
        cell->setSectionAndRow(path);
        return cell;
    }
    // Measures through static functions, with no cell at hand, so it repeats the choice of
    // cellForRow from the media type alone.
    double heightForRow(TableView&, IndexPath path) override
    {
        if (path.row == 0)
            return KXBubbleHeaderTableViewCell::height(0);
        auto& data = *bubbles[size_t(path.row - 1)];
        const std::string& kind = data._mediaType;
        if (kind == "5" || kind == "6" || kind == "7" || kind == "10")
            return KXBubbleSystemTipTableViewCell::heightForBubble(data);
        return KXBubbleTableViewCell::heightForBubble(data, true);
    }
};

}

// Fills the process-wide tables, adds one bubble after another, lays the table out and renders it.
// The checks only ask that a picture comes out at the right width; how the bubbles look has to be
// judged from the written PNG.
TEST(ChatRender, EveryBubbleKindDraws)
{
    // Each code in a text leads to an image name, and that name has to match one of the shapes
    // registered below, because the images are looked up by name.
    KXBubbleData_Add::sharedInstance().set_emojiDict({ { "[/smile]", "smile.png" }, { "[/wave]", "wave.gif" }, { "[/rose]", "rose.png" } });
    auto& art = ArtworkTable::shared();
    registerChatMessagesArtwork(art);
    art.shape("smile.png", [] { return emojiGlyphImage("😄", { 24, 24 }); });
    art.shape("wave.gif", [] { return emojiGlyphImage("👋", { 24, 24 }); });
    art.shape("rose.png", [] { return emojiGlyphImage("🌹", { 24, 24 }); });
    art.install();
    // The resolver is static and outlives this test, so it is taken out again at the end.
    TWGIFImageView::setArtworkResolver([&art](const std::string& name) { return art.image(name); });
    bubbleHooks().FindFriendNameByUsername = [](const std::string&) { return std::string("小红"); };

    // Declared before the table and so destroyed after it: the table is given plain pointers to
    // this object.
    Rows rows;
    // The chat screen sets the peer's head image on every bubble.
    Image peerHead = Image::drawn({ 38, 38 }, [](GraphicsContext& g) {
        g.fillRect(Rect(0, 0, 38, 38), Color::hex(0x7fb3e0));
        g.fillEllipse(Rect(11, 6, 16, 16), Color::whiteColor());
        g.fillEllipse(Rect(5, 24, 28, 24), Color::whiteColor());
    });
    auto add = [&](KXBubbleData::Ref d) {
        // In the records below, 21 goes with messages sent to 13800000001 and 1 with those it
        // sent, so only the received bubbles get the head image.
        if (d->_type == 21)
            d->_avatar = peerHead;
        rows.bubbles.push_back(std::move(d));
    };
    add(KXBubbleData::DataWithWarnType(0, kTick, 21, talkRecord(1, "13800000002", "13800000001", "", 2, 0, kTick)));
    add(KXBubbleData::dataWithText("晚上一起吃饭吗[/smile]", kTick, 21, talkRecord(2, "13800000002", "13800000001", "", 2, 0, kTick)));
    add(KXBubbleData::dataWithText("好呀[/wave] 七点见，到了打 13912345678", kTick, 1, talkRecord(3, "13800000001", "13800000002", "", 2, 4, kTick + 60)));
    // "<3" begins like a tag but is plain text, and here it shares a bubble with a link.
    add(KXBubbleData::dataWithText("I <3 you, see http://example.com", kTick, 1, talkRecord(4, "13800000001", "13800000002", "", 2, 5, kTick + 120)));
    // Comes from 80000 instead of the peer, and mixes an emoji code with a tag pair around a word.
    add(KXBubbleData::dataWithText("送你一朵[/rose]，去<ui_recharge>充值</ui_recharge>领取礼包", kTick, 21,
        talkRecord(5, "80000", "13800000001", "", 2, 0, kTick + 180)));
    add(KXBubbleData::dataWithImage(Image::filled({ 160, 120 }, Color::rgb(90, 150, 220), 1), kTick, 21,
        talkRecord(6, "13800000002", "13800000001", "Media:0:100:/p.jpg", 2, 0, kTick + 240)));
    add(KXBubbleData::DataWithAudioFileLength(12000, kTick, 21, talkRecord(7, "13800000002", "13800000001", "Media:1:12000:/v.amr", 2, 0, kTick + 300)));
    add(KXBubbleData::DataWithAudioFileLength(4000, kTick, 1, talkRecord(8, "13800000001", "13800000002", "Media:1:4000:/v.amr", 2, 3, kTick + 360)));
    // The result is dereferenced at once, so a gift with id 3 must exist. The copy then serves
    // both gift bubbles.
    Gift rose = *TalkViewWarnMessage::sharedInstance().getGiftByGiftID(3);
    add(KXBubbleData::DataWithGift(rose, kTick, 1, talkRecord(9, "13800000001", "13800000002", "Media:3:", 2, 3, kTick + 420)));
    // The same gift again, with 5 where the record above has 3, so that the cell is drawn for both
    // values.
    add(KXBubbleData::DataWithGift(rose, kTick, 1, talkRecord(10, "13800000001", "13800000002", "Media:3:", 2, 5, kTick + 430)));
    add(KXBubbleData::DataWithWarnType(1, kTick, 21, talkRecord(11, "13800000002", "13800000001", "", 2, 0, kTick + 440)));
    TalkMsg traceless = talkRecord(12, "13800000002", "13800000001", "secret", 2, 0, kTick + 480);
    // Set on the record before the bubble is made from it. A nonzero totalTime is also what the
    // conversation list shows as a traceless message.
    traceless.totalTime = 15;
    add(KXBubbleData::dataWithWuHenMediaType(1, kTick, 21, traceless));
    // The tip's text travels as Base64 behind "Tips:", so it is encoded here and stays readable in
    // the source.
    add(KXBubbleData::DataWithWarnType(4, kTick, 21, talkRecord(13, "13800000002", "13800000001", "Tips:" + base64EncodeString("对方开启了无痕模式"), 2, 0, kTick + 500)));

    auto table = make<TableView>(Rect { 0, 0, 320, 920 });
    table->setBackgroundColor(Color::rgb(235, 235, 235));
    table->setSeparatorStyle(TableViewSeparatorStyle::None);
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    table->reloadData();
    // No run loop turns in this test, so the layout is forced before the picture is taken.
    table->layoutIfNeeded();
    Image picture = Renderer::renderView(*table);
    ASSERT_FALSE(picture.isNull());
    // The table is 320 points wide and is rendered at two pixels a point.
    EXPECT_EQ(picture.pixelWidth(), 640);
    // Without the variable no file is written and the test ends with the checks above.
    if (const char* out = std::getenv("MURREX_CHAT_SCREENSHOT")) {
        EXPECT_TRUE(picture.writePNG(out));
    }

    TWGIFImageView::setArtworkResolver(nullptr);
    // The hooks are shared by the whole process; an empty set keeps the fixed friend name out of
    // later tests.
    bubbleHooks() = BubbleHooks {};
}
