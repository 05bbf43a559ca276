// A chat that arrived over the stand-in service: one demo account sends the
// other a message of every kind, the receiver builds a bubble from each
// record the IM client raised, and the rows are drawn. The picture goes to
// $MURREX_CHAT_SCREENSHOT_SERVICE when set (to look at).
#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/messages/ChatMessagesScreens.h"
#include "Classes/chat/messages/KXBubbleData.h"
#include "Classes/chat/messages/KXBubbleData_Add.h"
#include "Classes/chat/messages/KXBubbleSystemTipTableViewCell.h"
#include "Classes/chat/messages/KXBubbleTableViewCell.h"
#include "Classes/chat/messages/TWGIFImageView.h"
#include "Classes/chat/messages/TalkViewWarnMessage.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/im/ImDefaultServices.h"
#include "Classes/im/ImWireConstants.h"
#include "Classes/im/TcpImLink.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/Base64.h"

#include "testing/service/Service.h"
#include "tests/Classes/im/ImTestSupport.h"
#include "tests/support/TempDir.h"

#include "platform/foundation/Paths.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace murrex;
using namespace murrex::platform::ui;
using namespace std::chrono_literals;

namespace {

// kA is the receiving side, stored as the signed-in account and passed to bubbleFor as the own
// number; kB sends every message.
constexpr const char* kA = "13800000001";
constexpr const char* kB = "13800000002";

// What the chat screen does with a received record: the side, and the
// bubble of the body's kind.
KXBubbleData::Ref bubbleFor(const TalkMsg& m, const std::string& own)
{
    // Side 1 puts the bubble on the user's own side and 21 on the peer's. All records in this test
    // come from kB, so they take 21.
    const int32_t side = fixedText(m.from) == own ? 1 : 21;
    std::string body(fixedText(m.body));
    auto field = [&](int index) {
        size_t at = 0;
        for (int i = 0; i < index && at != std::string::npos; ++i)
            at = body.find(':', at + 1);
        return at == std::string::npos ? std::string {} : body.substr(at + 1, body.find(':', at + 1) - at - 1);
    };
    // This must come before the checks by body: a timed record becomes a traceless bubble even
    // when it carries a picture (2) or a voice clip (3). Anything else timed is kind 1, text.
    if (m.totalTime > 0) {
        int64_t kind = body.starts_with("Media:0:") ? 2 : body.starts_with("Media:1:") ? 3 : 1;
        return KXBubbleData::dataWithWuHenMediaType(kind, m.tick, side, m);
    }
    // The picture is a flat 160 by 120 colour instead of a download from the address in the body,
    // so drawing needs no file on the service.
    if (body.starts_with("Media:0:"))
        return KXBubbleData::dataWithImage(Image::filled({ 160, 120 }, Color::rgb(90, 150, 220), 1), m.tick, side, m);
    if (body.starts_with("Media:1:"))
        return KXBubbleData::DataWithAudioFileLength(std::atoll(field(2).c_str()), m.tick, side, m);
    // The gift id is the field after the kind: "Media:3:3:1" asks the table for gift 3.
    if (body.starts_with("Media:3:"))
        return KXBubbleData::DataWithGift(TalkViewWarnMessage::sharedInstance().getGiftByGiftID(std::atoll(field(2).c_str())), m.tick, side, m);
    if (body.starts_with("Tips:"))
        return KXBubbleData::DataWithWarnType(4, m.tick, side, m);
    return KXBubbleData::dataWithText(body, m.tick, side, m);
}

// Feeds the table as both data source and delegate. Row 0 is the date header, so bubble n stands
// in row n + 1, and each lookup below has to take that one off again.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<KXBubbleData::Ref> bubbles;
    // Both the cell class and the row height are chosen by this test. If the two disagreed, a tip
    // would be drawn in a row measured for an ordinary bubble.
    static bool isTip(const KXBubbleData& d) { return d._mediaType == "5" || d._mediaType == "6" || d._mediaType == "7" || d._mediaType == "10"; }
    int numberOfRows(TableView&, int) override { return int(bubbles.size()) + 1; }
    Ref<TableViewCell> cellForRow(TableView&, IndexPath path) override
    {
        if (path.row == 0) {
            auto header = make<KXBubbleHeaderTableViewCell>();
            // With no bubbles the header row still exists, so front() must not be called then; the
            // date falls back to 0.
            header->setDate(bubbles.empty() ? 0 : bubbles.front()->_date, 0);
            return header;
        }
        auto& data = bubbles[size_t(path.row - 1)];
        if (isTip(*data)) {
            auto cell = make<KXBubbleSystemTipTableViewCell>();
            cell->set_data(data);
            return cell;
        }
        auto cell = make<KXBubbleTableViewCell>();
        cell->set_data(data);
        return cell;
    }
    double heightForRow(TableView&, IndexPath path) override
    {
        if (path.row == 0)
            return KXBubbleHeaderTableViewCell::height(0);
        auto& data = *bubbles[size_t(path.row - 1)];
        return isTip(data) ? KXBubbleSystemTipTableViewCell::heightForBubble(data) : KXBubbleTableViewCell::heightForBubble(data, true);
    }
};

}

TEST(ServiceChat, MessagesFromTheServiceDrawAsBubbles)
{
    murrex::test::TempDir dataDir;
    im::test::ManualClockScope time;
    platform::setDataRoot(dataDir.path());
    setGlobalSettingsDefaults(g_settings);
    // The settings are process-wide, so the own account is in place before any client or bubble
    // can read it.
    setFixedText(g_settings.account, kA);
    g_settings.loggedIn = 1;
    resetServiceConfig();
    murrex::testing::Service service;
    murrex::testing::ServiceOptions options;
    options.hosts = { "127.0.0.1" };
    options.seedDemo = true;
    std::string error;
    ASSERT_TRUE(service.start(options, &error)) << error;
    // The port is read from the running service, so this has to follow start(), and it has to
    // precede the clients, which fetch their server list from this address.
    setServiceConfigValue(im::kDistributorBaseKey, "http://127.0.0.1:" + std::to_string(service.ports().http) + "/");

    std::vector<TalkMsg> received;
    int logins = 0;
    platform::ObserverScope scope;
    scope.observe("LoginSuccess", [&](const platform::Notification&) { ++logins; });
    // Both clients run in this process and share the notification, so records are kept by
    // addressee. The record is copied because the pointer belongs to the notification.
    scope.observe("nfClientMsg23", [&](const platform::Notification& n) {
        if (auto* m = n.objectAs<TalkMsg>(); m && fixedText(m->to) == kA)
            received.push_back(*m);
    });
    // Runs the main loop while waiting, so that notifications can be delivered meanwhile; a plain
    // sleep would block them. It gives false when ten seconds pass first.
    auto waitFor = [](const std::function<bool()>& p) { return platform::RunLoop::main().runUntil(p, 10s); };
    // Brings one client up to a completed login. The steps depend on each other: the server list
    // must be there before a server is chosen, and the connection is started before Login.
    auto client = [&](const char* account) {
        auto c = std::make_unique<IMProtocol>(makeDefaultImServices(), im::TcpImLink::factory());
        c->InitServerList();
        EXPECT_TRUE(waitFor([&] { return c->IsServerInit(); }));
        // The login counter is shared by both clients, so the wait is for an increase and not for
        // a fixed value: the second client starts from 1 and waits for 2.
        int before = logins;
        c->ChooseResetImServer();
        EXPECT_TRUE(c->start(0));
        c->Login(account, "123456", "102", false);
        EXPECT_TRUE(waitFor([&] { return logins > before; }));
        return c;
    };
    auto a = client(kA);
    auto b = client(kB);

    // Emoji codes and their pictures must be known before the bubbles are built, since codes
    // without an entry stay as plain text.
    KXBubbleData_Add::sharedInstance().set_emojiDict({ { "[/smile]", "smile.png" }, { "[/wave]", "wave.gif" } });
    auto& art = ArtworkTable::shared();
    registerChatMessagesArtwork(art);
    art.shape("smile.png", [] { return emojiGlyphImage("😄", { 24, 24 }); });
    art.shape("wave.gif", [] { return emojiGlyphImage("👋", { 24, 24 }); });
    art.install();
    TWGIFImageView::setArtworkResolver([&art](const std::string& name) { return art.image(name); });

    // Each body comes with its viewing seconds; 0 means an ordinary message. Together they reach
    // every branch of bubbleFor, the last one through its 15 seconds.
    const std::vector<std::pair<std::string, int32_t>> bodies = {
        { "晚上一起吃饭吗[/smile]", 0 },
        { "I <3 you <b>not bold</b>, call 13912345678", 0 },
        { "Media:0:24000:http://127.0.0.1/p.jpg", 0 },
        { "Media:1:9000:http://127.0.0.1/v.amr", 0 },
        { "Media:3:3:1", 0 },
        { "Tips:" + base64EncodeString("对方开启了无痕模式[/wave]"), 0 },
        { "只给你看一次", 15 },
    };
    // Every message needs its own id; the seven bodies take 7001 to 7007.
    uint64_t id = 7001;
    for (const auto& [body, seconds] : bodies)
        b->SendTalkMsg(kA, TalkMsgTypeTalk, body, id++, 1, 0, seconds > 0 ? 1 : 0, seconds);
    ASSERT_TRUE(waitFor([&] { return received.size() == bodies.size(); })) << received.size() << " of " << bodies.size() << " arrived";

    // The chat screen names the friend and gives the peer's bubbles its head.
    bubbleHooks().FindFriendNameByUsername = [](const std::string&) { return std::string("小红"); };
    Rows rows;
    // The checks below go by index, so they also rely on the messages arriving in the order they
    // were sent.
    for (const auto& m : received) {
        rows.bubbles.push_back(bubbleFor(m, kA));
        rows.bubbles.back()->_avatar = Image::named("head_murrex_normal");
    }
    // What arrived is what the bubbles show: peer text stays text.
    ASSERT_EQ(rows.bubbles.size(), bodies.size());
    EXPECT_EQ(rows.bubbles[0]->_mediaType, "4");
    // The full stop at the end is not part of the message; the label builder adds it. The cast
    // holds because a text bubble's view is the attributed label.
    EXPECT_EQ(static_cast<PDAttributedLabel&>(*rows.bubbles[1]->_view).attributedText()->string(),
        "I <3 you <b>not bold</b>, call 13912345678.");
    EXPECT_EQ(rows.bubbles[2]->_mediaType, "0");
    EXPECT_EQ(rows.bubbles[3]->_mediaType, "1");
    EXPECT_EQ(rows.bubbles[4]->_mediaType, "5");
    EXPECT_EQ(rows.bubbles[5]->_mediaType, "6");
    // The seconds sent with the last message come back in the bubble as text.
    EXPECT_EQ(rows.bubbles[6]->_messageShowTimeLength, "15");

    auto table = make<TableView>(Rect { 0, 0, 320, 640 });
    table->setBackgroundColor(Color::rgb(235, 235, 235));
    table->setSeparatorStyle(TableViewSeparatorStyle::None);
    // The table gets plain pointers to rows, which is declared earlier and so outlives it.
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    table->reloadData();
    // Forces the cells to be created and placed now, because no screen is running to lay the table
    // out before it is rendered.
    table->layoutIfNeeded();
    Image picture = Renderer::renderView(*table);
    ASSERT_FALSE(picture.isNull());
    if (const char* out = std::getenv("MURREX_CHAT_SCREENSHOT_SERVICE")) {
        EXPECT_TRUE(picture.writePNG(out));
    }

    // The clients go while the service they are connected to still runs. The configuration, the
    // resolver and the hooks are process-wide and are put back for later tests.
    a.reset();
    b.reset();
    service.stop();
    resetServiceConfig();
    TWGIFImageView::setArtworkResolver(nullptr);
    bubbleHooks() = BubbleHooks {};
}
