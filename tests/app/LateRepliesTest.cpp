// Work started for one account whose reply comes after another account
// signed in: every worker that keeps something in an account's files writes
// through the handle of the account it started for, so the late reply is
// dropped there and the next account's folder, defaults and settings fields
// stay exactly as they were. Each case starts its worker as the first
// account against murrex-service on 127.0.0.1 with the service paused, the
// second account signs in once the request waits at the service, and the
// service then answers.
#include "Classes/account/AccountRequests.h"
#include "Classes/account/CompleteInfoView1.h"
#include "Classes/account/CompleteInfoView2.h"
#include "Classes/account/ModifyBind.h"
#include "Classes/account/ModifyBindCells.h"
#include "Classes/calls/control/AutoCallViewController.h"
#include "Classes/calls/control/CallbackControl.h"
#include "Classes/calls/control/CallGameHooks.h"
#include "Classes/calls/dial/AreaCodeView.h"
#include "Classes/calls/dial/NumberDisplayChange.h"
#include "Classes/calls/dial/CallRecView.h"
#include "Classes/calls/dial/DialNotificationNames.h"
#include "Classes/calls/dial/DialHooks.h"
#include "Classes/calls/dial/DialScreens.h"
#include "Classes/chat/messages/TraceLessObject.h"
#include "Classes/chat/screens/ModifyAndAddQuickReplyMessageViewController.h"
#include "Classes/chat/screens/SMSDetailView.h"
#include "Classes/chat/screens/SMSScreensHooks.h"
#include "Classes/chat/screens/TalkView.h"
#include "Classes/chat/screens/TalkViewHooks.h"
#include "Classes/commerce/CommerceScreens.h"
#include "Classes/commerce/EnableVIPViewController.h"
#include "Classes/commerce/PaymentMethodBundle.h"
#include "Classes/commerce/PerchaseMainViewCell.h"
#include "Classes/commerce/VIPGoodsListViewController.h"
#include "Classes/contacts/ContactsList.h"
#include "Classes/contacts/MurrexContactOperate.h"
#include "Classes/contacts/UploadAdressBookViewViewController.h"
#include "Classes/friends/RosterDownload.h"
#include "Classes/commerce/ProductListRefresh.h"
#include "Classes/commerce/PurchaseBL.h"
#include "Classes/commerce/QueryPointsView.h"
#include "Classes/commerce/ShowZorbitView.h"
#include "Classes/commerce/WalletEntity.h"
#include "Classes/common/FixedText.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/discover/RankItemTableViewCell.h"
#include "Classes/discover/RankListModule.h"
#include "Classes/discover/RankModuleHostPagerController.h"
#include "Classes/discover/RankModuleTemplateOneViewController.h"
#include "Classes/discover/ScenePersonalsFriendListViewController2.h"
#include "Classes/discover/SceneVisibility.h"
#include "Classes/friends/FriendInfoView.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsScreens.h"
#include "Classes/friends/FriendsStartup.h"
#include "Classes/friends/FriendsView.h"
#include "Classes/friends/NewFriendInfoView.h"
#include "Classes/friends/SearchPhoneNumViewController.h"
#include "Classes/games/adventure/AdventureCallStage.h"
#include "Classes/games/gifts/GiftManager.h"
#include "Classes/games/gifts/TalkViewGifts.h"
#include "Classes/games/gold/GoldTrueHeartController.h"
#include "Classes/games/trueheart/TrueHeartCallStage.h"
#include "Classes/games/trueheart/TrueHeartController.h"
#include "Classes/games/trueheart/TrueHeartTypes.h"
#include "Classes/cluster/ClusterCreate.h"
#include "Classes/cluster/ClusterInfoView.h"
#include "Classes/cluster/ClusterDB.h"
#include "Classes/cluster/ClusterInviteView.h"
#include "Classes/cluster/ClusterList.h"
#include "Classes/cluster/ClusterMsgRecvBuffer.h"
#include "Classes/cluster/ClusterWebApi.h"
#include "Classes/profile/ModifyNameCardView.h"
#include "Classes/profile/NameCardCells.h"
#include "Classes/profile/NameCardView.h"
#include "Classes/profile/PhotoAlbumAddViewController.h"
#include "Classes/profile/PhotoAlbumCell.h"
#include "Classes/profile/PhotoAlbumStore.h"
#include "Classes/profile/PhotoAlbumViewController.h"
#include "Classes/profile/PickerBind.h"
#include "Classes/profile/ProfileChanges.h"
#include "Classes/root/RootDownloads.h"
#include "Classes/root/RootSignIn.h"
#include "Classes/settings/AsyncImageViewOfMurrex.h"
#include "Classes/settings/CustomBKGCell.h"
#include "Classes/settings/CustomBKGStore.h"
#include "Classes/settings/MurrexBKGConfigViewController.h"
#include "Classes/settings/MessageNotify.h"
#include "Classes/settings/MoreHomeView.h"
#include "Classes/settings/SelectTalkBkgViewController.h"
#include "Classes/settings/WaterflowData.h"
#include "Classes/storage/FullyLoaded.h"
#include "Classes/profile/ShowBigHeadView.h"
#include "Classes/settings/CustomBannerAD.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/Preferences.h"
#include "Classes/shell/ScreenRegistry.h"
#include "Classes/shell/TabPanel.h"
#include "Classes/storage/AccountFolder.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/ChangeLog.h"
#include "Classes/webapi/FriendRequestChange.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/SigningConstants.h"
#include "Classes/webapi/TalkWebApiFileManager.h"
#include "Classes/webapi/TalkWebApiWrapper.h"
#include "Classes/webapi/WebApiCommerce.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/webapi/WebRequestTemplate.h"

#include "platform/foundation/BackgroundWork.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/UserHandle.h"
#include "platform/device/AddressBook.h"
#include "platform/kits/store/StoreKit.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/Classes/commerce/PayServiceFixture.h"

#include "tests/support/EndScreens.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>

using namespace murrex;

namespace latereplies {

constexpr const char* kA = "13800000001";
constexpr const char* kB = "13800000002";
constexpr const char* kPeer = "13800000003";
constexpr const char* kPassword = "123456";

// Everything of an account a late reply could change: its folder's files,
// its own defaults and its fields of the settings record.
struct AccountState {
    std::map<std::string, std::string> files;
    std::string defaults;
    std::string settingsFields;
    bool operator==(const AccountState&) const = default;
};

// Shown when states differ: the files by name and size, the defaults,
// and whether the settings fields are the ones kept before.
void PrintTo(const AccountState& state, std::ostream* out)
{
    *out << "files:";
    for (const auto& [name, bytes] : state.files)
        *out << " " << name << " (" << bytes.size() << " bytes, #" << std::hash<std::string>()(bytes) % 100000 << ")";
    *out << "\ndefaults:\n" << state.defaults << "settings fields: " << std::hash<std::string>()(state.settingsFields);
}

// A list screen that keeps its list in a folder of its own.
class ListScreen : public WebRequestConnectionDelegate {
public:
    std::string cacheFolderName() const override { return "LateRepliesList"; }
};

// A profile page that lets the binder upload a head it picked.
class HeadPage : public PickerBindDelegate {
public:
    void pickerBindShowImgPicker(platform::ui::Ref<platform::ui::ImagePickerController> shown) override { picker = shown; }
    void pickerBindImgPickerShouldDismiss() override { }
    void pickerbindStartUploading(const std::string&) override { }
    void pickerBindshowActionSheet(platform::ui::ActionSheet&) override { }
    platform::ui::Ref<platform::ui::ImagePickerController> picker;
};

class LateReplies : public test::PayServiceTest {
protected:
    void SetUp() override
    {
        test::PayServiceTest::SetUp();
        if (HasFatalFailure())
            return;
        const std::string base = "http://127.0.0.1:" + std::to_string(m_service.ports().http) + "/";
        for (const char* host : { "host.application", "host.secondApplication", "host.image", "host.web", "host.mobile", "host.callback" })
            setServiceConfigValue(host, base);
        m_base = base;
        setCredentialsSource([this] { return AccountCredentials { m_signedIn, kPassword }; });
        setGlobalSettingsDefaults(g_settings);
        signIn(kA);
        // The stores follow the account as the application's do: one
        // connection each, moved to the files of the account signing in.
        m_store = std::make_unique<DB>();
        platform::onUserFolderChange(platform::UserFolderUser {
            .name = "store",
            .close = [this] { m_store->CloseSQLite3(); },
            .reopen = [this] { m_store->InitSQLite3(); },
        });
        platform::onUserFolderChange(platform::UserFolderUser {
            .name = "groups",
            .reopen = [] {
                ClusterDB::shared().reopen(ClusterDB::dataFilePath());
                ClusterList::shared().reload();
            },
        });
    }
    void TearDown() override
    {
        murrex::test::endScreens();
        test::PayServiceTest::TearDown();
        platform::RunLoop::main().drain();
        platform::clearUserFolderUsers();
        dialDirectory() = {};
        ClusterMsgRecvBuffer::resetShared();
        ClusterList::resetShared();
        ClusterDB::resetShared();
        m_store.reset();
        (void)platform::switchUserFolder("");
        setGlobalSettingsDefaults(g_settings);
    }

    void signIn(const char* account)
    {
        m_signedIn = account;
        {
            std::lock_guard lock(globalSettingsMutex());
            setFixedText(g_settings.account, account);
        }
        ASSERT_TRUE(accountfolder::useAccount(account));
    }

    static AccountState stateOf(const std::string& account)
    {
        namespace fs = std::filesystem;
        AccountState state;
        const fs::path folder = platform::dataRootDir() / account;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file())
                state.files[fs::relative(it->path(), folder).string()] = platform::readFile(it->path()).value_or("?");
        platform::UserDefaults& defaults = platform::UserDefaults::ofUserFolder(folder);
        for (const std::string& key : defaults.keys())
            state.defaults += key + "=" + platform::propertyListXml(defaults.object(key)) + "\n";
        GlobalSettingsRecord fields;
        setGlobalSettingsDefaults(fields);
        {
            std::lock_guard lock(globalSettingsMutex());
            accountfolder::copyAccountFields(g_settings, fields);
        }
        state.settingsFields.assign(reinterpret_cast<const char*>(&fields), sizeof fields);
        return state;
    }

    // The service paths of the requests a row's own work sends.
    struct Asks {
        Asks() = default;
        Asks(const char* path)
        {
            if (*path)
                paths.emplace_back(path);
        }
        Asks(std::initializer_list<const char*> all) : paths(all.begin(), all.end()) { }
        std::vector<std::string> paths;
    };

    struct Case {
        const char* worker;
        // Starts the worker as the first account (on the main thread).
        std::function<void()> start;
        // What the late reply's dropped writes stored, as the handle logged
        // them (a file's name, "the setting KEY", or the writer's own
        // words; "*END": any name ending so, for a file the service names):
        // exactly these, each at least once. None: the work, its account
        // gone, writes nothing.
        std::vector<std::string> dropped {};
        // The service paths of the requests the row's own work sends, where
        // work of earlier rows may still be asking too, or where the work
        // sends more than one at once: the switch waits until each is held
        // (a worker signs its request when it sends it). Empty: any
        // request held.
        Asks asks {};
        // For work whose end also shows where it reports (a callback, a
        // list it leaves): that it ended.
        std::function<bool()> ended {};
    };

    // What the writes dropped since BEFORE (a count of droppedWrites)
    // stored, each named once, as NAMED names it where one of its "*END"
    // names fits.
    static std::set<std::string> droppedSince(uint64_t before, const std::vector<std::string>& named)
    {
        const std::vector<std::string> lately = platform::UserHandle::droppedLately();
        const uint64_t fresh = platform::UserHandle::droppedWrites() - before;
        EXPECT_LE(fresh, lately.size()) << "more writes dropped than the handle recalls";
        std::set<std::string> dropped;
        for (auto it = lately.end() - std::ptrdiff_t(std::min<uint64_t>(fresh, lately.size())); it != lately.end(); ++it) {
            auto fits = std::find_if(named.begin(), named.end(),
                [&](const std::string& name) { return name.starts_with('*') && it->ends_with(std::string_view(name).substr(1)); });
            dropped.insert(fits == named.end() ? *it : *fits);
        }
        return dropped;
    }

    // Waits until all work started has ended: nothing under way in the
    // background, and nothing left for the main loop (where a worker's
    // answer may start more).
    static bool workEnded(platform::RunLoop& loop)
    {
        return loop.runUntil([&] { return platform::BackgroundWork::underWay() == 0 && !loop.runOnce(platform::Duration::zero()); },
            std::chrono::seconds(30));
    }

    // Runs the case's worker with its reply held until the second account
    // has signed in, then lets the reply come, and once the worker has
    // ended compares.
    void replyAfterSwitch(const Case& c)
    {
        SCOPED_TRACE(c.worker);
        auto& loop = platform::RunLoop::main();
        ASSERT_TRUE(workEnded(loop)) << "the work of an earlier row never ended";
        signIn(kA);
        const uint64_t droppedBefore = platform::UserHandle::droppedWrites();
        m_service.pause();
        c.start();
        ASSERT_TRUE(loop.runUntil(
            [&] {
                if (c.asks.paths.empty())
                    return m_service.heldWork() > 0;
                const std::vector<std::string> held = m_service.heldRequests();
                return std::all_of(c.asks.paths.begin(), c.asks.paths.end(),
                    [&](const std::string& path) { return std::find(held.begin(), held.end(), path) != held.end(); });
            },
            std::chrono::seconds(10)))
            << "no request reached the service";
        signIn(kB);
        const AccountState before = stateOf(kB);
        const std::vector<std::string> signedBefore = signedAs(kB);
        m_service.resume();
        EXPECT_TRUE(workEnded(loop)) << "the work never ended";
        if (c.ended) {
            EXPECT_TRUE(c.ended()) << "the work ended without saying so";
        }
        EXPECT_EQ(droppedSince(droppedBefore, c.dropped), std::set<std::string>(c.dropped.begin(), c.dropped.end()))
            << "the late reply's writes were not the ones dropped";
        EXPECT_EQ(stateOf(kB), before) << "the late reply reached the next account";
        // Nothing signs as the second account here: a request signed so is
        // the first account's work acting as the next one.
        EXPECT_EQ(signedAs(kB), signedBefore) << "the first account's work asked the service as the next account";
    }

    // The paths of the requests the service handled that named ACCOUNT as
    // their sender, oldest first.
    std::vector<std::string> signedAs(const std::string& account)
    {
        std::vector<std::string> paths;
        for (const auto& [path, sender] : m_service.requestsSeen())
            if (sender == account)
                paths.push_back(path);
        return paths;
    }

    // A worker of the kind the screens start: the handle taken now, the
    // work on a thread of its own.
    static void onWorker(std::function<void(const platform::UserHandle&)> work)
    {
        ASSERT_TRUE(platform::detachThread("late-reply", [work = std::move(work), account = platform::UserHandle::current()] { work(account); }));
    }

    // Taps the button titled TITLE of the action sheet on the screen, as
    // the user would.
    static void tapSheet(const std::string& title)
    {
        auto windows = platform::ui::Screen::main().windows();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            for (auto& view : (*it)->subviews())
                if (auto* sheet = dynamic_cast<platform::ui::ActionSheet*>(view.get()); sheet && sheet->isVisible())
                    for (int i = 0; i < sheet->numberOfButtons(); ++i)
                        if (sheet->buttonTitleAtIndex(i) == title) {
                            sheet->tapButton(i);
                            return;
                        }
        ADD_FAILURE() << "no sheet offers " << title;
    }
    // Taps the button titled TITLE of the alert on the screen.
    static void tapAlert(const std::string& title)
    {
        for (platform::ui::AlertView* alert : platform::ui::AlertView::visibleAlerts())
            for (int i = 0; i < alert->numberOfButtons(); ++i)
                if (alert->buttonTitleAtIndex(i) == title) {
                    alert->tapButton(i);
                    return;
                }
        ADD_FAILURE() << "no alert offers " << title;
    }

    std::string m_base;
    std::string m_signedIn;
    std::unique_ptr<DB> m_store;
};

TEST_F(LateReplies, NothingOfTheFirstAccountReachesTheNext)
{
    auto ranks = std::make_shared<RankListModuleBL>();
    platform::ui::Ref<QueryPointsView> wallet;
    platform::ui::Ref<TrueHeartController> costs;
    platform::ui::Ref<CustomBannerAD> banner;
    auto purchases = std::make_shared<PurchaseBL>();
    auto owner = std::make_shared<bool>(true);
    FriendList roster;
    platform::ui::Ref<ShowBigHeadView> bigHead;
    platform::ui::Ref<ShowZorbitView> balance;
    platform::ui::Ref<MoreHomeView> more;
    std::unique_ptr<RootDownloads> downloads;
    platform::ui::Ref<PerchaseMainViewCell> productRow;
    platform::ui::Ref<VIPGoodsListViewController> category;
    platform::ui::Ref<NameCardView> nameCard;
    platform::ui::Ref<PhotoAlbumViewController> album;
    HeadPage headPage;
    PickerBind headBinder;
    // The contacts of the device and the snapshot store an upload notes
    // what it sent in.
    platform::AddressBook book(m_dir.path() / "AddressBook.vcf");
    platform::Person person;
    person.lastName = "张";
    person.phones = { { "mobile", "13800000003" } };
    ASSERT_NE(book.add(person), 0);
    ASSERT_TRUE(book.save());
    platform::NotificationCenter contactsCenter;
    ContactsHooks contactsHooks;
    contactsHooks.storedLastContactId = [] { return 0; };
    contactsHooks.setStoredLastContactId = [](int32_t) { };
    contactsHooks.attributionOf = [](const std::string&) { return std::string(); };
    ContactsList contacts(book, contactsHooks, contactsCenter);
    contacts.Load(true);
    DB snapshots(DBOptions { m_dir.path() / "snapshots.sqlite3" });
    MurrexContactOperate::Hooks uploadHooks;
    uploadHooks.store = [&snapshots] { return &snapshots; };
    std::optional<MurrexContactOperate> upload;
    auto peerRecord = [&] {
        FriendInfo record {};
        setFixedText(record.username, kPeer);
        return record;
    };
    std::unique_ptr<RootSignIn> signInWork;
    platform::ui::Ref<FriendInfoView> friendPage;
    platform::ui::Ref<NewFriendInfoView> requestPage;
    platform::ui::Ref<PhotoAlbumAddViewController> addPhoto;
    TalkWebApiWrapper chatMedia;
    platform::ui::Ref<CallRecView> callPage;
    platform::store::PaymentQueue payQueue(m_dir.path() / "queue.plist", m_secure);
    std::unique_ptr<PaymentMethodBundle> payments;
    ScreenContext chatContext { .store = m_store.get(), .web = &platform::DispatchQueue::global() };
    platform::ui::Ref<TalkView> chat;
    platform::ui::Ref<ClusterInviteView> invite;
    // The call records' pages find the roster's users through the
    // directory, as the dial tab's hooks give them.
    dialDirectory().findFriendByPhoneNumber = [&roster](const std::string& number) { return roster.FindFriendByPhoneNumber(number.c_str()); };
    // What the service holds before the rows ask for it: gifts the first
    // account and the peer gave each other, a photo in the first account's
    // album, a request of the peer's waiting for the first account's word,
    // and a group of the three (in which the second account too reads what
    // the first one's work asks of the service after the switch).
    for (auto [from, to] : { std::pair { kA, kPeer }, std::pair { kPeer, kA } }) {
        m_service.setSmsBalance(from, 100);
        const AccountCredentials giver { from, kPassword };
        RequestUrl gift(HostKind::Application, "sns/send_gift_v3.php");
        gift.param("username", from).param("pwd", signDoubleDigest(SignFamily::GiftSend, giver))
            .param("buddy", encryptWithAccountKey(to, giver)).param("media", "gift").param("giftid", 5);
        auto given = httpGetSync(gift);
        ASSERT_TRUE(given && given->find("<retVal>0</retVal>") != std::string::npos) << (given ? *given : "no answer");
    }
    m_service.addAlbumPicture(kA, platform::ui::Image::filled({ 60, 80 }, platform::ui::Color::blue(), 1).jpegData(0.9).value(), "海边");
    ASSERT_TRUE(m_service.requestFriend(kPeer, kA));
    // The peer in the first account's roster, under the user number the
    // service knows it by.
    roster.CreateFriend(kPeer, false)->uid = uint32_t(m_service.account(kPeer).value().userId);
    bool groupMade = false;
    ClusterInfo group;
    group.members = { makeClusterMember(kA, "甲", "", 0), makeClusterMember(kB, "乙", "", 0), makeClusterMember(kPeer, "丙", "", 0) };
    ClusterReplyTexts groupTexts;
    createClusterOnServer(group, groupTexts, platform::UserHandle::current());
    ASSERT_NE(group.clusterId, 0u) << groupTexts.message;
    // The second account's own store knows the group too, as a member's
    // does.
    signIn(kB);
    ClusterDB::shared().AddCluster(group);
    ClusterList::shared().reload();
    signIn(kA);
    // A name card whose profile came, so that leaving it or a Return in its
    // nickname field sends the nickname.
    auto nicknameCard = platform::ui::make<NameCardView>(m_store.get());
    nicknameCard->view();
    nicknameCard->GetNetData();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return nicknameCard->requestSucceeded() && NameCardView::pending() == 0; },
        std::chrono::seconds(10)));
    platform::ui::Ref<FriendsView> friendsList;
    platform::ui::Ref<calls::AutoCallViewController> callScreen;
    std::shared_ptr<AdventureCallStage> adventure;
    std::shared_ptr<TrueHeartCallStage> trueHeart;
    platform::ui::Ref<RankItemTableViewCell> rankRow;
    platform::ui::Ref<EnableVIPViewCell> privilegeRow;
    platform::ui::Ref<CompleteInfoView1> profileStepOne;
    platform::ui::Ref<CompleteInfoView2> profileStepTwo;
    platform::ui::Ref<ScenePersonalsFriendListViewController2> scenePeople;
    const std::string peerHeadAddress = m_base + "user/head.php?user=" + kPeer;
    // The group's page, open once the details it asks for on opening have
    // come: its rows ask for nothing else. It presents its name editor over
    // itself, from a window.
    ClusterList::shared().put(group);
    auto groupPage = platform::ui::make<ClusterInfoView>();
    groupPage->setClusterId(group.clusterId);
    auto groupWindow = platform::ui::make<platform::ui::Window>();
    groupWindow->setRootViewController(groupPage);
    groupWindow->makeKeyAndVisible();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return platform::BackgroundWork::underWay() == 0; }, std::chrono::seconds(10)));
    // The first account's store keeps the group no longer: the rows before
    // the page's own hear of it as of a group new to them.
    ClusterDB::shared().RemoveCluster(group.clusterId);
    ClusterList::shared().reload();

    // The peer's large head picture, as the big head viewer and the
    // friend's page keep it.
    FriendInfo peerHead {};
    setFixedText(peerHead.username, kPeer);
    setFixedText(peerHead.largeUrl, ShowBigHeadView::largeHeadAddress(m_base + "user/head.php?user=" + kPeer));
    const std::string peerLargeHead = largeHeadImageFileName(peerHead);
    // The code the service texted the first account for binding its number.
    ASSERT_EQ(AccountRequests::requestBindCode(kA).ret, 0);
    const std::string bindCode = m_service.lastVerificationCode(kA).value_or("");
    ASSERT_FALSE(bindCode.empty());
    platform::ui::Ref<ModifyBind> bindPage;
    // The discover tab, which switches the own visibility in scenes, is
    // kept for the run.
    auto discoverTab = std::make_shared<bool>(true);
    auto discoverView = platform::ui::make<platform::ui::View>(platform::ui::Rect { 0, 0, 320, 568 });
    platform::ui::Ref<MessageNotify> notices;
    platform::ui::Ref<SearchPhoneNumViewController> numberSearch;
    int searchAnswers = 0;
    platform::ui::Ref<SelectTalkBkgViewController> gallery;
    platform::ui::Ref<AsyncImageViewOfMurrex> galleryImage;
    // The gallery's pictures: the peer's head under addresses of their own,
    // and where the first account's image cache keeps each.
    const std::string galleryThumb = peerHeadAddress + "&gallery=thumb";
    const std::string galleryFree = peerHeadAddress + "&gallery=free";
    std::filesystem::path galleryThumbFile, galleryFreeFile;
    // The friend's page and the call records' page take a remark the editor
    // saved through the hooks their screens install; nothing else of the
    // screens' wiring stays.
    {
        const DialDirectory directory = dialDirectory();
        const DialPadHooks padHooks = dialPadHooks();
        ScreenRegistry screens;
        registerFriendsScreens(screens);
        registerDialScreens(screens);
        dialDirectory() = directory;
        dialPadHooks() = padHooks;
    }
    ScreenContext remarkContext;
    platform::ui::Ref<ModifyAndAddQuickReplyMessageViewController> remarkEditor;
    auto saveRemark = [&](const char* opener, const char* remark) {
        // The service keeps remarks of friends only.
        m_service.makeFriends(kA, kPeer);
        remarkEditor = platform::ui::make<ModifyAndAddQuickReplyMessageViewController>(remarkContext, "", kPeer, opener);
        remarkEditor->view();
        remarkEditor->textView()->setText(remark);
        remarkEditor->onModifyButton();
    };
    platform::ui::Ref<GoldTrueHeartController> goldRoom;
    // Where the first account keeps a chat picture it downloads.
    std::filesystem::path chatPictureFile;
    // How often the scene chat's background picture was asked for.
    auto sceneBackgroundsAsked = [this] {
        const auto seen = m_service.requestsSeen();
        return std::count_if(seen.begin(), seen.end(), [](const auto& request) { return request.first == "sns/scene_background.php"; });
    };
    std::ptrdiff_t sceneBackgroundsBefore = 0;
    std::shared_ptr<calls::CallbackControl> callback;

    const Case cases[] = {
        { "the ranking page (own profile, first page, filter, stamps)",
            [&] { ranks->getNetRankListById("charm", 30, 0, { { "sex", "0" } }, [](const RankError&, std::optional<RankItemRootEntity>) { }); },
            // The page, its filter and the own profile it carries are
            // nobody's: only the stamp, kept as the request ends, is tried.
            { "the ranking stamps" } },
        { "the ranking list and its stamp", [&] { ranks->getRankListWithBlock([](const RankError&, std::vector<RankListEntity>) { }); },
            { "rankListData" } },
        { "the random chat entry", [&] { ranks->getRandomChatEntityWithBlock([](const RankError&, std::optional<RandomChatEntity>) { }); },
            { "randomChatEntityPath" } },
        { "the wallet page's balance package",
            [&] {
                QueryPointsView::Actions actions;
                actions.fetch = [] { return httpGetSync(buildCountQueryUrl()); };
                wallet = platform::ui::make<QueryPointsView>(actions);
                wallet->InitUI();
            },
            { "BalancePackagePath" } },
        { "the big head viewer's large picture",
            [&] {
                m_service.setHeadPicture(kPeer, platform::ui::Image::filled({ 8, 8 }, platform::ui::Color::red(), 1).pngData().value());
                FriendInfo* peer = roster.CreateFriend(kPeer, false);
                setFixedText(peer->faceUrl, m_base + "user/head.php?user=" + kPeer);
                bigHead = platform::ui::make<ShowBigHeadView>(platform::ui::Rect { 0, 0, 320, 568 }, platform::ui::Rect { 0, 0, 70, 70 });
                ASSERT_TRUE(bigHead->showUserHead(kPeer));
            },
            { peerLargeHead } },
        { "the TrueHeart prices and their stamp",
            [&] {
                costs = platform::ui::make<TrueHeartController>();
                costs->getSeverData();
            },
            { "the TrueHeart prices" } },
        { "the gift catalogue", [] { games::GiftManager::sharedInstance().getAllGiftRequest(); }, { "the gift catalogue" } },
        { "a banner's reply and stamp",
            [&] {
                banner = platform::ui::make<CustomBannerAD>();
                banner->setBannerID("1");
                banner->refreshBanner();
            },
            { "the setting 1" } },
        { "the recharge product list", [&] { purchases->getNetworkPurchaseData([](const PurchaseListAnswer&) { }); }, { "purchaseObj" } },
        { "the wallet record", [] { WalletBL().getWalletEntityWithBlock({}); }, { "WalletEntityLocalPath" } },
        { "a payment list and its stamp",
            [&] {
                ProductListRefresh refresh;
                refresh.timeKey = "lateRepliesList_unpb";
                refresh.arrayFile = "lateRepliesList";
                refresh.fetch = [](const std::string& stamp) { return fetchProductListIfModified(stamp, "1"); };
                refresh.start(owner);
            },
            { "lateRepliesList", "the setting PAYMENT_MAIN_VIEW_SHOW_MORE_BUTTON" } },
        { "the dial page's balance",
            [&] {
                balance = platform::ui::make<ShowZorbitView>(platform::ui::Rect { 0, 0, 100, 40 });
                balance->queryNewPoints();
            },
            { "the setting DialController_ZorbitValue" } },
        { "a list screen's list (the share page)",
            [&] {
                WebRequestTemplate::sendRequest(m_base + "sms/share_wxurl.php?username=" + std::string(kA), "share", std::make_shared<ListScreen>(),
                    std::make_shared<Strategy>());
            },
            { "the list share" } },
        { "the balance query", [] { onWorker([](const platform::UserHandle&) { (void)refreshBalanceNow(); }); }, { "the balance" } },
        { "a friend's album list", [] { onWorker([](const platform::UserHandle& account) { (void)fetchAlbumList(kPeer, account); }); },
            { "the setting FriendPicListCache" + encryptWithAccountKey(kPeer, AccountCredentials { kA, kPassword }) } },
        { "the scene list", [] {
             onWorker([](const platform::UserHandle& account) {
                 std::map<std::string, std::string> result;
                 (void)fetchSceneList(result, account);
             });
         },
            { "the setting ScenePersonalsViewControllerCache", "the setting userIsCompleteInfo" } },
        { "the share texts", [] { onWorker([](const platform::UserHandle& account) { (void)refreshShareTexts(account); }); }, { "CustomWeiXin" } },
        { "an own album thumbnail whose grid was rebuilt meanwhile",
            [&] {
                auto cell = platform::ui::make<PhotoAlbumCell>(platform::ui::Rect { 0, 0, 82, 109 }, PhotoAlbumCell::Photo);
                cell->setImageUrl(m_base + "user/head.php?user=" + kPeer);
                cell->downLoadNewImage();
            },
            { PhotoAlbumStore::getPhotoNameFromUrl(m_base + "user/head.php?user=" + kPeer).value() + "_s.jpg" } },
        { "a group's picture",
            [&] {
                onWorker([base = m_base](const platform::UserHandle& account) {
                    (void)storeClusterLogo(77, base + "user/head.php?user=" + kPeer, account);
                });
            },
            { headImageFileNameForUser(clusterHeadOwner(77), "77") } },
        { "a picture kept in the image cache",
            [&] {
                onWorker([base = m_base](const platform::UserHandle& account) {
                    (void)downloadImageToCache(base + "user/head.php?user=" + kPeer, "late", account);
                });
            },
            { cacheImageFileName(m_base + "user/head.php?user=" + kPeer, "late") } },
        { "the More tab's marks and balances",
            [&] {
                more = platform::ui::make<MoreHomeView>(ScreenContext { .store = m_store.get() });
                more->sendRequest();
            },
            { "the services' marks and balances" } },
        { "the own phone binding and sex of the user information",
            [] {
                onWorker([](const platform::UserHandle& account) {
                    FriendInfo record {};
                    WebUserExtras extras;
                    (void)fetchUserInfo(kA, record, extras, account);
                });
            },
            { "the own phone binding and sex" } },
        { "the root's download of the own profile",
            [&] {
                downloads = std::make_unique<RootDownloads>(RootDownloads::Env { .store = m_store.get() });
                downloads->startProfileDownloads();
            },
            // Both requests wait at the service before the switch: the
            // profile's and the share texts'.
            { "the own profile", "the own phone binding and sex", "CustomWeiXin" }, { "user/info.php", "sms/share_wxurl.php" } },
        { "the root's download of a friend's profile",
            [&] {
                downloads = std::make_unique<RootDownloads>(RootDownloads::Env { .store = m_store.get() });
                downloads->RefreshUserHeadAndSign(peerRecord());
            },
            { "a friend's profile" } },
        { "the root's download of a stranger's profile",
            [&] {
                downloads = std::make_unique<RootDownloads>(RootDownloads::Env { .store = m_store.get() });
                downloads->RefreshStrangersInfo(peerRecord());
            },
            { "a stranger's profile" } },
        { "the roster's pages and badges",
            [&] {
                onWorker([&roster, store = m_store.get()](const platform::UserHandle& account) {
                    RosterDownload download(roster, store);
                    download.setOnComplete({});
                    (void)download.run(account);
                });
            },
            { "a roster page" } },
        { "the contacts' upload snapshot and last uploaded contact",
            [&] {
                {
                    std::lock_guard lock(globalSettingsMutex());
                    g_settings.uploadContacts = 1;
                }
                upload.emplace(book, contacts, uploadHooks);
                ASSERT_TRUE(upload->uploadABMain("1"));
            },
            { "a contact's upload snapshot", "the last uploaded contact" } },
        { "a product's icon",
            [&] {
                productRow = platform::ui::make<PerchaseMainViewCell>();
                platform::PlistValue::Dictionary product { { "proid", std::string("1") },
                    { "ico", m_base + "commerce/icon.php?name=zorbit_300" } };
                productRow->setCustomElementWithRow(0, { product });
            },
            { "a payment icon" } },
        { "a privilege category's record",
            [&] {
                VIPGoodsListViewController::Actions actions;
                actions.fetch = [](const std::string& stamp, const std::string& id) { return fetchPrivilegeProducts(stamp, id); };
                category = platform::ui::make<VIPGoodsListViewController>(actions);
                category->set_proID("12");
                category->view();
            },
            { "12_teshushuxing", "VIPGoodsListViewXMLArray12" } },
        { "the name card's profile, gifts and album",
            [&] {
                nameCard = platform::ui::make<NameCardView>(m_store.get());
                nameCard->view();
                nameCard->GetNetData();
            },
            // The gifts and the album, asked on workers of their own, are
            // asked as the first account or not at all: the switch waits
            // until the gifts too are asked, so that their answer is one
            // the handle drops (the album, asked after them on the same
            // worker, asks nothing once the next account signed in).
            { "the profile's badges", "the own gifts" }, { "user/info.php", "sns/mygifts.php" } },
        { "the album screen's list",
            [&] {
                album = platform::ui::make<PhotoAlbumViewController>();
                album->view();
            },
            { "PhotoAlbumMap" } },
        { "an uploaded head picture",
            [&] {
                headBinder.setDelegete(&headPage);
                headBinder.pickerGetImgFrom(0);
                ASSERT_TRUE(headPage.picker);
                headBinder.imagePickerDidFinishPicking(*headPage.picker, platform::ui::Image::filled({ 64, 64 }, platform::ui::Color::red(), 1));
            },
            { "the uploaded head picture" }, "user/upload.php" },
        { "the root's phone binding",
            [&] {
                downloads = std::make_unique<RootDownloads>(RootDownloads::Env { .store = m_store.get() });
                onWorker([&downloads](const platform::UserHandle&) { downloads->ThreadBind(); });
            },
            { "the phone binding" } },
        { "the HTTP login's reply",
            [&] {
                signInWork = std::make_unique<RootSignIn>(RootSignIn::Env {});
                signInWork->onFromLoginView();
            },
            { "the HTTP login's reply" } },
        { "a friend's page (profile and gifts)",
            [&] {
                friendPage = platform::ui::make<FriendInfoView>(roster, m_store.get());
                friendPage->view();
                ASSERT_TRUE(friendPage->ShowFriendInfo(kPeer, true, "ContactsHomeView"));
            },
            { "a friend's profile", peerLargeHead } },
        { "an accepted friend request",
            [&] {
                NewFriend request {};
                setFixedText(request.userName, kPeer);
                request.uid = int32_t(m_service.account(kPeer).value().userId);
                request.status = 1;
                requestPage = platform::ui::make<NewFriendInfoView>(roster, m_store.get());
                requestPage->setNewFriendInfo1(1, request, false);
                requestPage->view();
                requestPage->onAccept();
            },
            { "an accepted friend request" }, "user/addbuddy_join.php" },
        { "the friend request page's shielding of its sender",
            [&] {
                ASSERT_TRUE(requestPage);
                requestPage->onBlack();
            },
            { "a friend's block state" }, "user/setbuddy.php" },
        { "the friend's page's shielding",
            [&] {
                ASSERT_TRUE(friendPage);
                friendPage->onShieldMurrexFriend();
            },
            { "a friend's block state" }, "user/setbuddy.php" },
        // The chat's sheet hands the friend's new state to the app's own
        // keeper with the handle of the account that asked: the run's roster
        // record and store through it, never the next account's.
        { "the chat sheet's shielding of a friend",
            [&] {
                talkViewHooks().saveFriendStates = saveBlockedFriendState;
                FriendInfo* peer = roster.FindFriendByPhoneNumber(kPeer);
                ASSERT_TRUE(peer);
                chat = platform::ui::make<TalkView>(chatContext);
                chat->view();
                chat->SetBuddyInfo(*peer);
                chat->chooseSheetItem(peer->states == 2 ? "解除拉黑" : "拉黑对方");
            },
            { "a blocked friend's state" }, "user/setbuddy.php" },
        { "the call record page's shielding of a friend",
            [&] {
                callPage = platform::ui::make<CallRecView>(ScreenContext { .store = m_store.get() });
                callPage->view();
                CallRec call {};
                setFixedText(call.calledInfo, kPeer);
                callPage->showCallRec(call);
                callPage->onShieldMurrexFriend();
            },
            { "a friend's block state" }, "user/setbuddy.php" },
        { "a friend deleted from the friend's page",
            [&] {
                ASSERT_TRUE(friendPage);
                friendPage->deleteFriend();
            },
            { "a deleted friend" }, "user/setbuddy.php" },
        { "a remark saved from the friend's page",
            [&] {
                ASSERT_TRUE(friendPage && FriendInfoView::currentFriendPage() == friendPage.get());
                saveRemark("FriendInfoView", "老同学");
            },
            { "a friend's remark" }, "user/user_remarks.php" },
        { "a remark saved from the call record page",
            [&] {
                ASSERT_TRUE(callPage && CallRecView::shared() == callPage.get());
                saveRemark("CallRecView", "老邻居");
            },
            { "a friend's remark" }, "user/user_remarks.php" },
        { "a kept store receipt offered again",
            [&] {
                ASSERT_TRUE(ReceiptRetryFile::write({ { "late-receipt", "late-order-1" } }));
                PaymentMethodBundle::Environment env;
                env.netStatus = [] { return true; };
                env.showMessage = [](const std::string&) { };
                env.showWaiting = [](const std::string&) { };
                env.hideWaiting = [] { };
                env.verifyReceipt = [](const std::string& receipt, const std::string& order) {
                    return_val reply;
                    verifyAppStoreReceipt(receipt, reply, order);
                    return reply;
                };
                env.applicationUsername = [] { return md5HexString(kA); };
                payments = std::make_unique<PaymentMethodBundle>(env, &payQueue);
                payments->processPreFailTransation();
            },
            { "a kept receipt" } },
        { "a photo uploaded to the album",
            [&] {
                addPhoto = platform::ui::make<PhotoAlbumAddViewController>(platform::ui::Image::filled({ 90, 120 }, platform::ui::Color::green(), 1),
                    std::weak_ptr<PhotoAlbumAddViewControllerDelegate>(), "");
                addPhoto->view();
                addPhoto->textView()->setText("山里");
                addPhoto->onGoAhead();
            },
            // Taken while another account is in use: nothing is written,
            // the upload goes back into the asking account's log.
            {} },
        { "a new group",
            [&] {
                FriendInfo second {};
                setFixedText(second.username, kB);
                createClusterChat({ peerRecord(), second }, [&groupMade](bool, const std::string&) { groupMade = true; });
            },
            {}, "", [&groupMade] { return groupMade; } },
        { "a group made from the invitation page",
            [&] {
                invite = platform::ui::make<ClusterInviteView>(roster, m_store.get());
                invite->view();
                FriendInfo* peer = roster.FindFriendByPhoneNumber(kPeer);
                ASSERT_TRUE(peer);
                invite->friendViewSelectedFriendInfo(*peer);
                invite->onDone();
            },
            { "the group invited into" } },
        { "a group's details asked again",
            [&] {
                ClusterList::shared().put(group);
                ClusterList::shared().RefreshCluster(group.clusterId);
            },
            { "the details of group " + std::to_string(group.clusterId) } },
        { "a group first heard of by its message",
            [&] {
                TalkMsg message {};
                message.type = TalkMsgTypeCluster;
                message.clusterId = group.clusterId;
                message.msgId = 4242;
                setFixedText(message.from, kPeer);
                setFixedText(message.body, "大家好");
                ClusterMsgRecvBuffer::shared().PushMsg(message);
            },
            {}, "", [id = group.clusterId] { return !ClusterMsgRecvBuffer::shared().FindClusterId(id); } },
        // Its address is dropped: the picture is not even fetched.
        { "a scene chat's background",
            [&] {
                sceneBackgroundsBefore = sceneBackgroundsAsked();
                chat = platform::ui::make<TalkView>(chatContext);
                chat->threadSceneXmAndTipslAndTalkBg("1");
            },
            { "the setting TalkBgImage1" }, "sns/scene.php", [&] { return sceneBackgroundsAsked() == sceneBackgroundsBefore; } },
        { "a chat picture's download",
            [&] {
                TalkMsg message {};
                message.msgId = 4343;
                setFixedText(message.from, kPeer);
                setFixedText(message.to, kA);
                const std::string address = m_base + "user/head.php?user=" + kPeer;
                chatPictureFile = TalkWebApiFileManager::shareInstance().MakeLocalFilePath(address);
                ASSERT_GT(chatMedia.DownloadFile_MediaType_talkMsg(address, 2, &message), 0);
            },
            { "a chat media file", "a chat download's answer" }, "user/head.php",
            [&] { return !chatPictureFile.empty() && !std::filesystem::exists(chatPictureFile); } },
        { "a chat picture's upload",
            [&] {
                const std::filesystem::path picture = platform::documentsDir() / "late-upload.jpg";
                ASSERT_TRUE(platform::writeFileAtomically(picture, platform::ui::Image::filled({ 40, 40 }, platform::ui::Color::red(), 1).jpegData(0.9).value()));
                TalkMsg message {};
                message.msgId = 4444;
                message.type = TalkMsgTypeTalk;
                setFixedText(message.from, kA);
                setFixedText(message.to, kPeer);
                ASSERT_GT(chatMedia.UploadFile(picture.string(), 2, message), 0);
            },
            { "a chat upload's answer" } },
        { "the chat's check that its peer takes traceless messages",
            [&] {
                ASSERT_TRUE(chat);
                TraceLessObjectContainer::shareInstance().clear();
                chat->threadToRequestSupportWuhen(kPeer);
            },
            { "a peer's traceless support" }, "settings/func_check.php",
            // The answer is nobody's: the next account asks for its own.
            [] { return TraceLessObjectContainer::shareInstance().currenFriendIsSupportWuhen(kPeer) == -1; } },
        // Lists and pages of people.
        { "a friend deleted from the friends list",
            [&] {
                m_service.makeFriends(kA, kPeer);
                friendsList = platform::ui::make<FriendsView>(roster, m_store.get());
                friendsList->view();
                FriendInfo* peer = roster.FindFriendByPhoneNumber(kPeer);
                ASSERT_TRUE(peer);
                friendsList->beginDelete(peer);
                tapSheet("删除");
                tapAlert("确定");
            },
            { "a deleted friend" }, "user/setbuddy.php" },
        { "the number search's found user",
            [&] {
                numberSearch = platform::ui::make<SearchPhoneNumViewController>(roster, m_store.get());
                numberSearch->onHudHide = [&searchAnswers] { ++searchAnswers; };
                numberSearch->view();
                numberSearch->textField()->setText(kB);
                numberSearch->textFieldShouldReturn();
            },
            { "a searched user" }, "user/findfriend_api.php", [&] { return searchAnswers == 1; } },
        { "the number search's user id",
            [&] {
                ASSERT_TRUE(numberSearch);
                numberSearch->textField()->setText(std::to_string(m_service.account(kB).value().userId));
                numberSearch->textFieldShouldReturn();
            },
            {}, "usernew/getusername_api.php", [&] { return searchAnswers == 2 && numberSearch->searched() == nullptr; } },
        { "the call record page's blacklisting of a user",
            [&] {
                ASSERT_TRUE(callPage);
                callPage->onBlack();
            },
            { "a friend's block state" }, "user/blacklist.php" },
        { "the call screen's blacklisting of its caller",
            [&] {
                callScreen = platform::ui::make<calls::AutoCallViewController>();
                callScreen->setCallNumber(kPeer);
                callScreen->view();
                callScreen->hiddenAction();
                tapSheet("拉黑对方");
            },
            { "a blocked caller's state" }, "user/blacklist.php" },
        { "a callback's answer",
            [&] {
                callback = calls::CallbackControl::create();
                callback->MakeCall(kPeer);
                // The next account called the same number in the same
                // second: its record is one the answer's update would find.
                DB next(DBOptions { platform::dataRootDir() / kB / kMainDatabaseFileName });
                ASSERT_TRUE(next.isOpen());
                CallRec same = callback->callRecord();
                next.AddCallRecord(same);
            },
            { "a callback's call record" }, "callback/index.php", [&] { return !callback->requestRunning(); } },
        { "a ranking row's head picture",
            [&] {
                RankItemEntity person;
                person.userPhoneName = kPeer;
                person.userId = "3";
                person.smallAvatar = peerHeadAddress + "&rank=1";
                rankRow = platform::ui::make<RankItemTableViewCell>();
                rankRow->setRankItemEntity(person);
            },
            // The loader's download itself is dropped: nothing is cached.
            { cacheImageFileName(peerHeadAddress + "&rank=1", "loader") } },
        { "the scene list's own profile",
            [&] {
                ScenePeopleActions actions;
                actions.decipher = [](std::string_view hex) { return decryptWithAccountKey(hex); };
                scenePeople = platform::ui::make<ScenePersonalsFriendListViewController2>(17, "交友广场", platform::PlistValue::Dictionary {}, actions);
                scenePeople->view();
            },
            { "the own profile" }, "sns/userlist.php" },
        // The own profile.
        { "the nickname sent on leaving the name card",
            [&] {
                nicknameCard->cellForRow(*nicknameCard->tableView(), platform::ui::IndexPath { 0, 0 });
                ASSERT_TRUE(nicknameCard->headRow());
                nicknameCard->headRow()->_textField()->setText("新的昵称");
                nicknameCard->onBackMoreControl();
            },
            // Kept in the asking account's own copy of its settings fields.
            {}, "user/info.php" },
        { "the nickname sent by Return on the name card",
            [&] {
                ASSERT_TRUE(nicknameCard->headRow());
                platform::ui::TextField& field = *nicknameCard->headRow()->_textField();
                field.setText("又一个昵称");
                nicknameCard->textFieldShouldReturn(field);
            },
            {}, "user/info.php", [] { return PickerBind::pending() == 0; } },
        { "the name card's own head picture",
            [&] {
                {
                    std::lock_guard lock(globalSettingsMutex());
                    setFixedText(g_settings.largeHeadImage, peerHeadAddress + "&card=1");
                }
                nicknameCard->cellForRow(*nicknameCard->tableView(), platform::ui::IndexPath { 0, 0 });
            },
            { cacheImageFileName(peerHeadAddress + "&card=1", "") } },
        { "the profile's first step: the head picture",
            [&] {
                saveCurrentUserInfo({ { "large", platform::PlistValue(peerHeadAddress + "&step=1") } }, platform::UserHandle::current());
                profileStepOne = platform::ui::make<CompleteInfoView1>();
                profileStepOne->view();
            },
            { "the own head picture" } },
        { "the profile's first step: the sex",
            [&] {
                saveCurrentUserInfo({ { "large", platform::PlistValue(std::string()) } }, platform::UserHandle::current());
                profileStepOne = platform::ui::make<CompleteInfoView1>();
                profileStepOne->view();
                profileStepOne->buttonsChangeState(CompleteInfoView1::kFemaleTag);
                profileStepOne->nextStep();
            },
            { "the own sex" }, "user/info.php" },
        { "the profile's second step",
            [&] {
                profileStepTwo = platform::ui::make<CompleteInfoView2>();
                profileStepTwo->view()->layoutIfNeeded();
                ASSERT_TRUE(profileStepTwo->nameField());
                profileStepTwo->nameField()->setText("阿新");
                profileStepTwo->signModifyReturnString("天天开心");
                profileStepTwo->pickerBindReturnModifyString("广东-深圳", "location");
                profileStepTwo->pickerBindReturnModifyString("1990-05-06", "birth");
                profileStepTwo->didComplete();
            },
            { "the completed profile" }, "user/info.php" },
        { "a gift sent in a chat",
            [&] {
                ASSERT_TRUE(chat);
                games::TalkViewGifts::Environment env;
                env.getMsgID = [] { return uint64_t(4545); };
                env.getNetStatus = [] { return true; };
                env.runInBackground = [](std::function<void()> work) { platform::DispatchQueue::global().async(std::move(work)); };
                env.upload = games::giftPostThroughChat;
                games::TalkViewGifts::shared().setEnvironment(std::move(env));
                talkViewHooks().giftJob = [](const TalkWebApiJob& job, const std::string& what, const std::string&) {
                    games::TalkViewGifts::shared().onGiftJob(job, what);
                };
                Gift gift;
                gift._giftID = 5;
                gift._giftName = "玫瑰";
                games::TalkViewGifts::shared().sendPresentWithGift(gift, kPeer, nullptr, "TalkView");
            },
            { "a chat upload's answer" } },
        // Purchases.
        { "a privilege category's icon",
            [&] {
                privilegeRow = platform::ui::make<EnableVIPViewCell>();
                platform::PlistValue::Dictionary category { { "categoryid", std::string("12") }, { "title", std::string("特权") },
                    { "ico", m_base + "commerce/icon.php?name=zorbit_300" } };
                privilegeRow->setCustomElementWithRow(0, { category });
            },
            { "a payment icon" } },
        // Calls' games.
        { "the Adventure game's pictures",
            [&] {
                callScreen = platform::ui::make<calls::AutoCallViewController>();
                callScreen->setCallNumber(kPeer);
                callScreen->view();
                adventure = std::make_shared<AdventureCallStage>(*callScreen);
                adventure->storeAndDownloadAdventureWebUrl({ m_base + "sincerev3/adventure_page.php",
                    m_base + "sincerev3/adventure_wheel.png", m_base + "sincerev3/adventure_hand.png" }, platform::UserHandle::current());
            },
            { "AdventureWheel.png", "AdventureWheelHander.png" }, "", [&] { return adventure->pendingRequests().empty(); } },
        { "a TrueHeart start's prices, badge and Adventure pictures",
            [&] {
                calls::callCompanionHooks().makeAdventure = [](calls::AutoCallViewController& screen) -> std::shared_ptr<calls::CallScreenGame> {
                    return std::make_shared<AdventureCallStage>(screen);
                };
                callScreen = platform::ui::make<calls::AutoCallViewController>();
                callScreen->view();
                trueHeart = std::make_shared<TrueHeartCallStage>(*callScreen);
                callScreen->setGame(trueHeart);
                TrueHeartPlayerInfo player;
                player.netString = "wifi";
                trueHeart->internalTrueHeartWithPlayerInfo(player);
            },
            { "the TrueHeart prices", "the setting trueheart_addfriend_and_video_cost", "the own TrueHeart badge" }, "sincerev3/start.php",
            [&] {
                auto* pictures = dynamic_cast<AdventureCallStage*>(callScreen->adventure());
                return trueHeart->pendingRequests().empty() && (!pictures || pictures->pendingRequests().empty());
            } },
        { "a TrueHeart match's ratings",
            [&] {
                ASSERT_TRUE(callScreen);
                trueHeart = std::make_shared<TrueHeartCallStage>(*callScreen);
                trueHeart->trueHeartToHandleDengJiAndHaoPin(kPeer);
            },
            { "the own TrueHeart badge" }, "sincerev3/appraise.php", [&] { return trueHeart->pendingRequests().empty(); } },
        { "the gold room's opening request",
            [&] {
                // A host who has seen the room's instructions asks at once.
                platform::UserDefaults::account().set(TrueHeartDefaultsKeys::FamaleHasGetIn, platform::PlistValue(true));
                goldRoom = platform::ui::make<GoldTrueHeartController>();
                goldRoom->fetchGoldTrueHeartInit = [] { return fetchGoldTrueHeartInit(); };
                goldRoom->view();
            },
            { "the gold game's waiting time" }, "sincerev3/gold_init.php",
            // The device keeps no waiting time the first account was given.
            [] { return platform::UserDefaults::account().integer(TrueHeartDefaultsKeys::GoldHungUpTimeOut) == 0; } },
        // Groups.
        { "a group's notice switch",
            [&] {
                ClusterList::shared().put(group);
                groupPage->onSwitchMsg();
            },
            // Kept answered in the asking account's log: nothing is written.
            {}, "cluster/index.php" },
        { "a group's new name",
            [&] {
                ClusterList::shared().put(group);
                groupPage->onRename();
                auto* editor = dynamic_cast<ModifyNameCardView*>(groupPage->presentedViewController());
                ASSERT_TRUE(editor);
                editor->view();
                ASSERT_TRUE(editor->textView());
                editor->textView()->setText("山里人");
                editor->onModifyButton();
            },
            // Goes back into the asking account's log: nothing is written.
            {}, "cluster/index.php" },
        { "a member removed from a group",
            [&] {
                ClusterList::shared().put(group);
                groupPage->DeleteMember(kPeer);
            },
            // Kept answered in the asking account's log: nothing is written.
            {}, "cluster/index.php" },
        // The group leaves the phone at the act: its late answer has
        // nothing left to write.
        { "the own leaving of a group",
            [&] {
                ClusterList::shared().put(group);
                groupPage->DeleteMember(kA);
            },
            {}, "cluster/index.php" },
        // The own number.
        { "the binding screen's check of its code",
            [&] {
                bindPage = platform::ui::make<ModifyBind>();
                bindPage->view();
                bindPage->cellForRow(*bindPage->tableView(), platform::ui::IndexPath { 0, 1 });
                ASSERT_TRUE(bindPage->cellNumber2());
                bindPage->cellNumber2()->textField()->setText(bindCode);
                bindPage->OnDone();
            },
            { "the bound number" }, "user/authenmobile.php" },
        // Settings the service must take first.
        // Kept in the first account's own fields (see
        // ASwitchAnsweredAfterASignOutIsKeptForItsAccount): nothing dropped.
        { "the own visibility in scenes", [&] { SceneVisibility::standard().toggle(*discoverView, discoverTab, [](bool) { }); }, {},
            "sns/set_status.php" },
        { "the ad message switch",
            [&] {
                notices = platform::ui::make<MessageNotify>(ScreenContext { .store = m_store.get() });
                notices->view();
                notices->cellForRow(*notices->tableView(), platform::ui::IndexPath::forRow(0, 2));
                ASSERT_TRUE(notices->switchPush());
                notices->switchPush()->setOn(true);
                notices->changeOnPushSwitch();
            },
            {}, "user/setreceive.php" },
        // The chat background gallery.
        { "the chat background gallery's list",
            [&] {
                gallery = platform::ui::make<SelectTalkBkgViewController>(ScreenContext { .store = m_store.get() });
                gallery->view();
                gallery->getMoreImage();
            },
            { kGalleryCacheFileName }, "settings/background.php" },
        { "a chat background bought in the gallery",
            [&] {
                ASSERT_TRUE(gallery);
                m_service.setSmsBalance(kA, 100);
                auto priced = std::make_shared<WaterflowData>(WaterflowData { "", "", false, false, "5", "102" });
                galleryImage = platform::ui::make<AsyncImageViewOfMurrex>(platform::ui::Rect { 0, 0, 100, 80 });
                galleryImage->setInternalData(priced);
                auto row = platform::ui::make<CustomBKGCell>(nullptr);
                gallery->cellUploadImageData(*row, priced, *galleryImage);
                tapSheet("确定");
            },
            // Kept in the buyer's own gallery list (see
            // APurchaseSentAgainIsChargedOnce); no picture fetched for it.
            {}, "settings/get_bg.php" },
        { "a gallery thumbnail",
            [&] {
                galleryThumbFile = FullyLoaded::sharedFullyLoaded().pathForImageURL(galleryThumb);
                galleryImage = platform::ui::make<AsyncImageViewOfMurrex>(platform::ui::Rect { 0, 0, 100, 80 });
                galleryImage->setInternalData(std::make_shared<WaterflowData>(WaterflowData { galleryThumb, "", false, false, "0", "103" }));
            },
            { "a gallery thumbnail" }, "user/head.php",
            [&] { return !galleryThumbFile.empty() && !std::filesystem::exists(galleryThumbFile); } },
        { "a free gallery picture",
            [&] {
                // Its thumbnail is in the cache already: the picture's
                // download is the only one.
                ASSERT_TRUE(platform::writeFileAtomically(FullyLoaded::sharedFullyLoaded().pathForImageURL(galleryThumb),
                    platform::ui::Image::filled({ 8, 8 }, platform::ui::Color::red(), 1).pngData().value()));
                galleryFreeFile = FullyLoaded::sharedFullyLoaded().pathForImageURL(galleryFree);
                galleryImage = platform::ui::make<AsyncImageViewOfMurrex>(platform::ui::Rect { 0, 0, 100, 80 });
                galleryImage->setInternalData(std::make_shared<WaterflowData>(WaterflowData { galleryThumb, galleryFree, false, false, "0", "104" }));
                ASSERT_TRUE(workEnded(platform::RunLoop::main()));
                galleryImage->downloadImage(galleryFree, false);
            },
            { "a gallery picture" }, "user/head.php",
            [&] { return !galleryFreeFile.empty() && !std::filesystem::exists(galleryFreeFile); } },
    };
    for (const Case& c : cases)
        replyAfterSwitch(c);
    smsScreensHooks().remarkSaved = {};
    talkViewHooks().saveFriendStates = {};
    TraceLessObjectContainer::shareInstance().clear();
    calls::callCompanionHooks().makeAdventure = {};
    groupWindow.reset();
    groupPage.reset();
    talkViewHooks().giftJob = {};
    games::TalkViewGifts::shared().setEnvironment({});
    if (upload)
        upload->joinWork();
    downloads.reset();
    signInWork.reset();
    chatMedia.releaseAllJob();
}

// A friend blocked from the chat's sheet with no switch of account: the
// app's keeper writes the new state to the roster record and the store of
// the account that asked (after a switch it writes nothing: see
// NothingOfTheFirstAccountReachesTheNext).
TEST_F(LateReplies, AFriendBlockedFromTheChatSheetIsKeptForTheAccountThatAsked)
{
    ASSERT_EQ(DB::shared(), m_store.get());
    FriendList roster;
    m_service.makeFriends(kA, kPeer);
    FriendInfo* peer = roster.CreateFriend(kPeer, false);
    peer->uid = uint32_t(m_service.account(kPeer).value().userId);
    talkViewHooks().saveFriendStates = saveBlockedFriendState;
    ScreenContext chatContext { .store = m_store.get(), .web = &platform::DispatchQueue::global() };
    auto chat = platform::ui::make<TalkView>(chatContext);
    chat->view();
    chat->SetBuddyInfo(*peer);
    chat->chooseSheetItem("拉黑对方");
    EXPECT_TRUE(workEnded(platform::RunLoop::main()));
    EXPECT_EQ(peer->states, 2) << "the roster record";
    FriendInfo stored {};
    setFixedText(stored.username, kPeer);
    ASSERT_TRUE(m_store->FindFriendInfo(stored)) << "the first account's store has no record of the friend";
    EXPECT_EQ(stored.states, 2);
    talkViewHooks().saveFriendStates = {};
}

// A head picked as one account whose crop is still being made when another
// signs in goes out in the picking account's name or not at all, never in
// the next one's: the credentials are those of the account that picked it.
TEST_F(LateReplies, AHeadPickedBeforeASwitchIsNeverSentAsTheNextAccount)
{
    HeadPage headPage;
    PickerBind headBinder;
    signIn(kA);
    headBinder.setDelegete(&headPage);
    headBinder.pickerGetImgFrom(0);
    ASSERT_TRUE(headPage.picker);
    // A whole camera shot: its crop takes the upload's thread far longer
    // than the sign-in that follows takes the main thread.
    headBinder.imagePickerDidFinishPicking(*headPage.picker, platform::ui::Image::filled({ 2448, 3264 }, platform::ui::Color::red(), 1));
    signIn(kB);
    auto& loop = platform::RunLoop::main();
    ASSERT_TRUE(loop.runUntil([] { return PickerBind::pending() == 0; }, std::chrono::seconds(60))) << "the upload never ended";
    loop.drain();
    EXPECT_FALSE(m_service.headImageOf(kB)) << "the first account's head became the next one's";
}

// The discover tab's pager outlives a sign-out: a filter the first account
// chose and whose page comes only after the next account signed in is
// nobody's. The page is not shown, its filter is neither announced nor
// kept, and the next account's first page asks with its own filter, which
// alone it keeps.
TEST_F(LateReplies, ARankingFilterOfTheFirstAccountNeverReachesTheNext)
{
    auto& loop = platform::RunLoop::main();
    std::mutex urlsLock;
    std::vector<std::string> pageUrls;
    RankListModuleDAO::Environment env = RankListModuleDAO::Environment::standard();
    env.get = [&urlsLock, &pageUrls, get = env.get](const std::string& url) {
        if (url.find("sns/ranklist.php") != std::string::npos) {
            std::lock_guard lock(urlsLock);
            pageUrls.push_back(url);
        }
        return get(url);
    };
    auto ranks = std::make_shared<RankListModuleBL>(std::make_shared<RankListModuleDAO>(env));
    RankModuleHostPagerController::Actions actions;
    actions.makePage = [ranks](const RankListEntity& rank, std::shared_ptr<RankModuleContentOffsetIndexs> offsets,
                           std::optional<FilterParameters> filter) -> platform::ui::Ref<platform::ui::ViewController> {
        auto page = platform::ui::make<RankModuleTemplateOneViewController>(RankModuleTemplateOneViewController::Actions {}, ranks);
        page->setRankListEntity(rank);
        page->setRankModuleContentOffsetIndexs(std::move(offsets));
        page->setFilterParameterDic(filter);
        return page;
    };
    auto pager = platform::ui::make<RankModuleHostPagerController>(actions, ranks);
    // The pager follows the account as the application's discover tab does.
    platform::onUserFolderChange(platform::UserFolderUser { .name = "lists", .reopen = [&] { pager->accountChanged(); } });
    std::vector<FilterSuccessInfo> announced;
    platform::ObserverScope observers;
    observers.observe(kFilterSuccessNotification, [&](const platform::Notification& n) {
        if (const auto* info = n.objectAs<FilterSuccessInfo>())
            announced.push_back(*info);
    });
    pager->view();
    ASSERT_TRUE(loop.runUntil([&] { return pager->rankListArray().size() > 2; }, std::chrono::seconds(10)));
    const std::vector<RankListEntity> list = pager->rankListArray();
    const auto nearby = std::find_if(list.begin(), list.end(), [](const RankListEntity& rank) { return rank.rankId == "nearby"; });
    ASSERT_NE(nearby, list.end());
    ASSERT_TRUE(nearby->showFilter);
    const int nearbyTab = int(nearby - list.begin());
    pager->selectTabAtIndex(nearbyTab);
    ASSERT_TRUE(workEnded(loop));

    // The first account picks the women nearby; the page comes once the
    // next account has signed in.
    constexpr RankSearchListType kWomen = 2;
    m_service.pause();
    pager->nearByFilterByFilterType(kWomen);
    ASSERT_TRUE(loop.runUntil(
        [&] {
            const std::vector<std::string> held = m_service.heldRequests();
            return std::find(held.begin(), held.end(), "sns/ranklist.php") != held.end();
        },
        std::chrono::seconds(10)));
    signIn(kB);
    m_service.resume();
    ASSERT_TRUE(workEnded(loop));

    // The next account pulls its first page down.
    pager->selectTabAtIndex(nearbyTab);
    auto* page = dynamic_cast<RankModuleTemplateOneViewController*>(pager->pageAtIndex(nearbyTab));
    ASSERT_TRUE(page);
    const size_t askedBefore = [&] {
        std::lock_guard lock(urlsLock);
        return pageUrls.size();
    }();
    page->triggerPullDownRefresh();
    ASSERT_TRUE(workEnded(loop));
    std::string firstPage;
    {
        std::lock_guard lock(urlsLock);
        ASSERT_GT(pageUrls.size(), askedBefore) << "the next account asked for no page";
        firstPage = pageUrls.back();
    }
    EXPECT_EQ(firstPage.find("sex=0"), std::string::npos) << firstPage;
    EXPECT_EQ(page->filterParameterDic(), ranks->getSearchListPameterByListType(0));
    EXPECT_EQ(pager->allFilterParameterDic().at("nearby"), ranks->getSearchListPameterByListType(0));
    // What was announced is the next account's own filter.
    for (const FilterSuccessInfo& info : announced)
        EXPECT_EQ(info.FilterSuccessPamaterDic, ranks->getSearchListPameterByListType(0)) << "the first account's filter was announced";
    // The next account keeps its own choice only; the first one's is kept
    // for nobody.
    EXPECT_EQ(ranks->getLastSavedSearchListTypeByRankId("nearby"), 0);
    signIn(kA);
    EXPECT_EQ(ranks->getLastSavedSearchListTypeByRankId("nearby"), 0);
    EXPECT_TRUE(workEnded(loop));
}

// A gallery picture whose download ended as one account but which is chosen
// only after the next one signed in (the gallery outlived the sign-out)
// becomes nobody's background: the choice is saved through the handle of
// the account that downloaded it.
TEST_F(LateReplies, AGalleryPictureChosenAfterASwitchIsNobodysBackground)
{
    auto& loop = platform::RunLoop::main();
    auto settings = platform::ui::make<MurrexBKGConfigViewController>(ScreenContext { .store = m_store.get() });
    settings->view();
    auto gallery = platform::ui::make<SelectTalkBkgViewController>(ScreenContext { .store = m_store.get() });
    gallery->setDelegate(settings->saver());
    gallery->view();
    ASSERT_TRUE(workEnded(loop));
    // The picture in the first account's cache, and in memory.
    const std::string address = m_base + "user/head.php?user=" + kPeer + "&gallery=chosen";
    ASSERT_TRUE(platform::writeFileAtomically(FullyLoaded::sharedFullyLoaded().pathForImageURL(address),
        platform::ui::Image::filled({ 8, 8 }, platform::ui::Color::red(), 1).pngData().value()));
    ASSERT_FALSE(FullyLoaded::sharedFullyLoaded().imageForURL(address).isNull());
    const platform::UserHandle first = platform::UserHandle::current();
    signIn(kB);
    const AccountState before = stateOf(kB);
    const uint64_t droppedBefore = platform::UserHandle::droppedWrites();
    auto row = platform::ui::make<CustomBKGCell>(nullptr);
    gallery->cellSelectedImageData(*row, std::make_shared<WaterflowData>(WaterflowData { "", address, false, false, "0", "105" }), first);
    EXPECT_TRUE(workEnded(loop));
    EXPECT_EQ(droppedSince(droppedBefore, {}), std::set<std::string> { "a chat background" });
    EXPECT_EQ(stateOf(kB), before) << "the first account's choice became the next one's background";
}

// The own number's display switched off on the dial settings, the screen
// left before the service answers: the answer still reaches the dial page
// (the switch's picture there), and the service holds it.
TEST_F(LateReplies, TheNumberDisplaySwitchReachesTheDialPageWhenItsScreenWasLeftFirst)
{
    auto& loop = platform::RunLoop::main();
    std::optional<bool> heard;
    platform::ObserverScope observers;
    observers.observe(kDialChangeShowNumStatus, [&](const platform::Notification& n) { heard = *n.objectAs<bool>(); });
    auto screen = platform::ui::make<AreaCodeView>(ScreenContext { .store = m_store.get() });
    screen->view();
    ASSERT_TRUE(workEnded(loop));
    m_service.pause();
    platform::ui::Switch* toggle = screen->cellShowNumber()->switchView();
    toggle->setOn(false);
    toggle->sendActions(platform::ui::ControlEvent::ValueChanged);
    ASSERT_TRUE(loop.runUntil([&] { return m_service.heldWork() > 0; }, std::chrono::seconds(10)));
    screen.reset();
    m_service.resume();
    ASSERT_TRUE(loop.runUntil([&] { return accountChangesUnderWay() == 0 && platform::BackgroundWork::underWay() == 0; },
        std::chrono::seconds(10)));
    EXPECT_TRUE(workEnded(loop));
    EXPECT_EQ(heard, std::optional<bool>(false)) << "the dial page never heard the answer";
}

// --- Work whose worker starts after a switch --------------------------------

// A post the user sent, or a request a screen made, as one account whose
// worker starts only after the next account signed in goes out as the
// account that asked (its address, its signature and its receiver's
// cipher), never as the next one, and its answer is kept for that account
// alone: the worker carries the credentials read when the work started.
TEST_F(LateReplies, WorkWhoseWorkerStartsAfterASwitchAsksAsItsAccount)
{
    m_service.setSmsBalance(kA, 100);
    // The workers: a queue held until the next account has signed in.
    platform::DispatchQueue late("late posts");
    ScreenContext chatContext { .store = m_store.get(), .web = &late };
    auto chat = platform::ui::make<TalkView>(chatContext);
    auto sms = platform::ui::make<SMSDetailView>(chatContext);
    platform::ui::Ref<MoreHomeView> more;
    // The album, open on a photo of the first account's: its deletion and
    // its order go out on workers whose request is made only once the held
    // queue has run.
    m_service.addAlbumPicture(kA, platform::ui::Image::filled({ 60, 80 }, platform::ui::Color::blue(), 1).jpegData(0.9).value(), "海边");
    PhotoAlbumRequests albumRequests = PhotoAlbumRequests::service();
    albumRequests.remove = [remove = albumRequests.remove, &late](const std::string& photoId, return_val& reply) {
        late.sync([] { });
        return remove(photoId, reply);
    };
    albumRequests.sort = [sort = albumRequests.sort, &late](const std::string& order, return_val& reply) {
        late.sync([] { });
        return sort(order, reply);
    };
    // The call records' page of the peer, which asks for the peer's
    // friendship on a worker.
    FriendInfo peerInfo {};
    setFixedText(peerInfo.username, kPeer);
    dialDirectory().findFriendByPhoneNumber = [&peerInfo](const std::string&) { return &peerInfo; };
    auto callPage = platform::ui::make<CallRecView>(chatContext);
    callPage->view();
    CallRec call {};
    setFixedText(call.calledInfo, kPeer);
    callPage->showCallRec(call);
    auto album = platform::ui::make<PhotoAlbumViewController>(albumRequests);
    album->view();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return album->pendingRequests() == 0 && album->photosCount() > 0; },
        std::chrono::seconds(10)))
        << "the album never showed its photo";
    sms->view();
    sms->InitUI();
    sms->SetPeerInfo(kPeer);
    games::TalkViewGifts::Environment env;
    env.getMsgID = [] { return uint64_t(4646); };
    env.getNetStatus = [] { return true; };
    env.runInBackground = [&late](std::function<void()> work) { late.async(std::move(work)); };
    env.upload = games::giftPostThroughChat;
    games::TalkViewGifts::shared().setEnvironment(std::move(env));
    struct Work {
        const char* what;
        // Sends as the user would, on the main thread.
        std::function<void()> send;
        const char* path;
    } works[] = {
        { "a gift sent in a chat",
            [] {
                Gift gift;
                gift._giftID = 5;
                gift._giftName = "玫瑰";
                games::TalkViewGifts::shared().sendPresentWithGift(gift, kPeer, nullptr, "TalkView");
            },
            "sns/send_gift_v3.php" },
        { "an SMS", [&] { sms->sendMsg("晚上见", 1); }, "sms/index.php" },
        { "the More tab's game times",
            [&] {
                more = platform::ui::make<MoreHomeView>(chatContext);
                more->sendRequest();
            },
            "mini/get_game_uptime.php" },
        { "a photo deleted from the album",
            [&] {
                auto photo = std::find_if(album->cells().begin(), album->cells().end(),
                    [](const auto& cell) { return cell->mode() == PhotoAlbumCell::Photo; });
                ASSERT_NE(photo, album->cells().end());
                album->PhotoAlbumCellLongPressStart(**photo);
                album->startDeletion();
            },
            "album/photo_delete.php" },
        { "the album's order sent on leaving it", [&] { album->onGoBack(); }, "album/sort.php" },
        { "a friend request sent from the call records", [&] { callPage->onAddFriend(); }, "user/addbuddy_request.php" },
        { "a user reported from the call records", [&] { callPage->reportPeer("1"); }, "sns/complain.php" },
        { "the chat's check that its peer takes traceless messages", [&] { chat->threadToRequestSupportWuhen(kPeer); },
            "settings/func_check.php" },
    };
    auto& loop = platform::RunLoop::main();
    for (const Work& work : works) {
        SCOPED_TRACE(work.what);
        ASSERT_TRUE(workEnded(loop));
        signIn(kA);
        std::promise<void> switched;
        late.async([gate = switched.get_future().share()] { gate.wait(); });
        const size_t sentBefore = signedAs(kA).size();
        work.send();
        signIn(kB);
        const std::vector<std::string> signedBefore = signedAs(kB);
        const AccountState before = stateOf(kB);
        switched.set_value();
        ASSERT_TRUE(loop.runUntil([&] { return late.pendingCount() == 0; }, std::chrono::seconds(30))) << "the work never ran";
        EXPECT_TRUE(workEnded(loop));
        const std::vector<std::string> sent = signedAs(kA);
        EXPECT_NE(std::find(sent.begin() + std::ptrdiff_t(std::min(sentBefore, sent.size())), sent.end(), work.path), sent.end())
            << "the work did not ask as its account";
        EXPECT_EQ(signedAs(kB), signedBefore) << "the work asked the service as the next account";
        EXPECT_EQ(stateOf(kB), before) << "the answer reached the next account";
    }
    games::TalkViewGifts::shared().setEnvironment({});
    TraceLessObjectContainer::shareInstance().clear();
    callPage.reset();
    album.reset();
    more.reset();
    sms.reset();
    chat.reset();
}


// A purchase whose answer was lost (the app closing as it came) waits in
// the buyer's log; the next sign-in sends it again as the same purchase,
// which the service does not charge twice. One answered after another
// account signed in marks the picture bought in the buyer's own gallery
// list, and the next account's list stays as it was.
TEST_F(LateReplies, APurchaseSentAgainIsChargedOnce)
{
    auto& loop = platform::RunLoop::main();
    const platform::UserHandle account = platform::UserHandle::current();
    m_service.setSmsBalance(kA, 100);
    auto gallery = platform::ui::make<SelectTalkBkgViewController>(ScreenContext { .store = m_store.get() });
    gallery->view();
    gallery->getMoreImage();
    ASSERT_TRUE(workEnded(loop));
    auto buy = [&](const char* id, const char* price) {
        auto priced = std::make_shared<WaterflowData>(WaterflowData { "", "", false, false, price, id });
        auto image = platform::ui::make<AsyncImageViewOfMurrex>(platform::ui::Rect { 0, 0, 100, 80 });
        image->setInternalData(priced);
        auto row = platform::ui::make<CustomBKGCell>(nullptr);
        gallery->cellUploadImageData(*row, priced, *image);
        tapSheet("确定");
        ASSERT_TRUE(loop.runUntil([&] { return m_service.heldWork() > 0; }, std::chrono::seconds(10)));
    };
    auto boughtIn = [](const WaterflowList& list, const std::string& id) {
        return std::any_of(list.begin(), list.end(),
            [&](const WaterflowData& record) { return record.imageId == id && record.imagePrice == "0" && !record.largeImageUrl.empty(); });
    };

    m_service.pause();
    buy("102", "5");
    setChangeLogClosing(true);
    m_service.resume();
    ASSERT_TRUE(workEnded(loop));
    setChangeLogClosing(false);
    EXPECT_EQ(m_service.smsBalance(kA), 95);
    ASSERT_TRUE(waitingChange(account, "background:102"));
    forgetChangeLogs();
    EXPECT_EQ(replayLoggedChanges(account), 1u);
    ASSERT_TRUE(workEnded(loop));
    EXPECT_EQ(m_service.smsBalance(kA), 95) << "a purchase sent again was charged again";
    EXPECT_TRUE(loggedChanges(account).empty());
    EXPECT_TRUE(boughtIn(readArrayFromDisk(), "102"));

    m_service.pause();
    buy("106", "8");
    signIn(kB);
    const WaterflowList othersList = readArrayFromDisk();
    m_service.resume();
    ASSERT_TRUE(workEnded(loop));
    EXPECT_EQ(m_service.smsBalance(kA), 87);
    EXPECT_TRUE(m_service.says("--expect", "background:13800000001:106:yes").ok());
    EXPECT_EQ(readArrayFromDisk(), othersList) << "the late answer reached the next account's gallery";
    EXPECT_FALSE(waitingChange(account, "background:106"));
    signIn(kA);
    EXPECT_TRUE(boughtIn(readArrayFromDisk(), "106")) << "the answer was not kept for the account that paid";
    EXPECT_EQ(replayLoggedChanges(account), 0u);
    EXPECT_EQ(m_service.smsBalance(kA), 87);
}

// A member's removal and the own quit with no answer (the service cannot be
// reached) wait in the log in the order asked; a download of the members
// meanwhile leaves the removed member out; the next sign-in sends both
// again in that order, and the service's "not in the group" to a removal it
// already holds counts as done.
TEST_F(LateReplies, AGroupLeftWithNoAnswerWaitsAndGoesOutAgainInOrder)
{
    auto& loop = platform::RunLoop::main();
    const platform::UserHandle account = platform::UserHandle::current();
    ClusterInfo group;
    group.members = { makeClusterMember(kA, "甲", "", 0), makeClusterMember(kB, "乙", "", 0), makeClusterMember(kPeer, "丙", "", 0) };
    ClusterReplyTexts texts;
    createClusterOnServer(group, texts, account);
    ASSERT_NE(group.clusterId, 0u) << texts.message;
    const std::string id = std::to_string(group.clusterId);
    ClusterList::shared().put(group);
    auto page = platform::ui::make<ClusterInfoView>();
    page->setClusterId(group.clusterId);
    page->view();
    // The service already holds the removal of the peer.
    std::string message;
    ASSERT_TRUE(quitClusterOnServer(group.clusterId, kPeer, message, account)) << message;

    setServiceConfigValue("host.application", "http://127.0.0.1:1/");
    setServiceConfigValue("host.secondApplication", "http://127.0.0.1:1/");
    page->DeleteMember(kPeer);
    page->DeleteMember(kA);
    ASSERT_TRUE(workEnded(loop));
    for (const char* host : { "host.application", "host.secondApplication" })
        setServiceConfigValue(host, m_base);
    std::vector<std::string> subjects;
    for (const LoggedChange& entry : loggedChanges(account))
        subjects.push_back(entry.subject);
    EXPECT_EQ(subjects, (std::vector<std::string> { clusterQuitSubject(group.clusterId, kPeer), clusterQuitSubject(group.clusterId, kA) }));
    EXPECT_FALSE(ClusterList::shared().FindCluster(group.clusterId)) << "the group left came back while its quit waits";
    EXPECT_TRUE(m_service.says("--expect", "member:" + id + ":13800000001:yes").ok());

    // The service lists the peer again (added back elsewhere): a download
    // while the removal waits leaves the peer out, and the others in.
    ASSERT_TRUE(inviteToClusterOnServer(group.clusterId, { kPeer }, texts, account)) << texts.message;
    auto members = fetchClusterMembers(group.clusterId, account);
    ASSERT_TRUE(members);
    auto listed = [&](const char* who) {
        return std::any_of(members->begin(), members->end(), [&](const ClusterMember& m) { return fixedString(m.username) == who; });
    };
    EXPECT_FALSE(listed(kPeer)) << "a download brought back a member whose removal waits";
    EXPECT_TRUE(listed(kB));

    EXPECT_EQ(replayLoggedChanges(account), 2u);
    ASSERT_TRUE(workEnded(loop));
    EXPECT_TRUE(loggedChanges(account).empty());
    EXPECT_TRUE(m_service.says("--expect", "member:" + id + ":13800000003:no").ok()) << "the removal was not sent again before the quit";
    EXPECT_TRUE(m_service.says("--expect", "member:" + id + ":13800000001:no").ok());
}

// The two switches of the account's settings the service must take: how a
// row flips one as the user does, what the account's files then say, and
// what the service holds afterwards.
struct SwitchRoad {
    const char* what;
    const char* path;
    const char* subject;
    const char* expect;
};

const SwitchRoad kSwitchRoads[] = {
    { "the own visibility in scenes", "sns/set_status.php", kSceneVisibilityChange, "hidden:13800000001:yes" },
    { "the ad message switch", "user/setreceive.php", kAdMessagesChange, "ads:13800000001:refuse" },
};

class KeptSwitches : public LateReplies {
protected:
    // Flips ROAD's switch as the user does, on a screen that stays.
    void flip(const SwitchRoad& road)
    {
        if (std::string(road.subject) == kSceneVisibilityChange) {
            SceneVisibility::standard().toggle(*m_over, m_alive, [](bool) { });
            return;
        }
        m_notices = platform::ui::make<MessageNotify>(ScreenContext { .store = m_store.get() });
        m_notices->view();
        m_notices->cellForRow(*m_notices->tableView(), platform::ui::IndexPath::forRow(0, 2));
        ASSERT_TRUE(m_notices->switchPush());
        m_notices->switchPush()->setOn(true);
        m_notices->changeOnPushSwitch();
    }
    // Flips ROAD's switch with the service paused, and waits until its
    // request is held there.
    void flipUnanswered(const SwitchRoad& road)
    {
        m_service.pause();
        flip(road);
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] {
                const std::vector<std::string> held = m_service.heldRequests();
                return std::find(held.begin(), held.end(), road.path) != held.end();
            },
            test::kPatience));
    }
    // What the account signed in has for ROAD: hidden, or ads refused.
    static bool switchedOn(const SwitchRoad& road)
    {
        if (std::string(road.subject) == kSceneVisibilityChange)
            return SceneVisibility::standard().isHidden();
        return !MessageNotify::receivesAdMessages();
    }
    // What its stored settings say (the log left aside).
    static bool storedOn(const SwitchRoad& road)
    {
        std::lock_guard lock(globalSettingsMutex());
        return std::string(road.subject) == kSceneVisibilityChange ? g_settings.sceneHidden != 0 : g_settings.pushOn == 0;
    }
    bool serviceHolds(const SwitchRoad& road) { return m_service.says("--expect", road.expect).ok(); }

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    platform::ui::Ref<platform::ui::View> m_over = platform::ui::make<platform::ui::View>(platform::ui::Rect { 0, 0, 320, 568 });
    platform::ui::Ref<MessageNotify> m_notices;
};

// The answer comes after another account signed in: it is kept in the
// asking account's own files (its next sign-in shows the switch as the
// service holds it), the next account's files and screens stay as they
// were, and nothing waits in the log any more.
TEST_F(KeptSwitches, ASwitchAnsweredAfterASignOutIsKeptForItsAccount)
{
    auto& loop = platform::RunLoop::main();
    for (const SwitchRoad& road : kSwitchRoads) {
        SCOPED_TRACE(road.what);
        ASSERT_TRUE(workEnded(loop));
        signIn(kA);
        const platform::UserHandle first = platform::UserHandle::current();
        flipUnanswered(road);
        signIn(kB);
        const AccountState before = stateOf(kB);
        m_service.resume();
        ASSERT_TRUE(workEnded(loop));
        EXPECT_TRUE(serviceHolds(road));
        EXPECT_EQ(stateOf(kB), before) << "the late answer reached the next account";
        EXPECT_FALSE(switchedOn(road)) << "the next account shows the first one's switch";
        EXPECT_FALSE(waitingChange(first, road.subject)) << "an answered change still waits";
        signIn(kA);
        EXPECT_TRUE(storedOn(road)) << "the answer was not kept for the account that asked";
        EXPECT_TRUE(switchedOn(road));
    }
}

// The asking account signs out and in again before the answer comes (its
// request still on its way, so its sign-in sends nothing twice): the answer
// is kept in what the run holds for it now, and the switch shows at once as
// the service holds it, not only after yet another sign-in.
TEST_F(KeptSwitches, ASwitchAnsweredAfterItsAccountSignedInAgainShowsAtOnce)
{
    auto& loop = platform::RunLoop::main();
    for (const SwitchRoad& road : kSwitchRoads) {
        SCOPED_TRACE(road.what);
        ASSERT_TRUE(workEnded(loop));
        signIn(kA);
        flipUnanswered(road);
        signIn(kB);
        signIn(kA);
        EXPECT_EQ(replayLoggedChanges(platform::UserHandle::current()), 0u) << "a second request beside the first";
        m_service.resume();
        ASSERT_TRUE(workEnded(loop));
        EXPECT_TRUE(serviceHolds(road));
        EXPECT_TRUE(storedOn(road)) << "the answer was kept as for a signed-out account";
        EXPECT_TRUE(switchedOn(road));
        EXPECT_FALSE(waitingChange(platform::UserHandle::current(), road.subject)) << "an answered change still waits";
        m_notices.reset();
    }
}

// No answer comes (the service cannot be reached): that is no refusal. The
// switch stays as the user set it, on the screen and in the account's log,
// across the app's end; the next sign-in sends it again, and once the
// service has taken it the log is empty and the settings keep it.
TEST_F(KeptSwitches, ASwitchWithNoAnswerWaitsAndGoesOutAgainAtTheNextSignIn)
{
    auto& loop = platform::RunLoop::main();
    for (const SwitchRoad& road : kSwitchRoads) {
        SCOPED_TRACE(road.what);
        ASSERT_TRUE(workEnded(loop));
        signIn(kA);
        const platform::UserHandle account = platform::UserHandle::current();
        ASSERT_FALSE(storedOn(road));
        // Nothing listens where the requests go.
        for (const char* host : { "host.application", "host.secondApplication" })
            setServiceConfigValue(host, "http://127.0.0.1:1/");
        flip(road);
        ASSERT_TRUE(workEnded(loop));
        for (const char* host : { "host.application", "host.secondApplication" })
            setServiceConfigValue(host, m_base);
        EXPECT_FALSE(serviceHolds(road));
        EXPECT_FALSE(storedOn(road));
        EXPECT_TRUE(switchedOn(road)) << "a change with no answer was taken back";
        if (m_notices) {
            EXPECT_TRUE(m_notices->switchPush()->isOn()) << "the switch flipped back as if refused";
        }
        auto waiting = waitingChange(account, road.subject);
        ASSERT_TRUE(waiting) << "the change is not kept";

        // The app ends and starts again: the log is read from the disk.
        ASSERT_TRUE(platform::flushFileWriter());
        forgetChangeLogs();
        ASSERT_TRUE(waitingChange(account, road.subject));
        EXPECT_EQ(loggedChanges(account).back(), *waiting);
        EXPECT_TRUE(switchedOn(road));

        // The sign-in sends it again; a second sign-in before its answer
        // sends nothing twice.
        EXPECT_EQ(replayLoggedChanges(account), 1u);
        EXPECT_EQ(replayLoggedChanges(account), 0u);
        ASSERT_TRUE(workEnded(loop));
        EXPECT_TRUE(serviceHolds(road));
        EXPECT_TRUE(storedOn(road));
        EXPECT_TRUE(switchedOn(road));
        EXPECT_TRUE(loggedChanges(account).empty());
        ASSERT_TRUE(platform::flushFileWriter());
        EXPECT_FALSE(std::filesystem::exists(account.folder() / kChangeLogFileName)) << "an empty log was left on the disk";
        m_notices.reset();
    }
}

// The app closes while the answer comes: the answer is kept, and the entry
// too, so the next run sends it again; the service, which holds it
// already, takes it as done.
TEST_F(KeptSwitches, AnAnswerWhileTheAppClosesLeavesTheChangeForTheNextRun)
{
    auto& loop = platform::RunLoop::main();
    const SwitchRoad& road = kSwitchRoads[1];
    const platform::UserHandle account = platform::UserHandle::current();
    m_service.pause();
    flip(road);
    ASSERT_TRUE(loop.runUntil([&] { return m_service.heldWork() > 0; }, std::chrono::seconds(10)));
    setChangeLogClosing(true);
    m_service.resume();
    ASSERT_TRUE(workEnded(loop));
    setChangeLogClosing(false);
    EXPECT_TRUE(serviceHolds(road));
    EXPECT_TRUE(storedOn(road));
    ASSERT_TRUE(waitingChange(account, road.subject));
    forgetChangeLogs();
    EXPECT_EQ(replayLoggedChanges(account), 1u);
    ASSERT_TRUE(workEnded(loop));
    EXPECT_TRUE(loggedChanges(account).empty());
    EXPECT_TRUE(serviceHolds(road));
    EXPECT_TRUE(storedOn(road));
    m_notices.reset();
}


// The account's other switches the service must take, each flipped on its
// own screen as the user does: the number display (the dial settings), the
// address-book upload and a group's new-message switch. ON is the switch
// away from its start: the own number shown, the upload stopped, the group
// muted.
struct LoggedSwitchRoad {
    const char* what;
    const char* path;
    // The subject of its entry in the account's log, for group GROUP.
    std::function<std::string(uint32_t group)> subject;
    // What the service holds when the switch is on, and when it is off.
    std::function<std::string(uint32_t group, bool on)> expect;
};

class LoggedSwitches : public LateReplies {
protected:
    void SetUp() override
    {
        LateReplies::SetUp();
        if (HasFatalFailure())
            return;
        m_service.verifyNumberDisplay(kA);
        ClusterInfo group;
        group.members = { makeClusterMember(kA, "甲", "", 0), makeClusterMember(kB, "乙", "", 0) };
        ClusterReplyTexts texts;
        createClusterOnServer(group, texts, platform::UserHandle::current());
        ASSERT_NE(group.clusterId, 0u) << texts.message;
        m_group = group;
        ClusterList::shared().put(group);
    }

    static std::vector<LoggedSwitchRoad> roads()
    {
        return {
            { "the number display", "user/set_touchuan.php", [](uint32_t) { return std::string(kNumberDisplayChange); },
                [](uint32_t, bool on) { return std::string("display:13800000001:") + (on ? "show" : "hide"); } },
            { "the address-book upload", "user/setting.php", [](uint32_t) { return std::string(kUploadContactsChange); },
                [](uint32_t, bool on) { return std::string("upload:13800000001:") + (on ? "off" : "on"); } },
            { "a group's new messages", "cluster/index.php", [](uint32_t group) { return clusterStatusSubject(group); },
                [](uint32_t group, bool on) { return "muted:" + std::to_string(group) + ":13800000001:" + (on ? "yes" : "no"); } },
        };
    }

    // Flips ROAD's switch ON (or off) on its screen as the user does, once
    // the screen's own requests have ended, with the service paused first
    // when PAUSED; the screen stays until the next flip.
    void flip(const LoggedSwitchRoad& road, bool on, bool paused = false)
    {
        auto& loop = platform::RunLoop::main();
        const std::string what = road.what;
        if (what == "the number display") {
            auto screen = platform::ui::make<AreaCodeView>(ScreenContext { .store = m_store.get() });
            screen->initShowRealNumber();
            screen->view();
            ASSERT_TRUE(workEnded(loop));
            if (paused)
                m_service.pause();
            platform::ui::Switch* toggle = screen->cellShowNumber()->switchView();
            toggle->setOn(on);
            toggle->sendActions(platform::ui::ControlEvent::ValueChanged);
            m_screen = screen;
            m_flipped = [screen] { return screen->cellShowNumber()->switchView()->isOn() && screen->shouldShowRealPhoneNumber(); };
        } else if (what == "the address-book upload") {
            auto screen = platform::ui::make<UploadAdressBookViewViewController>();
            screen->view();
            ASSERT_EQ(screen->button()->title(), on ? "停用" : "启用");
            if (paused)
                m_service.pause();
            screen->goAhead();
            m_screen = screen;
            m_flipped = [screen] { return screen->button()->title() == "启用"; };
        } else {
            auto page = platform::ui::make<ClusterInfoView>();
            page->setClusterId(m_group.clusterId);
            page->view();
            ASSERT_TRUE(workEnded(loop));
            if (paused)
                m_service.pause();
            page->switchMsg()->setOn(!on);
            page->switchMsg()->sendActions(platform::ui::ControlEvent::ValueChanged);
            m_screen = page;
            m_flipped = [page] { return !page->switchMsg()->isOn(); };
        }
    }

    // What a fresh screen of ROAD shows the account signed in now: on.
    bool shownOn(const LoggedSwitchRoad& road)
    {
        const std::string what = road.what;
        if (what == "the number display") {
            auto screen = platform::ui::make<AreaCodeView>(ScreenContext { .store = m_store.get() });
            screen->initShowRealNumber();
            screen->view();
            EXPECT_TRUE(workEnded(platform::RunLoop::main()));
            return screen->shouldShowRealPhoneNumber();
        }
        if (what == "the address-book upload") {
            auto screen = platform::ui::make<UploadAdressBookViewViewController>();
            screen->view();
            return screen->button()->title() == "启用";
        }
        auto page = platform::ui::make<ClusterInfoView>();
        page->setClusterId(m_group.clusterId);
        page->view();
        return !page->switchMsg()->isOn();
    }

    bool serviceHolds(const LoggedSwitchRoad& road, bool on) { return m_service.says("--expect", road.expect(m_group.clusterId, on)).ok(); }

    static bool logOnDiskHolds(const platform::UserHandle& account, const std::string& subject)
    {
        const auto bytes = platform::readFile(account.folder() / kChangeLogFileName);
        if (!bytes)
            return false;
        const std::vector<LoggedChange> entries = parseChangeLog(*bytes);
        return std::any_of(entries.begin(), entries.end(), [&](const LoggedChange& entry) { return entry.subject == subject; });
    }

    ClusterInfo m_group;
    platform::ui::Ref<platform::ui::ViewController> m_screen;
    std::function<bool()> m_flipped;
};

// Each switch, as the user flips it: with no answer (the service cannot be
// reached) it is no refusal: the screen keeps it as set, the account's log
// keeps it across the app's end, and the next sign-in sends it again until
// the service takes it, which clears the log. Flipped back while the
// service is paused, it is in the log on the disk before the service has
// it; answered after another account signed in, the answer leaves that
// account's files and screens alone, and the asking account shows it at its
// next sign-in.
TEST_F(LoggedSwitches, ASwitchWaitsInItsAccountsLogUntilTheServiceAnswers)
{
    auto& loop = platform::RunLoop::main();
    for (const LoggedSwitchRoad& road : roads()) {
        SCOPED_TRACE(road.what);
        ASSERT_TRUE(workEnded(loop));
        signIn(kA);
        ClusterList::shared().put(m_group);
        const platform::UserHandle account = platform::UserHandle::current();
        const std::string subject = road.subject(m_group.clusterId);
        ASSERT_FALSE(shownOn(road));

        // No answer.
        for (const char* host : { "host.application", "host.secondApplication" })
            setServiceConfigValue(host, "http://127.0.0.1:1/");
        flip(road, true);
        ASSERT_TRUE(workEnded(loop));
        for (const char* host : { "host.application", "host.secondApplication" })
            setServiceConfigValue(host, m_base);
        EXPECT_TRUE(m_flipped()) << "the switch flipped back as if refused";
        EXPECT_FALSE(serviceHolds(road, true));
        ASSERT_TRUE(waitingChange(account, subject)) << "the change is not kept";
        EXPECT_TRUE(shownOn(road)) << "a screen shows the change with no answer undone";

        // The app ends and starts again: the next sign-in sends it again.
        ASSERT_TRUE(platform::flushFileWriter());
        forgetChangeLogs();
        ASSERT_TRUE(waitingChange(account, subject));
        EXPECT_EQ(replayLoggedChanges(account), 1u);
        ASSERT_TRUE(workEnded(loop));
        EXPECT_TRUE(serviceHolds(road, true));
        EXPECT_FALSE(waitingChange(account, subject)) << "an answered change still waits";
        EXPECT_TRUE(shownOn(road));

        // Back off with the service paused: logged before the service
        // has it; answered after another account signed in.
        flip(road, false, true);
        ASSERT_TRUE(loop.runUntil(
            [&] {
                const std::vector<std::string> held = m_service.heldRequests();
                return std::find(held.begin(), held.end(), road.path) != held.end();
            },
            test::kPatience));
        EXPECT_TRUE(logOnDiskHolds(account, subject)) << "the request went out before its change was on the disk";
        m_screen.reset();
        signIn(kB);
        const AccountState before = stateOf(kB);
        m_service.resume();
        ASSERT_TRUE(workEnded(loop));
        EXPECT_TRUE(serviceHolds(road, false));
        EXPECT_EQ(stateOf(kB), before) << "the late answer reached the next account";
        EXPECT_FALSE(shownOn(road)) << "the next account's screen shows the first one's switch";
        signIn(kA);
        ClusterList::shared().put(m_group);
        const auto asked = [&] {
            const auto seen = m_service.requestsSeen();
            return std::count_if(seen.begin(), seen.end(), [&](const auto& request) { return request.first == road.path; });
        };
        const auto askedBefore = asked();
        replayLoggedChanges(platform::UserHandle::current());
        ASSERT_TRUE(workEnded(loop));
        EXPECT_EQ(asked(), askedBefore) << "the sign-in asked again for a change the service took";
        EXPECT_FALSE(shownOn(road)) << "the answer was not kept for the account that asked";
        EXPECT_FALSE(waitingChange(platform::UserHandle::current(), subject)) << "an answered change still waits";
        m_screen.reset();
    }
}

// With no answer (the service cannot be reached) a friend request is no
// refusal: it waits in the account's log and the page says so, and the next
// sign-in sends it again until the service answers. A report is not sent
// again (a second report is a second report): the page says its outcome is
// not known, neither failed nor done, and nothing waits for it.
TEST_F(LateReplies, AFriendRequestWithNoAnswerWaitsAndAReportSaysItsOutcomeIsNotKnown)
{
    auto& loop = platform::RunLoop::main();
    const platform::UserHandle account = platform::UserHandle::current();
    FriendList roster;
    auto page = platform::ui::make<FriendInfoView>(roster, m_store.get());
    page->view();
    ASSERT_TRUE(page->ShowFriendInfo(kPeer, true, "SearchFriendView"));
    ASSERT_TRUE(workEnded(loop));
    std::vector<std::pair<bool, std::string>> said;
    page->onHudResult = [&](bool ok, const std::string& text) { said.emplace_back(ok, text); };
    for (const char* host : { "host.application", "host.secondApplication" })
        setServiceConfigValue(host, "http://127.0.0.1:1/");
    page->onAddFriend();
    page->reportUser("1");
    ASSERT_TRUE(workEnded(loop));
    for (const char* host : { "host.application", "host.secondApplication" })
        setServiceConfigValue(host, m_base);
    EXPECT_EQ(said, (std::vector<std::pair<bool, std::string>> { { false, kChangeWaitingText }, { false, kNoAnswerText } }));
    const std::vector<LoggedChange> waiting = loggedChanges(account);
    ASSERT_EQ(waiting.size(), 1u) << "a report waits to be sent again, or the request does not";
    EXPECT_EQ(waiting[0].subject, friendRequestSubject(kPeer));
    EXPECT_EQ(waiting[0].arguments, (std::map<std::string, std::string> { { "peer", kPeer }, { "src", "" }, { "h_mdn", "0" } }));

    ASSERT_TRUE(platform::flushFileWriter());
    forgetChangeLogs();
    EXPECT_EQ(replayLoggedChanges(account), 1u);
    ASSERT_TRUE(workEnded(loop));
    EXPECT_TRUE(loggedChanges(account).empty()) << "the service's answer left the request waiting";
}

// The own profile's, album's and group's changes made while the service
// cannot be reached, each as the user makes it: the nickname, a new head
// picture, a photo's description, a photo's deletion, the album's order
// sent on leaving it, a new photo and a group's new name. None is refused:
// each waits in the account's log in the order asked (the pictures in the
// account's folder), the screens show them as asked, and after the app's
// end the next sign-in sends them again in that order, the service holds
// each, and nothing waits any more.
TEST_F(LateReplies, TheProfileAlbumAndGroupChangesWithNoAnswerGoOutAgainAtTheNextSignIn)
{
    auto& loop = platform::RunLoop::main();
    registerProfileChangeKinds();
    const platform::UserHandle account = platform::UserHandle::current();
    auto picture = [](platform::ui::Color color) { return platform::ui::Image::filled({ 120, 160 }, color, 1); };
    for (const char* description : { "照片1", "照片2", "照片3" })
        m_service.addAlbumPicture(kA, picture(platform::ui::Color::blue()).jpegData(0.9).value(), description);
    ClusterInfo group;
    group.members = { makeClusterMember(kA, "甲", "", 0), makeClusterMember(kB, "乙", "", 0) };
    ClusterReplyTexts texts;
    createClusterOnServer(group, texts, account);
    ASSERT_NE(group.clusterId, 0u) << texts.message;
    setFixedText(group.name, "旧群名");
    ClusterList::shared().put(group);
    const std::string groupId = std::to_string(group.clusterId);

    auto album = platform::ui::make<PhotoAlbumViewController>();
    album->view();
    ASSERT_TRUE(loop.runUntil([&] { return album->pendingRequests() == 0 && album->photosCount() == 3; }, std::chrono::seconds(10)))
        << "the album never showed its photos";
    auto cellOf = [&](const std::string& description) -> PhotoAlbumCell* {
        auto map = PhotoAlbumStore::mappingDictionaryGetData();
        if (!map)
            return nullptr;
        for (const AlbumMapEntry& entry : *map)
            if (entry.description == description)
                for (const auto& cell : album->cells())
                    if (cell->mode() == PhotoAlbumCell::Photo && cell->imageId() == entry.photoId)
                        return cell.get();
        return nullptr;
    };
    ASSERT_TRUE(cellOf("照片1") && cellOf("照片2") && cellOf("照片3"));
    const std::string secondId = cellOf("照片2")->imageId();

    // Nothing listens where the requests go.
    const char* hosts[] = { "host.application", "host.secondApplication", "host.image", "host.web", "host.mobile", "host.callback" };
    for (const char* host : hosts)
        setServiceConfigValue(host, "http://127.0.0.1:1/");

    PickerBind fields;
    fields.ModifyMyInfo("data[truename]=%E6%98%8E%E6%98%8E", 3);
    HeadPage headPage;
    PickerBind headBinder;
    headBinder.setDelegete(&headPage);
    headBinder.pickerGetImgFrom(0);
    ASSERT_TRUE(headPage.picker);
    headBinder.imagePickerDidFinishPicking(*headPage.picker, picture(platform::ui::Color::red()));
    auto describe = platform::ui::make<PhotoAlbumAddViewController>(platform::ui::Image(), album, secondId);
    describe->view();
    describe->textView()->setText("海边");
    describe->onGoAhead();
    // 照片1 dragged last, 照片3 deleted, the album left.
    album->PhotoAlbumCellSearchWhichFrameContainTouchPoint(PhotoAlbumViewController::placeRect(3).center(), cellOf("照片1")->tag());
    album->PhotoAlbumCellLongPressStart(*cellOf("照片3"));
    album->startDeletion();
    ASSERT_TRUE(workEnded(loop));
    EXPECT_EQ(album->photosCount(), 2) << "a deletion with no answer was taken back";
    album->onGoBack();
    auto upload = platform::ui::make<PhotoAlbumAddViewController>(picture(platform::ui::Color::green()), album, "");
    upload->view();
    upload->textView()->setText("新照片");
    upload->onGoAhead();
    auto editor = platform::ui::make<ModifyNameCardView>();
    editor->setCallFrom(2);
    editor->set_initVal("旧群名");
    editor->setClusterId(group.clusterId);
    editor->renameCluster = [account](uint32_t id, const std::string& name, std::string& message) {
        return renameClusterOnServer(id, name, message, account);
    };
    editor->onClusterRenamed = [account](uint32_t id, const std::string& name) { ClusterInfoView::renamed(id, name, account); };
    editor->view();
    editor->viewWillAppear(false);
    ASSERT_TRUE(editor->textView());
    editor->textView()->setText("新群名");
    editor->onModifyButton();
    ASSERT_TRUE(workEnded(loop));
    for (const char* host : hosts)
        setServiceConfigValue(host, m_base);

    std::vector<std::string> kinds;
    for (const LoggedChange& entry : loggedChanges(account))
        kinds.push_back(entry.kind);
    EXPECT_EQ(kinds, (std::vector<std::string> { kProfileFieldChange, kHeadPictureChange, kAlbumDescriptionChange, kAlbumDeletionChange,
                         kAlbumOrderChange, kAlbumUploadChange, kClusterRenameChange }))
        << "a change with no answer is not kept, or not in the order asked";
    EXPECT_EQ(waitingProfileField(account, "truename"), "明明") << "the nickname does not show as asked";
    const std::filesystem::path pending = account.folder() / kPendingUploadsFolder;
    auto pictures = [&] {
        std::error_code ec;
        return std::distance(std::filesystem::directory_iterator(pending, ec), std::filesystem::directory_iterator());
    };
    ASSERT_TRUE(platform::flushFileWriter());
    EXPECT_EQ(pictures(), 2) << "the head and the photo are not kept for their uploads";
    EXPECT_FALSE(m_service.says("--expect", "nickname:13800000001:明明").ok());
    // A list download meanwhile shows the album as asked.
    auto listed = PhotoAlbumStore::mappingDictionaryGetData();
    ASSERT_TRUE(listed);
    showWaitingAlbumChanges(*listed, account);
    std::vector<std::string> shown;
    for (const AlbumMapEntry& entry : *listed)
        shown.push_back(entry.description);
    EXPECT_EQ(shown, (std::vector<std::string> { "海边", "照片1" })) << "a list download undid a waiting change";

    // The app ends; the next run's sign-in sends them again, in order.
    forgetChangeLogs();
    EXPECT_EQ(replayLoggedChanges(account), 7u);
    ASSERT_TRUE(workEnded(loop));
    EXPECT_TRUE(loggedChanges(account).empty());
    for (const std::string& expect : std::vector<std::string> { "nickname:13800000001:明明", "head:13800000001:yes", "album:13800000001:新照片|海边|照片1",
             "group:" + groupId + ":新群名" })
        EXPECT_TRUE(m_service.says("--expect", expect).ok()) << expect << " is not what the service holds";
    ASSERT_TRUE(platform::flushFileWriter());
    EXPECT_EQ(pictures(), 0) << "an answered upload's picture was left in the folder";
    {
        std::lock_guard lock(globalSettingsMutex());
        EXPECT_EQ(fixedString(g_settings.nickName), "明明");
    }
    auto renamed = ClusterList::shared().FindCluster(group.clusterId);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(fixedString(renamed->name), "新群名");
    auto map = PhotoAlbumStore::mappingDictionaryGetData();
    ASSERT_TRUE(map);
    std::vector<std::string> descriptions;
    for (const AlbumMapEntry& entry : *map)
        descriptions.push_back(entry.description);
    EXPECT_EQ(descriptions, (std::vector<std::string> { "新照片", "海边", "照片1" }));
}

}
