// The gold TrueHeart room, carousel and apply page: the room's reply
// reader and heads, the host side's guards and role field, the carousel's
// picture order and the apply page's link policy.
#include "Classes/games/gold/GoldTrueHeartAnimation.h"
#include "Classes/games/gold/GoldTrueHeartApplayView.h"
#include "Classes/games/gold/GoldScreens.h"
#include "Classes/games/gold/GoldTrueHeartController.h"
#include "Classes/games/trueheart/TrueHeartSelectCell.h"
#include "Classes/games/trueheart/TrueHeartTypes.h"
#include "Classes/storage/AccountFolder.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/GlobalSettings.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/AlertView.h"
#include "tests/Classes/im/ImTestSupport.h"
#include "tests/support/EndScreens.h"
#include "tests/support/TempDir.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/WebView.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

using namespace murrex;
using namespace murrex::platform::ui;
using platform::UserDefaults;

namespace {

// Fixture that gives a test an empty data folder, a known set of stored defaults and a clock moved
// by hand, so the order in which the tests run doesn't change what they see.
class GoldTrueHeartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data root moves to the temp folder first, so that the settings and defaults touched
        // next belong to this test.
        platform::setDataRoot(data.path());
        setGlobalSettingsDefaults(g_settings);
        // Without the first-visit flag a hostess gets the instructions instead of the room.
        // Without a saved role name or time-out, a value found later must have been written by the
        // test itself.
        for (const char* key : { TrueHeartDefaultsKeys::FamaleHasGetIn, TrueHeartDefaultsKeys::GoldUserChar, TrueHeartDefaultsKeys::GoldHungUpTimeOut })
            UserDefaults::account().remove(key);
    }
    void TearDown() override
    {
        murrex::test::endScreens();
        // Alerts still on screen would leak into the next test: several tests read the last
        // visible alert, and RoomFailuresKeepWhatShows waits until there is one, which a leftover
        // would satisfy at once.
        for (auto* alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
    }
    murrex::test::TempDir data;
    // Timers and animations follow this clock, so a test can step exactly to the quarter-second
    // flips or the 4.6 second slide without sleeping.
    im::test::ManualClockScope time;
};

std::string users(int count, bool lastWithoutPicture = false)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "<user name=\"大咖" + std::to_string(i) + "\"";
        if (!(lastWithoutPicture && i == count - 1))
            text += " imageurl=\"http://h/p" + std::to_string(i) + ".png\">";
        text += "</user>";
    }
    return text;
}

}

// Feeds the reader whole replies as text, with no room involved, to pin down the cap on heads, the
// closing empty entry and what must come before the users for them to count.
TEST_F(GoldTrueHeartTest, RoomReplyReader)
{
    const std::string head = "<SINCERE_TIPS_TEXT1>t1</SINCERE_TIPS_TEXT1><SINCERE_TIPS_TEXT2>t2</SINCERE_TIPS_TEXT2><TIMEOUT>60</TIMEOUT>";
    auto five = readGoldInitReply(head + "<right>1</right>" + users(5));
    EXPECT_EQ(five.right, "1");
    // An ASSERT, because the next check indexes the fourth user and would read past the end of a
    // shorter list.
    ASSERT_EQ(five.users.size(), 4u) << "four heads at most";
    EXPECT_EQ(five.users[3].imgUrl, "http://h/p3.png");

    // Two users stay below the cap of four, so the scan runs to its end and its closing empty
    // entry becomes visible. As the second entry has a name and the last has none, at least three
    // entries come back.
    auto two = readGoldInitReply(head + "<right>0</right>" + users(2, true));
    ASSERT_GE(two.users.size(), 2u);
    EXPECT_EQ(two.users[1].name, "大咖1");
    EXPECT_EQ(two.users[1].imgUrl, "") << "a name without a picture";
    EXPECT_TRUE(two.users.back().name.empty() && two.users.back().imgUrl.empty()) << "the scan's final empty user";

    // Both replies hold three well-formed users and lack one other part, first the right and then
    // the tips. Either gap alone is enough to drop the heads.
    EXPECT_TRUE(readGoldInitReply(head + users(3)).users.empty()) << "no <right>, no heads";
    EXPECT_TRUE(readGoldInitReply("<TIMEOUT>60</TIMEOUT><right>1</right>" + users(3)).users.empty()) << "no tips, no heads";
}

TEST_F(GoldTrueHeartTest, RoomStoresTheTimeOutShowsTilesAndGuardsTheHostStart)
{
    g_settings.isMale = 0;
    // Marks the first visit as done, so view() goes straight to the room and not to the
    // instructions.
    UserDefaults::account().set(TrueHeartDefaultsKeys::FamaleHasGetIn, platform::PlistValue(true));
    auto room = make<GoldTrueHeartController>();
    std::vector<TrueHeartPlayerInfo> started;
    room->startTrueHeart = [&](const TrueHeartPlayerInfo& info) {
        started.push_back(info);
        return true;
    };
    // The room's own request brings nothing. The replies tested here are handed to
    // processSeverData directly, with no wait for a worker.
    room->fetchGoldTrueHeartInit = [] { return std::optional<std::string>(); };
    room->view();
    const std::string head = "<SINCERE_TIPS_TEXT1>t1</SINCERE_TIPS_TEXT1><SINCERE_TIPS_TEXT2>t2</SINCERE_TIPS_TEXT2>";
    // Stores 90 beforehand so that a refused time-out can be told from a stored one: zero and text
    // that is no number must both leave the 90 in place.
    UserDefaults::account().set(TrueHeartDefaultsKeys::GoldHungUpTimeOut, platform::PlistValue(int64_t(90)));
    for (const char* timeOut : { "0", "abc" }) {
        room->processSeverData(head + "<TIMEOUT>" + timeOut + "</TIMEOUT><right>0</right>", platform::UserHandle::current());
        EXPECT_EQ(UserDefaults::account().integer(TrueHeartDefaultsKeys::GoldHungUpTimeOut), 90) << timeOut;
    }
    ASSERT_TRUE(room->applyButton()) << "no right yet: the apply button";
    // With the right at 0 the start must end in an alert. The count of started games further down
    // also proves that this attempt didn't get through to startTrueHeart.
    room->startGoldTrueHeart();
    ASSERT_FALSE(AlertView::visibleAlerts().empty());
    EXPECT_EQ(AlertView::visibleAlerts().back()->message(), "您还没有获取申请资格");

    auto heads = room->processSeverData(head + "<TIMEOUT>60</TIMEOUT><right>1</right>" + users(5), platform::UserHandle::current());
    EXPECT_EQ(UserDefaults::account().integer(TrueHeartDefaultsKeys::GoldHungUpTimeOut), 60);
    // The heads that processSeverData returns are passed on by hand. The reply had five users, and
    // the four the reader keeps become four tiles.
    room->setUI(heads);
    ASSERT_EQ(room->heads().size(), 4u);
    std::vector<double> xs;
    for (auto& tile : room->heads())
        xs.push_back(tile->frame().minX());
    // Tiles stand 71 points apart from a left margin of 22: 22, 93, 164, 235.
    EXPECT_EQ(xs, (std::vector<double> { 22, 93, 164, 235 }));

    // The right is there now, so the empty role name is the one thing left to stop the start.
    room->roleField()->setText("");
    room->startGoldTrueHeart();
    EXPECT_EQ(AlertView::visibleAlerts().back()->message(), "角色名不能为空");
    room->roleField()->setText("晴岚");
    room->startGoldTrueHeart();
    // Three starts were tried and one arrived, so the two refused ones ended at their alerts.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].mode, "gold");
    EXPECT_EQ(started[0].role, "晴岚");
    // The sex is the one sought, not the player's own: a hostess (isMale 0) sends 1, while the
    // male caller in RoomFailuresKeepWhatShows sends 0.
    EXPECT_EQ(started[0].sex, 1);
    EXPECT_EQ(started[0].sceneID, "22");
}

// The limit depends on the keyboard in use: six characters with the Chinese one, twelve with the
// English one. Cutting changes just the field; the name is stored when return is pressed.
TEST_F(GoldTrueHeartTest, RoleFieldCutsByKeyboardAndSavesOnlyOnReturn)
{
    g_settings.isMale = 0;
    UserDefaults::account().set(TrueHeartDefaultsKeys::FamaleHasGetIn, platform::PlistValue(true));
    auto room = make<GoldTrueHeartController>();
    room->fetchGoldTrueHeartInit = [] { return std::optional<std::string>(); };
    std::string language = "zh-Hans";
    // Captured by reference, so the later assignment to language switches the keyboard of the room
    // that is already open.
    room->keyboardLanguage = [&] { return language; };
    room->view();
    // Called by hand because the request brings no reply; the role field is fetched right after
    // it.
    room->setDefualtUI("1", "", "");
    TextField* field = room->roleField();
    field->setText("一二三四五六七");
    // The test sends the change notice itself after setting the text. Seven characters go in and
    // six stay; below, thirteen letters go in and twelve stay.
    room->textFieldDidChangeNotification();
    EXPECT_EQ(field->text(), "一二三四五六");
    language = "en-US";
    field->setText("abcdefghijklm");
    room->textFieldDidChangeNotification();
    EXPECT_EQ(field->text(), "abcdefghijkl");
    // Two edits have gone through by now and the stored name is still empty, which shows that
    // typing alone doesn't save.
    EXPECT_TRUE(UserDefaults::account().string(TrueHeartDefaultsKeys::GoldUserChar).empty());
    room->textFieldShouldReturn(*field);
    EXPECT_EQ(UserDefaults::account().string(TrueHeartDefaultsKeys::GoldUserChar), "abcdefghijkl");
}

// The role field's hint and a typed name read apart at a glance, each
// readable on the field's ground, and neither touches the field's left edge.
TEST_F(GoldTrueHeartTest, RoleFieldHintReadsLighterThanATypedNameAndStandsInsideTheField)
{
    // The field's background is looked up by name, so the gold pictures must be in the shared
    // table before that.
    registerGoldArtwork(ArtworkTable::shared());
    const Image ground = ArtworkTable::shared().image("gold_textField_bg.png");
    ASSERT_TRUE(ground);
    // The centre pixel stands for the whole ground, away from any border or rounded corner of the
    // picture.
    const Color field = ground.colorAt(ground.pixelWidth() / 2, ground.pixelHeight() / 2);
    // Undoes the sRGB curve for one channel, with a straight part near black and a power curve
    // above it. Luminance has to be summed from linear values, or the contrast ratios below would
    // be wrong.
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    auto luminance = [&](const Color& c) { return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b); };
    auto contrast = [&](const Color& a, const Color& b) {
        const double la = luminance(a), lb = luminance(b);
        // Dividing the lighter by the darker makes the order of the arguments irrelevant. The
        // ratio runs from 1 for equal luminance to 21 for black and white (1.05 / 0.05).
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };

    g_settings.isMale = 0;
    UserDefaults::account().set(TrueHeartDefaultsKeys::FamaleHasGetIn, platform::PlistValue(true));
    auto room = make<GoldTrueHeartController>();
    room->fetchGoldTrueHeartInit = [] { return std::optional<std::string>(); };
    room->view();
    room->setDefualtUI("1", "", "");
    TextField* roleField = room->roleField();
    ASSERT_TRUE(roleField);
    auto line = [&] {
        // Lays the field out first, so the run read is that of the text just set and not of an
        // earlier one.
        roleField->layoutIfNeeded();
        const auto runs = roleField->drawnText();
        // With nothing drawn, an empty run comes back. The text checks then fail with a message,
        // where front() on an empty list would be undefined.
        return runs.empty() ? TextRun {} : runs.front();
    };
    // Read while the field is still empty, so the drawn run is the hint. After setText the same
    // lambda returns the typed name.
    const TextRun hint = line();
    ASSERT_EQ(hint.text, "比如晴岚星......");
    roleField->setText("晴岚");
    const TextRun typed = line();
    ASSERT_EQ(typed.text, "晴岚");

    EXPECT_GE(contrast(hint.style.color, field), 4.5) << "the hint on the field";
    EXPECT_GE(contrast(typed.style.color, field), 4.5) << "a typed name on the field";
    // Contrast has no direction, so the 2.0 check below would also pass with the two colours
    // swapped. This check fixes which of them is lighter.
    EXPECT_GT(luminance(hint.style.color), luminance(typed.style.color)) << "the hint is the lighter";
    EXPECT_GE(contrast(hint.style.color, typed.style.color), 2.0) << "the hint and a name read apart";
    for (const TextRun* run : { &hint, &typed })
        EXPECT_GE(run->rect.minX(), 6) << run->text << " starts off the field's left edge";
}

// What one account chose and was given in the games (the room's role name,
// its first visit, its game count and own badge, the set-up's sex and
// place) stays with it through a switch of account: the next account on the
// phone starts from nothing of it, and the first finds all of it again.
TEST_F(GoldTrueHeartTest, EachAccountKeepsItsRoomAndSetUpThroughASwitch)
{
    g_settings.isMale = 0;
    ASSERT_TRUE(accountfolder::useAccount("13800000001"));
    // Opens a room for whichever account is current, with no reply and a Chinese keyboard. Whether
    // the instructions show then depends on what that account has stored.
    auto enterRoom = [] {
        auto room = make<GoldTrueHeartController>();
        room->fetchGoldTrueHeartInit = [] { return std::optional<std::string>(); };
        room->keyboardLanguage = [] { return std::string("zh-Hans"); };
        room->view();
        return room;
    };
    // Makes a new cell at each call, so its tick comes from what is stored and not from an earlier
    // cell's state.
    auto sexCell = [] {
        auto cell = make<TrueHeartSelectCell>();
        cell->initCellWithRow(0);
        return cell;
    };
    {
        auto room = enterRoom();
        ASSERT_TRUE(room->tipImageView()) << "a first visit shows the instructions";
        room->dismissInstructions();
        room->setDefualtUI("1", "", "");
        room->roleField()->setText("晴岚星");
        // Return is what saves the role name; setText alone would leave nothing for the first
        // account to find again.
        room->textFieldShouldReturn(*room->roleField());
    }
    // Five differs from the 1 that an account without a count reads, so both a leak into the
    // second account and a loss in the first would show.
    setTrueHeartTimes(5);
    platform::UserHandle::current().setDefault(TrueHeartDefaultsKeys::SelfLevelAndRate,
        platform::PlistValue(platform::PlistValue::Dictionary { { "selfDengJi", platform::PlistValue(std::string("3")) } }));
    {
        auto cell = sexCell();
        ASSERT_TRUE(cell->buttonLeftSelected());
        cell->changeButtonState(*cell->buttonR());
        // A second cell already opens on the other side, so the tick was stored and isn't just the
        // state of the button that was pressed.
        ASSERT_FALSE(sexCell()->buttonLeftSelected());
    }

    ASSERT_TRUE(accountfolder::useAccount("13800000002"));
    g_settings.isMale = 0; // each account's own field: a hostess again
    {
        auto room = enterRoom();
        EXPECT_TRUE(room->tipImageView()) << "the next account's first visit";
        room->dismissInstructions();
        room->setDefualtUI("1", "", "");
        EXPECT_EQ(room->roleField()->text(), "") << "no role name of the last account";
    }
    // An account that has stored no count reads 1, not 0.
    EXPECT_EQ(getTrueHeartTimes(), 1);
    EXPECT_FALSE(UserDefaults::account().dictionary(TrueHeartDefaultsKeys::SelfLevelAndRate));
    EXPECT_TRUE(sexCell()->buttonLeftSelected()) << "the set-up opens with the default, not the last account's tick";

    ASSERT_TRUE(accountfolder::useAccount("13800000001"));
    // The room must open on the hostess side again, since the instructions and the role field
    // checked below belong to that side.
    ASSERT_EQ(g_settings.isMale, 0);
    {
        auto room = enterRoom();
        EXPECT_FALSE(room->tipImageView()) << "a returning account has seen the instructions";
        room->setDefualtUI("1", "", "");
        EXPECT_EQ(room->roleField()->text(), "晴岚星");
    }
    EXPECT_EQ(getTrueHeartTimes(), 5);
    EXPECT_TRUE(UserDefaults::account().dictionary(TrueHeartDefaultsKeys::SelfLevelAndRate));
    EXPECT_FALSE(sexCell()->buttonLeftSelected()) << "its own tick comes back";
    // Leaves the first account before the test ends, so that the choice of account doesn't carry
    // over into the tests that follow.
    ASSERT_TRUE(accountfolder::useAccount(""));
}

// A hostess's first visit has two stages. view() shows the instructions with no start button and
// no request; dismissing them stores the visit, builds the room and sends the request.
TEST_F(GoldTrueHeartTest, HostFirstVisitShowsInstructionsBeforeAnyRequest)
{
    g_settings.isMale = 0;
    // The request runs on a worker, which may outlive this test: it counts
    // into a counter it shares, never into this function's frame.
    auto requests = std::make_shared<std::atomic<int>>(0);
    auto room = make<GoldTrueHeartController>();
    room->fetchGoldTrueHeartInit = [requests] {
        ++*requests;
        return std::optional<std::string>();
    };
    room->view();
    // SetUp removed the first-visit flag, and that absence is what brings the instructions up
    // here.
    ASSERT_TRUE(room->tipImageView());
    EXPECT_EQ(room->startButton(), nullptr);
    EXPECT_EQ(requests->load(), 0) << "nothing is asked while the instructions show";
    room->dismissInstructions();
    EXPECT_TRUE(UserDefaults::account().boolean(TrueHeartDefaultsKeys::FamaleHasGetIn));
    EXPECT_TRUE(room->startButton());
    // The flag and the button are there as soon as the instructions go, but the request runs on a
    // worker, so its count needs a wait. The result of the wait is ignored because the next line
    // checks the count.
    murrex::test::pollUntil([&] { return requests->load() != 0; });
    EXPECT_EQ(requests->load(), 1) << "the room is asked for once they are gone";
}

// Follows the picture index through getImagePoint, which returns the current value and moves it
// on. The counter is static, so carousels share it.
TEST_F(GoldTrueHeartTest, CarouselPictureOrderWrapsAfterTheSixth)
{
    g_settings.isMale = 1;
    auto carousel = make<GoldTrueHeartAnimation>(Rect(0, 0, 100, 100));
    // A man is shown the women's pictures. The last check of this test sets isMale to 0 and finds
    // the men's set.
    EXPECT_EQ(carousel->imageArray()[0], "1_famale.png");
    std::vector<int> order;
    for (int i = 0; i < 7; ++i)
        order.push_back(GoldTrueHeartAnimation::getImagePoint());
    // Making the carousel has already used picture 0, so the first call gives 1. After 5 the
    // counter goes back to 0, and the seventh call gives 1 again.
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3, 4, 5, 0, 1 }));
    auto fresh = make<GoldTrueHeartAnimation>(Rect(0, 0, 100, 100));
    EXPECT_EQ(GoldTrueHeartAnimation::getImagePoint(), 1) << "a new carousel restarts the shared counter";
    EXPECT_TRUE(fresh->sliding());
    fresh->stopAnimation();
    // Stopping a carousel that is already stopped must be harmless, hence the second call.
    fresh->stopAnimation();
    EXPECT_FALSE(fresh->sliding());
    g_settings.isMale = 0;
    EXPECT_EQ(make<GoldTrueHeartAnimation>(Rect(0, 0, 10, 10))->imageArray()[5], "6_male.png");
}

// Runs addresses through the page's load decision in order. The back column is a running total, so
// a row that repeats the number before it means that no further go-back happened.
TEST_F(GoldTrueHeartTest, ApplyPageLinkPolicy)
{
    auto page = make<GoldTrueHeartApplayView>();
    int back = 0;
    page->onGoBack = [&] { ++back; };
    WebView view;
    struct Case {
        const char* url;
        WebNavigationType type;
        bool loads;
        int back;
    } cases[] = {
        { "murrex://closepage", WebNavigationType::LinkClicked, false, 1 },
        { "MURREX://CLOSEPAGE?x=1", WebNavigationType::LinkClicked, false, 2 },
        { "http://h/other.html", WebNavigationType::LinkClicked, false, 2 },
        { "http://h/wgift/goldcheck.php", WebNavigationType::FormSubmitted, true, 2 },
        { "http://h/wgift/goldcheck.php?username=1", WebNavigationType::Other, true, 2 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(page->shouldStartLoad(view, c.url, c.type), c.loads) << c.url;
        // Drains the main loop before counting, so a go-back queued there is in the total for this
        // row.
        platform::RunLoop::main().drain();
        EXPECT_EQ(back, c.back) << c.url;
    }
    // The user name is escaped before it joins the query: & becomes %26 and = becomes %3D.
    // Unescaped, the x=1 in it would read as a parameter of its own.
    const std::string address = GoldTrueHeartApplayView::pageAddress("138&x=1");
    EXPECT_NE(address.find("wgift/goldcheck.php?username=138%26x%3D1"), std::string::npos) << address;
}

namespace {

std::string pngBytes()
{
    // Encoded once and then shared. Workers call this function, and the initialisation of a
    // function's static is thread-safe in C++.
    static const std::string bytes = Image::filled({ 12, 12 }, Color::rgb(200, 80, 120)).pngData().value_or(std::string());
    return bytes;
}

// A room whose request answers with the given text and whose pictures
// download at once (on the worker, as the room asks for them).
Ref<GoldTrueHeartController> roomAnswering(std::string reply, std::vector<std::string>* asked = nullptr)
{
    auto room = make<GoldTrueHeartController>();
    room->fetchGoldTrueHeartInit = [reply] { return std::optional<std::string>(reply); };
    // Static because the picture function runs on workers after roomAnswering has returned, when a
    // local mutex would be gone. It keeps two downloads from appending to the list at once.
    static std::mutex lock;
    // Holds a bare pointer to the caller's list, so that list must outlive the downloads.
    room->downLoadImagesElement = [asked](const std::string& url) -> std::optional<std::string> {
        if (asked) {
            std::lock_guard guard(lock);
            asked->push_back(url);
        }
        // An address containing "broken" gets a download that succeeds but can't be decoded, which
        // is a different case from one that brings nothing.
        if (url.find("broken") != std::string::npos)
            return std::string("not a picture");
        return pngBytes();
    };
    return room;
}

// Waits for what the workers are bringing: returns as soon as it is there,
// so the bound only matters on a machine under heavy load.
bool settle(const std::function<bool()>& done) { return platform::RunLoop::main().runUntil(done, std::chrono::seconds(60)); }

// Carries the two tips and the time-out a full reply needs and stops just before the right, so a
// test appends its own right and users.
const std::string kTips = "<SINCERE_TIPS_TEXT1>t1</SINCERE_TIPS_TEXT1><SINCERE_TIPS_TEXT2>t2</SINCERE_TIPS_TEXT2><TIMEOUT>60</TIMEOUT>";

}

// Pictures that arrive in the first two seconds are queued and then turned over one by one; a
// later one skips the queue. The test walks through both on the manual clock.
TEST_F(GoldTrueHeartTest, PicturesOfTheFirstTwoSecondsFlipAQuarterSecondApartLaterOnesShowAtOnce)
{
    g_settings.isMale = 1;
    auto room = roomAnswering(kTips + "<right>1</right>" + users(3));
    room->view();
    // Waits for the tiles and for all three downloads. The manual clock stands still meanwhile, so
    // the two-second window is still open however long the workers take.
    ASSERT_TRUE(settle([&] { return room->heads().size() == 3 && room->queuedFlips() == 3; }));
    EXPECT_TRUE(room->collecting());
    for (auto& head : room->heads())
        EXPECT_EQ(head->_FamaleName()->alpha(), 1) << "the names fade in";
    // Closes the collecting window. The first flip comes a quarter of a second later, so none has
    // happened yet.
    time.advance(2.0);
    EXPECT_FALSE(room->collecting());
    // The pictures arrive in whatever order their downloads end, and flip in
    // that order: count the turning heads rather than name them.
    auto turning = [&] {
        return std::count_if(room->heads().begin(), room->heads().end(), [](auto& head) {
            auto keys = Animator::animationKeys(*head->_FamaleHeadVW());
            return std::find(keys.begin(), keys.end(), "transform") != keys.end();
        });
    };
    for (int flips = 1; flips <= 3; ++flips) {
        time.advance(0.25);
        EXPECT_EQ(room->flipped(), flips);
        // A turned head keeps its transform animation, so the number of turning heads grows with
        // the flips: 1, 2, 3.
        EXPECT_EQ(turning(), flips) << "each turn holds its end, after " << flips;
    }
    // One tick more than there are entries: the count must stay at 3 and not run past the queue.
    time.advance(0.25);
    EXPECT_EQ(room->flipped(), 3) << "the timer ends after the last entry";

    // After the window a picture goes straight onto its tile.
    room->setUI({ { "迟到", "http://h/late.png" } });
    // setUI adds to the tiles already there: three from the reply and one late.
    ASSERT_EQ(room->heads().size(), 4u);
    ImageView* late = room->heads().back()->_FamaleHeadVW();
    // Keeps the picture shown before the download ends. Comparing the image objects then tells
    // when the tile got a new one.
    const Image defaultPicture = late->image();
    ASSERT_TRUE(settle([&] { return late->image().impl() != defaultPicture.impl(); }));
    // The late picture is on its tile, yet the queue still counts three, so it didn't pass through
    // it.
    EXPECT_EQ(room->queuedFlips(), 3u);
}

// Two kinds of failure: a reply with no text, which brings an alert but leaves the caller able to
// start, and pictures that are missing or unreadable, which leave their tiles in place.
TEST_F(GoldTrueHeartTest, RoomFailuresKeepWhatShows)
{
    g_settings.isMale = 1;
    // No reply: the alert, no panel and no heads; the caller may still start.
    auto silent = roomAnswering("");
    std::vector<TrueHeartPlayerInfo> started;
    silent->startTrueHeart = [&](const TrueHeartPlayerInfo& info) {
        started.push_back(info);
        return true;
    };
    silent->view();
    ASSERT_TRUE(settle([] { return !AlertView::visibleAlerts().empty(); }));
    EXPECT_EQ(AlertView::visibleAlerts().back()->message(), "队列用户头像获取失败，请检查网络");
    EXPECT_TRUE(silent->heads().empty());
    // No reply ever granted a right here. The caller's side starts anyway, unlike the hostess, who
    // is stopped without one.
    silent->startGoldTrueHeart();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].sex, 0) << "a man seeks a woman";
    EXPECT_FALSE(started[0].role) << "the caller side has no role";
    EXPECT_EQ(started[0].usercity, "全国");
    EXPECT_EQ(started[0].pattern, 1);
    EXPECT_EQ(started[0].times, 10);

    // A picture that is no picture and a user without one keep the default.
    std::vector<std::string> asked;
    // These users stand in u elements, not user as elsewhere, and two heads still come out, so the
    // reader doesn't depend on that tag name.
    auto room = roomAnswering(kTips + "<right>1</right><u name=\"甲\" imageurl=\"http://h/broken.png\"></u><u name=\"乙\"></u>", &asked);
    room->view();
    ASSERT_TRUE(settle([&] { return room->heads().size() == 2; }));
    settle([&] { return asked.size() == 1; });
    // Goes past the two-second window and two further flip ticks, so a picture queued by mistake
    // would have had time to show up.
    time.advance(2.5);
    EXPECT_EQ(room->queuedFlips(), 0u);
    EXPECT_EQ(asked, (std::vector<std::string> { "http://h/broken.png" })) << "no download without an address";
    EXPECT_EQ(room->heads()[1]->_FamaleName()->text(), "乙");
}

// Two image views take turns: one fills the view while the other waits to its right with the next
// picture. Time moves in steps around the 4.6 second period and the slide that follows.
TEST_F(GoldTrueHeartTest, CarouselSlidesEveryFourPointSixSecondsUntilStopped)
{
    g_settings.isMale = 1;
    auto carousel = make<GoldTrueHeartAnimation>(Rect(0, 0, 100, 100));
    ImageView* first = carousel->current();
    time.advance(4.5);
    EXPECT_EQ(carousel->current(), first) << "no slide before 4.6 s";
    // Completes the 4.6 seconds and starts the slide; the next step gives the slide time to finish
    // before the frames are read.
    time.advance(0.1);
    time.advance(0.6);
    EXPECT_NE(carousel->current(), first) << "the next picture is on show";
    EXPECT_EQ(carousel->current()->frame().minX(), 0);
    EXPECT_EQ(first->frame().minX(), 100) << "the old one waits right of the view";
    // Asking for the index also moves it on, so this check uses up a picture number itself.
    EXPECT_EQ(GoldTrueHeartAnimation::getImagePoint(), 2) << "pictures 0 and 1 were used";
    carousel->startAnimation();
    time.advance(0.6);
    // After two slides the first view is in front again, which shows that the views are swapped
    // and not made anew.
    EXPECT_EQ(carousel->current(), first) << "a start slides at once";
    carousel->stopAnimation();
    ImageView* shown = carousel->current();
    // Ten seconds would cover two more slides if the timer were still running.
    time.advance(10);
    EXPECT_EQ(carousel->current(), shown) << "stopped";
}
