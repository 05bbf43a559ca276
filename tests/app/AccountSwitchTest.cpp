// Two accounts on one device: each sees only its own stores.
#include "Classes/chat/messages/TraceLessObject.h"
#include "Classes/chat/messages/TracelessMessages.h"
#include "Classes/cluster/ClusterDB.h"
#include "Classes/cluster/ClusterList.h"
#include "Classes/commerce/ShowZorbitView.h"
#include "Classes/common/FixedText.h"
#include "Classes/contacts/ContactsList.h"
#include "Classes/friends/FriendList.h"
#include "Classes/games/trueheart/TrueHeartTypes.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/Preferences.h"
#include "Classes/storage/AccountFolder.h"
#include "Classes/storage/DB.h"
#include "app/AccountFolderUsers.h"
#include "platform/device/AddressBook.h"
#include "platform/foundation/File.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/UserHandle.h"
#include "tests/Classes/im/ImTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

using namespace murrex;

namespace {

constexpr const char* kA = "13800000001";
constexpr const char* kB = "13800000002";
constexpr const char* kPeer = "13800000009";

class AccountSwitch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::setDataRoot(m_dir.path()));
        ClusterDB::resetShared();
        ClusterList::resetShared();
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, kA);
        setFixedText(g_settings.nickName, "A的昵称");
        g_settings.loginCount = 4;
        g_settings.showMe = 1;
        app::useStoredAccountFolder();
    }
    void TearDown() override
    {
        TraceLessObjectContainer::shareInstance().clear();
        TracelessMessages::shared().reset();
        ClusterList::resetShared();
        ClusterDB::resetShared();
        platform::clearUserFolderUsers();
        setGlobalSettingsDefaults(g_settings);
    }
    static TalkMsg received(const char* to, uint64_t id, const char* body)
    {
        TalkMsg msg {};
        setFixedText(msg.from, kPeer);
        setFixedText(msg.to, to);
        setFixedText(msg.body, body);
        msg.msgId = id;
        msg.tick = 1'700'000'000 + int64_t(id);
        msg.status = ChatMessageStatusReceived;
        msg.type = TalkMsgTypeTalk;
        return msg;
    }
    static std::vector<std::string> bodies(DB& store)
    {
        std::vector<std::string> out;
        for (const TalkMsg& m : store.GetTalkMsg(kPeer, TalkMsgTypeTalk))
            out.push_back(fixedString(m.body));
        return out;
    }
    static void signIn(const char* account)
    {
        setFixedText(g_settings.account, account);
        ASSERT_TRUE(accountfolder::useAccount(account));
    }

    test::TempDir m_dir;
};

TEST_F(AccountSwitch, AnotherAccountSeesNoneOfTheFirstOnesRecordsAndTheFirstGetsThemBack)
{
    DB store;
    FriendList roster;
    ASSERT_EQ(DB::shared(), &store);
    EXPECT_EQ(store.dataFilePath(), m_dir.path() / kA / kMainDatabaseFileName);
    TalkMsg mine = received(kA, 1, "只给A看的");
    store.AddTalkMsg(&mine);
    FriendInfo peer {};
    setFixedText(peer.username, kPeer);
    store.AddFriendRecord(peer);
    roster.loadRoster(store);
    ClusterInfo group {};
    group.clusterId = 7;
    ClusterDB::shared().AddCluster(group);
    ClusterList::shared().reload();
    ASSERT_EQ(bodies(store), std::vector<std::string> { "只给A看的" });
    ASSERT_EQ(roster.Count(), 1);
    ASSERT_EQ(ClusterList::shared().Count(), 1);

    signIn(kB);
    EXPECT_EQ(store.dataFilePath(), m_dir.path() / kB / kMainDatabaseFileName);
    EXPECT_TRUE(store.isOpen());
    EXPECT_TRUE(bodies(store).empty());
    EXPECT_EQ(roster.Count(), 0);
    EXPECT_TRUE(ClusterDB::shared().GetClusterList().empty());
    EXPECT_EQ(ClusterList::shared().Count(), 0);
    // The record no longer speaks of A's profile; the new account starts
    // its counters afresh.
    EXPECT_EQ(fixedString(g_settings.nickName), "");
    EXPECT_EQ(g_settings.loginCount, 0);
    // The service's switch from its configuration is no account's.
    EXPECT_EQ(g_settings.showMe, 1);
    TalkMsg theirs = received(kB, 2, "B的消息");
    store.AddTalkMsg(&theirs);

    signIn(kA);
    EXPECT_EQ(bodies(store), std::vector<std::string> { "只给A看的" });
    EXPECT_EQ(roster.Count(), 1);
    EXPECT_EQ(ClusterList::shared().Count(), 1);
    signIn(kB);
    EXPECT_EQ(bodies(store), std::vector<std::string> { "B的消息" });
}

TEST_F(AccountSwitch, TheNextAccountsFriendsAreNotTakenForNewlyJoinedOnes)
{
    DB store;
    FriendList roster;
    IMProtocol im({}, {});
    // The first account's roster came whole; a friend joining then is new.
    im.setRosterComplete();
    ASSERT_NE(roster.CreateFriend(kPeer, false), nullptr);
    ASSERT_EQ(roster.newJoinedCount(), 1);

    // The next account's friends, stored or fetched, until its own roster
    // is complete.
    signIn(kB);
    EXPECT_FALSE(im.IsRosterComplete());
    EXPECT_EQ(roster.newJoinedCount(), 0);
    ASSERT_NE(roster.CreateFriend(kPeer, false), nullptr);
    ASSERT_NE(roster.CreateFriend("13800000008", false), nullptr);
    EXPECT_EQ(roster.newJoinedCount(), 0);
    im.setRosterComplete();
    ASSERT_NE(roster.CreateFriend("13800000007", false), nullptr);
    EXPECT_EQ(roster.newJoinedCount(), 1);
}

TEST_F(AccountSwitch, TheDevicesDefaultsForgetWhatTheyKeptOfTheFirstAccount)
{
    // What the first account left in the device's defaults: its balance on
    // the dial page, its head picture, its finished profile (and the scene
    // reply saying so), its own true-heart rating, game count and prices
    // (as an older build kept them), its gold room greeting, entry tip and
    // waiting time, its votes on photos.
    struct Kept {
        const char* key;
        platform::PlistValue value;
    };
    platform::PlistValue::Dictionary rating;
    rating["level"] = platform::PlistValue(std::string("5"));
    const Kept kept[] = {
        { "DialController_ZorbitValue", platform::PlistValue(std::string("1234.00")) },
        { "userHeadPath", platform::PlistValue(std::string("head/a.jpg")) },
        { "userIsCompleteInfo", platform::PlistValue(std::string("1")) },
        { "TrueHeart_Store_Self_HaoPinAnddengJi", platform::PlistValue(rating) },
        { "ScenePersonalsViewControllerCache", platform::PlistValue(std::string("<scenes verified=\"1\"/>")) },
        { "TrueHeartTimes", platform::PlistValue(int64_t(3)) },
        { "GoldTrueHeartUserChar", platform::PlistValue(std::string("你好")) },
        { "famaleHasGetIn", platform::PlistValue(true) },
        { "GoldTrueHeartHungUpTimeOut", platform::PlistValue(int64_t(60)) },
        { "trueHeart_cost", platform::PlistValue(platform::PlistValue::Array { platform::PlistValue(std::string("1")) }) },
        { "trueHeart_cost_request_time", platform::PlistValue(int64_t(1'700'000'000)) },
        { "trueheart_addfriend_and_video_cost", platform::PlistValue(rating) },
        { "Praise1024", platform::PlistValue(std::string("YES")) },
        { "Belittle2048", platform::PlistValue(std::string("YES")) },
    };
    auto& defaults = platform::UserDefaults::standard();
    for (const Kept& k : kept)
        defaults.set(k.key, k.value);
    defaults.set("isSelectedQQEmojiView", platform::PlistValue(true));
    defaults.set("OffLineShowMe", platform::PlistValue(int64_t(1)));

    signIn(kB);
    for (const Kept& k : kept)
        EXPECT_FALSE(defaults.contains(k.key)) << k.key;
    // A choice of the device's user and the service's configuration stay.
    EXPECT_TRUE(defaults.boolean("isSelectedQQEmojiView"));
    EXPECT_EQ(defaults.integer("OffLineShowMe"), 1);
    defaults.remove("isSelectedQQEmojiView");
    defaults.remove("OffLineShowMe");
}

// The settings record's account fields follow the account: the next one
// starts from the defaults (or from what it left on this device), and each
// gets its own back when it signs in again. The kept copy holds no
// password.
// The head picture's address and the balance the dial page showed last
// are the account's own: the next account starts without them and the
// first finds them again when it signs in again.
TEST_F(AccountSwitch, TheHeadAddressAndTheDialBalanceComeBackWithTheirAccount)
{
    signIn(kA);
    ShowZorbitView::storeZorbit("123.40", platform::UserHandle::current());
    platform::UserDefaults::account().set("userHeadPath", platform::PlistValue(std::string("http://127.0.0.1/head/a.jpg")));
    signIn(kB);
    EXPECT_EQ(ShowZorbitView::getZorbit(), std::nullopt);
    EXPECT_EQ(platform::UserDefaults::account().string("userHeadPath"), "");
    signIn(kA);
    EXPECT_EQ(ShowZorbitView::getZorbit(), "123.40");
    EXPECT_EQ(platform::UserDefaults::account().string("userHeadPath"), "http://127.0.0.1/head/a.jpg");
}

// The TrueHeart prices, the privileges they carry and the time they were
// asked for are the account's own: the next account, even a moment later
// (well inside the 300 s the list is kept), has none and asks for its own.
TEST_F(AccountSwitch, TheTrueHeartPricesComeBackWithTheirAccountOnly)
{
    signIn(kA);
    storeTrueHeartCostList({ "10", "20", "1" }, platform::UserHandle::current(), true);
    storeTrueHeartOfferCosts({ { "video", "5" } }, platform::UserHandle::current());
    ASSERT_TRUE(isYellowPrivilege(trueHeartCostList()));
    ASSERT_GT(trueHeartCostRequestTime(), 0);
    signIn(kB);
    EXPECT_TRUE(trueHeartCostList().empty());
    EXPECT_EQ(trueHeartCostRequestTime(), 0);
    EXPECT_EQ(trueHeartOfferCosts(), std::nullopt);
    signIn(kA);
    EXPECT_TRUE(isYellowPrivilege(trueHeartCostList()));
    EXPECT_EQ(trueHeartOfferCosts(), (TrueHeartCostDictionary { { "video", "5" } }));
}

// The address of a scene's chat background is the account's own: the next
// account starts without it and the first finds it again. What an older
// build kept in the device's defaults moves, at the start, into the
// stored account's own, where a value it has already stays.
TEST_F(AccountSwitch, TheScenesChatBackgroundsComeBackWithTheirAccount)
{
    ASSERT_TRUE(saveTalkBackgroundImage("http://127.0.0.1/bg/1.jpg", "1", platform::UserHandle::current()));
    signIn(kB);
    EXPECT_EQ(talkBackgroundImage("1"), "");
    signIn(kA);
    EXPECT_EQ(talkBackgroundImage("1"), "http://127.0.0.1/bg/1.jpg");

    auto& device = platform::UserDefaults::standard();
    device.set("TalkBgImage1", platform::PlistValue(std::string("http://127.0.0.1/bg/old1.jpg")));
    device.set("TalkBgImage2", platform::PlistValue(std::string("http://127.0.0.1/bg/old2.jpg")));
    // So do the games' values of the account: the gold room's role name,
    // the set-up's choice.
    device.set("GoldTrueHeartUserChar", platform::PlistValue(std::string("晴岚星")));
    device.set("select_sex", platform::PlistValue(std::string("1")));
    // Without an account nobody owns them yet.
    accountfolder::moveDeviceDefaultsOfAccount("");
    EXPECT_EQ(device.keys("TalkBgImage").size(), 2u);
    EXPECT_TRUE(device.contains("GoldTrueHeartUserChar"));
    accountfolder::moveDeviceDefaultsOfAccount(kA);
    EXPECT_TRUE(device.keys("TalkBgImage").empty());
    EXPECT_FALSE(device.contains("GoldTrueHeartUserChar"));
    EXPECT_FALSE(device.contains("select_sex"));
    EXPECT_EQ(talkBackgroundImage("1"), "http://127.0.0.1/bg/1.jpg");
    EXPECT_EQ(talkBackgroundImage("2"), "http://127.0.0.1/bg/old2.jpg");
    EXPECT_EQ(platform::UserDefaults::account().string("GoldTrueHeartUserChar"), "晴岚星");
    EXPECT_EQ(platform::UserDefaults::account().string("select_sex"), "1");
    signIn(kB);
    EXPECT_EQ(talkBackgroundImage("2"), "");
    EXPECT_EQ(platform::UserDefaults::account().string("GoldTrueHeartUserChar"), "");
    signIn(kA);
    EXPECT_EQ(platform::UserDefaults::account().string("GoldTrueHeartUserChar"), "晴岚星");
}

TEST_F(AccountSwitch, TheSettingsFieldsOfEachAccountComeBackWithIt)
{
    struct Fields {
        std::string signature, lastCall;
        int32_t upload, bound;
    };
    auto set = [](const Fields& f) {
        setFixedText(g_settings.smsSignature, f.signature);
        setFixedText(g_settings.lastCallNumber, f.lastCall);
        g_settings.uploadContacts = f.upload;
        g_settings.phoneBound = f.bound;
    };
    auto expect = [](const Fields& f, const char* who) {
        SCOPED_TRACE(who);
        EXPECT_EQ(fixedString(g_settings.smsSignature), f.signature);
        EXPECT_EQ(fixedString(g_settings.lastCallNumber), f.lastCall);
        EXPECT_EQ(g_settings.uploadContacts, f.upload);
        EXPECT_EQ(g_settings.phoneBound, f.bound);
    };
    GlobalSettingsRecord fresh;
    setGlobalSettingsDefaults(fresh);
    const Fields a { "A的签名", "13900000005", 1, 1 };
    const Fields b { "B的签名", "13900000006", 0, 1 };
    const Fields none { "", "", fresh.uploadContacts, fresh.phoneBound };
    setFixedText(g_settings.password, "123456");
    set(a);

    signIn(kB);
    expect(none, "B new to the device");
    set(b);
    signIn(kA);
    expect(a, "A again");
    EXPECT_EQ(fixedString(g_settings.nickName), "A的昵称");
    EXPECT_EQ(g_settings.loginCount, 4);
    signIn(kB);
    expect(b, "B again");
    // The kept copies are the accounts' fields alone.
    ASSERT_TRUE(flushGlobalSettings());
    GlobalSettingsRecord kept;
    loadGlobalSettingsFrom(kept, m_dir.path() / kA / accountfolder::kAccountFieldsFileName);
    EXPECT_EQ(fixedString(kept.smsSignature), "A的签名");
    EXPECT_EQ(fixedString(kept.password), "");
    EXPECT_EQ(fixedString(kept.account), "");
}

// The leaving account's writes end before its fields leave the settings
// record: a late reply of it that comes while the fields change hands is
// dropped, never written into the next account's fields; and a switch that
// cannot happen hands nothing over.
TEST_F(AccountSwitch, TheLeavingAccountsWritesEndBeforeItsFieldsChangeHands)
{
    const platform::UserHandle first = platform::UserHandle::current();
    auto lateNickname = [&first] {
        return updateGlobalSettings(first, "a late nickname", [](GlobalSettingsRecord& record) { setFixedText(record.nickName, "迟到的昵称"); });
    };
    // Asked for inside a write of the account's files, the switch is
    // refused.
    EXPECT_TRUE(first.write("a write", [] {
        EXPECT_FALSE(accountfolder::useAccount(kB));
        return true;
    }));
    EXPECT_EQ(platform::userFolder(), kA);
    EXPECT_EQ(fixedString(g_settings.nickName), "A的昵称") << "a refused switch handed the fields over";

    const uint64_t dropped = platform::UserHandle::droppedWrites();
    {
        // A reader of the record holds it: the switch waits at its hand-over
        // of the fields, where the first account's writes must have ended.
        std::unique_lock record(globalSettingsMutex());
        setFixedText(g_settings.account, kB);
        std::thread change([] { EXPECT_TRUE(accountfolder::useAccount(kB)); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (first.inUse() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_FALSE(first.inUse()) << "the first account still writes while its fields change hands";
        // (While it is in use its write would wait for the record held here.)
        if (!first.inUse()) {
            EXPECT_FALSE(lateNickname());
        }
        record.unlock();
        change.join();
    }
    EXPECT_EQ(platform::UserHandle::droppedWrites(), dropped + 1);
    EXPECT_EQ(fixedString(g_settings.nickName), "") << "the first account's late write reached the next one's fields";
    EXPECT_FALSE(lateNickname());
    signIn(kA);
    EXPECT_EQ(fixedString(g_settings.nickName), "A的昵称");
}

TEST_F(AccountSwitch, TheDevicesFilesStayInTheRoot)
{
    EXPECT_EQ(platform::documentsDir(), m_dir.path() / kA);
    saveGlobalSettings();
    ASSERT_TRUE(flushGlobalSettings());
    EXPECT_TRUE(std::filesystem::exists(m_dir.path() / kGlobalSettingsFileName));
    EXPECT_TRUE(std::filesystem::exists(m_dir.path() / accountfolder::kLayoutMarkerName));
    signIn(kB);
    loadGlobalSettings();
    EXPECT_EQ(fixedString(g_settings.account), kB);
}

TEST_F(AccountSwitch, TheContactsFriendLinksFollowTheRosterOfTheAccountInUse)
{
    DB store;
    FriendList roster;
    FriendInfo peer {};
    setFixedText(peer.username, kPeer);
    store.AddFriendRecord(peer);
    roster.loadRoster(store);

    platform::AddressBook book(m_dir.path() / "AddressBook.vcf");
    platform::Person person;
    person.firstName = "朋友";
    person.phones.push_back({ platform::PhoneLabel::Mobile, kPeer });
    book.add(person);
    ASSERT_TRUE(book.save());
    ContactsHooks hooks;
    hooks.findFriendByPhoneNumber = [](const std::string& mobile) {
        FriendList* shared = FriendList::shared();
        return shared ? shared->FindFriendByPhoneNumber(mobile.c_str()) : nullptr;
    };
    platform::NotificationCenter center;
    ContactsList contacts(book, hooks, center);
    contacts.Load(true);
    ASSERT_EQ(contacts.Count(), 1u);
    ASSERT_NE(contacts.GetAt(0)->friendInfo, nullptr);

    // B has no such friend: the mark and the contact's page must not show
    // A's (nor point at a record the emptied roster freed).
    signIn(kB);
    EXPECT_EQ(contacts.GetAt(0)->friendInfo, nullptr);
    EXPECT_EQ(fixedString(contacts.GetAt(0)->matchedNumber), "");

    signIn(kA);
    FriendInfo* linked = contacts.GetAt(0)->friendInfo;
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked, roster.FindFriendByPhoneNumber(kPeer));
    EXPECT_EQ(fixedString(contacts.GetAt(0)->matchedNumber), kPeer);
}

}

// What the service answered one account about a peer's traceless support
// and that account's running countdowns are not the next account's: the
// next one asks again, and a countdown of the first never ends in its
// store (ids are each sender's own counter, so the peer's message 5 to B
// is another message). The first finds its countdowns again when it signs
// in again, with the seconds left, and one whose time passed meanwhile
// ends then.
TEST_F(AccountSwitch, TheTracelessSupportAndCountdownsAreTheirAccountsOnly)
{
    im::test::ManualClockScope time;
    DB store;
    std::vector<std::string> receipts;
    auto& messages = TracelessMessages::shared();
    auto& container = TraceLessObjectContainer::shareInstance();
    // As at the sign-in: the account's store and receipts, then its
    // countdowns resume.
    auto signedIn = [&](const char* account) {
        messages.setStore(&store, account);
        messages.setSendReceipt([&receipts, account](const std::string& to, const std::string& body, int32_t) {
            receipts.push_back(std::string(account) + ">" + to + " " + body);
        });
        messages.resumeAfterRestart();
    };
    signedIn(kA);
    for (uint64_t id : { 5, 6 }) {
        TalkMsg mine = received(kA, id, "阅后即焚");
        store.AddTalkMsg(&mine);
    }
    container.setFriendSupportWuhen(kPeer, true);
    messages.startOrResume(kPeer, 5, 20, nullptr);
    messages.startOrResume(kPeer, 6, 100, nullptr);
    time.advance(5);
    ASSERT_TRUE(platform::fileExists(m_dir.path() / kA / "TracelessCountdowns.json"));

    signIn(kB);
    TalkMsg theirs = received(kB, 5, "B的消息");
    store.AddTalkMsg(&theirs);
    signedIn(kB);
    EXPECT_EQ(container.currenFriendIsSupportWuhen(kPeer), -1);
    EXPECT_TRUE(container.wuhenObjectList().empty());
    EXPECT_FALSE(container.traceLessObjectIsAdded(kPeer, 5));
    time.advance(20); // A's message 5 would have ended by now
    EXPECT_TRUE(receipts.empty());
    EXPECT_EQ(bodies(store), std::vector<std::string> { "B的消息" });
    EXPECT_FALSE(platform::fileExists(TracelessMessages::countdownFile()));

    signIn(kA);
    signedIn(kA);
    EXPECT_EQ(receipts, std::vector<std::string> { std::string(kA) + ">" + kPeer + " CMD[[Read:5]]" });
    EXPECT_EQ(bodies(store), std::vector<std::string> { "阅后即焚" });
    auto resumed = container.getTracelessObjectByMsgID(kPeer, 6);
    ASSERT_NE(resumed, nullptr);
    EXPECT_EQ(resumed->showTimeLength(), 75);
    EXPECT_EQ(container.wuhenObjectList().size(), 1u);
    signIn(kB);
    EXPECT_EQ(bodies(store), std::vector<std::string> { "B的消息" });
}
