// What start-up wires, seen in the running application against the
// stand-in service: emoji codes drawn as pictures, a chat picture opening
// the viewer, a message that arrives while the tab screen is on top, the
// stored roster, the service-line contact, and the foreground's address-book
// check and position report.
#include "tests/app/AppSessionFixture.h"

#include "Classes/calls/control/SoundPlay.h"
#include "Classes/chat/input/ChatMediaHooks.h"
#include "Classes/chat/messages/MessageCell.h"
#include "Classes/chat/messages/MurrexMessageViewController.h"
#include "Classes/chat/messages/TWGIFImageView.h"
#include "Classes/chat/screens/TalkView.h"
#include "Classes/common/FixedText.h"
#include "Classes/contacts/ContactsList.h"
#include "Classes/contacts/T9SearchManager.h"
#include "Classes/discover/RemoteImageLoader.h"
#include "Classes/friends/FriendList.h"
#include "Classes/root/MurrexViewController.h"
#include "Classes/shell/MurrexLog.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/Preferences.h"
#include "Classes/root/TabController.h"
#include "Classes/storage/DB.h"
#include "app/ChatWiring.h"
#include "app/ShellServices.h"
#include "app/WiringCheck.h"
#include "platform/device/AddressBook.h"
#include "platform/device/Application.h"
#include "platform/device/LocationManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/media/SoundOutput.h"
#include "platform/ui/TableView.h"
#include "testing/service/TinyPng.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace murrex;
using namespace murrex::test;
using namespace murrex::platform::ui;

namespace {


// Emoji pictures placed inside a view (a label, a cell), with a picture in.
int emojiPictures(View* view)
{
    if (!view)
        return 0;
    int n = 0;
    if (auto* gif = dynamic_cast<TWGIFImageView*>(view); gif && !gif->image().isNull())
        ++n;
    for (const auto& child : view->subviews())
        n += emojiPictures(child.get());
    return n;
}

class WiringEndToEnd : public AppSessionTest {
protected:
    bool ready() const override
    {
        return logins >= 1 && FriendList::shared() && FriendList::shared()->FindFriendByPhoneNumber(kDemoB) && TabController::shared();
    }
    MessageCell* rowOf(const std::string& peer)
    {
        auto* list = MurrexMessageViewController::shared();
        if (!list || !list->tableView())
            return nullptr;
        list->tableView()->layoutIfNeeded();
        for (auto* cell : list->tableView()->visibleCells())
            if (auto* row = dynamic_cast<MessageCell*>(cell); row && row->labelName && row->labelName->text().find("小红") != std::string::npos)
                return row;
        (void)peer;
        return nullptr;
    }
    int chatEmojiPictures()
    {
        TalkView* chat = TalkView::shared();
        if (!chat || !chat->_tableView())
            return 0;
        chat->_tableView()->layoutIfNeeded();
        int n = 0;
        for (auto* cell : chat->_tableView()->visibleCells())
            n += emojiPictures(cell);
        return n;
    }
};

}

TEST_F(WiringEndToEnd, EmojiCodesAreDrawnAsPicturesInTheRowAndTheBubble)
{
    TabController::shared()->showMainView(1);
    ASSERT_TRUE(service.pushTalkMessage(kDemoA, kDemoB, "你好[/微笑]"));
    MessageCell* row = nullptr;
    ASSERT_TRUE(waitFor([&] { return (row = rowOf(kDemoB)) != nullptr && row->IsCustomLabelMsg(); }));
    EXPECT_EQ(emojiPictures(row->previewLabel()), 1);
    EXPECT_EQ(row->previewLabel()->text().find("[/微笑]"), std::string::npos);

    FriendInfo* b = FriendList::shared()->FindFriendByPhoneNumber(kDemoB);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(MurrexViewController::shared()->show("ShowTalkView::", { *b, false }));
    ASSERT_TRUE(waitFor([&] { return chatEmojiPictures() == 1; })) << chatEmojiPictures();
}

// A message of the peer whose chat is open goes into that chat and is read
// there: its conversation row and the tab badge count nothing.
TEST_F(WiringEndToEnd, AMessageForTheOpenChatIsReadThere)
{
    FriendInfo* b = FriendList::shared()->FindFriendByPhoneNumber(kDemoB);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(MurrexViewController::shared()->show("ShowTalkView::", { *b, false }));
    ASSERT_TRUE(waitFor([] { return TalkView::shared() && TalkView::shared()->onFrontFlag(); }));
    const size_t before = TalkView::shared()->chatArray().size();
    ASSERT_TRUE(service.pushTalkMessage(kDemoA, kDemoB, "你在看吗"));
    ASSERT_TRUE(waitFor([&] { return TalkView::shared()->chatArray().size() == before + 1; }));
    int32_t unread = -1;
    for (const auto& row : store().GetRecentTalks())
        if (fixedText(row.fromUser) == kDemoB)
            unread = row.unread;
    EXPECT_EQ(unread, 0);
    EXPECT_EQ(TabController::shared()->messageBadgeCount(), 0);
    // Another peer's message at the same time counts on the tab.
    ASSERT_TRUE(service.pushTalkMessage(kDemoA, kDemoC, "开会了"));
    ASSERT_TRUE(waitFor([] { return TabController::shared()->messageBadgeCount() == 1; }));
}

namespace {

// Signed in with a message that waited on the service: the tab screen on
// top with nothing typed on the keypad turns to the messages tab.
class WaitingMessageEndToEnd : public WiringEndToEnd {
protected:
    void prepareService() override { ASSERT_TRUE(service.pushTalkWhenRegistered(kDemoA, kDemoB, "早上好")); }
};

}

TEST_F(WaitingMessageEndToEnd, AnOfflineMessageTurnsTheTabScreenToTheMessagesTab)
{
    ASSERT_TRUE(waitFor([] { return TabController::shared()->shownTab() == 1; })) << TabController::shared()->shownTab();
    EXPECT_EQ(MurrexViewController::shared()->topScreen(), TabController::shared());
}

// A person added to the address book outside the application while it is
// in the background is in the contacts list, and found on the keypad, once
// the application comes back to the foreground.
TEST_F(WiringEndToEnd, ComingToTheForegroundTakesInAnOutsideChangeOfTheAddressBook)
{
    ContactsList* contacts = ContactsList::shared();
    ASSERT_NE(contacts, nullptr);
    ASSERT_TRUE(waitFor([&] { return contacts->getLoadDoneFlag(); }));

    auto& app = platform::Application::shared();
    app.enterBackground();
    {
        // Added by the phone's own contacts application, not through ours.
        auto& book = platform::AddressBook::shared();
        platform::Person person;
        person.firstName = "外来";
        person.lastName = "王";
        person.phones = { { platform::PhoneLabel::Mobile, "13955501234" } };
        book.add(person);
        ASSERT_TRUE(book.save());
    }
    app.enterForeground();
    ASSERT_TRUE(waitFor([&] { return contacts->GetNameByPhoneNumber("13955501234") != ""; }));
    T9SearchResults found;
    ASSERT_TRUE(waitFor([&] {
        T9SearchManager::sharedInstance().getSearchResult("139555", found);
        return !found.empty();
    }));
    EXPECT_EQ(found[0]->phoneArray, std::vector<std::string> { "13955501234" });
}

// The tab bar makes its roots and their pages by name, showing a plain page
// for a name nobody registered: the wiring check asks for each of them.
TEST_F(WiringEndToEnd, TheWiringCheckAsksForEveryTabRootAndPage)
{
    app::WiringInputs inputs = app::runningWiring(*session);
    for (const char* name : { "DialControllerView", "MessageController", "ScenePersonalsController", "MoreController", "MessageHomeView",
             "ContactsHomeView", "MoreHomeView" }) {
        auto asked = std::ranges::find(inputs.asked, std::pair<std::string, std::string>(name, "the tab bar"));
        EXPECT_NE(asked, inputs.asked.end()) << name;
        EXPECT_TRUE(inputs.registered(name)) << name;
    }
    // Had the More tab's page not been registered, the check would fail on it.
    auto registered = inputs.registered;
    inputs.registered = [registered](std::string_view name) { return name != "MoreHomeView" && registered(name); };
    app::WiringReport report = app::compareWiring(inputs, app::waitingList());
    EXPECT_FALSE(report.ok());
    auto finding = std::ranges::find(report.screens, std::string("MoreHomeView"), &app::WiringFinding::name);
    ASSERT_NE(finding, report.screens.end());
    EXPECT_NE(finding->detail.find("the tab bar"), std::string::npos);
    EXPECT_TRUE(finding->waitingFor.empty());
}

// The sounds that other subsystems fill in reach the speaker from the
// start-up: the waiting tune of a TrueHeart match at the tip music's
// volume (the music is on until the user turns it off), and the short
// sound at the end of a voice message.
TEST_F(WiringEndToEnd, TheWaitingTuneAndTheEndOfAVoiceMessageAreHeard)
{
    auto& output = platform::SoundOutput::shared();
    output.setSinkFolder(dir.path() / "speaker", true);
    output.waitUntilIdle();
    platform::RunLoop::main().drain();
    output.clearRecord();
    auto& sounds = calls::SoundPlay::sharedInstance();
    sounds.setTrueHeartMode(false);
    sounds.p2p_playWavSound(3);
    ASSERT_TRUE(chatMediaHooks().playAudioFinishSound);
    chatMediaHooks().playAudioFinishSound();
    output.waitUntilIdle();
    platform::RunLoop::main().drain();
    struct Heard {
        const char* theme;
        float volume;
        int loops;
    };
    const auto recent = output.recent();
    for (const Heard& want : { Heard { "alarm-clock-elapsed", 0.4f, 2 }, Heard { "complete", 1.0f, 0 } }) {
        auto played = std::ranges::find_if(recent, [&](const platform::SoundOutput::Played& p) {
            return std::filesystem::path(p.file).stem() == want.theme;
        });
        ASSERT_NE(played, recent.end()) << want.theme;
        EXPECT_FLOAT_EQ(played->volume, want.volume) << want.theme;
        EXPECT_EQ(played->loops, want.loops) << want.theme;
        EXPECT_GT(played->peak, 0) << want.theme << " is heard";
        EXPECT_GT(played->framesPlayed, 0u) << want.theme;
    }
    sounds.p2p_stopWavSound();
    output.waitUntilIdle();
    platform::RunLoop::main().drain();
    output.setSinkFolder({});
}

TEST_F(WiringEndToEnd, TheLoginScreenLogsOnePageViewEachTimeItShows)
{
    auto loginPageViews = [] {
        std::ifstream in(platform::Analytics::shared().file());
        int n = 0;
        for (std::string line; std::getline(in, line);) {
            auto record = nlohmann::json::parse(line, nullptr, false);
            n += !record.is_discarded() && record.value("type", "") == "pageBegin" && record.value("page", "") == "LoginViewController";
        }
        return n;
    };
    const int before = loginPageViews();
    MurrexViewController::shared()->ShowLoginView(false);
    platform::RunLoop::main().drain();
    EXPECT_EQ(loginPageViews(), before + 1);
}

TEST_F(WiringEndToEnd, ComingToTheForegroundReportsTheOwnPosition)
{
    // A user whose number is verified, who allows the location while the
    // application is in use, moves while it is in the background.
    ASSERT_TRUE(saveCurrentUserInfo({ { "verified", std::string("1") }, { "username", std::string(kDemoA) } }, platform::UserHandle::current()));
    auto& device = platform::LocationManager::shared();
    auto& app = platform::Application::shared();
    app.enterBackground();
    device.setAuthorization(platform::LocationAuthorization::AuthorizedWhenInUse);
    device.setLocation(platform::Coordinate { 22.5431, 114.0579 });
    waitFor([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(service.reportedLocation(kDemoA)) << "reported before coming to the foreground";

    app.enterForeground();
    ASSERT_TRUE(waitFor([&] { return service.reportedLocation(kDemoA).has_value(); }));
    auto [latitude, longitude] = *service.reportedLocation(kDemoA);
    EXPECT_NEAR(latitude, 22.5431, 1e-4);
    EXPECT_NEAR(longitude, 114.0579, 1e-4);
    device.setLocation(std::nullopt);
    device.setAuthorization(platform::LocationAuthorization::NotDetermined);
}

// What the IM service's configuration and commands leave in the running
// application: the service-line person in the address book, the show-me
// switch in the user defaults, and the app log switched on by "PrintLog".
TEST_F(WiringEndToEnd, TheServiceLineTheShowMeSwitchAndTheRemoteLogSwitch)
{
    ASSERT_TRUE(waitFor([] {
        for (const auto& person : platform::AddressBook::shared().allPeople())
            if (person.firstName == "Murrex专线电话")
                return !person.phones.empty() && person.phones[0].value == "4008001234";
        return false;
    }));
    EXPECT_TRUE(platform::UserDefaults::account().contains("OffLineShowMe"));

    const auto logFile = dir.path() / "client" / kLogFileName;
    EXPECT_FALSE(MurrexLog::isLoggingOn());
    logMessage("before the switch %d", 1);
    EXPECT_FALSE(std::filesystem::exists(logFile));
    ASSERT_EQ(service.pushLogCommand(kDemoA, murrex::testing::Service::LogCommand::Print, 1, 1), 1);
    ASSERT_TRUE(waitFor([] { return MurrexLog::isLoggingOn(); }));
    logMessage("after the switch %d", 2);
    std::ifstream in(logFile);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("after the switch 2"), std::string::npos);
    EXPECT_EQ(text.find("before the switch"), std::string::npos);

    // Level 0 turns it off again.
    ASSERT_EQ(service.pushLogCommand(kDemoA, murrex::testing::Service::LogCommand::Print, 1, 0), 1);
    ASSERT_TRUE(waitFor([] { return !MurrexLog::isLoggingOn(); }));
}

// The distributor's service lines become one address-book person, written
// again only when the lines change.
// The own head set on another phone, fetched here: a fetch that brought
// nothing (the picture not there yet) is tried again on a later showing,
// not sooner than a minute after the last try, and then own bubbles have
// the picture.
TEST_F(WiringEndToEnd, AFailedOwnHeadFetchIsTriedAgainAMinuteLater)
{
    const std::string address = "http://127.0.0.1:" + std::to_string(service.ports().http) + "/user/head.php?user=" + kDemoA;
    {
        std::lock_guard lock(globalSettingsMutex());
        setFixedText(g_settings.largeHeadImage, address);
    }
    platform::UserDefaults::account().set("userHeadPath", platform::PlistValue(address));
    auto& loader = RemoteImageLoader::shared();
    platform::ManualClock clock;
    platform::setClock(&clock);
    struct RestoreClock {
        ~RestoreClock() { platform::setClock(nullptr); }
    } restore;

    EXPECT_TRUE(app::ownHeadImage().isNull());
    ASSERT_TRUE(waitFor([&] { return service.headPictureRequests(kDemoA) >= 1 && !loader.isLoading(address); }));
    EXPECT_TRUE(app::ownHeadImage().isNull()) << "nothing there yet";

    service.setHeadPicture(kDemoA, murrex::testing::blendPng(40, 40, 0x7fc8a9, 0x2f6f8f));
    clock.advance(std::chrono::seconds(59));
    EXPECT_TRUE(app::ownHeadImage().isNull());
    EXPECT_FALSE(loader.isLoading(address)) << "not asked again within the minute";

    clock.advance(std::chrono::seconds(2));
    EXPECT_TRUE(app::ownHeadImage().isNull());
    EXPECT_TRUE(loader.isLoading(address)) << "asked again once the minute is over";
    ASSERT_TRUE(waitFor([&] { return !app::ownHeadImage().isNull(); }));
}

TEST(ServiceLineContact, OnePersonHoldsTheServiceLines)
{
    test::TempDir dir;
    platform::AddressBook book(dir / "book.vcf");
    app::writeServiceLineContact(book, { "4001234567", "4007654321" });
    app::writeServiceLineContact(book, { "4001234567", "4007654321" });
    auto people = book.allPeople();
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(people[0].firstName, "Murrex专线电话");
    ASSERT_EQ(people[0].phones.size(), 2u);
    EXPECT_EQ(people[0].phones[1].value, "4007654321");
    const int32_t first = people[0].recordId;

    app::writeServiceLineContact(book, { "4009990000" });
    people = book.allPeople();
    ASSERT_EQ(people.size(), 1u);
    EXPECT_NE(people[0].recordId, first);
    EXPECT_EQ(people[0].phones, (std::vector<platform::LabeledValue> { { platform::PhoneLabel::Mobile, "4009990000" } }));
}
